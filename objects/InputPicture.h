#pragma once

#include "media/RenderBufferPtr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class ResourceBuffer;
}
namespace Render {
class RenderObject;
}

namespace Effect {

// An input's picture as the render buffer the filters and the output take; none for none. Runs on the
// thread that renders the object.
Media::RenderBufferPtr toRenderBuffer(std::unique_ptr<Media::ResourceBuffer> picture);

// A picture of the file at `path` that its reader gave smaller than the file's own (one above the memory
// bound is read scaled down) is shown at the file's size: the object's scale grows by what the read took.
void keepFileSize(Render::RenderObject& render, const std::u16string& path, uint32_t width, uint32_t height);

} // namespace Effect
