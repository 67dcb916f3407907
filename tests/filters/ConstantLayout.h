#pragma once

#include "media/Shader.h"
#include "media/ShaderList.h"
#include "platform/gpu/Gpu.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// The constant buffer a built-in program declares, against the C++ block a filter fills for it.
namespace FilterTest {

struct ConstantMember {
    const char* name;
    uint32_t offset;
};

inline void expectConstantLayout(const char* program, uint32_t blockSize,
                                 const std::vector<ConstantMember>& members) {
    SCOPED_TRACE(program);
    const auto reflection = Media::ShaderCompile::getShaderReflection(Shader::builtinShader(program));
    ASSERT_EQ(reflection.constantBuffers.size(), 1u);
    const auto& layout = reflection.constantBuffers[0];
    // The C++ block rounds up to whole 16-byte rows, which the device requires.
    EXPECT_EQ((layout.size + 15) / 16 * 16, blockSize);
    ASSERT_EQ(layout.members.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(layout.members[i].name, members[i].name);
        EXPECT_EQ(layout.members[i].offset, members[i].offset) << members[i].name;
    }
}

using ConstantFields = std::vector<std::pair<std::string, uint32_t>>;

// For programs with more than one block: each of `fields` (name, offset in the struct) sits where the
// program's block "Constants" reads it, and the struct covers the block.
inline void expectConstantFields(const char* program, const ConstantFields& fields, size_t structSize) {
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

} // namespace FilterTest
