#pragma once

#include "core/Config.h"
#include "plugin/OutputFile.h"
#include "plugin/OutputPlugin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace System {
class IniFile;
}

namespace Plugin {

class AviFileSaveFile;

// The built-in writer of uncompressed AVI files with one video and one audio stream.
// Belongs to the UI thread.
class AviFileSave : public OutputPlugin {
public:
    static constexpr char16_t kName[] = u"AVIファイル出力";
    static constexpr char16_t kFilter[] = u"AVI File (*.avi)\0*.avi\0";
    static constexpr uint32_t kFlag = 7; // video, audio, settings dialog

    AviFileSave();

    void loadSetting(const System::IniFile& document) override;
    void saveSetting(System::IniFile& document) const override;
    std::u16string getSettingText() const override;
    // The video and audio lists; a hand-edited value outside them stays until another is chosen.
    void showSetting(OutputHost& host) override;
    std::shared_ptr<OutputFile> createFile(OutputHost& host, const ExportScene& scene,
                                           ExportSource& source) override;
    // The job of a target already chosen.
    std::unique_ptr<AviFileSaveFile> makeFile(std::u16string path, const ExportScene& scene,
                                              ExportSource& source, int32_t startFrame,
                                              int32_t frameCount) const;

    std::u16string videoType;
    std::u16string audioType;

private:
    System::Config config;
    System::Config::String videoTypeParameter;
    System::Config::String audioTypeParameter;
};

// One AVI export: a plain AVI below kRiffLimit bytes, continued in "AVIX" RIFFs with OpenDML indexes
// past it. Belongs to the export worker thread.
class AviFileSaveFile : public OutputFile {
public:
    static constexpr uint64_t kRiffLimit = 0x7E000000;
    static constexpr uint32_t kMaxRiffs = 100; // entries of a super index
    // Frames the source may render ahead, so that rendering overlaps writing.
    static constexpr uint32_t kReadAhead = 8;
    // Frames taken from the source and waiting for the file thread, besides the one it writes.
    static constexpr uint32_t kWriteQueue = 3;

    AviFileSaveFile(std::u16string path, const ExportScene& scene, ExportSource& source, int32_t startFrame,
                    int32_t frameCount, std::u16string videoType, std::u16string audioType);
    ~AviFileSaveFile() override;

    // Writes the file under a temporary name and puts it in place when done, aborted, or stopped by
    // the super index's size; any other failure deletes it.
    void save() override;

    // Tests lower the size at which a new RIFF starts, to reach the later RIFFs with small files.
    void setRiffLimit(uint64_t bytes) { riffLimit = bytes; }

private:
    struct Writer;
    class FileThread;
    void writeFrames(Writer& w);

    const std::u16string videoType;
    const std::u16string audioType;
    uint64_t riffLimit = kRiffLimit;
};

} // namespace Plugin
