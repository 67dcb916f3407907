#pragma once

#include "media/AudioBuffer.h"
#include "render/RenderObject.h"

#include <cstdint>

namespace Effect {

// Stand-in for the group audio control of the built-in objects: the left and right gains it computed
// for the current audio block (already including any group audio control above it).
class AudioGainSource {
public:
    virtual ~AudioGainSource() = default;
    virtual float leftGain() const = 0;
    virtual float rightGain() const = 0;
    // The layer of the group audio control that encloses this one, -1 for none; the audio section sets it.
    virtual int32_t enclosingGroupLayer() const = 0;
    virtual void setEnclosingGroupLayer(int32_t layer) = 0;
};

// Left and right gains; 1 is unity.
struct AudioGains {
    float left = 1.0f;
    float right = 1.0f;
};

// Mix-in of the audio output effects: adds an object's finished audio block into the mix buffer of the
// section being rendered. Runs on the audio render thread that renders the section; the group audio
// control's gains were written earlier on the same thread, so nothing is locked.
class OutputAudioEffect {
public:
    // Samples at and beyond the shorter of the two buffers stay as they are; nothing is clipped.
    static void mixAudio(const Render::RenderObject& render, Media::AudioBuffer& mix,
                         const Media::AudioBuffer& audio);
};

// The render object's gains after "音量" (volume, 100 is unity) and "左右" (pan, -100 to 100), as the
// volume filter and the audio output apply them.
void applyVolumeAndPan(Render::RenderObject& render, double volume, double pan);
// The same with volume only, as the movie output applies it.
void applyVolume(Render::RenderObject& render, double volume);
// A group audio control's own gains from its items, times those of the control above it (if any).
AudioGains groupAudioGains(double volume, double pan, const AudioGainSource* above);

} // namespace Effect
