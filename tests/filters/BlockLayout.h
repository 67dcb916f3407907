#pragma once

#include "media/Shader.h"
#include "media/ShaderList.h"
#include "platform/gpu/Gpu.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A filter's C++ constant block against the block its program declares, read from the program itself.
namespace BlockLayout {

struct Field {
    std::string name;
    uint32_t offset;
};

// Every declared member at its offset, in order; the block rounded to whole 16-byte rows is `size`.
inline void expectLayout(const char* program, size_t size, const std::vector<Field>& fields) {
    SCOPED_TRACE(program);
    const auto reflection = Media::ShaderCompile::getShaderReflection(Shader::builtinShader(program));
    ASSERT_EQ(reflection.constantBuffers.size(), 1u);
    const Gpu::ConstantBufferLayout& block = reflection.constantBuffers.front();
    EXPECT_EQ((block.size + 15) / 16 * 16, size);
    ASSERT_EQ(block.members.size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(block.members[i].name, fields[i].name);
        EXPECT_EQ(block.members[i].offset, fields[i].offset) << fields[i].name;
    }
}

} // namespace BlockLayout
