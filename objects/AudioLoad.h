#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "objects/InputMovieEffect.h"
#include "render/CacheInstance.h"
#include "render/InputService.h"

// The audio file and audio buffer objects.
namespace Effect {

// Plays an audio file, or one audio track of a media file, through the audio cache. Items belong to the UI
// thread; the render threads read them under the shared edit lock; the media state is the mix-in's.
class AudioLoad : public BuiltinEffect<AudioLoad>,
                  private Cache::CacheInstance,
                  public InputMultiTrackMovieEffect {
public:
    ZELTO_EFFECT_HEAD(u"音声ファイル", 0x201, 2, u"")

    AudioLoad() {
        initialize({&position, &speed, &file, nullptr, &loop, Plugin::InputService::kAudio}, track);
        notifyOnEdit({&speed, &file, &track});
    }

    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override;
    void preInputAudio(Render::RenderObject& render) override;
    std::u16string getDisplayName() const override;
    std::shared_ptr<Media::WaveformBuffer> getWaveform() const override;
    float getWaveformPosition(Render::RenderObject& render) const override;
    bool handleEvent(EffectEventRecord& record) override;
    bool acceptFile(const EffectEventRecord& record) override;
    void updateItemState() override { updateTrackItem(); }
    void refreshFileControl(Component::EffectSetting& block) override;

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", mediaFileFilter(MediaKind::Audio)};
    // Shown for files with several tracks.
    EffectItemInteger track{itemList(), u"トラック", 0, 0, 0, 0, nullptr, false};
    EffectItemCheck loop{itemList(), u"ループ再生", false};
};

// Hands the mix that the layers before it made in the current block on to its own object's filters and
// output. Runs on the audio render thread of the block; keeps no state.
class AudioBufferLoad : public BuiltinEffect<AudioBufferLoad> {
public:
    ZELTO_EFFECT_HEAD(u"オーディオバッファ", 0x201, 2, u"")

    // A copy of the block's mix; with the check on the mix itself becomes silence, so that the object's
    // output replaces the earlier sound instead of doubling it.
    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override;

    EffectItemCheck clear{itemList(), u"オーディオバッファをクリア", true};
};

} // namespace Effect
