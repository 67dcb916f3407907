/*
 * Declares the built-in inputs for movies, images, audio, the audio buffer and scenes as sets of
 * constants and editable items. Each item is handed the effect's itemList while the members are
 * constructed, and the constructors then adjust items that already exist. Movie, audio and scene
 * inputs share the position, speed and loop items and start with the play-range movement on their
 * position.
 */
#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "effect/MovementLookup.h"

// The inputs that play media files and scenes: movie, image, audio, audio buffer and scene.
namespace Effect {

// A play position whose two values are the play range that the input reads itself.
inline void usePlayRange(EffectItemNumber& position) {
    // The movement is found by its name, so this text has to match the registered one exactly.
    position.setMovement(MovementLookup::current().findMovement(u"再生範囲"));
}

// Shares kType and kUsage with SceneLoad, so those two values do not tell them apart; kName does.
class MovieLoad : public BuiltinEffect<MovieLoad> {
public:
    static constexpr const char16_t* kName = u"動画ファイル";
    static constexpr uint16_t kType = 0x301;
    static constexpr uint8_t kUsage = 3;
    static constexpr const char16_t* kCategory = u"";

    MovieLoad() { usePlayRange(position); }

    // Counted in seconds of the media, so the limit of 100000 is a little under 28 hours.
    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001, kItemPlayPosition};
    // A percentage: 100 is normal speed, negative values play backwards, and 2000 is twenty times
    // as fast.
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", host().movieFileFilter};
    // Starts hidden with a maximum of 0; both have to be raised once a file with several tracks is
    // open.
    EffectItemInteger track{itemList(), u"トラック", 0,       0,
                            0,          0,           nullptr, false}; // shown for multi-track files
    EffectItemCheck loop{itemList(), u"ループ再生", false};
    EffectItemInteger hasAudio{itemList(), u"音声付き", 0, 0, 0, 1, nullptr, false, kItemHiddenInteger};
    EffectItemYUV yuv{itemList(), u"YUV"};
};

class ImageLoad : public BuiltinEffect<ImageLoad> {
public:
    static constexpr const char16_t* kName = u"画像ファイル";
    static constexpr uint16_t kType = 0x101;
    static constexpr uint8_t kUsage = 1;
    static constexpr const char16_t* kCategory = u"";

    // Runs after the members are constructed, so number already exists here.
    ImageLoad() { number.visible = false; } // shown only for numbered files

    EffectItemFile file{itemList(), u"ファイル", host().imageFileFilter};
    EffectItemNumber number{itemList(), u"表示番号", 0, 0, 10000, 1};
    EffectItemCheck numbered{itemList(), u"連番ファイル", false};
};

class AudioLoad : public BuiltinEffect<AudioLoad> {
public:
    static constexpr const char16_t* kName = u"音声ファイル";
    static constexpr uint16_t kType = 0x201;
    static constexpr uint8_t kUsage = 2;
    static constexpr const char16_t* kCategory = u"";

    AudioLoad() { usePlayRange(position); }

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file{itemList(), u"ファイル", host().audioFileFilter};
    EffectItemInteger track{itemList(), u"トラック", 0, 0, 0, 0, nullptr, false};
    EffectItemCheck loop{itemList(), u"ループ再生", false};
};

// Has the same kType and kUsage as AudioLoad but reads no file, so it has no position or speed.
class AudioBufferLoad : public BuiltinEffect<AudioBufferLoad> {
public:
    static constexpr const char16_t* kName = u"オーディオバッファ";
    static constexpr uint16_t kType = 0x201;
    static constexpr uint8_t kUsage = 2;
    static constexpr const char16_t* kCategory = u"";

    EffectItemCheck clear{itemList(), u"オーディオバッファをクリア", true};
};

class SceneLoad : public BuiltinEffect<SceneLoad> {
public:
    static constexpr const char16_t* kName = u"シーン";
    static constexpr uint16_t kType = 0x301;
    static constexpr uint8_t kUsage = 3;
    static constexpr const char16_t* kCategory = u"";

    SceneLoad() { usePlayRange(position); }

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    // Holds a scene's id rather than a path, with 0 as the default.
    EffectItemScene scene{itemList(), u"シーン", 0, 0, 1000000};
    EffectItemCheck loop{itemList(), u"ループ再生", false};
};

} // namespace Effect
