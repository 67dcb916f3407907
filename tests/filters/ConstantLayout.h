#pragma once

#include "media/Shader.h"
#include "media/ShaderList.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// The constant block of a built-in program against the C++ struct that fills it.
namespace ConstantLayout {

using Fields = std::vector<std::pair<std::string, uint32_t>>;

// Every field of `fields` (name, offset in the struct) sits where the program's block "Constants" reads
// it, and the struct covers the block.
inline void expectLayout(const char* program, const Fields& fields, size_t structSize) {
    SCOPED_TRACE(program);
    const auto reflection = Media::ShaderCompile::getShaderReflection(Shader::builtinShader(program));
    const Gpu::ConstantBufferLayout* block = nullptr;
    for (const auto& layout : reflection.constantBuffers)
        if (layout.name == "Constants")
            block = &layout;
    ASSERT_TRUE(block);
    EXPECT_LE(block->size, structSize);
    for (const auto& [name, offset] : fields) {
        bool found = false;
        for (const auto& member : block->members) {
            if (member.name != name)
                continue;
            found = true;
            EXPECT_EQ(member.offset, offset) << name;
        }
        EXPECT_TRUE(found) << name;
    }
}

} // namespace ConstantLayout
