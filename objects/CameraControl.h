#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/Matrix.h"
#include "media/Buffers.h"
#include "media/Shader.h"
#include "render/AnchorItem.h"
#include "render/ControlSources.h"
#include "render/EffectItemLayerObject.h"
#include "render/MoveEffect.h"
#include "render/OutputShaderEffect.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Media {
class RenderBuffer;
}

// The camera control.
namespace Effect {

// Where a camera stands and how it sees.
struct CameraState {
    std::array<float, 4> eye{0.0f, 0.0f, -1024.0f, 1.0f};
    std::array<float, 4> target{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 4> up{0.0f, 1.0f, 0.0f, 0.0f}; // screen Y points down: "down" on the screen
    float tilt = 0.0f;                               // degrees about the line of sight
    float focal = 1024.0f;                           // pixels
};

// The focal length in pixels of a vertical field of view in degrees on a frame `height` pixels high; 0
// and below give the default 1024.
float focalLength(double fieldOfView, float height);
// The view turned by the tilt: world to the camera's space, row vectors.
Matrix cameraViewMatrix(const CameraState& state);
// The view-projection for a frame of width × height: depth 1 at the near distance focal / 20, falling
// toward 0 at infinity.
Matrix cameraViewProjection(const CameraState& state, float width, float height);
// The unit vectors from the corners of the image plane toward the eye: top left, top right, bottom right,
// bottom left. None for a camera whose numbers are not finite.
std::optional<std::array<std::array<float, 3>, 4>> cornerRays(const CameraState& state, float width,
                                                              float height);

using Point3 = std::array<float, 3>;
using Segment = std::array<Point3, 2>;

// The strip of a preview line from p0 to p1, `width` pixels to each side, as its four corners in normalised
// device space (depth kept) around the line: p0 - o, p0 + o, p1 + o, p1 - o. An end behind the near plane
// moves to it along the line; nothing when both are behind or the line has no length on the frame.
std::optional<std::array<Point3, 4>> overlayLineQuad(const Matrix& viewProjection, const Segment& line,
                                                     float width, float frameWidth, float frameHeight);
// The lines of the ground grid: every `step` from -range to range, along Z and along X. None for a step
// that is not positive or for more than 2,000 lines.
std::vector<Segment> gridLines(float step, float range);

// Turns the layers of its range into a 3D scene seen through a perspective camera. The render thread
// reads the items at the pass's setup (preInputVideo); the per-object thread runs the setup and finish
// (controlVideo) and draws with the matrices. What each pass computed is kept apart by the frame it draws
// into, under one guard, so that a nested pass or another worker never changes the outer pass's camera.
class CameraControl : public BuiltinEffect<CameraControl, MoveEffect>,
                      public Render::CameraSource,
                      protected OutputShaderEffect {
public:
    ZELTO_EFFECT_HEAD(u"カメラ制御", 0x104, 4, u"オブジェクト制御")

    CameraControl() {
        targetLayer.zeroText = u"---";
        fieldOfView.zeroText = u"既定値";
    }

    // The overlay-line shader and its colour block, shared by every instance.
    struct CommonResource {
        CommonResource();
        Media::PixelShader overlay;
        Media::ConstantBufferCommon color;
    };

    void preInputVideo(Render::RenderObject& render) override;
    void controlVideo(Render::RenderObject& render) override;
    // The camera's anchors for a preview frame, after its finish; then those of its lights.
    void drawAnchor(Render::RenderObject& render, int32_t width, int32_t height) override;
    // A right drag (kind 4) orbits, dollies or pans the camera; a press of the free-view button flips the
    // free view.
    bool anchorEvent(Anchor::AnchorEventRecord& record) override;
    void createCommonResource() override { common_ = std::make_shared<CommonResource>(); }
    void shareResource(const EffectBase& prototype) override {
        common_ = dynamic_cast<const CameraControl&>(prototype).common_;
    }
    EffectItemLayerRange& getLayerRange() override { return layers; }

    Matrix viewProjection(const OutputView& view) const override;
    std::array<float, 3> targetPoint(const OutputView& view) const override;
    std::array<float, 3> lookDirection(const OutputView& view) const override;
    void setFocusPoint(const OutputView& view, const std::array<float, 3>& point) override;
    void settle(Render::RenderObject& render) override;

    // The camera as the items place it at the context's time; the target layer's points are written under
    // the guard.
    CameraState stateAt(const Render::RenderObject& render);
    // The camera of the pass of a view's frame as scripts read and write it; the default camera when the
    // frame has no pass. The setup makes its matrices after its camera scripts changed it; later changes
    // reach the target point and the lights only. A change without a pass is dropped.
    CameraState scriptState(const OutputView& view) const;
    void setScriptState(const OutputView& view, const CameraState& state);

    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", -1024, -100000, 100000, 0.01};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    EffectItemNumber targetX{itemList(), u"目標X", 0, -100000, 100000, 0.01};
    EffectItemNumber targetY{itemList(), u"目標Y", 0, -100000, 100000, 0.01};
    EffectItemNumber targetZ{itemList(), u"目標Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup targetGroup{itemList(), u"Group2", {&targetX, &targetY, &targetZ}};
    EffectItemLayerObject targetLayer{itemList(), 0, 0, 1000, 1};
    EffectItemNumber tilt{itemList(), u"傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber fieldOfView{itemList(), u"視野角", 0, 0, 120, 0.01};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};

private:
    // What one pass draws with.
    struct Pass {
        CameraState own;       // from the items, as the camera scripts left it
        CameraState items;     // from the items alone: what the anchors edit
        CameraState seen;      // the free view's state in free view, else `own`
        Matrix viewProjection; // of `seen`
        bool freeView = false;
        std::array<float, 4> axisPoint{}; // w above 0: the overlays draw axes through it
    };

    struct Lines {
        std::array<float, 4> color;
        std::vector<std::pair<Segment, float>> lines; // with their widths
    };

    void setUp(Render::RenderObject& render);
    void finish(Render::RenderObject& render);
    void applyPassLights(Render::RenderObject& render, const Pass& pass);
    // The grid, the axes and, in free view, the real camera, drawn with the pass's view-projection.
    void drawOverlays(Render::RenderObject& render, const Pass& pass);
    void drawLines(Media::RenderBuffer& frame, const Matrix& viewProjection, const Lines& lines);
    void drawCameraFaces(Media::RenderBuffer& frame, const Matrix& viewProjection, const Point3& eye,
                         const std::array<Point3, 4>& corners);
    // The pass of a view's frame; a view of a frame without a pass sees the default camera.
    Pass passOf(const OutputView& view) const;
    void cameraAnchors(Render::RenderObject& render, const EffectHandle& self, const Pass& pass);
    void dragCamera(Anchor::AnchorEventRecord& record);
    // Whether the drag may write the eye and target items at the anchor's section value.
    bool itemsEditable(const Anchor::AnchorEventRecord& record) const;

    std::shared_ptr<CommonResource> common_;
    mutable std::mutex mutex_; // guards passes_ and the target layer's point items
    std::map<const Media::RenderBuffer*, Pass> passes_;
};

} // namespace Effect
