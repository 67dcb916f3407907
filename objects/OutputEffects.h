#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "media/Buffers.h"
#include "render/MoveEffect.h"
#include "render/OutputShaderEffect.h"
#include "render/RenderObject.h"

#include <memory>

// The output effects that place an object's picture into the frame and mix its sound.
namespace Effect {

// The values of the placement items of "標準描画" and "映像再生" at one moment; angles in degrees,
// zoom, aspect and transparency in percent.
struct BasicOutputValues {
    double x = 0, y = 0, z = 0;
    double centerX = 0, centerY = 0, centerZ = 0;
    double angleX = 0, angleY = 0, angleZ = 0;
    double zoom = 100;
    double aspect = 0;
    double transparency = 0;
    int32_t blend = 0;
};

// The same for "基本出力".
struct SimpleOutputValues {
    double x = 0, y = 0;
    double zoom = 100;
    double transparency = 0;
    int32_t blend = 0;
};

// The render object's view with the output's items applied, as the drawing places the object.
OutputView basicOutputView(const Render::RenderObject& render, const BasicOutputValues& values);
OutputView simpleOutputView(const Render::RenderObject& render, const SimpleOutputValues& values);
// Whether "基本出力" copies the picture pixel for pixel: no zoom, no rotation, whole-pixel placement.
bool isPixelExact(const Render::RenderObject& render, double zoom);

// The constant block that every instance of one output class shares, made with the class's prototype.
struct OutputCommonResource {
    OutputCommonResource() { constants.create(nullptr, sizeof(ObjectConstants)); }
    Media::ConstantBufferCommon constants;
};

// "標準描画" and "映像再生": the placement items and the drawing of the object with them.
template <typename T> class BasicOutput : public BuiltinEffect<T, MoveEffect>, protected OutputShaderEffect {
protected:
    using BuiltinEffect<T, MoveEffect>::itemList;

public:
    void outputVideo(Render::RenderObject& render, Media::RenderBuffer& frame,
                     Media::RenderBuffer* image) override {
        // The render object asks this effect for the view anyway; asking directly saves the look-up.
        const OutputView view = getOutputView(render);
        if (render.alternateDraw)
            drawSimple(render, view, frame, image);
        else
            drawObject(render, view, frame, image);
    }

    OutputView getOutputView(Render::RenderObject& render) override {
        return basicOutputView(render, valuesAt(render));
    }

    // What a script draws into its own buffers is drawn by this output's drawing.
    OutputShaderEffect& shaderDrawing() { return *this; }

    void createCommonResource() override { setCommon(std::make_shared<OutputCommonResource>()); }
    void shareResource(const EffectBase& prototype) override {
        setCommon(dynamic_cast<const BasicOutput&>(prototype).common_);
    }

    BasicOutputValues valuesAt(const Render::RenderObject& render) const {
        return {x.getValue(render),
                y.getValue(render),
                z.getValue(render),
                centerX.getValue(render),
                centerY.getValue(render),
                centerZ.getValue(render),
                angleX.getValue(render),
                angleY.getValue(render),
                angleZ.getValue(render),
                zoom.getValue(render),
                aspect.getValue(render),
                transparency.getValue(render),
                blend.value};
    }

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

private:
    void setCommon(std::shared_ptr<OutputCommonResource> common) {
        common_ = std::move(common);
        commonConstants = common_ ? &common_->constants : nullptr;
    }

    std::shared_ptr<OutputCommonResource> common_;
};

class VideoOutput : public BasicOutput<VideoOutput> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x102, 1, u"")
};

class MovieOutput : public BasicOutput<MovieOutput> {
public:
    ZELTO_EFFECT_HEAD(u"映像再生", 0x302, 3, u"")

    void outputAudio(Render::RenderObject& render, Media::AudioBuffer& mix,
                     Media::AudioBufferPtr audio) override;

    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
};

class AudioOutput : public BuiltinEffect<AudioOutput> {
public:
    ZELTO_EFFECT_HEAD(u"音声再生", 0x202, 2, u"")

    void outputAudio(Render::RenderObject& render, Media::AudioBuffer& mix,
                     Media::AudioBufferPtr audio) override;

    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{itemList(), u"左右", 0, -100, 100, 0.01};
};

// "基本出力": whole-pixel placement, copied pixel for pixel where nothing scales or turns the picture,
// never through a camera or a group.
class SimpleOutput : public BuiltinEffect<SimpleOutput>, protected OutputShaderEffect {
public:
    ZELTO_EFFECT_HEAD(u"基本出力", 0x102, 1, u"")

    void outputVideo(Render::RenderObject& render, Media::RenderBuffer& frame,
                     Media::RenderBuffer* image) override;
    OutputView getOutputView(Render::RenderObject& render) override;
    // The drawing with the item values given.
    void output(Render::RenderObject& render, const SimpleOutputValues& values, Media::RenderBuffer& frame,
                Media::RenderBuffer* image);
    SimpleOutputValues valuesAt(const Render::RenderObject& render) const;

    EffectItemNumber x{itemList(), u"X", 0, -10000, 10000, 1};
    EffectItemNumber y{itemList(), u"Y", 0, -10000, 10000, 1};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber transparency{itemList(), u"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::blendModes()};
};

} // namespace Effect
