/*
 * Declares effects that hold their settings as items and act through one overridden hook each:
 * preInputVideo for the lights, controlVideo for the bloom, filterVideo for the material and
 * camera options. The items are members built with itemList(), and members are constructed in
 * declaration order, so that is the order in which they reach the list. Only the bloom needs GPU
 * resources, which its instances share through one pointer.
 */
#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "media/Buffers.h"
#include "media/RenderBuffer.h"
#include "media/Shader.h"

#include <memory>

// The filters that act under a camera: lights, light bloom, material and camera option.
namespace Effect {

class CameraLight : public BuiltinEffect<CameraLight> {
public:
    ZELTO_EFFECT_HEAD(u"並行光源(カメラ制御)", 0x403, 4, u"カメラ制御")

    void preInputVideo(Render::RenderObject& render) override;
    // An item change rebuilds the rows: "影の範囲" has a row only while shadows are on.
    bool handleEvent(EffectEventRecord& record) override;
    // Hiding the range does not clear it: preInputVideo writes its value into the light record
    // even with shadows off.
    void updateItemState() override { shadowRange.visible = shadow.value; }

    EffectItemNumber latitude{itemList(), u"緯度", 0, -3600, 3600, 0.01};
    EffectItemNumber longitude{itemList(), u"経度", 0, -3600, 3600, 0.01};
    EffectItemNumber tilt{itemList(), u"傾き", 0, -3600, 3600, 0.01};
    // In percent. Above 100 the color is scaled past its own value, up to twice at 200.
    EffectItemNumber brightness{itemList(), u"明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck shadow{itemList(), u"影を付ける", true};
    EffectItemInteger shadowRange{itemList(), u"影の範囲", 20000, 20000, 1000, 100000};
};

class CameraLightAmbient : public BuiltinEffect<CameraLightAmbient> {
public:
    ZELTO_EFFECT_HEAD(u"環境光(カメラ制御)", 0x403, 4, u"カメラ制御")

    void preInputVideo(Render::RenderObject& render) override;

    EffectItemNumber brightness{itemList(), u"明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
};

class CameraLightBloom : public BuiltinEffect<CameraLightBloom> {
public:
    ZELTO_EFFECT_HEAD(u"ライトブルーム(カメラ制御)", 0x403, 4, u"カメラ制御")

    // The box-blur shaders and their constant block, shared by every instance.
    struct CommonResource {
        CommonResource();
        Media::PixelShader horizontal;
        Media::PixelShader vertical;
        Media::ConstantBufferCommon constants;
    };

    // Adds a glow around what is brighter than white in the finished camera picture.
    void controlVideo(Render::RenderObject& render) override;
    // Either this or shareResource has to run before controlVideo, which uses common_ without
    // testing it.
    void createCommonResource() override { common_ = std::make_shared<CommonResource>(); }
    void shareResource(const EffectBase& prototype) override {
        // The cast is to a reference, so a prototype of another class throws std::bad_cast.
        // Copying the pointer keeps the resources alive until the last instance lets go.
        common_ = dynamic_cast<const CameraLightBloom&>(prototype).common_;
    }

    EffectItemNumber strength{itemList(), u"強さ", 100, 0, 500, 0.1};
    // The largest blur radius is half of this, and the weight of the glow grows with it too, so a
    // wider glow also adds more light.
    EffectItemNumber spread{itemList(), u"拡散", 400, 0, 2000, 1};

private:
    std::shared_ptr<CommonResource> common_;
};

// Sets the shine on the view that the object is drawn with; the picture itself passes through.
class MaterialSetting : public BuiltinEffect<MaterialSetting> {
public:
    ZELTO_EFFECT_HEAD(u"材質設定(カメラ制御)", 0x103, 1, u"カメラ制御")

    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;

    EffectItemNumber gloss{itemList(), u"光沢度", 70, 0, 100, 1};
};

class CameraOption : public BuiltinEffect<CameraOption> {
public:
    ZELTO_EFFECT_HEAD(u"カメラ制御オプション", 0x103, 1, u"カメラ制御")

    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;

    // The index of the choice goes to the view as a number, so the order of the option list
    // carries meaning.
    EffectItemSelect orientation{itemList(), u"オブジェクトの向き", 0, OptionList::objectOrientations()};
    EffectItemCheck hideBackFaces{itemList(), u"裏面を表示しない", false};
};

} // namespace Effect
