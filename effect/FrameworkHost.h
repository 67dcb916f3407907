#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace System {
class IniFile;
}

namespace Edit {
class Object;
}

namespace Effect {

class EffectBase;
class EffectDefine;

// What the input service tells of a media file (the flags and the number of video frames).
struct MediaFileInfo {
    static constexpr int32_t kHasVideo = 1 << 0;
    static constexpr int32_t kHasAudio = 1 << 1;
    int32_t flags = 0;
    int32_t videoFrames = 0;
};

// What the effect framework asks of the services above it: the error box, the input service, fonts,
// figures, scenes and the edit commands. The start-up fills it in on the UI thread
// before the registry is built; every hook may stay empty, and then the framework does without it.
// UI thread only.
struct FrameworkHost {
    // The modal error box with the finished text; without it the text goes to the log only.
    std::function<void(const std::u16string& text)> showError;

    // Input service: lower-case extensions of video or audio files, and opening a media file.
    std::function<bool(std::u16string_view extension)> isMediaExtension;
    std::function<bool(const std::u16string& path, MediaFileInfo& info)> openMediaFile;
    // Figure and model files that load.
    std::function<bool(const std::u16string& path)> loadsAsSvg;
    std::function<bool(const std::u16string& path)> loadsAsModel;

    // Font definitions in their order.
    std::function<std::vector<std::u16string>()> fontNames;
    // Figure names in value order: the built-in figures, then the svg files of %Figure%.
    std::function<std::vector<std::u16string>()> figureNames;
    // Wipe masks in value order: the built-in wipes, then the png files of %Transition%.
    std::function<std::vector<std::u16string>()> transitionNames;
    // File-dialog filters of the input service for movie, image and audio files (null: no filter).
    const char16_t* movieFileFilter = nullptr;
    const char16_t* imageFileFilter = nullptr;
    const char16_t* audioFileFilter = nullptr;
    // Scenes of the project: the id of a scene name (-1 when none), and the name of an id (empty when none).
    std::function<int32_t(std::u16string_view name)> findSceneId;
    std::function<std::u16string(int32_t id)> sceneName;

    // Edit commands of the timeline: a new object with an effect, an effect added to an object.
    std::function<void(const EffectDefine& define, int32_t layer, int32_t frame)> createObject;
    std::function<void(const EffectDefine& define, const std::shared_ptr<Edit::Object>& object,
                       EffectBase* target, bool replace)>
        setEffect;
};

FrameworkHost& host();

// The error box of the registries: logs the text as the box does and shows it when a box is there.
void showErrorBox(const std::u16string& text);
// The name as shown: translated through the "Effect" map when translation is on.
std::u16string translateEffectName(const char16_t* name);
// effect.conf of the settings service, or null before the service exists.
const System::IniFile* effectOptions();

} // namespace Effect
