#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "objects/InputMovieEffect.h"
#include "render/CacheInstance.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Media {
class AudioBuffer;
}

// The waveform image object.
namespace Effect {

// The grid settings one preset of "波形のプリセット" sets.
struct WavePreset {
    const char16_t* name;
    int32_t columns, rows, columnSpace, rowSpace;
    bool spectrum, mirror;
};

// Draws the sound of the frame, from an audio file or the scene's own mix, as a waveform or a bar spectrum
// on a grid of cells. Items belong to the UI thread; the render threads read them under the shared edit lock;
// the media state is the mix-in's; the shaders and constants are shared by every instance and used on the
// per-object thread.
class WaveImageInput : public BuiltinEffect<WaveImageInput>,
                       private Cache::CacheInstance,
                       public InputMovieEffect {
public:
    ZELTO_EFFECT_HEAD(u"音声波形表示", 0x101, 1, u"カスタムオブジェクト")

    // The five presets in menu order.
    static const std::array<WavePreset, 5> kPresets;

    WaveImageInput();

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    void preInputVideo(Render::RenderObject& render) override;
    std::u16string getDisplayName() const override;
    bool handleEvent(EffectEventRecord& record) override;
    bool acceptFile(const EffectEventRecord& record) override;
    void refreshFileControl(Component::EffectSetting& block) override;
    void createCommonResource() override;
    void shareResource(const EffectBase& prototype) override;

    // The picture of the sound at the context's time; a sound without samples draws silence.
    Media::RenderBufferPtr drawSound(const Media::AudioBuffer& sound, const Edit::ObjectFrame& frame);
    // Sets the grid items from preset `index` as one undo step of the focused object; false when the
    // focused object does not hold this effect or there is no such preset.
    bool choosePreset(size_t index);

    EffectItemNumber width{itemList(), u"横幅", 800, 10, 4000, 1};
    EffectItemNumber height{itemList(), u"高さ", 400, 10, 4000, 1};
    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 20000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", mediaFileFilter(MediaKind::Audio)};
    EffectItemColor color{itemList(), u"波形の色", 255, 255, 255};
    EffectItemButton preset{itemList(), u"波形のプリセット", {}};
    EffectItemCheckButton spectrum{itemList(), u"スペクトラム表示", false};
    EffectItemCheckButton mirror{itemList(), u"ミラー表示", false};
    EffectItemInteger horizontalResolution{itemList(), u"横解像度", 0, 0, 0, 4000};
    EffectItemInteger verticalResolution{itemList(), u"縦解像度", 0, 0, 0, 4000};
    EffectItemInteger horizontalSpace{itemList(), u"横スペース", 0, 0, 0, 100};
    EffectItemInteger verticalSpace{itemList(), u"縦スペース", 0, 0, 0, 100};

    struct CommonResource;

private:
    std::shared_ptr<CommonResource> common_;
};

// The setting pane's side of the waveform's rows, which it provides; UI thread.
class WaveRowBinding {
public:
    virtual ~WaveRowBinding() = default;
    // A click on "波形のプリセット" shows the names of WaveImageInput::kPresets as a popup and hands the
    // chosen index to choosePreset.
    virtual void bindPresetButton(Component::EffectSetting& block, WaveImageInput& wave) = 0;
};

} // namespace Effect
