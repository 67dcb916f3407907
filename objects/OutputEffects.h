#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"

// The output effects that place an object's picture into the frame and mix its sound.
namespace Effect {

// The items of "標準描画" and "映像再生".
template <typename T> class BasicOutput : public BuiltinEffect<T> {
protected:
    using BuiltinEffect<T>::itemList;

public:
    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    EffectItemNumber centerX{itemList(), u"中心X", 0, -5000, 5000, 0.01};
    EffectItemNumber centerY{itemList(), u"中心Y", 0, -5000, 5000, 0.01};
    EffectItemNumber centerZ{itemList(), u"中心Z", 0, -5000, 5000, 0.01};
    EffectItemNumber angleX{itemList(), u"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber angleY{itemList(), u"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber angleZ{itemList(), u"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber transparency{itemList(), u"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::blendModes()};
};

class VideoOutput : public BasicOutput<VideoOutput> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x102, 1, u"")
};

class MovieOutput : public BasicOutput<MovieOutput> {
public:
    ZELTO_EFFECT_HEAD(u"映像再生", 0x302, 3, u"")

    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
};

class AudioOutput : public BuiltinEffect<AudioOutput> {
public:
    ZELTO_EFFECT_HEAD(u"音声再生", 0x202, 2, u"")

    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{itemList(), u"左右", 0, -100, 100, 0.01};
};

class SimpleOutput : public BuiltinEffect<SimpleOutput> {
public:
    ZELTO_EFFECT_HEAD(u"基本出力", 0x102, 1, u"")

    EffectItemNumber x{itemList(), u"X", 0, -10000, 10000, 1};
    EffectItemNumber y{itemList(), u"Y", 0, -10000, 10000, 1};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber transparency{itemList(), u"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::blendModes()};
};

} // namespace Effect
