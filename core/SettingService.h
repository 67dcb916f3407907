#pragma once

#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Provider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Setting {

// The settings document (zelto2.ini): one process-wide document shared by every configuration group.
// The first call creates it; it lives while anyone holds it, and when the settings service has loaded
// it, the last release writes it back. UI thread only.
std::shared_ptr<System::IniFile> getSettingDocument();

// A section of a read-only option file, looked up when used.
class OptionSection {
public:
    OptionSection(const char* name, System::IniFile& document) : name(name), document(&document) {}

    // The key's value; a missing key is added empty (in memory only), so the result is never absent.
    System::IniFile::VALUE& getValue(std::string_view key) const { return document->getValue(name, key); }
    System::IniFile::SectionRef find() const { return document->findSection(name); }

    const char* name;
    System::IniFile* document;
};

// The option files, the system values, the project defaults of new projects and the setting values.
// The first service created and the last released. Built and released on the UI thread; the option
// documents are read from other threads only for values that no longer change after start-up.
class SettingService {
public:
    // The system part: system.conf, the settings document and the values the system reports.
    struct System {
        System();

        ::System::IniFile systemConf;
        OptionSection config{"Config", systemConf};
        OptionSection frameRate{"FrameRate", systemConf};
        OptionSection keyCode{"KeyCode", systemConf};
        int64_t counterStart = 0;
        int64_t counterFrequency = 0;
        int32_t keyRepeatDelay = 500;    // ms
        int32_t keyRepeatInterval = 100; // ms
        int32_t caretBlinkTime = 500;    // ms
        int32_t dragDistanceX = 6;       // pixels
        int32_t dragDistanceY = 6;
        int32_t doubleClickTime = 500; // ms
        int32_t screenWidth = 1920;
        int32_t screenHeight = 1080;
        int32_t memorySize = 0; // MB
        float highDpiScale = 1.0f;
        std::shared_ptr<::System::IniFile> settings;
    };

    SettingService();
    ~SettingService();
    SettingService(const SettingService&) = delete;
    SettingService& operator=(const SettingService&) = delete;

    // The process's service, or null when there is none.
    static SettingService* instance() { return ::System::findService<SettingService>(); }

    System system;

    ::System::IniFile styleConf;
    OptionSection color{"Color", styleConf};
    OptionSection layout{"Layout", styleConf};
    OptionSection font{"Font", styleConf};
    OptionSection format{"Format", styleConf};
    ::System::IniFile effectConf;

    // Defaults of new projects, group "Edit".
    ::System::Config editConfig{"Edit"};
    int32_t projectWidth = 0;
    int32_t projectHeight = 0;
    int32_t projectVideoRate = 0;
    int32_t projectVideoScale = 0;
    int32_t projectAudioRate = 0;
    float tempoBeatPerMinute = 0;
    int32_t tempoBeatTime = 0;
    float tempoOffsetTime = 0;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    std::u16string gridX;
    std::u16string gridY;
    float gridStep = 0;
    float gridRange = 0;
    int32_t enableEnterSubmit = 0;

private:
    void loadOptionFiles();
    void applyHighDpiScale();

    ::System::Config::Int projectWidthParameter_{editConfig, "ProjectWidth", &projectWidth, 1920};
    ::System::Config::Int projectHeightParameter_{editConfig, "ProjectHeight", &projectHeight, 1080};
    ::System::Config::Int projectVideoRateParameter_{editConfig, "ProjectVideoRate", &projectVideoRate, 30};
    ::System::Config::Int projectVideoScaleParameter_{editConfig, "ProjectVideoScale", &projectVideoScale, 1};
    ::System::Config::Int projectAudioRateParameter_{editConfig, "ProjectAudioRate", &projectAudioRate,
                                                     44100};
    ::System::Config::Float tempoBeatPerMinuteParameter_{editConfig, "TempoBeatPerMinute",
                                                         &tempoBeatPerMinute, 120.0f};
    ::System::Config::Int tempoBeatTimeParameter_{editConfig, "TempoBeatTime", &tempoBeatTime, 4};
    ::System::Config::Float tempoOffsetTimeParameter_{editConfig, "TempoOffsetTime", &tempoOffsetTime, 0.0f};
    ::System::Config::Int gridWidthParameter_{editConfig, "GridWidth", &gridWidth, 200};
    ::System::Config::Int gridHeightParameter_{editConfig, "GridHeight", &gridHeight, 200};
    ::System::Config::String gridXParameter_{editConfig, "GridX", &gridX, u"16,-16"};
    ::System::Config::String gridYParameter_{editConfig, "GridY", &gridY, u"16,-16"};
    ::System::Config::Float gridStepParameter_{editConfig, "GridStep", &gridStep, 200.0f};
    ::System::Config::Float gridRangeParameter_{editConfig, "GridRange", &gridRange, 10000.0f};
    ::System::Config::Int enableEnterSubmitParameter_{editConfig, "EnableEnterSubmit", &enableEnterSubmit, 0};
    std::unique_ptr<::System::Config::Binding> editBinding_;
    ::System::Provider<SettingService> provider_{*this};
};

// Stores every bound group into the settings document and writes zelto2.ini at once, the file replaced
// whole, so that a crash loses nothing decided in a dialog. Nothing happens before the settings service
// has loaded the document.
void writeSettingDocument();

// Loads %AppData%/<name> and fills its missing keys from %AppInstall%/<name>.
void loadOptionFile(System::IniFile& document, std::u16string_view name);

// Multiplies the leading number of a layout value by scale (halves away from zero, at least 1);
// a value that does not start with a number comes back unchanged.
std::string scaleLayoutValue(const std::string& text, double scale);
// The first comma-separated piece scaled like a layout value, then the second piece if any.
std::string scaleFontValue(const std::string& text, double scale);

} // namespace Setting
