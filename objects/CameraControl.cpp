#include "objects/CameraControl.h"

#include "effect/MovementLookup.h"
#include "media/RenderBuffer.h"
#include "render/RenderObject.h"
#include "render/RenderSection.h"
#include "render/RenderVideoWorker.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <cmath>

namespace Effect {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDefaultFocal = 1024.0f;

using Vector3 = std::array<float, 3>;

Vector3 toVector3(const std::array<float, 4>& p) {
    return {p[0], p[1], p[2]};
}

// The point looked at, moved one unit along Z when it is the eye itself.
Vector3 lookedAt(const CameraState& state) {
    Vector3 target = toVector3(state.target);
    if (target == toVector3(state.eye))
        target[2] += 1.0f;
    return target;
}

Vector3 difference(const Vector3& a, const Vector3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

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
    const Render::RenderVideoWorker* worker = Render::RenderVideoWorker::instance();
    return worker && worker->viewSettings().cameraFreeView != 0;
}

} // namespace

float focalLength(double fieldOfView, float height) {
    if (fieldOfView <= 0.0)
        return kDefaultFocal;
    return (height * 0.5f) / std::tan(static_cast<float>(fieldOfView) * 0.5f * kRadiansPerDegree);
}

Matrix cameraViewMatrix(const CameraState& state) {
    const Vector3 eye = toVector3(state.eye);
    const Matrix view = lookToMatrix(eye, difference(lookedAt(state), eye), toVector3(state.up));
    return view * Matrix::rotationZ(state.tilt * kRadiansPerDegree);
}

Matrix cameraViewProjection(const CameraState& state, float width, float height) {
    const float f = state.focal;
    Matrix projection;
    projection.m[0] = {2.0f * f / width, 0.0f, 0.0f, 0.0f};
    projection.m[1] = {0.0f, -2.0f * f / height, 0.0f, 0.0f};
    projection.m[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    projection.m[3] = {0.0f, 0.0f, f / 20.0f, 0.0f};
    return cameraViewMatrix(state) * projection;
}

std::array<std::array<float, 3>, 4> cornerRays(const CameraState& state, float width, float height) {
    const std::optional<Matrix> toWorld = cameraViewMatrix(state).inverse();
    const Vector3 eye = toVector3(state.eye);
    const float w = width * 0.5f, h = height * 0.5f, f = state.focal;
    const std::array<std::array<float, 4>, 4> corners{
        {{-w, -h, f, 1}, {w, -h, f, 1}, {w, h, f, 1}, {-w, h, f, 1}}};
    std::array<std::array<float, 3>, 4> rays{};
    for (size_t i = 0; i < corners.size(); ++i)
        rays[i] = normalised(difference(eye, toVector3(toWorld->transform(corners[i]))));
    return rays;
}

CameraState CameraControl::stateAt(const Render::RenderObject& render) {
    std::lock_guard lock(mutex_);
    CameraState state;
    const float ex = valueOf(x, render), ey = valueOf(y, render), ez = valueOf(z, render);
    state.eye = {ex, ey, ez, 1.0f};
    const float tx = valueOf(targetX, render), ty = valueOf(targetY, render), tz = valueOf(targetZ, render);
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
    Pass pass;
    pass.freeView = freeViewOn() && render.anchors && render.scene;
    pass.own = stateAt(render);
    pass.seen = pass.freeView ? freeViewState(*render.scene) : pass.own;
    pass.viewProjection = cameraViewProjection(pass.seen, static_cast<float>(render.view.frame->width),
                                               static_cast<float>(render.view.frame->height));
    std::lock_guard lock(mutex_);
    passes_[render.view.frame] = pass;
}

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
    render.prepareInput();
    render.anchors = nullptr;
}

void CameraControl::finish(Render::RenderObject& render) {
    Media::RenderBuffer& frame = *render.view.frame;
    const Pass pass = passOf(render.view);
    if (!frame.lights.empty())
        applyLights(render, frame, cornerRays(pass.seen, float(frame.width), float(frame.height)));
    compositeTransparent(frame);
    Render::RenderWorkerBase::RenderSection::createObjectList(render, kMediaCameraLight);
    render.controlFilters();
    std::lock_guard lock(mutex_);
    passes_.erase(&frame);
}

CameraControl::Pass CameraControl::passOf(const OutputView& view) const {
    {
        std::lock_guard lock(mutex_);
        const auto found = passes_.find(view.frame);
        if (found != passes_.end())
            return found->second;
    }
    Pass pass;
    if (view.frame)
        pass.viewProjection = cameraViewProjection(pass.seen, static_cast<float>(view.frame->width),
                                                   static_cast<float>(view.frame->height));
    return pass;
}

Matrix CameraControl::viewProjection(const OutputView& view) const {
    return passOf(view).viewProjection;
}

std::array<float, 3> CameraControl::targetPoint(const OutputView& view) const {
    return toVector3(passOf(view).own.target);
}

std::array<float, 3> CameraControl::lookDirection(const OutputView& view) const {
    const CameraState seen = passOf(view).seen;
    return difference(lookedAt(seen), toVector3(seen.eye));
}

void CameraControl::setFocusPoint(const OutputView& view, const std::array<float, 3>& point) {
    std::lock_guard lock(mutex_);
    const auto found = passes_.find(view.frame);
    if (found != passes_.end())
        found->second.axisPoint = {point[0], point[1], point[2], 1.0f};
}

} // namespace Effect
