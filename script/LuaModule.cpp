/*
 * Opens a Lua library, binds its functions and closes it again, raising a refusal as an exception
 * with an HRESULT and the loader's text. Loading opens first and binds second; the library's own
 * loaded state decides whether loading or freeing has work to do.
 */
#include "script/LuaModule.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/Text.h"

#include <string>

namespace Plugin {

namespace {

// The HRESULTs the loader's failures are shown with; the loader's own text follows them.
constexpr auto ModuleNotFound = static_cast<int32_t>(0x8007007Eu);
constexpr auto ProcedureNotFound = static_cast<int32_t>(0x8007007Fu);
constexpr auto UnspecifiedFailure = static_cast<int32_t>(0x80004005u);

} // namespace

LuaModule::~LuaModule() {
    // A destructor is noexcept by default, so an exception from freeModule that left it would end
    // the process.
    try {
        freeModule();
    } catch (const std::exception&) {
        // The report has logged the loader's refusal; nothing is left to release.
    }
}

void LuaModule::loadModule(std::u16string_view file) {
    // The name is not compared: while one library is bound, asking for another keeps the first.
    if (library.loaded()) {
        return;
    }
    const char* place = "Plugin::LuaModule::loadModule";
    System::Log::info(place, u"load script module [%s]", std::u16string(file).c_str());
    std::string error;
    if (!library.open(System::toUtf8String(file).c_str(), error)) {
        throw System::Error::fromHResultText("LoadLibrary", place, ModuleNotFound, error.c_str());
    }
    if (!library.bindFunctions(error)) {
        const auto missing =
            System::Error::fromHResultText("GetProcAddress", place, ProcedureNotFound, error.c_str());
        // If closing fails, freeModule's exception leaves here and the missing function's is never
        // thrown.
        freeModule();
        throw missing;
    }
}

void LuaModule::freeModule() {
    if (!library.loaded()) {
        return;
    }
    const char* place = "Plugin::LuaModule::freeModule";
    System::Log::info(place, "free script module");
    std::string error;
    if (!library.close(error)) {
        throw System::Error::fromHResultText("FreeLibrary", place, UnspecifiedFailure, error.c_str());
    }
}

} // namespace Plugin
