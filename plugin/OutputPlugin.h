#pragma once

#include "core/Config.h"
#include "core/TranslateService.h"
#include "plugin/OutputFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace System {
class IniFile;
}

namespace Plugin {

class OutputHost;

// A text of the built-in interface through the language file's map, when one is in force.
std::u16string translated(Translate::Map map, const char16_t* text);

// One writer as the user sees it: a name in the output menu, a filter for the save dialog, optional
// settings, and the factory of export jobs. Belongs to the UI thread.
class OutputPlugin {
public:
    enum Flag : uint32_t { WritesVideo = 1, WritesAudio = 2, HasSettings = 4, StillImage = 8 };

    // The filter is pairs of description and pattern, each ended by a NUL.
    OutputPlugin(std::u16string name, std::u16string filter, std::u16string information, uint32_t flag);
    OutputPlugin(const OutputPlugin&) = delete;
    OutputPlugin& operator=(const OutputPlugin&) = delete;
    virtual ~OutputPlugin();

    // Once, at registration: "order" defaults to the writer's index; then the base and the writer's own
    // settings load from the document, when there is one.
    void bindSettings(uint32_t index, const System::IniFile* document);
    // Writes the base and the writer's own settings back.
    void storeSettings(System::IniFile& document) const;

    // Asks for the target through the host and makes the job; empty when the user cancels.
    virtual std::shared_ptr<OutputFile> createFile(OutputHost& host, const ExportScene& scene,
                                                   ExportSource& source) = 0;
    // The writer's settings dialog; fails for a writer without one.
    virtual void showSetting(OutputHost& host);
    // A short text describing the current settings.
    virtual std::u16string getSettingText() const { return name; }
    // The information row of the save dialog, before the setting text.
    virtual std::u16string getInfoText(const ExportScene& scene) const;

    const std::u16string name;
    const std::u16string filter;
    const std::u16string information;
    const uint32_t flag;
    // "Output." + the name.
    const std::string section;
    int32_t order = 0;

protected:
    virtual void loadSetting(const System::IniFile& document);
    virtual void saveSetting(System::IniFile& document) const;

private:
    System::Config config;
    std::optional<System::Config::Int> orderParameter;
};

// The filter's text up to its double NUL.
std::u16string filterText(const char16_t* filter, size_t size);

} // namespace Plugin
