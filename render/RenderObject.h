#pragma once

#include "effect/ObjectFrame.h"
#include "effect/OutputView.h"

namespace Effect {
class AudioGainSource;
class ColorOverrideSource;
} // namespace Effect

namespace Render {

// The per-object render context: the head that items and movements read, and what the render layer adds
// for one object in one frame. Owned by the render thread that renders the object; never shared between
// threads.
struct RenderObject : Edit::ObjectFrame {
    Effect::OutputView view; // the placement block

    // While set, colour items take their colour from the extended colour filters that follow them.
    const Effect::ColorOverrideSource* colorOverride = nullptr;

    float leftGain = 1.0f;
    float rightGain = 1.0f;
    // The group audio control that governs the layer, or null when none does.
    const Effect::AudioGainSource* groupAudio = nullptr;
};

} // namespace Render
