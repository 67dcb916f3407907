#include "media/RenderBufferPtr.h"

#include "MediaGpu.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

class RenderBufferPtrTest : public MediaGpu::Test {};

// The owning pointer needs no deleter of its own: one built from a plain pointer, as code that knows
// nothing of deleters builds it, frees the buffer and its texture with its last owner.
TEST_F(RenderBufferPtrTest, APlainlyBuiltPointerFreesTheBufferWithItsLastOwner) {
    Media::RenderBufferPtr buffer{MediaGpu::frame(4, 4).release()};
    const std::weak_ptr<Gpu::Texture> texture = buffer->texture;
    Media::RenderBufferPtr owner = std::move(buffer);
    ASSERT_FALSE(texture.expired());
    owner.reset();
    EXPECT_TRUE(texture.expired());
}

} // namespace
