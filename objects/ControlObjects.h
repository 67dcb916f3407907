/*
 * Describes the control objects as data: each class gives its name, type, usage and category as
 * constants and its settings as items with their start values and limits. The controls that span
 * layers hand out their layer item through getLayerRange, while the partial filter and the scene
 * change leave that method alone. Apart from this, the only behaviour declared is the set-up of
 * new time control items and the choice of which scene change items show.
 */
#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// The control objects that act on the following layers: group controls, partial filter, time control,
// camera and scene change.
namespace Effect {

// The four constants are static, so code that knows the class can read them without an instance.
class GroupControl : public BuiltinEffect<GroupControl> {
public:
    static constexpr const char16_t* kName = u"グループ制御";
    static constexpr uint16_t kType = 0x104;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"オブジェクト制御";

    // Returns the member itself by reference, so the result is valid only as long as this object
    // and a change through it alters the item.
    EffectItemLayerRange& getLayerRange() override { return layers; }

    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", 0, -100000, 100000, 0.01};
    // The group receives the addresses of the three items, so it stands after them: members are
    // constructed in declaration order, and the items exist by the time the group is built.
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    EffectItemNumber angleX{itemList(), u"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber angleY{itemList(), u"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber angleZ{itemList(), u"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

// The sound counterpart of GroupControl: it has the same kind of layer range, but volume and pan
// in place of position, rotation and zoom, and its own type and usage values.
class GroupAudioControl : public BuiltinEffect<GroupAudioControl> {
public:
    static constexpr const char16_t* kName = u"グループ制御(音声)";
    static constexpr uint16_t kType = 0x204;
    static constexpr uint8_t kUsage = 2;
    static constexpr const char16_t* kCategory = u"オブジェクト制御";

    EffectItemLayerRange& getLayerRange() override { return layers; }

    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{itemList(), u"左右", 0, -100, 100, 0.01};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

// Takes no layer range of its own, so getLayerRange keeps the behaviour of the base class.
class PartEffect : public BuiltinEffect<PartEffect> {
public:
    static constexpr const char16_t* kName = u"部分フィルタ";
    static constexpr uint16_t kType = 0x104;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    EffectItemNumber x{itemList(), u"X", 0, -5000, 5000, 1};
    EffectItemNumber y{itemList(), u"Y", 0, -5000, 5000, 1};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber angle{itemList(), u"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 0, 0, 1000, 1};
    // The mask item gets the address of fitScene, which is declared below it and not yet
    // constructed at this point. Its constructor may keep the pointer but must not read through
    // it.
    EffectItemMaskSelect mask{itemList(), u"マスクの種類", &fitScene};
    EffectItemCheck fitScene{itemList(), u"シーンの長さを合わせる", false};
    EffectItemCheck invert{itemList(), u"マスクの反転", false};
};

class TimeControl : public BuiltinEffect<TimeControl> {
public:
    static constexpr const char16_t* kName = u"時間制御(オブジェクト)";
    static constexpr uint16_t kType = 0x304;
    static constexpr uint8_t kUsage = 5;
    static constexpr const char16_t* kCategory = u"オブジェクト制御";

    EffectItemLayerRange& getLayerRange() override { return layers; }
    // A new time control maps time to itself: 位置 runs from 0 to 100 under time control.
    void initializeItems() override;

    // The start value given here is a constant 0; the run from 0 to 100 comes from
    // initializeItems. With that run, a quarter of the way through the time the position is 25.
    EffectItemNumber position{itemList(), u"位置", 0, 0, 100, 0.001};
    // Repeat and frame drop both start at 1, which is also their lowest value, so 0 is outside the
    // range of either item.
    EffectItemInteger repeat{itemList(), u"繰り返し", 1, 1, 1, 100};
    EffectItemInteger frameDrop{itemList(), u"コマ落ち", 1, 1, 1, 100};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

class CameraControl : public BuiltinEffect<CameraControl> {
public:
    static constexpr const char16_t* kName = u"カメラ制御";
    static constexpr uint16_t kType = 0x104;
    static constexpr uint8_t kUsage = 4;
    static constexpr const char16_t* kCategory = u"オブジェクト制御";

    EffectItemLayerRange& getLayerRange() override { return layers; }

    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    // The eye starts 1024 in front of the target, which starts at the origin. With a focal length
    // of 1024 pixels, a point in the plane Z = 0 is then drawn at a scale of 1024 / 1024 = 1.
    EffectItemNumber z{itemList(), u"Z", -1024, -100000, 100000, 0.01};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    EffectItemNumber targetX{itemList(), u"目標X", 0, -100000, 100000, 0.01};
    EffectItemNumber targetY{itemList(), u"目標Y", 0, -100000, 100000, 0.01};
    EffectItemNumber targetZ{itemList(), u"目標Z", 0, -100000, 100000, 0.01};
    // A second group with a name of its own keeps the target's coordinates apart from those of the
    // eye.
    EffectItemNumberGroup targetGroup{itemList(), u"Group2", {&targetX, &targetY, &targetZ}};
    // The target-layer item follows the objects on the layers it names once that item exists; until
    // then a plain number holds its values.
    EffectItemNumber targetLayer{itemList(), u"目標レイヤー", 0, 0, 1000, 1};
    EffectItemNumber tilt{itemList(), u"傾き", 0, -3600, 3600, 0.01};
    // In degrees. The start value 0 is not an angle to compute with: focalLength answers 0 and
    // below with the default of 1024 pixels. The upper limit of 120 keeps half the angle at 60,
    // short of the 90 at which a tangent has no value.
    EffectItemNumber fieldOfView{itemList(), u"視野角", 0, 0, 120, 0.01};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

class SceneChange : public BuiltinEffect<SceneChange> {
public:
    static constexpr const char16_t* kName = u"シーンチェンジ";
    static constexpr uint16_t kType = 0x104;
    static constexpr uint8_t kUsage = 5;
    static constexpr const char16_t* kCategory = u"シーンチェンジ";

    // The members are already constructed when the body runs, so the items can be touched here. A
    // virtual call inside a constructor reaches this class's own version, not one from a class
    // derived from it. The call makes the visible items fit the first transition before any change
    // event arrives.
    SceneChange() { updateItemState(); }
    // Shows the items that the chosen transition uses.
    void updateItemState() override;

    // The value is an index into the option list, and updateItemState depends on it, so a
    // reordered list has to be matched there.
    EffectItemSelect kind{itemList(), u"種類", 0, OptionList::sceneChangeKinds()};
    EffectItemNumber angle{itemList(), u"角度", 0, 0, 360, 1};
    // The lowest value is 2, so a division always yields at least two parts.
    EffectItemNumber division{itemList(), u"分割数", 5, 2, 1000, 1};
    EffectItemNumber blur{itemList(), u"ぼかし", 2, 0, 100, 1};
    EffectItemCheck vertical{itemList(), u"縦方向", false};
    EffectItemCheck reverse{itemList(), u"反転", false};
    EffectItemCheck keepAspect{itemList(), u"縦横比固定", true};
};

} // namespace Effect
