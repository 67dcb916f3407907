#pragma once

#include "effect/ChoiceItems.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace Effect::OptionList {

using List = std::shared_ptr<const EffectItemSelect::SharedList>;

// Choice lists of the built-in effects, made once and shared by every instance.
const List& blendModes();         // "合成モード" of the outputs and of "グラデーション"
const List& textDecorations();    // "文字装飾" of the text object
const List& textAlignments();     // "文字揃え" of the text object
const List& flashModes();         // "合成モード" of "閃光"
const List& glowShapes();         // "形状" of "グロー"
const List& luminanceKeyModes();  // "モード" of "ルミナンスキー"
const List& displacementModes();  // "変形方法" of "ディスプレイスメントマップ"
const List& noiseBlendModes();    // "合成モード" of "ノイズ"
const List& noiseKinds();         // "ノイズの種類" of "ノイズ"
const List& colorShiftKinds();    // "色ずれの種類" of "色ずれ"
const List& gradationShapes();    // "形状" of "グラデーション"
const List& deinterlaceModes();   // "解除方法" of "インターレース解除"
const List& objectOrientations(); // "オブジェクトの向き" of "カメラ制御オプション"

// The wipe masks of "ワイプの種類", read from the media layer on first use.
const List& transitions();
// Makes the next transitions() read the wipe masks again (after the mask files changed).
void resetTransitions();

// The transitions of "シーンチェンジ"; the "種類" value is the position. The mask tells which of the six
// optional items the block shows.
struct SceneChangeEntry {
    const char16_t* name;
    int32_t itemMask;
};
enum SceneChangeItem : int32_t {
    kSceneChangeReverse = 1 << 0,    // "反転"
    kSceneChangeAngle = 1 << 1,      // "角度"
    kSceneChangeDivision = 1 << 2,   // "分割数"
    kSceneChangeBlur = 1 << 3,       // "ぼかし"
    kSceneChangeKeepAspect = 1 << 4, // "縦横比固定"
    kSceneChangeVertical = 1 << 5,   // "縦方向"
};
extern const std::array<SceneChangeEntry, 13> kSceneChanges;
// The mask of a "種類" value; values outside the table take 反転 and 縦横比固定.
int32_t sceneChangeItemMask(int32_t kind);
// The transition names as a choice list.
const List& sceneChangeKinds();

// "波形のプリセット" of the waveform object.
struct WaveformPreset {
    const char16_t* name;
    int32_t horizontalResolution; // "横解像度"
    int32_t verticalResolution;   // "縦解像度"
    int32_t horizontalSpace;      // "横スペース"
    int32_t verticalSpace;        // "縦スペース"
    bool spectrum;                // "スペクトラム表示"
    bool mirror;                  // "ミラー表示"
};
extern const std::array<WaveformPreset, 5> kWaveformPresets;

// File-dialog filters: description, NUL, patterns, NUL, NUL.
extern const char16_t kSvgFileFilter[];
extern const char16_t kObjFileFilter[];
extern const char16_t kPngFileFilter[];

// An inline script part "<?code?>" of the text object's text.
struct TextScriptPart {
    size_t begin; // at "<?"
    size_t end;   // after "?>"
    std::u16string_view code;
};
// The first part that begins at or after `from`, as the pattern <\?([^\x00]*?)\?> finds it: the code
// reaches to the first "?>" after "<?" and holds no NUL.
std::optional<TextScriptPart> findTextScript(std::u16string_view text, size_t from = 0);

// Stem, trailing number and extension of a numbered image file name.
struct NumberedImageName {
    std::u16string_view stem;
    std::u16string_view number;
    std::u16string_view extension; // from the last "."
};
// The parts as the pattern ^(.+?)([0-9]+)(\.[^.]+)$ splits them; nothing for a name without a number
// before its extension.
std::optional<NumberedImageName> splitNumberedImageName(std::u16string_view name);

// Default layout of a pane: a rectangle as fractions of the main window's client area, its dock group and
// whether it starts shown.
struct PaneLayout {
    const char* pane;
    float left;
    float top;
    float right;
    float bottom;
    int32_t group;
    int32_t shown;
};
extern const std::array<PaneLayout, 12> kDefaultPaneLayouts;

} // namespace Effect::OptionList
