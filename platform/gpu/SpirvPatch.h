#pragma once

#include <cstdint>
#include <vector>

// SPIR-V edits for what the HLSL front end cannot say. Internal to the layer.
namespace Gpu::SpirvPatch {

// Storage images declared with format `from` become `to`.
void replaceStorageImageFormat(std::vector<uint32_t>& spirv, uint32_t from, uint32_t to);
// The output at location 1 becomes the second source (location 0, index 1) of dual-source blending.
// False when there is no such output.
bool makeDualSource(std::vector<uint32_t>& spirv);
// Every whole write of the first output stores its alpha in all four channels, for targets that
// keep alpha in their only (red) channel. False when the shader writes that output in parts.
bool storeAlphaInRed(std::vector<uint32_t>& spirv);
// Every loop leaves once an invocation has gone round loops `iterations` times in all, counted on each
// branch back to a loop's header, so that no invocation runs without end. False when there is no loop.
bool limitLoops(std::vector<uint32_t>& spirv, uint32_t iterations);

} // namespace Gpu::SpirvPatch
