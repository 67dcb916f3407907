#include "objects/SceneChange.h"

namespace Effect {

void SceneChange::updateItemState() {
    using namespace OptionList;
    const int32_t mask = sceneChangeItemMask(kind.value);
    reverse.visible = (mask & kSceneChangeReverse) != 0;
    angle.visible = (mask & kSceneChangeAngle) != 0;
    division.visible = (mask & kSceneChangeDivision) != 0;
    blur.visible = (mask & kSceneChangeBlur) != 0;
    keepAspect.visible = (mask & kSceneChangeKeepAspect) != 0;
    vertical.visible = (mask & kSceneChangeVertical) != 0;
}

} // namespace Effect
