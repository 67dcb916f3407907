#pragma once

#include "core/Config.h"
#include "plugin/OutputFile.h"
#include "plugin/OutputPlugin.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Plugin {

// The still PNG writer: the frame at the cursor. Belongs to the UI thread.
class PngFileSave : public OutputPlugin {
public:
    static constexpr char16_t kName[] = u"PNGファイル出力";
    static constexpr char16_t kFilter[] = u"PNG File (*.png)\0*.png\0";
    static constexpr uint32_t kFlag = WritesVideo | HasSettings | StillImage;

    PngFileSave();

    std::shared_ptr<OutputFile> createFile(OutputHost& host, const ExportScene& scene,
                                           ExportSource& source) override;
    void showSetting(OutputHost& host) override;
    std::u16string getSettingText() const override;
    void loadSetting(const System::IniFile& document) override;
    void saveSetting(System::IniFile& document) const override;

    int32_t transparent = 1; // 1 keeps the alpha channel, 0 writes opaque pictures

private:
    System::Config config;
    System::Config::Int transparentParameter;
};

// The still JPEG writer: the frame at the cursor. Belongs to the UI thread.
class JpgFileSave : public OutputPlugin {
public:
    static constexpr char16_t kName[] = u"JPEGファイル出力";
    static constexpr char16_t kFilter[] = u"JPEG File (*.jpg;*.jpeg)\0*.jpg;*.jpeg\0";
    static constexpr uint32_t kFlag = WritesVideo | HasSettings | StillImage;

    JpgFileSave();

    std::shared_ptr<OutputFile> createFile(OutputHost& host, const ExportScene& scene,
                                           ExportSource& source) override;
    void showSetting(OutputHost& host) override;
    std::u16string getSettingText() const override;
    void loadSetting(const System::IniFile& document) override;
    void saveSetting(System::IniFile& document) const override;

    int32_t quality = 90; // 1 to 100

private:
    System::Config config;
    System::Config::Int qualityParameter;
};

// The file names of a numbered-image export: prefix + the frame's number, zero-padded to the digits of
// the frame count, + "." + the extension as typed.
struct NumberedNames {
    enum class Type { Png = 1, Jpeg = 2 };

    // Empty for an extension other than png or jpg (in any case).
    static std::optional<NumberedNames> of(const std::u16string& path, int32_t frameCount);
    std::u16string name(int32_t index) const;

    std::u16string prefix;
    std::u16string extension;
    int digits = 1;
    Type type = Type::Png;
};

// Decimal digits of a count; 1 for 0.
int decimalDigits(int64_t count);

// Every frame of the export range as its own PNG or JPEG file. Belongs to the UI thread.
class SequentialFileSave : public OutputPlugin {
public:
    static constexpr char16_t kName[] = u"連番ファイル出力";
    static constexpr char16_t kFilter[] = u"Imaeg File (*.png;*.jpg)\0*.png;*.jpg\0";
    static constexpr uint32_t kFlag = WritesVideo | HasSettings;

    SequentialFileSave();

    // Asks again after an unsupported extension or a refused overwrite.
    std::shared_ptr<OutputFile> createFile(OutputHost& host, const ExportScene& scene,
                                           ExportSource& source) override;
    void showSetting(OutputHost& host) override;
    std::u16string getSettingText() const override;
    void loadSetting(const System::IniFile& document) override;
    void saveSetting(System::IniFile& document) const override;

    int32_t transparent = 1;
    int32_t quality = 90;

private:
    System::Config config;
    System::Config::Int transparentParameter;
    System::Config::Int qualityParameter;
};

// One picture in a file, for the still writers and the numbered one. Belongs to the export worker.
class ImageFileSaveFile : public OutputFile {
public:
    struct Encoding {
        NumberedNames::Type type = NumberedNames::Type::Png;
        int32_t transparent = 1;
        int32_t quality = 90;
    };

    // The frame at the scene's cursor into the path.
    ImageFileSaveFile(std::u16string path, const ExportScene& scene, ExportSource& source,
                      const Encoding& encoding);

    void save() override;
    bool notifiesCompletion() const override { return false; }

    const Encoding encoding;
};

// Every frame of the range into its numbered file; files written before an abort or a failure stay.
// Belongs to the export worker.
class SequentialFileSaveFile : public OutputFile {
public:
    SequentialFileSaveFile(std::u16string path, const ExportScene& scene, ExportSource& source,
                           const ExportRange& range, NumberedNames names,
                           const ImageFileSaveFile::Encoding& encoding);

    void save() override;

    const NumberedNames names;
    const ImageFileSaveFile::Encoding encoding;
};

} // namespace Plugin
