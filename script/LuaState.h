#pragma once

#include "platform/lua/Lua.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Plugin {

// The Lua memory of every state, counted against one limit, so that a script growing a table without
// end fails with Lua's memory error before it takes the machine's memory. Any thread.
class LuaMemory {
public:
    explicit LuaMemory(std::size_t limit) : limit_(limit) {}
    LuaMemory(const LuaMemory&) = delete;
    LuaMemory& operator=(const LuaMemory&) = delete;

    // The budget of the program's states: half of the physical memory.
    static LuaMemory& process();
    // Lua's allocator, with a LuaMemory as its data.
    static void* allocate(void* memory, void* block, std::size_t oldSize, std::size_t newSize);

    std::size_t used() const { return used_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> used_{0};
    const std::size_t limit_;
};

// Which libraries a state opens: every library for script files, the base, table, string and math
// libraries for code from a project, with os.clock, os.date, os.difftime and os.time for text parts.
enum class LuaLibraries { All, Restricted, RestrictedWithClock };

// One Lua state and the chunks compiled in it, kept so that a script run again is not compiled again.
// Used by one thread at a time, under its language's lock.
class LuaState {
public:
    // A failure to make the state raises "luaL_newstate() failed." with `place`. Every load of the
    // state, its own and the scripts', takes text only: compiled chunks escape every restriction.
    LuaState(const Platform::Lua::Api& api, LuaLibraries libraries, const char* place);
    // Closes the state unless it was dropped.
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    Platform::Lua::State* get() const { return state; }
    // Pushes the compiled chunk of `text`, compiling it on its first use; a non-zero Lua status with
    // the error value pushed instead when it does not compile or is not text.
    int load(std::string_view text);
    // After a fault inside the state: it may be inconsistent, so it is never closed; it is kept in a
    // list of the process's dropped states, whose memory stays taken.
    void drop();

    // The package "path" and "cpath" of a script folder. Runs of one script follow each other, so the
    // texts of the last folder are kept rather than made again for every run.
    struct PackagePaths {
        std::u16string folder;
        std::string path;
        std::string cpath;
    };
    const PackagePaths& packagePaths(const std::u16string& folder);

private:
    // Chunks kept per state; past this many the oldest go all at once (scripts whose parameters change
    // every frame make a new text every frame).
    static constexpr std::size_t MaxChunks = 256;

    // Looks a text up without copying it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    void openLibraries(LuaLibraries libraries);
    void forgetChunks();
    // Chunks live in the registry under negative integer keys, which luaL_ref never hands out: a run
    // finds its chunk without making a key text.
    static int chunkKey(int slot) { return -1 - slot; }

    const Platform::Lua::Api& api;
    Platform::Lua::State* state = nullptr;
    std::unordered_map<std::string, int, TextHash, std::equal_to<>>
        chunks; // text → slot of the registry entry
    int nextSlot = 0;
    // The entry of the last load: a movement runs the same text for every value, and comparing it is
    // cheaper than hashing it.
    const std::string* lastText = nullptr;
    int lastSlot = 0;
    PackagePaths lastPaths;
};

} // namespace Plugin
