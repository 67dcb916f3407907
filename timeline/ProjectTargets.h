#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the project and scene operations of the edit service call in the services above it. Each service
// provides its interface for its lifetime (System::Provider); a missing one is skipped, and a missing
// dialog counts as cancelled. UI thread only.
namespace Edit {

// The values of the scene dialog.
struct SceneSettings {
    std::u16string name;
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t videoRate = 30;
    int32_t videoScale = 1;
    int32_t audioRate = 44100;
};

// The modal boxes of the scene and project operations; the dialogs provide them.
class ProjectDialogs {
public:
    virtual ~ProjectDialogs() = default;
    // The OK/Cancel warning box with a translated text; true for OK.
    virtual bool confirm(const std::u16string& text) = 0;
    // One required text line; empty on Cancel.
    virtual std::optional<std::u16string> inputString(const std::u16string& title,
                                                      const std::u16string& text) = 0;
    // The scene dialog, without its name field when withName is false; empty on Cancel.
    virtual std::optional<SceneSettings> editScene(const std::u16string& title, const SceneSettings& values,
                                                   bool withName) = 0;
    // The save-file dialog opened on a path with the project file filter; empty on Cancel.
    virtual std::optional<std::u16string> chooseSaveFile(const std::u16string& path) = 0;
};

// The open-file box of the project commands; the dialogs provide it.
class ProjectOpenDialog {
public:
    virtual ~ProjectOpenDialog() = default;
    // Opened on a path with one filter ("ProjectFile (*.zep2)") and its pattern; empty on Cancel.
    virtual std::optional<std::u16string> chooseOpenFile(const std::u16string& path,
                                                         const std::u16string& filter,
                                                         const std::u16string& pattern) = 0;
};

// The main window's message strip; an empty text clears it.
class MessageStrip {
public:
    virtual ~MessageStrip() = default;
    virtual void showMessage(const std::u16string& text) = 0;
};

// Whether a restart of the program has been asked for; the plug-in installer provides it.
class RestartState {
public:
    virtual ~RestartState() = default;
    virtual bool restartRequested() const = 0;
};

// The render cache of the scene that is left: waits for its loader, then drops the entries of scene
// buffers (key names beginning with "*"); the cache service provides it.
class SceneCache {
public:
    virtual ~SceneCache() = default;
    virtual void purgeSceneEntries() = 0;
};

// What an input reader tells of a media file: the video's size and rate when it has video, the audio's
// sample rate when it has audio.
struct MediaFormat {
    bool hasVideo = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t videoRate = 0;
    int32_t videoScale = 1;
    bool hasAudio = false;
    int32_t audioRate = 0;
};

// The input service's readers; the input service provides it.
class MediaFormats {
public:
    virtual ~MediaFormats() = default;
    // Nothing when no reader takes the file; a reader that fails while opening it throws.
    virtual std::optional<MediaFormat> mediaFormat(const std::u16string& path) = 0;
};

} // namespace Edit
