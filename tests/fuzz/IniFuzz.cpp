// Ini documents: the grammar in every mode, and every value through each conversion the readers use.

#include "Setup.h"
#include "core/IniFile.h"
#include "media/Color.h"

namespace {

using FuzzSupport::attempt;

void readEveryValue(const System::IniFile& document) {
    for (const auto& [name, section] : document.sections()) {
        const System::IniFile::SectionRef found = document.findSection(name);
        for (const auto& entry : *found.section) {
            const System::IniFile::VALUE& value = entry.second;
            attempt([&] { (void)value.toIntOr(0); });
            attempt([&] { (void)value.toFloatOr(0.0f); });
            attempt([&] { (void)value.toDouble(); });
            attempt([&] { (void)Media::toRGBA(value); });
            (void)value.toStringOr(u"");
            (void)value.getErrorNote();
            for (const System::IniFile::VALUE& piece : value.split(",")) {
                attempt([&] { (void)piece.toInt(); });
                (void)piece.getErrorNote();
            }
            (void)found.getErrorNote(entry.first);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzSupport::textOf(data, size);
    System::IniFile document;
    document.loadMemory(text);
    readEveryValue(document);

    // The same bytes as a file: read as CP932, then merged over the first reading.
    const std::u16string path = FuzzSupport::writeData("fuzz.ini", text);
    System::IniFile file;
    file.loadFile(path, false, true);
    readEveryValue(file);
    file.loadFile(path, true);
    readEveryValue(file);
    return 0;
}
