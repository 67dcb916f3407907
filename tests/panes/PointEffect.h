#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

#include <memory>

namespace TestSupport {

// A filter whose X, Y and Z move as one point, and a lone number.
class PointEffect : public Effect::EffectBase {
public:
    PointEffect() : EffectBase(u"位置", 0x0103, 1, u"テスト") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<PointEffect>(); }

    Effect::EffectItemNumber x{itemList(), u"X", 0.0, -100.0, 100.0, 1.0};
    Effect::EffectItemNumber y{itemList(), u"Y", 0.0, -100.0, 100.0, 1.0};
    Effect::EffectItemNumber z{itemList(), u"Z", 0.0, -100.0, 100.0, 1.0};
    Effect::EffectItemNumberGroup point{itemList(), u"座標", {&x, &y, &z}};
    Effect::EffectItemNumber size{itemList(), u"大きさ", 0.0, -100.0, 100.0, 1.0};
};

} // namespace TestSupport
