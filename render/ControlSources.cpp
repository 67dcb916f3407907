/*
 * Finds the camera and group controls acting on a view and copies their matrices once, so that
 * view() can hand out pointers into the record, null where a control is absent.
 */
#include "render/ControlSources.h"

#include "render/RenderObject.h"

namespace Render {
namespace {

const Effect::Matrix* pointerOf(const std::optional<Effect::Matrix>& matrix) {
    return matrix ? &*matrix : nullptr;
}

} // namespace

FoundControls::FoundControls(const Effect::OutputView& view)
    : camera(RenderObject::findCamera(view)), group(RenderObject::findGroup(view)) {
    if (camera)
        cameraViewProjection = camera->viewProjection(view);
    if (group) {
        groupWorld = group->worldMatrix();
        groupViewProjection = group->viewProjection();
    }
}

ViewControls FoundControls::view() const {
    return {pointerOf(cameraViewProjection), pointerOf(groupWorld), pointerOf(groupViewProjection)};
}

} // namespace Render
