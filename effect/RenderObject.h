#pragma once

#include "effect/OutputView.h"
#include "effect/SectionPosition.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Render {
struct RenderObject;
}
namespace Effect {
class EffectItemColor;

// Stand-in for the extended colour filter's override, which the built-in filters provide: the colour
// that a following "拡張色設定" filter gives a colour item at this render object.
class ColorOverrideSource {
public:
    virtual ~ColorOverrideSource() = default;
    virtual std::array<uint8_t, 3> overrideColor(const Render::RenderObject& render,
                                                 const EffectItemColor& item) const = 0;
};

// Stand-in for the group audio control of the built-in objects: the left and right gains it computed
// for the current audio block (already including any group audio control above it).
class AudioGainSource {
public:
    virtual ~AudioGainSource() = default;
    virtual float leftGain() const = 0;
    virtual float rightGain() const = 0;
};

} // namespace Effect

namespace Render {

// Stand-in for the render layer's per-object render context, holding what the effect framework reads;
// the render layer fills it for one object in one frame and replaces this type when it lands. Owned by
// the render thread that renders the object; never shared between threads.
struct RenderObject {
    const Edit::Scene* scene = nullptr; // the scene being rendered
    int32_t layer = 0;                  // the layer being rendered
    int32_t frame = 0;                  // the current frame
    double time = 0.0;                  // the time in frames
    int32_t index = 0;                  // tells apart copies of one object that are drawn separately
    std::shared_ptr<Edit::Object> object;
    Effect::ObjectFrames objectFrames; // frame range and section points of that object
    Effect::SectionPosition section;   // where the current frame lies among its sections
    Effect::OutputView view;           // the placement block

    bool colorOverride = false; // colour items take their colour from following extended colour filters
    const Effect::ColorOverrideSource* colorOverrideSource = nullptr;

    float leftGain = 1.0f;
    float rightGain = 1.0f;
    // The group audio control that governs the layer, or null when none does.
    const Effect::AudioGainSource* groupAudio = nullptr;
};

} // namespace Render
