#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The figure object.
namespace Effect {

class FigureLoad : public BuiltinEffect<FigureLoad> {
public:
    static constexpr const char16_t* kName = u"図形";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    EffectItemFigureSelect figure{itemList(), u"図形の種類"};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lineWidth{itemList(), u"ライン幅", 4000, 0, 4000, 1};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck roundCorners{itemList(), u"角を丸くする", false};
};

} // namespace Effect
