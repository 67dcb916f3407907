#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// The text object.
namespace Effect {

class TextInput : public BuiltinEffect<TextInput> {
public:
    ZELTO_EFFECT_HEAD(u"テキスト", 0x101, 1, u"")

    TextInput() { updateItemState(); }
    // "移動座標上に表示" has a row only while one object per character is on.
    void updateItemState() override { onPath.visible = perCharacter.value; }

    EffectItemNumber size{itemList(), u"サイズ", 40, 1, 1000, 0.01};
    EffectItemNumber letterSpacing{itemList(), u"字間", 0, -500, 500, 0.01};
    EffectItemNumber lineSpacing{itemList(), u"行間", 0, -500, 500, 0.01};
    EffectItemNumber displaySpeed{itemList(), u"表示速度", 0, 0, 100, 0.01};
    EffectItemFontSelect font{itemList(), u"フォント", nullptr};
    EffectItemColor color{itemList(), u"文字色", 255, 255, 255};
    EffectItemColor shadowColor{itemList(), u"影・縁色", 0, 0, 0};
    EffectItemSelectButton decoration{itemList(), u"文字装飾", 0, OptionList::textDecorations()};
    EffectItemSelectButton alignment{itemList(), u"文字揃え", 0, OptionList::textAlignments()};
    EffectItemCheckButton bold{itemList(), u"B", false};
    EffectItemCheckButton italic{itemList(), u"I", false};
    EffectItemText text{itemList(), u"テキスト"};
    EffectItemCheck perCharacter{itemList(), u"文字毎に個別オブジェクト", false};
    EffectItemCheck onPath{itemList(), u"移動座標上に表示", false};
    EffectItemCheck autoLength{itemList(), u"オブジェクトの長さを自動調節", false};
};

} // namespace Effect
