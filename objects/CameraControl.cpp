/*
 * Runs a camera's pass over one video frame: it works out the view, sets it up before the scene is
 * drawn, then lights, composites and filters the frame. preInputVideo stores a Pass under the
 * frame's buffer, setUp refreshes it after the filters, and finish draws from it. finish also
 * erases it, unless the frame has anchors, in which case drawAnchor does. The passes are shared
 * under mutex_, so passOf hands out copies. Drags of the camera anchor become new item values or a
 * new free view of the scene.
 */
#include "objects/CameraControl.h"

#include "effect/MovementLookup.h"
#include "media/RenderBuffer.h"
#include "media/ShaderList.h"
#include "media/VertexList.h"
#include "render/AnchorList.h"
#include "render/ObjectPasses.h"
#include "render/RenderObject.h"
#include "render/RenderSection.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Effect {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDefaultFocal = 1024.0f;
constexpr float kMaxGridLines = 2000.0f;
constexpr float kAxisReach = 1000000.0f;
constexpr int32_t kFreeViewButtonId = 200000001;
// Stands for a frame that lies on no section boundary. It is far above real section counts, so
// itemsEditable has to test for it before its range check.
constexpr int32_t kBetweenSections = 100000000;
constexpr int32_t kCameraDragEvent = 4;
// A full turn takes 2000 pixels of pointer movement, since 2000 * 0.0005 = 1; 500 pixels turn the
// camera by 90 degrees.
constexpr float kOrbitPerPixel = 6.2831855f * 0.0005f;
// The limits stop 0.001 short of 0 and of pi. At either pole sin(pitch) is 0, the eye lies on the
// vertical through the target, and yaw would no longer move it.
constexpr float kMinPitch = 0.001f, kMaxPitch = 3.1405928f;
constexpr float kDollyPerPixel = 8.0f;
constexpr float kMinDistance = 4.0f;
constexpr float kMinFreeViewDistance = 256.0f;

using Vector3 = std::array<float, 3>;

Vector3 toVector3(const std::array<float, 4>& p) {
    return {p[0], p[1], p[2]};
}

// The point looked at, moved one unit along Z when it is the eye itself.
Vector3 lookedAt(const CameraState& state) {
    Vector3 target = toVector3(state.target);
    // Equal points would give a zero direction, from which neither a view matrix nor a unit vector
    // can be made.
    if (target == toVector3(state.eye))
        target[2] += 1.0f;
    return target;
}

Vector3 difference(const Vector3& a, const Vector3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The vector must not be zero, as the division would yield NaN. dragCamera replaces a zero
// direction before it calls this.
Vector3 normalised(const Vector3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

float valueOf(const EffectItemNumber& item, const Render::RenderObject& render) {
    return static_cast<float>(item.getValue(render));
}

// The scene's free-view camera: its eye and target, seen with the default up, tilt and focal length.
CameraState freeViewState(const Edit::Scene& scene) {
    const auto& v = scene.cameraView.values;
    CameraState state;
    state.eye = {v[0], v[1], v[2], 1.0f};
    state.target = {v[3], v[4], v[5], 1.0f};
    return state;
}

bool freeViewOn() {
    const auto* switches = System::findService<Edit::ViewSwitches>();
    return switches && switches->viewSwitch(Edit::ViewSwitches::Switch::CameraFreeView);
}

float lengthOf(const Vector3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Without a scene nothing counts as locked. render.object is read untested, so the caller checks
// it first, as drawAnchor does.
bool layerLocked(const Render::RenderObject& render) {
    if (!render.scene)
        return false;
    const auto& layer = render.scene->getLayer(render.object->layer).layer;
    return layer && layer->lock;
}

// The section value the camera anchor edits: the last boundary on the object's last frame, a boundary the
// frame lies on, else the value between them.
int32_t editedSection(const Render::RenderObject& render) {
    const ObjectFrames& frames = render.objectFrames;
    // With two sections starting at offsets 0 and 30 of an object on frames 100 to 159, frame 159
    // gives 2, frame 130 gives 1 and frame 145 gives kBetweenSections. The last frame is tested
    // first because no section begins at the closing boundary.
    if (render.frame == frames.end)
        return frames.sectionCount();
    const int32_t offset = render.frame - frames.start;
    for (int32_t i = 0; i < frames.sectionCount(); ++i)
        if (frames.sectionBegin(i) == offset)
            return i;
    return kBetweenSections;
}

// Where the pointer's movement (dx, dy) takes a point in the plane through it parallel to the screen.
Vector3 screenMove(const Anchor::AnchorEventRecord& record, const Vector3& point, float dx, float dy) {
    // The result is a displacement, not the new position. When the point cannot be converted the
    // displacement is zero, so the drag step leaves the point where it is.
    const std::optional<Anchor::Point4> moved =
        Anchor::screenToLocal(record, record.transform, {point[0], point[1], point[2], 1.0f}, dx, dy);
    if (!moved)
        return {0.0f, 0.0f, 0.0f};
    return {(*moved)[0] - point[0], (*moved)[1] - point[1], (*moved)[2] - point[2]};
}

void refuseDrag() {
    if (auto* input = System::findService<Anchor::DragInput>())
        input->showRefusedCursor();
}

} // namespace

// The focal length is the distance in pixels at which the frame's height fills the vertical field
// of view. For 90 degrees and a height of 1080 it is 540 / tan(45 degrees) = 540. A field of zero
// or less selects the default.
float focalLength(double fieldOfView, float height) {
    if (fieldOfView <= 0.0)
        return kDefaultFocal;
    return (height * 0.5f) / std::tan(static_cast<float>(fieldOfView) * 0.5f * kRadiansPerDegree);
}

// The tilt is multiplied in after the view, so it rolls the picture about the line of sight and
// leaves the eye and the direction alone.
Matrix cameraViewMatrix(const CameraState& state) {
    const Vector3 eye = toVector3(state.eye);
    const Matrix view = lookToMatrix(eye, difference(lookedAt(state), eye), toVector3(state.up));
    return view * Matrix::rotationZ(state.tilt * kRadiansPerDegree);
}

Matrix cameraViewProjection(const CameraState& state, float width, float height) {
    const float f = state.focal;
    Matrix projection;
    // Points are row vectors, so these rows give clip w = view z and a constant clip z = focal /
    // 20. Depth is thus (focal / 20) / z: 1 on the near plane and falling towards 0 with distance.
    // A focal length of 1024 puts the near plane at 51.2. At z = focal one unit covers one pixel,
    // and the negated y makes positive view y point down the screen.
    projection.m[0] = {2.0f * f / width, 0.0f, 0.0f, 0.0f};
    projection.m[1] = {0.0f, -2.0f * f / height, 0.0f, 0.0f};
    projection.m[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    projection.m[3] = {0.0f, 0.0f, f / 20.0f, 0.0f};
    return cameraViewMatrix(state) * projection;
}

// The corners of the image plane in the world: top left, top right, bottom right, bottom left. None for
// a camera whose numbers are not finite: its view has no inverse.
std::optional<std::array<Point3, 4>> imagePlaneCorners(const CameraState& state, float width, float height) {
    const std::optional<Matrix> toWorld = cameraViewMatrix(state).inverse();
    if (!toWorld)
        return std::nullopt;
    // In view space the image plane lies at z = focal, where one unit is one pixel, so a 1920 x
    // 1080 frame has its corners at x = -960 and 960, y = -540 and 540.
    const float w = width * 0.5f, h = height * 0.5f, f = state.focal;
    const std::array<std::array<float, 4>, 4> corners{
        {{-w, -h, f, 1}, {w, -h, f, 1}, {w, h, f, 1}, {-w, h, f, 1}}};
    std::array<Point3, 4> world{};
    for (size_t i = 0; i < corners.size(); ++i)
        world[i] = toVector3(toWorld->transform(corners[i]));
    return world;
}

// The unit rays run from each corner of the image plane towards the eye, not away from it, in the
// corner order of imagePlaneCorners.
std::optional<std::array<std::array<float, 3>, 4>> cornerRays(const CameraState& state, float width,
                                                              float height) {
    const Vector3 eye = toVector3(state.eye);
    const std::optional<std::array<Point3, 4>> corners = imagePlaneCorners(state, width, height);
    if (!corners)
        return std::nullopt;
    std::array<std::array<float, 3>, 4> rays{};
    for (size_t i = 0; i < corners->size(); ++i)
        rays[i] = normalised(difference(eye, (*corners)[i]));
    return rays;
}

// The line is cut at the near plane in clip space, projected, and only then widened in pixels. The
// cut has to come before the division by w, because an end behind the eye has a negative w and
// would be mirrored onto the screen.
std::optional<std::array<Point3, 4>> overlayLineQuad(const Matrix& viewProjection, const Segment& line,
                                                     float width, float frameWidth, float frameHeight) {
    std::array<float, 4> c0 = viewProjection.transform({line[0][0], line[0][1], line[0][2], 1.0f});
    std::array<float, 4> c1 = viewProjection.transform({line[1][0], line[1][1], line[1][2], 1.0f});
    // Clip z is the same for every point, so w / z - 1 changes linearly along the line. It is
    // positive beyond the near plane, zero on it and negative before it.
    const float a0 = c0[3] / c0[2] - 1.0f, a1 = c1[3] / c1[2] - 1.0f;
    // The negated comparisons also reject NaN.
    if (!(a0 > 0.0f) && !(a1 > 0.0f))
        return std::nullopt;
    const auto toNearPlane = [&] {
        // k is the share of the way from c0 to c1 at which the value reaches zero. With a0 = 3 and
        // a1 = -1, k = 3 / 4, and 3 - 0.75 * 4 = 0.
        const float k = a0 / (a0 - a1);
        std::array<float, 4> c{};
        for (size_t i = 0; i < 4; ++i)
            c[i] = c0[i] - k * (c0[i] - c1[i]);
        return c;
    };
    if (!(a0 > 0.0f))
        c0 = toNearPlane();
    else if (!(a1 > 0.0f))
        c1 = toNearPlane();
    const Point3 e0{c0[0] / c0[3], c0[1] / c0[3], c0[2] / c0[3]};
    const Point3 e1{c1[0] / c1[3], c1[1] / c1[3], c1[2] / c1[3]};
    const float halfW = frameWidth * 0.5f, halfH = frameHeight * 0.5f;
    // The length is taken in pixels, so that the thickness does not depend on the frame's aspect
    // ratio. A line seen end on has length 0 and no normal to widen it along.
    const float dx = (e1[0] - e0[0]) * halfW, dy = (e1[1] - e0[1]) * halfH;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f) || !std::isfinite(length))
        return std::nullopt;
    // Each side moves by the full width along the normal, then back to device units, so a width of
    // 1.5 draws a band 3 pixels across.
    const float ox = width * (-dy / length) / halfW, oy = width * (dx / length) / halfH;
    return std::array<Point3, 4>{{{e0[0] - ox, e0[1] - oy, e0[2]},
                                  {e0[0] + ox, e0[1] + oy, e0[2]},
                                  {e1[0] + ox, e1[1] + oy, e1[2]},
                                  {e1[0] - ox, e1[1] - oy, e1[2]}}};
}

std::vector<Segment> gridLines(float step, float range) {
    // Written as negations so that a NaN step or range also yields no lines.
    if (!(step > 0.0f) || !(range >= 0.0f))
        return {};
    // Both ends of the range get a line: step 100 and range 1000 give 20 + 1 = 21 per direction,
    // 42 in all. The count stays a float until the limit is checked, since a tiny step could
    // overflow the integer conversion below.
    const float count = std::floor(2.0f * range / step) + 1.0f;
    if (!(count * 2.0f <= kMaxGridLines))
        return {};
    std::vector<Segment> lines;
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        const float t = -range + static_cast<float>(i) * step;
        lines.push_back({{{t, 0.0f, -range}, {t, 0.0f, range}}});
        lines.push_back({{{-range, 0.0f, t}, {range, 0.0f, t}}});
    }
    return lines;
}

CameraControl::CommonResource::CommonResource() {
    overlay.loadFromMemory(Shader::builtinShader("overlayLine"));
    // Four floats fill the 16 bytes that are the smallest unit of a Direct3D constant buffer.
    color.create(nullptr, sizeof(std::array<float, 4>));
}

// Evaluates the items at the render's frame while holding mutex_. The target items are offsets,
// added either to the eye or to the point that the target layer supplies.
CameraState CameraControl::stateAt(const Render::RenderObject& render) {
    std::lock_guard lock(mutex_);
    CameraState state;
    const float ex = valueOf(x, render), ey = valueOf(y, render), ez = valueOf(z, render);
    state.eye = {ex, ey, ez, 1.0f};
    const float tx = valueOf(targetX, render), ty = valueOf(targetY, render), tz = valueOf(targetZ, render);
    // The layer item counts from 1 and render.layer from 0, so a value of 3 on layer 2 means the
    // camera's own layer. The target then hangs on the eye and travels with it.
    const bool relative = targetLayer.movement == &MovementLookup::current().defaultMovement() &&
                          static_cast<int32_t>(targetLayer.valueAt(0) - 1.0) == render.layer;
    if (relative) {
        state.target = {ex + tx, ey + ty, ez + tz, 1.0f};
    } else {
        const Vector3 p = targetLayer.getTargetPoint(render);
        state.target = {tx + p[0], ty + p[1], tz + p[2], 1.0f};
    }
    const float height = render.view.frame ? static_cast<float>(render.view.frame->height) : 0.0f;
    state.focal = focalLength(fieldOfView.getValue(render), height);
    state.tilt = valueOf(tilt, render);
    return state;
}

void CameraControl::preInputVideo(Render::RenderObject& render) {
    // The finish of a pass is queued with the camera set; only its setup reads the items.
    if (render.view.camera || !render.view.frame)
        return;
    // stateAt takes mutex_ itself, so the pass is built first and the lock is taken only to store
    // it.
    Pass pass;
    pass.freeView = freeViewOn() && render.anchors && render.scene;
    pass.own = stateAt(render);
    // items keeps the state as the items gave it, because setScriptState may later overwrite own.
    pass.items = pass.own;
    pass.seen = pass.freeView ? freeViewState(*render.scene) : pass.own;
    pass.viewProjection = cameraViewProjection(pass.seen, static_cast<float>(render.view.frame->width),
                                               static_cast<float>(render.view.frame->height));
    std::lock_guard lock(mutex_);
    passes_[render.view.frame] = pass;
}

// Called twice for a pass. The first call finds no camera in the view and setUp puts it there; the
// second finds it and finishes the frame.
void CameraControl::controlVideo(Render::RenderObject& render) {
    if (render.view.camera)
        finish(render);
    else
        setUp(render);
}

void CameraControl::setUp(Render::RenderObject& render) {
    render.view.group.reset();
    render.view.camera = render.object;
    Render::RenderWorkerBase::RenderSection::createObjectList(render, kMediaCameraLight);
    // This must run before the lock below: the camera scripts reach the pass through scriptState
    // and setScriptState, which lock mutex_ themselves.
    render.prepareInput();
    render.anchors = nullptr;
    // The camera scripts among the filters may have moved the camera.
    std::lock_guard lock(mutex_);
    const auto found = passes_.find(render.view.frame);
    if (found == passes_.end())
        return;
    Pass& pass = found->second;
    // The free view ignores what scripts did to the camera; its own view stays as preInputVideo
    // stored it.
    if (!pass.freeView)
        pass.seen = pass.own;
    pass.viewProjection = cameraViewProjection(pass.seen, static_cast<float>(render.view.frame->width),
                                               static_cast<float>(render.view.frame->height));
}

void CameraControl::applyPassLights(Render::RenderObject& render, const Pass& pass) {
    Media::RenderBuffer& frame = *render.view.frame;
    if (frame.lights.empty())
        return;
    // A camera without a view draws nothing the lights could fall on.
    if (const auto rays = cornerRays(pass.seen, float(frame.width), float(frame.height)))
        applyLights(render, frame, *rays);
}

// Lights and composites what has been drawn so far and then clears those layers. The pass stays
// stored, so drawing can continue with the same camera.
void CameraControl::settle(Render::RenderObject& render) {
    Media::RenderBuffer& frame = *render.view.frame;
    applyPassLights(render, passOf(render.view));
    compositeTransparent(frame);
    clearSettledLayers(frame);
}

// The overlays are drawn after the lights have been applied and before the transparent layers are
// composited, and the filters run last on the combined picture.
void CameraControl::finish(Render::RenderObject& render) {
    Media::RenderBuffer& frame = *render.view.frame;
    // A copy, so that mutex_ is not held while the frame is drawn and the filters run.
    const Pass pass = passOf(render.view);
    applyPassLights(render, pass);
    if (render.anchors)
        drawOverlays(render, pass);
    compositeTransparent(frame);
    Render::RenderWorkerBase::RenderSection::createObjectList(render, kMediaCameraLight);
    render.controlFilters();
    // A preview frame's anchors come next and read the pass.
    if (render.anchors)
        return;
    std::lock_guard lock(mutex_);
    passes_.erase(&frame);
}

// The last step of a frame with anchors. The pass is erased at the end even when a lock or a
// missing object keeps the camera's anchors from being added, as finish left it for this method.
void CameraControl::drawAnchor(Render::RenderObject& render, int32_t width, int32_t height) {
    const Pass pass = passOf(render.view);
    if (render.anchors && render.object && !locked && !layerLocked(render)) {
        const auto& effects = render.object->effects;
        // The anchor calls take the effect's shared handle, which is looked up in the object's own
        // list by address.
        const auto self = std::find_if(effects.begin(), effects.end(),
                                       [this](const auto& effect) { return effect.get() == this; });
        if (self != effects.end()) {
            cameraAnchors(render, *self, pass);
            // The eye's own anchors, placed through the free view's camera.
            if (pass.freeView)
                AnchorEffectBase::drawAnchor(render, width, height);
        }
    }
    render.drawLightAnchors(width, height);
    std::lock_guard lock(mutex_);
    passes_.erase(render.view.frame);
}

void CameraControl::cameraAnchors(Render::RenderObject& render, const EffectHandle& self, const Pass& pass) {
    Anchor::AnchorList& anchors = *render.anchors;
    // Outside the free view the anchor starts from the item values, not from a state moved by
    // scripts, since a drag writes back to the items.
    const CameraState& state = pass.freeView ? pass.seen : pass.items;
    const Vector3 eye = toVector3(state.eye), target = toVector3(state.target);
    const Anchor::Point4 projectedTarget = Anchor::project(target, pass.viewProjection);
    if (anchors.paneState().focusObject == render.object)
        anchors.addMarker(self, projectedTarget);
    if (render.firstCamera) {
        const bool editable =
            std::all_of(group.members.begin(), group.members.end(),
                        [&](const EffectItemNumber* item) { return item->isSectionEditable(render); }) &&
            std::all_of(targetGroup.members.begin(), targetGroup.members.end(),
                        [&](const EffectItemNumber* item) { return item->isSectionEditable(render); });
        // The button's state is 0 in the free view; otherwise it is 1 when all eye and target
        // items can be edited at this frame and 2 when one cannot.
        anchors.addImageButton(render.object, self, kFreeViewButtonId,
                               pass.freeView ? 0 : (editable ? 1 : 2));
    }
    const Vector3 d = difference(eye, target);
    const bool relative = !pass.freeView &&
                          targetLayer.movement == &MovementLookup::current().defaultMovement() &&
                          static_cast<int32_t>(targetLayer.valueAt(0) - 1.0) == render.layer;
    Anchor::AnchorItem* item =
        anchors.addPoint(render.object, self, editedSection(render), Anchor::kKindFrame, projectedTarget);
    item->flags = Anchor::kFlagRawOffset;
    item->transform = pass.viewProjection;
    // startPoint holds the raw target items and currentPoint the resulting world point. They
    // differ when the target layer adds a point of its own, and dragCamera needs both.
    item->startPoint = {valueOf(targetX, render), valueOf(targetY, render), valueOf(targetZ, render), 1.0f};
    item->currentPoint = {target[0], target[1], target[2], 1.0f};
    // Pitch is measured from the +Y axis and yaw from +Z. An eye at (0, 0, -1024) with its target
    // at the origin gives pitch pi / 2, yaw pi and distance 1024, from which dragCamera rebuilds
    // the same eye.
    item->auxiliary = {std::atan2(std::sqrt(d[0] * d[0] + d[2] * d[2]), d[1]), std::atan2(d[0], d[2]),
                       lengthOf(d), relative ? 1.0f : 0.0f};
}

// A camera drag is handled completely here. A press on the free-view button toggles the view and
// still goes on to the base class, like the other events.
bool CameraControl::anchorEvent(Anchor::AnchorEventRecord& record) {
    if (record.kind == kCameraDragEvent) {
        dragCamera(record);
        return true;
    }
    if (record.kind == Anchor::AnchorEventRecord::kPress && record.id == kFreeViewButtonId)
        Edit::EditCommand::setCameraFreeView(!freeViewOn());
    return AnchorEffectBase::anchorEvent(record);
}

bool CameraControl::itemsEditable(const Anchor::AnchorEventRecord& record) const {
    if (!record.object)
        return false;
    const int32_t sections = record.object->frames().sectionCount();
    const EffectItemNumber* items[] = {&x, &y, &z, &targetX, &targetY, &targetZ};
    const auto all = [&](auto test) { return std::all_of(std::begin(items), std::end(items), test); };
    // Between boundaries only items with a single constant value can be edited, because there is
    // no section value at that frame to write to.
    if (record.id == kBetweenSections)
        return all([](const EffectItemNumber* item) { return item->values.size() <= 1; });
    // The outer boundaries pass without a look at the items; the checks below concern inner ones
    // only.
    if (record.id < 1 || record.id >= sections)
        return true;
    // An item needs either one value or one per boundary: with 3 sections, boundaries 1 and 2 are
    // editable when each item has 1 or 4 values.
    return all([&](const EffectItemNumber* item) {
        return item->values.size() == 1 || item->values.size() == static_cast<size_t>(sections) + 1;
    });
}

// Applies one step of a drag. Shift pans, control changes the distance and no key orbits, unless
// the target hangs on the eye, where the eye itself is moved. The result goes to the scene's free
// view when that is on, else to the items.
void CameraControl::dragCamera(Anchor::AnchorEventRecord& record) {
    const auto* input = System::findService<Anchor::DragInput>();
    const bool shift = input && input->shiftHeld(), control = input && input->controlHeld();
    const auto dx = static_cast<float>(record.stepOffset[0]), dy = static_cast<float>(record.stepOffset[1]);
    const int32_t sections = record.object ? record.object->frames().sectionCount() : 1;
    EffectItemNumber* eyeItems[] = {&x, &y, &z};
    // A reference, so that changes to the angles and distance are kept in the record.
    Anchor::Point4& orbit = record.auxiliary; // pitch, yaw, distance, relative
    Vector3 target{record.referencePoint[0], record.referencePoint[1], record.referencePoint[2]};
    // Here the target items are offsets from the eye, so changing only the eye items carries the
    // target along. cameraAnchors leaves this flag at 0 in the free view.
    if (orbit[3] > 0.0f) {
        if (!itemsEditable(record)) {
            refuseDrag();
            return;
        }
        Vector3 move;
        if (control) {
            Vector3 direction{record.startPoint[0], record.startPoint[1], record.startPoint[2]};
            // Falls back to +Z, the direction lookedAt also uses when eye and target coincide.
            if (direction == Vector3{0.0f, 0.0f, 0.0f})
                direction = {0.0f, 0.0f, 1.0f};
            const Vector3 unit = normalised(direction);
            move = {unit[0] * -dy * kDollyPerPixel, unit[1] * -dy * kDollyPerPixel,
                    unit[2] * -dy * kDollyPerPixel};
        } else {
            // The signs are reversed because the camera moves: the scene then appears to follow
            // the pointer.
            move = screenMove(record, target, -dx, -dy);
        }
        // setCurrentValue is given the movement of this step, whereas setSectionValue further down
        // is given complete coordinates.
        for (size_t i = 0; i < 3; ++i)
            eyeItems[i]->setCurrentValue(record.id, sections, move[i]);
        return;
    }
    if (shift) {
        // The raw offset and the world target move by the same amount. With a layer point at x =
        // 100 and targetX = 20, a pan of 5 makes the offset 25 and the target 125.
        const Vector3 move = screenMove(record, target, -dx, -dy);
        for (size_t i = 0; i < 3; ++i) {
            record.startPoint[i] += move[i];
            record.referencePoint[i] += move[i];
            target[i] += move[i];
        }
    } else if (control) {
        // From a distance of 10, dy = -3 would give 10 - 24 = -14, past the target; the lower
        // limit holds the eye 4 units away.
        orbit[2] = std::max(orbit[2] + dy * kDollyPerPixel, kMinDistance);
    } else {
        orbit[1] += dx * kOrbitPerPixel;
        orbit[0] = std::clamp(orbit[0] + dy * kOrbitPerPixel, kMinPitch, kMaxPitch);
    }
    const float pitch = orbit[0], yaw = orbit[1], distance = orbit[2];
    // The inverse of the pitch, yaw and distance that cameraAnchors stored.
    const Vector3 eye{target[0] + distance * std::sin(pitch) * std::sin(yaw),
                      target[1] + distance * std::cos(pitch),
                      target[2] + distance * std::sin(pitch) * std::cos(yaw)};
    Edit::EditService* edit = Edit::EditService::instance();
    if (freeViewOn() && edit) {
        CameraState seen;
        seen.eye = {eye[0], eye[1], eye[2], 1.0f};
        seen.target = {target[0], target[1], target[2], 1.0f};
        Vector3 t = lookedAt(seen);
        const Vector3 toTarget = difference(t, eye);
        // Pushes a near target out along the line of sight: at a distance of 100 it moves to 256,
        // and the view direction is unchanged.
        if (lengthOf(toTarget) < kMinFreeViewDistance) {
            const Vector3 unit = normalised(toTarget);
            t = {eye[0] + unit[0] * kMinFreeViewDistance, eye[1] + unit[1] * kMinFreeViewDistance,
                 eye[2] + unit[2] * kMinFreeViewDistance};
        }
        // The free view belongs to the scene and touches no items, so this branch returns before
        // the check for editable items.
        edit->currentScene()->cameraView.values = {eye[0], eye[1], eye[2], t[0], t[1], t[2]};
        record.referencePoint = {t[0], t[1], t[2], 1.0f};
        return;
    }
    if (!itemsEditable(record)) {
        refuseDrag();
        return;
    }
    for (size_t i = 0; i < 3; ++i)
        eyeItems[i]->setSectionValue(record.id, sections, eye[i]);
    // Only a pan changes the target offsets; an orbit or a change of distance moves the eye alone.
    if (!shift)
        return;
    EffectItemNumber* offsetItems[] = {&targetX, &targetY, &targetZ};
    for (size_t i = 0; i < 3; ++i)
        offsetItems[i]->setSectionValue(record.id, sections, record.startPoint[i]);
}

// Draws the grid if it is switched on, the axes through a focus point if there is one, and in the
// free view the outline of the camera itself.
void CameraControl::drawOverlays(Render::RenderObject& render, const Pass& pass) {
    Media::RenderBuffer& frame = *render.view.frame;
    const Render::RenderVideoWorker* worker = Render::RenderVideoWorker::instance();
    const bool grid = worker && worker->viewSettings().cameraGrid != 0;
    if (grid && render.scene) {
        Lines lines{{0.4f, 0.4f, 0.4f, 0.8f}, {}};
        for (const Segment& line : gridLines(render.scene->gridStep, render.scene->gridRange))
            lines.lines.emplace_back(line, 1.0f);
        drawLines(frame, pass.viewProjection, lines);
    }
    // The fourth component tells whether a point was set, as setFocusPoint writes 1 there. A
    // focused camera uses its own target instead.
    std::array<float, 4> axis = pass.axisPoint;
    if (render.anchors->paneState().focusObject == render.object)
        axis = {pass.own.target[0], pass.own.target[1], pass.own.target[2], 1.0f};
    if (axis[3] > 0.0f) {
        const float x = axis[0], y = axis[1], z = axis[2];
        drawLines(frame, pass.viewProjection,
                  {{0.4f, 0.15f, 0.15f, 0.4f}, {{{{{kAxisReach, y, z}, {-kAxisReach, y, z}}}, 1.5f}}});
        drawLines(frame, pass.viewProjection,
                  {{0.15f, 0.15f, 0.4f, 0.4f}, {{{{{x, y, kAxisReach}, {x, y, -kAxisReach}}}, 1.5f}}});
        drawLines(frame, pass.viewProjection,
                  {{0.1f, 0.2f, 0.1f, 0.4f}, {{{{{x, kAxisReach, z}, {x, -kAxisReach, z}}}, 1.5f}}});
    }
    if (!pass.freeView)
        return;
    const Point3 eye = toVector3(pass.own.eye);
    const std::optional<std::array<Point3, 4>> corners =
        imagePlaneCorners(pass.own, float(frame.width), float(frame.height));
    if (!corners)
        return;
    const std::array<Point3, 4>& c = *corners;
    // The outline is built from own, the real camera, but projected with the free view's matrix.
    // It consists of the line of sight, the four edges of the image plane and the four edges back
    // to the eye.
    Lines camera{{1.0f, 1.0f, 1.0f, 0.8f}, {{{{eye, lookedAt(pass.own)}}, 1.5f}}};
    for (size_t i = 0; i < 4; ++i)
        camera.lines.emplace_back(Segment{c[i], c[(i + 1) % 4]}, 1.0f);
    for (size_t i = 0; i < 4; ++i)
        camera.lines.emplace_back(Segment{c[i], eye}, 1.5f);
    drawLines(frame, pass.viewProjection, camera);
    drawCameraFaces(frame, pass.viewProjection, eye, c);
}

// Collects all visible lines into one list, so that lines of one colour cost a single draw. A line
// wholly before the near plane adds nothing, and an empty list returns before any state is bound.
void CameraControl::drawLines(Media::RenderBuffer& frame, const Matrix& viewProjection, const Lines& lines) {
    Media::VertexListQuadPosUv list;
    const std::array<std::array<float, 2>, 4> uv{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    for (const auto& [line, width] : lines.lines) {
        const auto quad =
            overlayLineQuad(viewProjection, line, width, float(frame.width), float(frame.height));
        if (!quad)
            continue;
        // The corner order of overlayLineQuad pairs with uv so that u runs along the line and v
        // across it.
        for (size_t i = 0; i < 4; ++i)
            list.vertices.push_back(
                {(*quad)[i][0], (*quad)[i][1], (*quad)[i][2], uv[i][0], uv[i][1], 1.0f, 0.0f});
    }
    if (list.empty())
        return;
    Media::Direct3DService::DrawScope scope(*service);
    auto& context = *service->context;
    ObjectConstants block; // the corners are in device space already
    block.projection = Matrix::identity();
    updateConstants(block);
    common_->color.update(lines.color.data());
    context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, common_->color.buffer);
    bindStates(nullptr, false, false);
    bindCameraTargets(frame, false);
    list.bindFlatShader();
    // Replaces the pixel shader after bindFlatShader, so the order matters. The shader is set
    // directly on the context, and the cache's record is therefore updated by hand to match.
    context.setPixelShader(common_->overlay.shader);
    service->cache().currentPixelShader = &common_->overlay;
    list.draw();
    // Direct3D does not allow a texture to be read while it is bound as a target, so the targets
    // are released for later passes.
    context.setRenderTargets({}, {}, 0, 0);
}

void CameraControl::drawCameraFaces(Media::RenderBuffer& frame, const Matrix& viewProjection,
                                    const Point3& eye, const std::array<Point3, 4>& corners) {
    Media::VertexListTrianglePosColor list;
    const auto face = [&](const Point3& a, const Point3& b, float level) {
        for (const Point3* p : {&eye, &a, &b})
            list.vertices.push_back({(*p)[0], (*p)[1], (*p)[2], level, level, level, 0.3f});
    };
    // One triangle from the eye to each edge of the image plane. The corners run clockwise from
    // the top left, so the last call is the bottom edge; its white face shows which way up the
    // camera is.
    face(corners[0], corners[1], 0.0f);
    face(corners[1], corners[2], 0.0f);
    face(corners[3], corners[0], 0.0f);
    face(corners[2], corners[3], 1.0f);
    Media::Direct3DService::DrawScope scope(*service);
    ObjectConstants block;
    // The vertices are world points here, so the shader gets the real matrix, transposed.
    // drawLines needs no transposition because its matrix is the identity.
    block.projection = viewProjection.transposed();
    updateConstants(block);
    bindStates(nullptr, false, false);
    bindCameraTargets(frame, false);
    list.bindDepthShader();
    list.draw();
    service->context->setRenderTargets({}, {}, 0, 0);
}

// Returns a copy, since the stored pass may be changed or erased once the lock is released.
CameraControl::Pass CameraControl::passOf(const OutputView& view) const {
    {
        std::lock_guard lock(mutex_);
        const auto found = passes_.find(view.frame);
        if (found != passes_.end())
            return found->second;
    }
    // With no stored pass the default camera state is used, projected for the frame's size if
    // there is a frame.
    Pass pass;
    if (view.frame)
        pass.viewProjection = cameraViewProjection(pass.seen, static_cast<float>(view.frame->width),
                                                   static_cast<float>(view.frame->height));
    return pass;
}

CameraState CameraControl::scriptState(const OutputView& view) const {
    return passOf(view).own;
}

// Changes own only; the matrix follows when setUp rebuilds it after the filters. Without a stored
// pass the call has no effect.
void CameraControl::setScriptState(const OutputView& view, const CameraState& state) {
    std::lock_guard lock(mutex_);
    const auto found = passes_.find(view.frame);
    if (found != passes_.end())
        found->second.own = state;
}

Matrix CameraControl::viewProjection(const OutputView& view) const {
    return passOf(view).viewProjection;
}

// Uses the camera's own target even in the free view, unlike lookDirection, which follows the view
// actually drawn.
std::array<float, 3> CameraControl::targetPoint(const OutputView& view) const {
    return toVector3(passOf(view).own.target);
}

std::array<float, 3> CameraControl::lookDirection(const OutputView& view) const {
    const CameraState seen = passOf(view).seen;
    // The direction is not normalised: its length is the distance to the target, or 1 when eye and
    // target coincide.
    return difference(lookedAt(seen), toVector3(seen.eye));
}

void CameraControl::setFocusPoint(const OutputView& view, const std::array<float, 3>& point) {
    std::lock_guard lock(mutex_);
    const auto found = passes_.find(view.frame);
    // The 1 in the fourth place marks the point as set, which makes drawOverlays draw the axes
    // through it.
    if (found != passes_.end())
        found->second.axisPoint = {point[0], point[1], point[2], 1.0f};
}

} // namespace Effect
