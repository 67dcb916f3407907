#pragma once

#include "core/Provider.h"
#include "objects/InputMovieEffect.h"
#include "objects/MovieLoad.h"
#include "objects/WaveImageInput.h"

namespace Window {
class BaseMenu;
}

namespace Component {

class EffectItemFileControl;
class EffectItemNumberControl;

// The play position row shows frames of the movie's file, one frame a step.
void showPositionsByFrame(EffectItemNumberControl& row, const Effect::MovieLoad& movie);
// The "YUVの設定" button on the movie's file row; it opens the YUV menu.
void addYuvButton(EffectItemFileControl& row, Effect::MovieLoad& movie);
// The colour spaces and the ranges as radio items, each choice one undo step of the movie.
void fillYuvMenu(Window::BaseMenu& menu, Effect::MovieLoad& movie);
// The waveform's presets by name, each choice one undo step of the waveform.
void fillPresetMenu(Window::BaseMenu& menu, Effect::WaveImageInput& wave);

// The pane's side of the file effects' rows: what they ask of the block goes to its rows. A block
// without the row asked for is left as it is. Provided while the setting pane lives; UI thread only.
class MediaRowBindings : public Effect::MovieRowBinding,
                         public Effect::FileRowBinding,
                         public Effect::WaveRowBinding {
public:
    void bindFrameMap(EffectSetting& block, Effect::MovieLoad& movie) override;
    void bindYuvButton(EffectSetting& block, Effect::MovieLoad& movie) override;
    void bindToolTip(EffectSetting& block, Effect::EffectBase& effect,
                     const Effect::EffectItem& item) override;
    // The preset button and the two switches share one line, a third each.
    void bindPresetButton(EffectSetting& block, Effect::WaveImageInput& wave) override;

private:
    System::Provider<Effect::MovieRowBinding> movieRows_{*this};
    System::Provider<Effect::FileRowBinding> fileRows_{*this};
    System::Provider<Effect::WaveRowBinding> waveRows_{*this};
};

} // namespace Component
