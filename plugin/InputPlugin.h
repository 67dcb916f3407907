#pragma once

#include "core/Config.h"
#include "render/InputService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace System {
class IniFile;
}

namespace Plugin {

// A media file reader of the input service: its texts, its medium flags and its "Input.<name>" settings.
// Made and configured on the UI thread; open runs on any thread and must guard the reader's own state.
class InputPlugin {
public:
    static constexpr uint32_t kVideo = 1u << 0;
    static constexpr uint32_t kAudio = 1u << 1;
    static constexpr uint32_t kHasSetting = 1u << 2;
    static constexpr uint32_t kImage = 1u << 3;

    // The filter is in the file-dialog form: description and patterns, each ended by a NUL, and one more
    // NUL at the end.
    InputPlugin(std::u16string name, std::u16string fileFilter, std::u16string information, uint32_t flags);
    virtual ~InputPlugin();
    InputPlugin(const InputPlugin&) = delete;
    InputPlugin& operator=(const InputPlugin&) = delete;

    // The open file, or null when this reader does not take it.
    virtual std::shared_ptr<InputFile> open(const std::u16string& path, int32_t track) = 0;
    // The reader's settings dialog; the base raises "not implement.".
    virtual void showSetting(void* parent);

    const std::u16string& name() const { return name_; }
    const std::u16string& fileFilter() const { return fileFilter_; }
    const std::u16string& information() const { return information_; }
    uint32_t flags() const { return flags_; }

    // Binds "Input.<name>" of the document, with the registration index as default priority. The
    // settings are stored back when the reader goes.
    void bindSettings(System::IniFile& document, int32_t defaultPriority);
    int32_t priority() const;
    void setPriority(int32_t priority);
    // The "ext" setting's entries, trimmed, lower-cased and without empty ones; without the setting,
    // the extensions of the file filter.
    std::vector<std::u16string> getExtList() const;
    // Stores the text, or nothing when it is empty or the filter's own list.
    void setExtSetting(const std::u16string& text);
    const std::u16string& extSetting() const;
    // The filter's extensions joined by commas.
    std::u16string defaultExtText() const;

private:
    struct Settings;

    const std::u16string name_;
    const std::u16string fileFilter_;
    const std::u16string information_;
    const uint32_t flags_;
    std::unique_ptr<Settings> settings_;
};

} // namespace Plugin
