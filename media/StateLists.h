#pragma once

#include "media/ComResource.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/State.h"

#include <array>
#include <memory>

namespace Media {

// The device's state objects: a binding compares them by identity.
struct BlendState {
    static constexpr const char* comName = "struct ID3D11BlendState";
    Gpu::BlendDesc desc;
};

struct RasterizerState {
    static constexpr const char* comName = "struct ID3D11RasterizerState";
    Gpu::RasterizerDesc desc;
};

struct SamplerState {
    static constexpr const char* comName = "struct ID3D11SamplerState";
    std::shared_ptr<Gpu::Sampler> sampler;
};

} // namespace Media

// The fixed lists of compositing, rasterizer and sampler states, selected by index. Entries are
// made on first use by whichever thread asks first (the holder's lock guards each entry).
namespace Shader {

class BlendStateList {
public:
    static constexpr size_t Count = 22;
    BlendStateList();
    Media::ComResource<Media::BlendState>& operator[](size_t index) { return entries.at(index); }
    std::array<Media::ComResource<Media::BlendState>, Count> entries;
};

class RasterizerStateList {
public:
    static constexpr size_t Count = 3;
    RasterizerStateList();
    Media::ComResource<Media::RasterizerState>& operator[](size_t index) { return entries.at(index); }
    std::array<Media::ComResource<Media::RasterizerState>, Count> entries;
};

class SamplerStateList {
public:
    static constexpr size_t Count = 8;
    SamplerStateList();
    Media::ComResource<Media::SamplerState>& operator[](size_t index) { return entries.at(index); }
    std::array<Media::ComResource<Media::SamplerState>, Count> entries;
};

} // namespace Shader
