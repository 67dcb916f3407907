/*
 * Reflects a list of builtin shaders and compares the "Constant" block each one declares with the
 * C++ struct that fills it. The struct is copied as raw bytes, so a moved or resized member would
 * not fail to compile but would feed shaders wrong values. Binding, size, member order and offsets
 * are compared for each listed shader.
 */
#include "media/ShaderList.h"
#include "platform/gpu/Gpu.h"
#include "render/OutputShaderEffect.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The block the object drawing fills must sit where every object shader reads it.
TEST(ObjectConstants, LaidOutAsTheObjectShadersReadIt) {
    using Effect::ObjectConstants;
    const std::vector<std::pair<std::string, uint32_t>> fields = {
        {"projection", offsetof(ObjectConstants, projection)},
        {"alpha", offsetof(ObjectConstants, alpha)},
        {"blend", offsetof(ObjectConstants, blend)},
        {"normalWorld", offsetof(ObjectConstants, normalWorld)},
        {"shine", offsetof(ObjectConstants, shine)},
    };
    const char* shaders[] = {
        "flatTextureVertexShader", "flatColorVertexShader",     "litTextureVertexShader",
        "litColorVertexShader",    "flatTexturePixelShader",    "flatColorPixelShader",
        "depthTexturePixelShader", "depthColorPixelShader",     "litTexturePixelShader",
        "litColorPixelShader",     "shadowTextureVertexShader",
    };
    for (const char* name : shaders) {
        SCOPED_TRACE(name);
        const auto reflection = Media::ShaderCompile::getShaderReflection(Shader::builtinShader(name));
        const Gpu::ConstantBufferLayout* block = nullptr;
        for (const auto& layout : reflection.constantBuffers)
            if (layout.name == "Constant")
                block = &layout;
        ASSERT_TRUE(block);
        const bool vertex = std::string(name).ends_with("VertexShader");
        // The suffix of the name picks the stage, as the two stages expect the block at their own
        // binding.
        EXPECT_EQ(block->binding, vertex ? Gpu::Binding::vertexConstantBuffer : Gpu::Binding::constantBuffer);
        // Rounds the reflected size up to whole 16-byte registers before comparing, so 84 would
        // count as 96.
        EXPECT_EQ((block->size + 15) / 16 * 16, sizeof(ObjectConstants));
        // Stops the test on a count mismatch, since the loop below indexes both lists.
        ASSERT_EQ(block->members.size(), fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(block->members[i].name, fields[i].first);
            EXPECT_EQ(block->members[i].offset, fields[i].second) << fields[i].first;
        }
    }
}

} // namespace
