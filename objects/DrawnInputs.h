/*
 * Declares the setting items of the objects that draw their own picture, one class per kind of
 * object. Each class gives its identity as constants and its settings, if it has some, as members
 * built with itemList(); none declares a drawing method of its own. Members are constructed in the
 * order they are declared, so the items reach itemList() in that order and moving a declaration
 * changes it. The figures of a number item are its default, lowest value, highest value and step.
 */
#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "effect/OptionLists.h"

// The inputs that draw their own picture: text, figure, model, frame buffer, previous object and waveform.
namespace Effect {

class TextInput : public BuiltinEffect<TextInput> {
public:
    // A compile-time constant of the class, so it can be read before an object of the class
    // exists.
    static constexpr const char16_t* kName = u"テキスト";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    // The body runs after the member initialisers, so onPath is already built here although it is
    // declared further down.
    TextInput() { onPath.visible = false; } // shown only while one object per character is on

    EffectItemNumber size{itemList(), u"サイズ", 40, 1, 1000, 0.01};
    // Negative spacing is a valid setting, down to -500, here and for the lines below.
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

class FigureLoad : public BuiltinEffect<FigureLoad> {
public:
    static constexpr const char16_t* kName = u"図形";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    EffectItemFigureSelect figure{itemList(), u"図形の種類"};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    // The default equals the largest size allowed, so a new figure's line is wider than the figure
    // itself: 4000 against a size of 100.
    EffectItemNumber lineWidth{itemList(), u"ライン幅", 4000, 0, 4000, 1};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck roundCorners{itemList(), u"角を丸くする", false};
};

class ModelLoad : public BuiltinEffect<ModelLoad> {
public:
    static constexpr const char16_t* kName = u"モデルファイル";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    EffectItemFile file{itemList(), u"ファイル", OptionList::kObjFileFilter};
    EffectItemCheck adjustCoordinates{itemList(), u"座標系を調整", false};
};

class FrameLoad : public BuiltinEffect<FrameLoad> {
public:
    static constexpr const char16_t* kName = u"フレームバッファ";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    EffectItemCheck keepAlpha{itemList(), u"アルファチャンネルを維持", true};
    EffectItemCheck clear{itemList(), u"フレームバッファをクリア", false};
};

// Has no items, so there is nothing to set; only the constants tell it apart.
class BeforeObjectLoad : public BuiltinEffect<BeforeObjectLoad> {
public:
    static constexpr const char16_t* kName = u"直前オブジェクト";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";
};

class WaveImageInput : public BuiltinEffect<WaveImageInput> {
public:
    static constexpr const char16_t* kName = u"音声波形表示";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"カスタムオブジェクト";

    // Defined out of line, where position is handed to usePlayRange once the items have been
    // built.
    WaveImageInput();

    EffectItemNumber width{itemList(), u"横幅", 800, 10, 4000, 1};
    EffectItemNumber height{itemList(), u"高さ", 400, 10, 4000, 1};
    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 20000, 0.001};
    // The range runs below zero, so a negative speed is a valid value.
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    // The filter is read from the host while the object is being built, so host() has to be usable
    // before the first WaveImageInput is created.
    EffectItemFile file{itemList(), u"ファイル", host().audioFileFilter};
    EffectItemColor color{itemList(), u"波形の色", 255, 255, 255};
    EffectItemButton preset{itemList(), u"波形のプリセット", {}};
    EffectItemCheckButton spectrum{itemList(), u"スペクトラム表示", false};
    EffectItemCheckButton mirror{itemList(), u"ミラー表示", false};
    EffectItemInteger horizontalResolution{itemList(), u"横解像度", 0, 0, 0, 4000};
    EffectItemInteger verticalResolution{itemList(), u"縦解像度", 0, 0, 0, 4000};
    EffectItemInteger horizontalSpace{itemList(), u"横スペース", 0, 0, 0, 100};
    EffectItemInteger verticalSpace{itemList(), u"縦スペース", 0, 0, 0, 100};
};

} // namespace Effect
