/*
 * Works out the matrices and gains that a group applies to the objects in its range. A nested
 * group builds on the results stored in the group around it, so the enclosing controlVideo must
 * have run first for the same frame. The outermost group alone sets up the perspective, and the
 * inner ones copy it.
 */
#include "objects/GroupControl.h"

#include "media/RenderBuffer.h"
#include "render/RenderObject.h"
#include "timeline/Object.h"

#include <cassert>

namespace Effect {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

float valueOf(const EffectItemNumber& item, const Render::RenderObject& render) {
    return static_cast<float>(item.getValue(render));
}

// The perspective of a top-level group: focal length 1024 with the vanishing point at the group's own
// position (x, y) on a frame of width × height.
Matrix groupProjection(float x, float y, float width, float height) {
    Matrix projection;
    projection.m[0] = {2048.0f / width, 0, 0, 0};
    projection.m[1] = {0, -2048.0f / height, 0, 0};
    projection.m[2] = {0, 0, 0, 1};
    projection.m[3] = {0, 0, 51.2f, 0};
    // At z = 0 the divisor is 1024 and the two shifts cancel out: x = 960 on a frame 1920 wide
    // lands on 2 * 960 / 1920 = 1, the right edge.
    return Matrix::translation(-x, -y, 1024.0f) * projection *
           Matrix::translation(2.0f * x / width, -2.0f * y / height, 0.0f);
}

} // namespace

void GroupControl::controlVideo(Render::RenderObject& render) {
    const float px = valueOf(x, render), py = valueOf(y, render), pz = valueOf(z, render);
    const float ax = valueOf(angleX, render), ay = valueOf(angleY, render), az = valueOf(angleZ, render);
    const float percent = valueOf(zoom, render);
    const float scale = percent / 100.0f;
    // The leftmost matrix applies first: turn about Z, Y and X, then zoom, then move. With the
    // move last, the group's own zoom and angles leave its position alone.
    const Matrix local = Matrix::rotationZ(az * kRadiansPerDegree) *
                         Matrix::rotationY(ay * kRadiansPerDegree) *
                         Matrix::rotationX(ax * kRadiansPerDegree) * Matrix::scaling(scale, scale, scale) *
                         Matrix::translation(px, py, pz);
    const bool ownFlat = percent == 100.0f && pz == 0.0f && ax == 0.0f && ay == 0.0f && az == 0.0f;
    // Only the first effect of the enclosing object is looked at, so a group control further down
    // its list is not found.
    const auto* enclosing = render.view.group && !render.view.group->effects.empty()
                                ? dynamic_cast<const GroupControl*>(render.view.group->effects.front().get())
                                : nullptr;
    if (enclosing) {
        // The own transform comes first and the enclosing one acts on its result.
        world_ = local * enclosing->world_;
        view_ = enclosing->view_;
        flat_ = enclosing->flat_ && ownFlat;
        return;
    }
    assert(render.view.frame);
    world_ = local;
    view_ = groupProjection(px, py, static_cast<float>(render.view.frame->width),
                            static_cast<float>(render.view.frame->height));
    flat_ = ownFlat;
}

void GroupAudioControl::controlAudio(Render::RenderObject& render) {
    gains_ = groupAudioGains(volume.getValue(render), pan.getValue(render), render.groupAudio);
}

} // namespace Effect
