#pragma once

#include "platform/lua/Lua.h"

#include <string_view>

namespace Plugin {

// The binding of one Lua library. It stays bound from the first state made over it to its owner's
// end; a failed bind leaves it unbound, so the next state tries again.
class LuaModule {
public:
    LuaModule() = default;
    ~LuaModule();
    LuaModule(const LuaModule&) = delete;
    LuaModule& operator=(const LuaModule&) = delete;

    // Binds the library of that file name unless one is bound. A missing library fails with the
    // "LoadLibrary" report, a missing function with the "GetProcAddress" report after unbinding.
    void loadModule(std::u16string_view file);
    // Unbinds the library when one is bound.
    void freeModule();

    bool loaded() const { return library.loaded(); }
    // Called only while the library is bound.
    const Platform::Lua::Api& api() const { return library.api; }

private:
    Platform::Lua::Library library;
};

} // namespace Plugin
