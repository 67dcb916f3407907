#include "script/LuaState.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/Text.h"
#include "platform/module/Guard.h"
#include "script/LuaApi.h"
#include "script/LuaGuards.h"
#include "script/LuaPatterns.h"
#include "script/ScriptContext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

// The switch of the package folder: each script folder has its own table of loaded modules, starting
// from the standard ones. Takes the registry; gives the switch, the package table and the key texts that
// the state reads its fields by. Nothing a script reaches holds it.
constexpr const char* PackageFolders = R"(local registry = ...
local pairs, rawset = pairs, rawset
if not package then return end
local standard, folders, package = {}, {}, package
for name, module in pairs(package.loaded) do standard[name] = module end
local function switch(folder, path, cpath)
  local modules = folders[folder]
  if not modules then
    modules = {}
    for name, module in pairs(standard) do modules[name] = module end
    folders[folder] = modules
  end
  registry._LOADED = modules
  rawset(package, "loaded", modules)
  rawset(package, "path", path)
  rawset(package, "cpath", cpath)
  return path, cpath, modules
end
return switch, package, "path", "cpath", "loaded", "_LOADED"
)";

// Keeps of the operating-system library what reads the clock and formats dates.
constexpr const char* ClockOnly =
    "local all = os os = {clock = all.clock, date = all.date, difftime = all.difftime, time = all.time}";

// Registry entries of the host, under negative integer keys, which luaL_ref never hands out: read with
// lua_rawgeti, they push what they hold without making a key text. The guards' entries follow below
// them, and the chunks below those.
enum RegistrySlot : int {
    LoadResult = -1,    // the chunk, or the error value, of the last compile
    PackageSwitch = -2, // the switch of PackageFolders
    PackageTable = -3,  // the package library's own table, whatever the global is now
    PathName = -4,      // the key texts "path", "cpath", "loaded" and "_LOADED"
    CpathName = -5,
    LoadedName = -6,
    RegistryLoadedName = -7,
    KeptPath = -8, // what the last switch set
    KeptCpath = -9,
    KeptLoaded = -10,
    FirstChunk = -100,
};

static_assert(KeptLoaded > FirstGuardSlot && LastGuardSlot > FirstChunk);

int chunkKey(int slot) {
    return FirstChunk - slot;
}

// What a log line holds: a longer text is cut there, before anything bigger is built of it.
constexpr std::size_t MaxErrorText = System::Log::LineSize - 1;
constexpr std::string_view CutMark = "\u2026";

std::string cutErrorText(std::string_view text) {
    if (text.size() <= MaxErrorText) {
        return std::string(text);
    }
    const std::size_t kept = System::utf8CompleteLength(text.data(), MaxErrorText - CutMark.size());
    return std::string(text.substr(0, kept)) + std::string(CutMark);
}

// Called by Lua for an error outside every protected call: the caller's fault guard takes it from here.
// Returns only outside every guard, and Lua then ends the process.
int panic(State*) {
    Platform::Module::leaveToGuard();
    return 0;
}

} // namespace

std::string luaErrorText(const Api& api, State* state, int index) {
    switch (api.lua_type(state, index)) {
    case Platform::Lua::TypeString: {
        std::size_t length = 0;
        const char* text = api.lua_tolstring(state, index, &length);
        return cutErrorText(std::string_view(text, strnlen(text, std::min(length, MaxErrorText + 1))));
    }
    case Platform::Lua::TypeNumber: {
        // As Lua writes a number, without asking it to make the text.
        char text[64];
        std::snprintf(text, sizeof text, "%.14g", api.lua_tonumber(state, index));
        return text;
    }
    default:
        return {};
    }
}

LuaMemory& LuaMemory::process() {
    static LuaMemory memory(static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) *
                            static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / 2);
    return memory;
}

bool LuaMemory::reserve(std::size_t bytes) {
    const std::size_t before = used_.fetch_add(bytes, std::memory_order_relaxed);
    if (bytes > limit_ || before > limit_ - bytes) {
        used_.fetch_sub(bytes, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void LuaMemory::release(std::size_t bytes) {
    used_.fetch_sub(bytes, std::memory_order_relaxed);
}

LuaMemory::Reservation::Reservation(std::size_t bytes) : bytes(bytes) {
    if (!process().reserve(bytes)) {
        throw std::runtime_error("not enough memory");
    }
}

LuaMemory::Reservation::~Reservation() {
    process().release(bytes);
}

LuaBlocks::LuaBlocks(LuaMemory& memory) : memory(memory) {
}

LuaBlocks::~LuaBlocks() {
    freeAll();
}

void LuaBlocks::link(Header* header) {
    header->previous = &list;
    header->next = list.next;
    list.next->previous = header;
    list.next = header;
}

void LuaBlocks::unlink(Header* header) {
    header->previous->next = header->next;
    header->next->previous = header->previous;
}

void* LuaBlocks::allocate(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
    auto& self = *static_cast<LuaBlocks*>(data);
    // Without a block the old size is a type tag, not a size.
    const std::size_t held = block ? oldSize : 0;
    Header* header = block ? static_cast<Header*>(block) - 1 : nullptr;
    if (newSize == 0) {
        if (header) {
            self.unlink(header);
            std::free(header);
            --self.count_;
            self.bytes_ -= held;
            self.memory.release(held);
        }
        return nullptr;
    }
    if (newSize > held && !self.memory.reserve(newSize - held)) {
        return nullptr;
    }
    if (header) {
        self.unlink(header);
    }
    auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + newSize));
    if (!moved) {
        // The old block is still there, and still the state's.
        if (header) {
            self.link(header);
        }
        if (newSize > held) {
            self.memory.release(newSize - held);
        }
        return nullptr;
    }
    self.link(moved);
    if (!header) {
        ++self.count_;
    }
    if (newSize < held) {
        self.memory.release(held - newSize);
    }
    self.bytes_ = self.bytes_ - held + newSize;
    return moved + 1;
}

void LuaBlocks::freeAll() {
    while (list.next != &list) {
        Header* header = list.next;
        unlink(header);
        std::free(header);
    }
    memory.release(bytes_);
    bytes_ = 0;
    count_ = 0;
}

LuaState::LuaState(const Api& api, LuaLibraries libraries, const char* place) : api(api) {
    // A library may not survive running out of memory while it makes a state: it is made only with room
    // for one, and in the guard.
    LuaMemory& memory = LuaMemory::process();
    if (!memory.reserve(StateRoom)) {
        throw System::Error::withNote(place, "luaL_newstate() failed.");
    }
    memory.release(StateRoom);
    bool faulted = false;
    guarded([&] { state = api.lua_newstate(&LuaBlocks::allocate, &blocks); }, "lua_newstate", place, faulted);
    if (!state) {
        throw System::Error::withNote(place, "luaL_newstate() failed.");
    }
    api.lua_atpanic(state, &panic);
    packages = libraries == LuaLibraries::All;
    try {
        guarded([&] { protect([&] { openLibraries(libraries); }); }, "lua_cpcall", place, faulted);
    } catch (...) {
        // Half made: nothing of it is run again, not even its close; its blocks go with it.
        state = nullptr;
        throw;
    }
}

LuaState::~LuaState() {
    close();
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
    registerLuaApi(api, state);
    installStringMatching(api, state);
    installHostGuards(api, state);
    api.luaL_loadstring(state, PackageFolders);
    api.lua_pushvalue(state, Platform::Lua::RegistryIndex);
    api.lua_call(state, 1, 6);
    if (packages) {
        for (int slot = RegistryLoadedName; slot <= PackageSwitch; ++slot) {
            api.lua_rawseti(state, Platform::Lua::RegistryIndex, slot);
        }
    }
    api.lua_settop(state, 0);
    // The watchdog's count hook never stops compiled loops, which run without calling it. After the
    // libraries: opening the compiler's library turns it on.
    if (api.luaJIT_setmode) {
        api.luaJIT_setmode(state, 0, Platform::Lua::JitModeEngineOff);
    }
}

thread_local LuaState::StepCall* LuaState::runningStep = nullptr;

int LuaState::runStep(State*) {
    StepCall& step = *runningStep;
    // Only host errors: a Lua error passes by, to the protected call.
    try {
        step.run(step.step);
    } catch (const std::exception&) {
        step.thrown = std::current_exception();
    }
    return 0;
}

void LuaState::protectStep(StepCall& step) {
    StepCall* const outer = runningStep;
    runningStep = &step;
    const int status = api.lua_cpcall(state, &runStep, nullptr);
    runningStep = outer;
    if (status != 0) {
        const std::string message = luaErrorText(api, state, -1);
        api.lua_settop(state, -2);
        throw std::runtime_error(message);
    }
    if (step.thrown) {
        std::rethrow_exception(step.thrown);
    }
}

void LuaState::close() {
    Platform::Lua::State* const closing = state;
    if (!closing) {
        return;
    }
    state = nullptr;
    bool faulted = false;
    try {
        guarded([&] { api.lua_close(closing); }, "lua_close", "Plugin::LuaState::close", faulted);
    } catch (const std::exception& e) {
        System::Log::warn("Plugin::LuaState::close", "%s", e.what());
    }
    if (faulted) {
        blocks.freeAll();
    }
}

void LuaState::drop() {
    state = nullptr;
    blocks.freeAll();
}

bool LuaState::packageFolderKept(const std::u16string& folder) const {
    if (folder != packageFolder) {
        return false;
    }
    constexpr int Registry = Platform::Lua::RegistryIndex;
    const std::pair<int, int> fields[] = {
        {PathName, KeptPath}, {CpathName, KeptCpath}, {LoadedName, KeptLoaded}};
    for (const auto& [name, kept] : fields) {
        api.lua_rawgeti(state, Registry, PackageTable);
        api.lua_rawgeti(state, Registry, name);
        api.lua_rawget(state, -2);
        api.lua_rawgeti(state, Registry, kept);
        const bool same = api.lua_rawequal(state, -1, -2) != 0;
        api.lua_settop(state, -4);
        if (!same) {
            return false;
        }
    }
    api.lua_rawgeti(state, Registry, RegistryLoadedName);
    api.lua_rawget(state, Registry);
    api.lua_rawgeti(state, Registry, KeptLoaded);
    const bool same = api.lua_rawequal(state, -1, -2) != 0;
    api.lua_settop(state, -3);
    return same;
}

void LuaState::usePackageFolder(const std::u16string& folder) {
    if (!packages || packageFolderKept(folder)) {
        return;
    }
    const std::string narrow = System::toUtf8String(folder);
    const std::string path = narrow + "/?.lua";
    const std::string cpath = narrow + "/?.so";
    packageFolder.clear();
    protect([&] {
        api.lua_rawgeti(state, Platform::Lua::RegistryIndex, PackageSwitch);
        api.lua_pushstring(state, narrow.c_str());
        api.lua_pushstring(state, path.c_str());
        api.lua_pushstring(state, cpath.c_str());
        api.lua_call(state, 3, 3);
        for (int slot = KeptLoaded; slot <= KeptPath; ++slot) {
            api.lua_rawseti(state, Platform::Lua::RegistryIndex, slot);
        }
    });
    packageFolder = folder;
}

int LuaState::load(std::string_view text) {
    constexpr int Registry = Platform::Lua::RegistryIndex;
    const auto push = [&](int slot) {
        api.lua_rawgeti(state, Registry, chunkKey(slot));
        // A setfenv of the last run stays with the function: it gets the globals back.
        api.lua_pushvalue(state, Platform::Lua::GlobalsIndex);
        api.lua_setfenv(state, -2);
        return 0;
    };
    if (lastText && *lastText == text) {
        return push(lastSlot);
    }
    if (const auto found = chunks.find(text); found != chunks.end()) {
        lastText = &found->first;
        lastSlot = found->second;
        return push(lastSlot);
    }
    if (chunks.size() >= MaxChunks) {
        protect([&] {
            for (const auto& [kept, keptSlot] : chunks) {
                api.lua_pushnil(state);
                api.lua_rawseti(state, Registry, chunkKey(keptSlot));
            }
        });
        chunks.clear();
        lastText = nullptr;
    }
    std::string owned(text);
    const int slot = nextSlot;
    int status = 0;
    protect([&] {
        if (!owned.empty() && owned.front() == '\x1b') {
            api.lua_pushstring(state, RefusedChunkText);
            status = Platform::Lua::ErrorSyntax;
        } else if ((status = api.luaL_loadstring(state, owned.c_str())) == 0) {
            api.lua_pushvalue(state, -1);
            api.lua_rawseti(state, Registry, chunkKey(slot));
        }
        api.lua_rawseti(state, Registry, LoadResult);
    });
    api.lua_rawgeti(state, Registry, LoadResult);
    if (status != 0) {
        return status;
    }
    ++nextSlot;
    const auto made = chunks.emplace(std::move(owned), slot).first;
    lastText = &made->first;
    lastSlot = slot;
    return 0;
}

} // namespace Plugin
