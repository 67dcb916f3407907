// Project files: whatever loads saves, and what it saves loads back to the same file.

#include "EffectRun.h"
#include "Setup.h"
#include "effect/EffectService.h"
#include "objects/BuiltinEffects.h"
#include "timeline/Scene.h"

#include <memory>

namespace {

std::u16string pathOf(const std::string& name) {
    return System::toWideString(FuzzSupport::folders().data(name).string());
}

// The file a project saves to, as bytes.
std::string saved(const Edit::Project& project, const std::string& name) {
    project.saveProjectFile(pathOf(name));
    return FuzzSupport::readData(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzSupport::EffectRun services;
    Edit::Project project;
    try {
        project.loadProjectFile(FuzzSupport::writeData("fuzz.zep2", FuzzSupport::textOf(data, size)));
    } catch (const std::exception&) {
        project.clear();
        return 0;
    }
    const std::string first = saved(project, "first.zep2");
    project.clear();
    Edit::Project again;
    again.loadProjectFile(pathOf("first.zep2"));
    const std::string second = saved(again, "second.zep2");
    again.clear();
    if (first != second)
        FuzzSupport::fail("a saved project loads to another one", first + "\n----\n" + second);
    return 0;
}
