#pragma once

// What the drivers share: the input as text, data folders made once for the whole run, and the
// framework's hooks as the effect tests set them.

#include "../effect/FakeResourceLists.h"
#include "core/DataFolders.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "effect/OptionLists.h"
#include "support/YuvTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace FuzzSupport {

inline std::string_view textOf(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A program folder and its data folder as %AppInstall% and %AppData%, for the run.
inline const TestSupport::DataFolders& folders() {
    static const TestSupport::DataFolders made;
    return made;
}

// Writes the bytes to a file of the data folder and gives its path.
inline std::u16string writeData(const std::string& name, std::string_view bytes) {
    folders().writeData(name, std::string(bytes));
    return System::toWideString(folders().data(name).string());
}

inline std::string readData(const std::string& name) {
    return folders().readData(name);
}

// The resource lists for the run, and colour matrices, with the choice lists read afresh.
inline void setUpEffectHost() {
    static const TestSupport::FakeResourceLists lists;
    TestSupport::loadYuvTables();
    Effect::EffectItemFontSelect::resetFontList();
    Effect::EffectItemFigureSelect::resetFigureList();
    Effect::OptionList::resetTransitions();
}

// Runs f; a standard exception is how a reader refuses bad input, and is no finding.
template <typename F> void attempt(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

// A broken invariant: the fuzzer keeps the input that shows it.
[[noreturn]] inline void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

} // namespace FuzzSupport
