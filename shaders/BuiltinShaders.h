#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The SPIR-V of the built-in shaders, by the name of their source file.
namespace Shaders {

// Throws std::out_of_range for a name without a shader.
std::span<const uint32_t> find(std::string_view name);

} // namespace Shaders
