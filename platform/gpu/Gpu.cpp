/*
 * Translates between the layer's own terms and Vulkan's, and keeps the failures that tests arm.
 * One table gives both the size of a format's texels and the way Vulkan stores it. A result code
 * becomes a Failure whose kind is derived from that code. Injection runs the other way: a kind is
 * turned into a code, stored under the name of a call and handed out by take until its count is
 * used up.
 */
#include "platform/gpu/Faults.h"
#include "platform/gpu/Native.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>

namespace Gpu {

namespace {

struct FormatEntry {
    FormatInfo info;
    VkFormat vk;
};

// Indexed by the value of Format, so the rows must keep the order of the enum. Two formats may
// share a Vulkan format: Bgra8 and Bgrx8 do, and Yuy2 is stored as RGBA8 texels that hold two
// pixels each.
constexpr std::array<FormatEntry, 12> formats{{
    {{Format::Unknown, "unknown", 0, 1}, VK_FORMAT_UNDEFINED},
    {{Format::Rgba16Float, "RGBA16F", 8, 1}, VK_FORMAT_R16G16B16A16_SFLOAT},
    {{Format::Rgba16Unorm, "RGBA16 UNORM", 8, 1}, VK_FORMAT_R16G16B16A16_UNORM},
    {{Format::Rgba16Snorm, "RGBA16 SNORM", 8, 1}, VK_FORMAT_R16G16B16A16_SNORM},
    {{Format::Rgba8, "RGBA8", 4, 1}, VK_FORMAT_R8G8B8A8_UNORM},
    {{Format::Bgra8, "BGRA8", 4, 1}, VK_FORMAT_B8G8R8A8_UNORM},
    {{Format::Bgrx8, "BGRX8", 4, 1}, VK_FORMAT_B8G8R8A8_UNORM},
    {{Format::Alpha8, "A8", 1, 1}, VK_FORMAT_R8_UNORM},
    {{Format::R32Float, "R32F", 4, 1}, VK_FORMAT_R32_SFLOAT},
    {{Format::Rg32Float, "RG32F", 8, 1}, VK_FORMAT_R32G32_SFLOAT},
    {{Format::Yuy2, "YUY2", 4, 2}, VK_FORMAT_R8G8B8A8_UNORM},
    {{Format::R32Uint, "R32UI", 4, 1}, VK_FORMAT_R32_UINT},
}};

Failure::Kind kindOf(int result) {
    switch (result) {
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
    case VK_ERROR_OUT_OF_POOL_MEMORY:
    case VK_ERROR_FRAGMENTED_POOL:
    case VK_ERROR_FRAGMENTATION:
        return Failure::Kind::OutOfMemory;
    case VK_ERROR_INITIALIZATION_FAILED:
    case VK_ERROR_INCOMPATIBLE_DRIVER:
    case VK_ERROR_FEATURE_NOT_PRESENT:
    case VK_ERROR_EXTENSION_NOT_PRESENT:
    case VK_ERROR_LAYER_NOT_PRESENT:
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
    case resultUnsupported:
        return Failure::Kind::Unsupported;
    case resultInvalid:
        return Failure::Kind::Invalid;
    case VK_ERROR_DEVICE_LOST:
        return Failure::Kind::DeviceLost;
    default:
        return Failure::Kind::Other;
    }
}

// A result that stands for each kind when a failure is injected.
int resultOf(Failure::Kind kind) {
    // Each code chosen here maps back to the same kind in kindOf, so an injected failure reaches
    // callers as the kind the test asked for.
    switch (kind) {
    case Failure::Kind::OutOfMemory:
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    case Failure::Kind::Unsupported:
        return VK_ERROR_FEATURE_NOT_PRESENT;
    case Failure::Kind::Invalid:
        return resultInvalid;
    case Failure::Kind::DeviceLost:
        return VK_ERROR_DEVICE_LOST;
    case Failure::Kind::Other:
        break;
    }
    return VK_ERROR_UNKNOWN;
}

std::string describe(int result, const std::string& detail) {
    std::string text = "VkResult " + std::to_string(result);
    return detail.empty() ? text : text + ": " + detail;
}

struct Armed {
    std::mutex mutex;
    std::map<std::string, std::pair<int, int>, std::less<>> calls; // name -> result, count left
    std::atomic<bool> any{false};                                  // the fast path of every call
};

Armed& armed() {
    static Armed instance;
    return instance;
}

} // namespace

const FormatInfo& formatInfo(Format format) {
    return formats[static_cast<size_t>(format)].info;
}

VkFormat vkFormatOf(Format format) {
    return formats[static_cast<size_t>(format)].vk;
}

// The base is built first and reads `call`, so the later move into call_ takes nothing from the
// message.
Failure::Failure(std::string call, int result, const std::string& detail)
    : std::runtime_error(call + " failed (" + describe(result, detail) + ")"), call_(std::move(call)),
      result_(result), kind_(kindOf(result)) {
}

void Faults::inject(const std::string& call, Failure::Kind kind, int count) {
    auto& state = armed();
    std::lock_guard lock(state.mutex);
    // Arming a call again replaces its result and count; the counts do not add up.
    state.calls[call] = {resultOf(kind), count};
    state.any = true;
}

void Faults::clear() {
    auto& state = armed();
    std::lock_guard lock(state.mutex);
    state.calls.clear();
    state.any = false;
}

int Faults::take(const char* call) {
    auto& state = armed();
    // Relaxed order is enough: the flag only decides whether to look, and the map itself is read
    // under the mutex.
    if (!state.any.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard lock(state.mutex);
    auto found = state.calls.find(std::string_view(call));
    if (found == state.calls.end())
        return 0;
    const int result = found->second.first;
    // With a count of 2, the first take leaves 1, the second leaves 0 and removes the entry.
    if (--found->second.second <= 0)
        state.calls.erase(found);
    state.any = !state.calls.empty();
    return result;
}

} // namespace Gpu
