#include "script/LuaState.h"

#include "core/Error.h"
#include "core/Text.h"
#include "script/LuaApi.h"
#include "script/ScriptContext.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

// Replaces the loading functions of the base library, and the searcher of Lua modules, by ones that
// refuse compiled chunks. The reader of files comes as the chunk's argument; the originals stay
// reachable only from these closures.
constexpr const char* TextOnlyLoads = R"(local rawload, rawloadstring, readtext = load, loadstring, ...
local refused = "binary chunks are not loaded"
loadstring = function(text, name)
  if type(text) == "string" and text:byte(1) == 27 then return nil, refused end
  return rawloadstring(text, name)
end
load = function(reader, name, ...)
  if type(reader) ~= "function" then return loadstring(reader, name) end
  local first = true
  return rawload(function()
    local piece = reader()
    if first and type(piece) == "string" and piece ~= "" then
      first = false
      if piece:byte(1) == 27 then error(refused, 0) end
    end
    return piece
  end, name, ...)
end
loadfile = function(path)
  local text, message = readtext(path)
  if not text then return nil, message end
  return loadstring(text, "@" .. path)
end
dofile = function(path)
  local chunk, message = loadfile(path)
  if not chunk then error(message, 2) end
  return chunk()
end
if package and package.loaders then
  package.loaders[2] = function(name)
    local file, tried = name:gsub("%.", "/"), ""
    for template in package.path:gmatch("[^;]+") do
      local path = template:gsub("%?", function() return file end)
      local text = readtext(path)
      if text then
        local chunk, message = loadstring(text, "@" .. path)
        if not chunk then
          error("error loading module '" .. name .. "' from file '" .. path .. "':\n\t" .. message, 3)
        end
        return chunk
      end
      tried = tried .. "\n\tno file '" .. path .. "'"
    end
    return tried
  end
end
)";

// Keeps of the operating-system library what reads the clock and formats dates.
constexpr const char* ClockOnly =
    "local all = os os = {clock = all.clock, date = all.date, difftime = all.difftime, time = all.time}";

constexpr const char* RefusedText = "binary chunks are not loaded";

// The whole file, or false with the reason. The file is read before anything is pushed: a Lua error
// must not pass over the open file.
bool readFile(const char* path, std::string& text) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    char block[4096];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0) {
        text.append(block, count);
    }
    const bool complete = !std::ferror(file);
    std::fclose(file);
    return complete;
}

// The text of a file for the text-only loadfile. The buffer is per thread, so no object with a
// destructor lives in this frame when Lua raises an error.
thread_local std::string fileText;

int readText(State* state) {
    const Api& lua = *ScriptContext::current().api;
    const char* path = lua.luaL_checklstring(state, 1, nullptr);
    fileText.clear();
    if (!readFile(path, fileText)) {
        fileText.clear();
        lua.lua_pushnil(state);
        lua.lua_pushstring(state, "cannot read the file");
        return 2;
    }
    lua.lua_pushlstring(state, fileText.data(), fileText.size());
    fileText.clear();
    return 1;
}

} // namespace

LuaMemory& LuaMemory::process() {
    static LuaMemory memory(static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) *
                            static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / 2);
    return memory;
}

void* LuaMemory::allocate(void* memory, void* block, std::size_t oldSize, std::size_t newSize) {
    auto& self = *static_cast<LuaMemory*>(memory);
    // Without a block the old size is a type tag, not a size.
    const std::size_t held = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        self.used_.fetch_sub(held, std::memory_order_relaxed);
        return nullptr;
    }
    if (newSize > held) {
        const std::size_t growth = newSize - held;
        if (self.used_.fetch_add(growth, std::memory_order_relaxed) + growth > self.limit_) {
            self.used_.fetch_sub(growth, std::memory_order_relaxed);
            return nullptr;
        }
    }
    void* moved = std::realloc(block, newSize);
    if (!moved) {
        if (newSize > held) {
            self.used_.fetch_sub(newSize - held, std::memory_order_relaxed);
        }
        return nullptr;
    }
    if (newSize < held) {
        self.used_.fetch_sub(held - newSize, std::memory_order_relaxed);
    }
    return moved;
}

LuaState::LuaState(const Api& api, LuaLibraries libraries, const char* place) : api(api) {
    state = api.lua_newstate(&LuaMemory::allocate, &LuaMemory::process());
    if (!state) {
        throw System::Error::withNote(place, "luaL_newstate() failed.");
    }
    openLibraries(libraries);
    // The watchdog's count hook never stops compiled loops, which run without calling it. After the
    // libraries: opening the compiler's library turns it on.
    if (api.luaJIT_setmode) {
        api.luaJIT_setmode(state, 0, Platform::Lua::JitModeEngineOff);
    }
}

LuaState::~LuaState() {
    if (state) {
        api.lua_close(state);
    }
}

void LuaState::openLibraries(LuaLibraries libraries) {
    if (libraries == LuaLibraries::All) {
        api.luaL_openlibs(state);
    } else {
        const std::pair<Platform::Lua::CFunction, const char*> opened[] = {{api.luaopen_base, ""},
                                                                           {api.luaopen_table, "table"},
                                                                           {api.luaopen_string, "string"},
                                                                           {api.luaopen_math, "math"},
                                                                           {api.luaopen_os, "os"}};
        const std::size_t count = libraries == LuaLibraries::RestrictedWithClock ? 5 : 4;
        for (std::size_t i = 0; i < count; ++i) {
            api.lua_pushcclosure(state, opened[i].first, 0);
            api.lua_pushstring(state, opened[i].second);
            api.lua_call(state, 1, 0);
        }
        if (libraries == LuaLibraries::RestrictedWithClock) {
            api.luaL_loadstring(state, ClockOnly);
            api.lua_call(state, 0, 0);
        }
    }
    api.luaL_loadstring(state, TextOnlyLoads);
    api.lua_pushcclosure(state, &readText, 0);
    api.lua_call(state, 1, 0);
    registerLuaApi(api, state);
    api.lua_settop(state, 0);
}

void LuaState::drop() {
    static std::mutex mutex;
    // Never destroyed: the states stay taken, as their memory does, to the process's end.
    static auto* const dropped = new std::vector<State*>; // guarded by mutex
    std::lock_guard guard(mutex);
    dropped->push_back(state);
    state = nullptr;
}

const LuaState::PackagePaths& LuaState::packagePaths(const std::u16string& folder) {
    if (lastPaths.folder != folder || lastPaths.path.empty()) {
        const std::string narrow = System::toUtf8String(folder);
        lastPaths = {folder, narrow + "/?.lua", narrow + "/?.so"};
    }
    return lastPaths;
}

int LuaState::load(std::string_view text) {
    if (lastText && *lastText == text) {
        api.lua_rawgeti(state, Platform::Lua::RegistryIndex, chunkKey(lastSlot));
        return 0;
    }
    if (const auto found = chunks.find(text); found != chunks.end()) {
        lastText = &found->first;
        lastSlot = found->second;
        api.lua_rawgeti(state, Platform::Lua::RegistryIndex, chunkKey(lastSlot));
        return 0;
    }
    if (!text.empty() && text.front() == '\x1b') {
        api.lua_pushstring(state, RefusedText);
        return Platform::Lua::ErrorSyntax;
    }
    std::string owned(text);
    if (const int status = api.luaL_loadstring(state, owned.c_str()); status != 0) {
        return status;
    }
    if (chunks.size() >= MaxChunks) {
        forgetChunks();
    }
    const int slot = nextSlot++;
    api.lua_rawseti(state, Platform::Lua::RegistryIndex, chunkKey(slot));
    api.lua_rawgeti(state, Platform::Lua::RegistryIndex, chunkKey(slot));
    const auto made = chunks.emplace(std::move(owned), slot).first;
    lastText = &made->first;
    lastSlot = slot;
    return 0;
}

void LuaState::forgetChunks() {
    for (const auto& [text, slot] : chunks) {
        api.lua_pushnil(state);
        api.lua_rawseti(state, Platform::Lua::RegistryIndex, chunkKey(slot));
    }
    chunks.clear();
    lastText = nullptr;
}

} // namespace Plugin
