// Palette files: whatever loads is 64 entries, and what they save loads back to the same entries.

#include "Setup.h"
#include "effect/Palette.h"

namespace {

// Returns the bytes of the file it has just written, so two palettes can be compared through their
// saved form, without comparing entries field by field.
std::string saved(const std::vector<Effect::PaletteEntry>& entries, const std::string& name) {
    const std::u16string path = System::toWideString(FuzzSupport::folders().data(name).string());
    Effect::PaletteDefine::savePaletteFile(path, entries);
    return FuzzSupport::readData(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<Effect::PaletteEntry> entries = Effect::PaletteDefine::loadPaletteFile(
        FuzzSupport::writeData("fuzz.palette", FuzzSupport::textOf(data, size)));
    // Holds for an empty or malformed input too: the loader has to return a full palette whatever
    // the file lacks.
    if (entries.size() != Effect::Palette::kSize)
        FuzzSupport::fail("a palette file that loads without 64 entries", std::to_string(entries.size()));
    const std::string first = saved(entries, "first.palette");
    const std::vector<Effect::PaletteEntry> again = Effect::PaletteDefine::loadPaletteFile(
        System::toWideString(FuzzSupport::folders().data("first.palette").string()));
    // The input itself is not compared, since its bytes need not be in the form the saver writes.
    // Only the first save has to survive another load and save unchanged.
    if (saved(again, "second.palette") != first)
        FuzzSupport::fail("a saved palette loads to another one", first);
    return 0;
}
