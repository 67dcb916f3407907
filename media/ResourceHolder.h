#pragma once

#include "core/Provider.h"
#include "media/ComResource.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "media/TextFormat.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Shader {
class ShaderList;
}

namespace Resource {

class PathData;
class FigureList;
class TransitionList;

// The four stroke styles, made on first use. UI thread, except the round style, which text drawing
// also reads on the render threads after the UI thread made it at start-up.
class StrokeStyleList {
public:
    enum Index : size_t {
        Anchor, // dashes of 3 and 3 widths: anchors of the preview, the timeline and the curve editor
        Dash,   // the timeline's dashes
        Round,  // round caps and joins: text borders, rounded figures, vector icons
        Bevel,
        Count
    };

    StrokeStyleList();
    Media::ComResource<Media::StrokeStyle>& operator[](size_t index) { return styles.at(index); }

    std::array<Media::ComResource<Media::StrokeStyle>, Count> styles;
};

// A device object for each device of the Direct3D service, each made on first use by a thread drawing on
// that device (with the lock of ComResource); a thread gets its own device's.
template <typename T> class PerDevice {
public:
    explicit PerDevice(const typename Media::ComResource<T>::Creator& creator) {
        holders_.fill(Media::ComResource<T>(creator));
    }
    // The holder of the calling thread's device.
    Media::ComResource<T>& onThisDevice() {
        const auto* gpu = System::findService<Media::Direct3DService>();
        return holders_[gpu ? gpu->deviceIndex() : 0];
    }
    const std::shared_ptr<T>& createResource() { return onThisDevice().createResource(); }

private:
    std::array<Media::ComResource<T>, Media::Direct3DService::MaxDevices> holders_;
};

// The device-dependent drawing resources that panes, text drawing and effects share, with the
// pipeline-state and shader lists. Made once at start-up on the UI thread after the Direct3D
// service, released after the message loop; members are filled by the thread that first uses them
// (see each member's class) and take no lock of their own.
class ResourceHolder {
public:
    ResourceHolder();
    ~ResourceHolder();
    ResourceHolder(const ResourceHolder&) = delete;
    ResourceHolder& operator=(const ResourceHolder&) = delete;

    static ResourceHolder& Get();

    StrokeStyleList strokeStyles;
    TextFormatList textFormats;
    // The outlines of the built-in figures, by PathData::Shape.
    std::vector<std::shared_ptr<PathData>> builtinPathData;
    Shader::SamplerStateList samplerStates;
    Shader::BlendStateList blendStates;
    Shader::RasterizerStateList rasterizerStates;
    std::unique_ptr<Shader::ShaderList> shaders;
    GdiFontList gdiFonts;
    std::shared_ptr<FigureList> figures;
    std::shared_ptr<TransitionList> transitions;
    // The noise tables as 256 × 256 R32_FLOAT textures, made once on each device by their first user on
    // any render thread (the holder's lock makes the others wait for it).
    PerDevice<Media::ResourceBuffer> shuffledRampTexture;
    PerDevice<Media::ResourceBuffer> smoothNoiseTexture;

private:
    SharedShaderLists previousShaderLists;
    // Registered last and gone first, so that Get() finds the holder only while it is whole.
    std::optional<System::Provider<ResourceHolder>> provider;
};

// Mix-ins through which classes reach parts of the holder, taken when the owner is made.
class FontResource {
protected:
    FontResource() : textFormats(&ResourceHolder::Get().textFormats) {}
    TextFormatList* textFormats;
};

class StrokeStyleResource {
protected:
    StrokeStyleResource() : strokeStyles(&ResourceHolder::Get().strokeStyles) {}
    StrokeStyleList* strokeStyles;
};

class TransitionResource {
protected:
    TransitionResource() : transitions(ResourceHolder::Get().transitions.get()) {}
    TransitionList* transitions;
};

} // namespace Resource
