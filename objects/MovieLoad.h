#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "objects/InputMovieEffect.h"
#include "render/CacheInstance.h"
#include "render/InputService.h"

#include <optional>
#include <string>
#include <vector>

// The movie file object.
namespace Effect {

// The popup of the "YUVの設定" button: the colour spaces ("自動", then the YUV2RGB list) and the two ranges.
struct YuvMenu {
    struct Entry {
        std::u16string text;
        bool checked = false;
    };
    std::vector<Entry> colorSpaces;
    std::vector<Entry> ranges;
    bool rangesEnabled = true; // YC48 pictures carry no range
};

// Shows a movie file's picture through the image cache and plays its sound through the audio cache. Items
// belong to the UI thread; the render threads read them under the shared edit lock; the media state is
// the mix-in's.
class MovieLoad : public BuiltinEffect<MovieLoad>,
                  private Cache::CacheInstance,
                  public InputMultiTrackMovieEffect {
public:
    ZELTO_EFFECT_HEAD(u"動画ファイル", 0x301, 3, u"")

    MovieLoad() {
        initialize({&position, &speed, &file, nullptr, &loop, Plugin::InputService::kVideo}, track);
        notifyOnEdit({&speed, &file, &track});
    }

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    void preInputVideo(Render::RenderObject& render) override;
    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override;
    void preInputAudio(Render::RenderObject& render) override;
    std::u16string getDisplayName() const override;
    // Kind 0: whether the object carries sound; kind 1: the file's audio tracks.
    int32_t getProperty(int32_t kind) const override;
    std::shared_ptr<Media::WaveformBuffer> getWaveform() const override;
    float getWaveformPosition(Render::RenderObject& render) const override;
    bool handleEvent(EffectEventRecord& record) override;
    bool acceptFile(const EffectEventRecord& record) override;
    void updateItemState() override { updateTrackItem(); }
    void refreshFileControl(Component::EffectSetting& block) override;

    // The play position row in frames of the file: seconds to the row's frame and back. `fromZero` drops
    // the first frame's 1. Both keep the value while the media is closed or has no frame rate.
    double positionToFrame(double seconds, bool fromZero) const;
    double frameToPosition(double frame, bool fromZero) const;
    // Whether the file row offers "YUVの設定": an open YUY2 or YC48 picture and a focused object that shows
    // one.
    bool offersYuvSettings() const;
    YuvMenu yuvMenu() const;
    // A choice of the YUV menu: colour space `index` (0 automatic) or range `index`; undoable. False when
    // the focused object does not hold this effect.
    bool chooseYuv(bool colorSpace, int32_t index);

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001, kItemPlayPosition};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", mediaFileFilter(MediaKind::Movie)};
    // Shown for files with several tracks.
    EffectItemInteger track{itemList(), u"トラック", 0, 0, 0, 0, nullptr, false};
    EffectItemCheck loop{itemList(), u"ループ再生", false};
    EffectItemInteger hasAudio{itemList(), u"音声付き", 0, 0, 0, 1, nullptr, false, kItemHiddenInteger};
    EffectItemYUV yuv{itemList(), u"YUV"};

private:
    void updateHasAudio();
};

// The setting pane's side of the movie's rows, which it provides; UI thread.
class MovieRowBinding {
public:
    virtual ~MovieRowBinding() = default;
    // While the pane shows positions as frames, the play position row maps its values through
    // positionToFrame and frameToPosition.
    virtual void bindFrameMap(Component::EffectSetting& block, MovieLoad& movie) = 0;
    // A "YUVの設定" button on the file row that shows yuvMenu and hands the choice to chooseYuv.
    virtual void bindYuvButton(Component::EffectSetting& block, MovieLoad& movie) = 0;
};

} // namespace Effect
