#pragma once

#include "effect/Matrix.h"
#include "effect/ObjectFrame.h"
#include "effect/OutputView.h"
#include "media/AudioBuffer.h"
#include "media/RenderBufferPtr.h"
#include "render/SceneChain.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Effect {
class AudioGainSource;
class EffectBase;
} // namespace Effect
namespace Anchor {
class AnchorList;
}
namespace Media {
class VertexList;
}

namespace Render {

class CameraSource;
class GroupSource;
class ResourceCache;

using OutputView = Effect::OutputView;

// A picture that an object's pre-input step prepared for its input or control step.
class PreInputBuffer {
public:
    virtual ~PreInputBuffer() = default;
};

// The per-object render context: the head that items and movements read, where the object goes and what
// the filters made of its placement so far. The render section owns one per pass and hands a copy to each
// per-object task; a copy belongs to the thread that runs it.
struct RenderObject : Edit::ObjectFrame {
    OutputView view; // view.frame is the target the output draws into

    std::shared_ptr<Media::VertexList> vertexList; // replaces the picture's quad when set
    Anchor::AnchorList* anchors = nullptr;         // set only for frames rendered for editing
    ResourceCache* cache = nullptr;                // the request's per-frame cache
    std::shared_ptr<PreInputBuffer> preInput;
    SceneChain sceneChain; // the passes this one is rendered in, itself last

    bool alternateDraw = false;  // the simple, pixel-exact output; filters pass through; no filter anchors
    bool drawn = false;          // something of the object reached the frame
    bool transformFixed = false; // the output adds no rotation, centre, zoom or aspect
    bool positionFixed = false;  // the output adds no X, Y or Z
    bool firstCamera = true;     // no camera batch of this pass was drawn yet
    bool firstClipping = true;   // no clipping object of this pass was queued yet
    bool expandedColor =
        false; // an enabled extended-colour filter acts on the object: colour items take its colour
    bool drawnIn3D = false;     // the output turned the picture towards a camera
    bool inFrameBefore = false; // the pass renders a scene change's frame before
    // The focus object's frame keeps one size on screen instead of following the picture, which a script
    // that draws the object in pieces has made meaningless; set by the script, never cleared.
    bool fixedSizeFocus = false;
    // The object whose input may hand over a picture not cleared yet (Media::RenderBuffer::
    // markOneColourUncleared): set around the input by the object drawing, whose readers all settle the
    // clear. A copy of the object keeps the pointer but is not that object.
    const RenderObject* clearsDeferredFor = nullptr;
    bool mayDeferClears() const { return clearsDeferredFor == this; }

    float leftGain = 1.0f;
    float rightGain = 1.0f;
    // The group audio control that governs the layer, or null when none does; set with setAudioGroup.
    const Effect::AudioGainSource* groupAudio = nullptr;
    std::shared_ptr<Edit::Object> audioGroup; // the object of that control

    // Sound: the frame's mix block (borrowed from the request) and which samples this frame covers.
    Media::AudioBuffer* audioTarget = nullptr;
    int64_t samplePosition = 0; // sampleStart counted from the sample of the object's start frame
    uint32_t sampleRate = 0;    // the scene's audio rate
    int64_t sampleStart = 0;    // the first sample of `frame`; a time control rewrites it
    uint32_t sampleCount = 0;   // samples in the frame's block

    // Copies the eight plain head fields, `object`, `section` and `objectList`.
    void copyFrameInfo(const Edit::ObjectFrame& head);
    // Makes `object` current and recomputes `section` from `frame` and `time`.
    void setObject(std::shared_ptr<Edit::Object> next);
    static int32_t getSectionPosition(Effect::SectionPosition& out, const Edit::Object& object, int32_t frame,
                                      double time);

    // Effect runners; each skips disabled effects and puts `object` and `section` back when it switched them.
    void addGroupObjects();
    void prepareInput();
    Media::RenderBufferPtr applyFilters(Media::RenderBufferPtr image);
    // From just after `startAfter` on, for a piece a filter made itself; a set `drawn` reaches `parent`.
    Media::RenderBufferPtr applyFilters(Media::RenderBufferPtr image, const Effect::EffectBase& startAfter,
                                        RenderObject* parent);
    void output(Media::RenderBuffer* image);
    OutputView getOutputView();
    void drawFilterAnchors(int32_t width, int32_t height);
    void drawOutputAnchors(int32_t width, int32_t height);
    void controlFilters();
    void drawLightAnchors(int32_t width, int32_t height);

    // Matrices for row vectors: p maps to p x M.
    static Effect::Matrix getObjectMatrix(const OutputView& view);
    static Effect::Matrix getRotationMatrix(const OutputView& view);
    static Effect::Matrix getViewMatrix(const OutputView& view);
    static Effect::Matrix getViewProjection(const OutputView& view);
    static Effect::Matrix makeDefaultCamera(const OutputView& view, float width, float height);
    static Effect::Matrix getTransformMatrix(const OutputView& view);
    static Effect::Matrix getCameraMatrix(const OutputView& view);
    // offset, size and depth of a light of the view's camera.
    static Effect::Matrix getLightMatrix(const OutputView& view, const std::array<float, 3>& offset,
                                         float size, float depth);

    // The sound runners, as the picture ones with audio media and the group audio controls.
    void setAudioGroup(std::shared_ptr<Edit::Object> group);
    void addAudioGroupObjects();
    void prepareAudioInput();
    // Stops at the first filter that leaves no sound or no samples.
    Media::AudioBufferPtr applyAudioFilters(Media::AudioBufferPtr sound);
    // The output effect of the list's first object mixes the sound into `audioTarget`.
    void outputAudio(Media::AudioBufferPtr sound);

    // The controls of a view's camera and group objects, or null.
    static CameraSource* findCamera(const OutputView& view);
    static GroupSource* findGroup(const OutputView& view);
};

// The object as the timeline shows it, for the note of what a thread draws: "Layer3 [0-99] : 図形".
std::u16string describeObject(const RenderObject& context);

} // namespace Render
