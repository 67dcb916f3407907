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

namespace Component {
class EffectSetting;
}

// What the effect framework asks of the services above it. Each service provides its interface for its
// lifetime (System::Provider); the framework finds them with System::findService and does without any
// that is missing. The error box is System::ErrorDialogs. UI thread only.
namespace Effect {

class EffectBase;
class EffectDefine;
class EffectItem;

// What the input service tells of a media file (the flags and the number of video frames).
struct MediaFileInfo {
    static constexpr int32_t kHasVideo = 1 << 0;
    static constexpr int32_t kHasAudio = 1 << 1;
    int32_t flags = 0;
    int32_t videoFrames = 0;
};

enum class MediaKind { Movie, Image, Audio };

// Media files as the input service knows them; Plugin::InputService provides it.
class MediaInput {
public:
    virtual ~MediaInput() = default;
    // Whether a lower-case extension is that of a video or audio file.
    virtual bool isMediaExtension(std::u16string_view extension) const = 0;
    // False when no input plug-in opens the file.
    virtual bool openMediaFile(const std::u16string& path, MediaFileInfo& info) const = 0;
    // The file-dialog filter of the kind, alive as long as the service.
    virtual const char16_t* fileFilter(MediaKind kind) const = 0;
};

// Figure and model files that load; the media layer's figure and model readers provide it.
class ShapeFiles {
public:
    virtual ~ShapeFiles() = default;
    virtual bool loadsAsSvg(const std::u16string& path) const = 0;
    virtual bool loadsAsModel(const std::u16string& path) const = 0;
};

// The lists of the drawing resources, each in value order; the drawing resources provide it.
class ResourceLists {
public:
    virtual ~ResourceLists() = default;
    // Font definitions in their order.
    virtual std::vector<std::u16string> fontNames() const = 0;
    // The built-in figures, then the svg files of %Figure%.
    virtual std::vector<std::u16string> figureNames() const = 0;
    // The built-in wipes, then the png files of %Transition%.
    virtual std::vector<std::u16string> transitionNames() const = 0;
};

// The scenes of the project; the edit service provides it.
class SceneNames {
public:
    virtual ~SceneNames() = default;
    // -1 when no scene has the name.
    virtual int32_t findSceneId(std::u16string_view name) const = 0;
    // Empty when there is no such scene.
    virtual std::u16string sceneName(int32_t id) const = 0;
};

// The timeline's edit commands that menus and drops of effects run; the timeline's edit commands provide it.
class EditCommands {
public:
    virtual ~EditCommands() = default;
    // A new object with the effect.
    virtual void createObject(const EffectDefine& define, int32_t layer, int32_t frame) = 0;
    // The effect added to an object, or put in place of target.
    virtual void setEffect(const EffectDefine& define, const std::shared_ptr<Edit::Object>& object,
                           EffectBase* target, bool replace) = 0;
};

// The timeline's alias commands that alias menu entries run; the timeline's edit commands provide it.
class AliasCommands {
public:
    virtual ~AliasCommands() = default;
    // Places the objects of an object alias file.
    virtual void loadObjectAlias(const std::u16string& path, int32_t layer, int32_t frame) = 0;
    // Adds the effects of an effect alias file to an object, or puts them in place of target.
    virtual void loadEffectAlias(const std::shared_ptr<Edit::Object>& object, const std::u16string& path,
                                 EffectBase* target, bool replace) = 0;
};

// Runs a change of what objects draw inside one edit update scope that refreshes the time setting pane
// and notifies the object listeners; the timeline provides it. Without it the change runs alone.
class EditScopes {
public:
    virtual ~EditScopes() = default;
    virtual void runInUpdateScope(const std::function<void()>& change) = 0;
};

// Whether a script file found in %Script% may be used: trusted by name, or confirmed by the user; the
// module service provides it. Without it no such file is used.
class ScriptFileTrust {
public:
    virtual ~ScriptFileTrust() = default;
    // folder: the sub-folder of %Script% the file is in, empty for files directly in it.
    virtual bool confirmFileTrust(const std::u16string& path, const std::u16string& folder) = 0;
};

// The setting pane's side of a file row: a tooltip request on the row of `item` then sends `effect` an
// event of kind 100. The setting pane provides it; UI thread.
class FileRowBinding {
public:
    virtual ~FileRowBinding() = default;
    virtual void bindToolTip(Component::EffectSetting& block, EffectBase& effect, const EffectItem& item) = 0;
};

// The file-dialog filter of the input service, or null (no filter) without it.
const char16_t* mediaFileFilter(MediaKind kind);
// A drawing-resource list, or none without the resources.
std::vector<std::u16string> resourceNames(std::vector<std::u16string> (ResourceLists::*list)() const);
// The name of a scene, empty when there is none (or no project).
std::u16string sceneName(int32_t id);
// The error box of the registries: logs the text as the box does and shows it when a box is there.
void showErrorBox(const std::u16string& text);
// The name as shown: translated through the "Effect" map when translation is on.
std::u16string translateEffectName(const char16_t* name);
// effect.conf of the settings service, or null before the service exists.
const System::IniFile* effectOptions();

} // namespace Effect
