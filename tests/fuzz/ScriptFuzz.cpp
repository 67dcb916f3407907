// Script files: the first byte chooses how the rest is read, as an older (CP932) file or not and as a file
// of the program folder or of %Script%; then the directives of the whole text and of every script cut from
// it are read. The table must own exactly the items the effect lists.

#include "../effect/FakeScriptLanguages.h"
#include "Setup.h"
#include "core/Log.h"
#include "effect/ScriptFile.h"
#include "effect/ScriptParams.h"

#include <cstdlib>

namespace {

// The warnings of bad directives are part of the run, not its output.
void discard(const System::Log::Type&, const char*, const char*) {
}

void readDirectives(std::string_view text) {
    Effect::ItemList items;
    Effect::ScriptVariableTable variables;
    Effect::ScriptHeader header;
    std::u16string label;
    Effect::ScriptParamsReader(items, variables, header).read(text, u"fuzz", &label, nullptr);
    if (items.size() != variables.size() || items.size() != header.parameters.size() || !header.language)
        std::abort();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] != header.parameters[i]->second.get())
            std::abort();
        FuzzSupport::attempt([&] { items[i]->fromString(items[i]->toString()); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = [] {
        FuzzSupport::setUpEffectHost();
        System::Log::setOutput(&discard);
        return true;
    }();
    static const TestSupport::FakeScriptLanguages languages;
    if (size == 0)
        return 0;
    const std::string_view rest = FuzzSupport::textOf(data + 1, size - 1);
    const bool older = data[0] & 1;
    const bool wholeFileSplit = data[0] & 2;
    const std::u16string path = FuzzSupport::writeData("Script/@fuzz.anm2", rest);
    readDirectives(rest);
    for (const auto& section : Effect::ScriptFileParser::loadScriptFile(path, older, wholeFileSplit)) {
        if (section.name.empty())
            std::abort();
        readDirectives(section.text);
    }
    (void)hooked;
    return 0;
}
