#pragma once

#include "core/Guard.h"
#include "platform/lua/Lua.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Plugin {

// The Lua memory of every state, counted against one limit, so that a script growing a table without
// end fails with Lua's memory error before it takes the machine's memory. Host buffers that a script's
// arguments size are counted with it. Any thread.
class LuaMemory {
public:
    explicit LuaMemory(std::size_t limit) : limit_(limit) {}
    LuaMemory(const LuaMemory&) = delete;
    LuaMemory& operator=(const LuaMemory&) = delete;

    // The budget of the program's states: half of the physical memory.
    static LuaMemory& process();

    // Counts `bytes` against the limit; false, with nothing counted, when they do not fit.
    bool reserve(std::size_t bytes);
    void release(std::size_t bytes);
    std::size_t used() const { return used_.load(std::memory_order_relaxed); }
    std::size_t limit() const { return limit_; }

    // Bytes of the process's budget for a host buffer, given back when it ends. Fails with "not enough
    // memory" when they do not fit.
    class Reservation {
    public:
        explicit Reservation(std::size_t bytes);
        ~Reservation();
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

    private:
        std::size_t bytes;
    };

private:
    std::atomic<std::size_t> used_{0};
    const std::size_t limit_;
};

// The blocks of one state, linked, so that a state that a fault left inconsistent is freed without
// running anything of Lua. Used by the thread that runs the state.
class LuaBlocks {
public:
    explicit LuaBlocks(LuaMemory& memory);
    // Frees every block that is left.
    ~LuaBlocks();
    LuaBlocks(const LuaBlocks&) = delete;
    LuaBlocks& operator=(const LuaBlocks&) = delete;

    // Lua's allocator, with a LuaBlocks as its data.
    static void* allocate(void* blocks, void* block, std::size_t oldSize, std::size_t newSize);
    void freeAll();
    // Blocks held, and Lua's bytes in them.
    std::size_t count() const { return count_; }
    std::size_t bytes() const { return bytes_; }

private:
    // In front of every block; its size keeps the block as aligned as malloc's.
    struct alignas(16) Header {
        Header* previous;
        Header* next;
    };

    void link(Header* header);
    void unlink(Header* header);

    LuaMemory& memory;
    Header list{&list, &list}; // the ring's anchor
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

// The error value at `index` as text: a string, up to its first zero byte and cut with a mark past what a
// log line holds, or a number as Lua writes it; empty for any other value. Makes nothing in Lua, so it
// raises nothing.
std::string luaErrorText(const Platform::Lua::Api& api, Platform::Lua::State* state, int index);

// Which libraries a state opens: every library for script files, the base, table, string and math
// libraries for code from a project, with os.clock, os.date, os.difftime and os.time for text parts.
enum class LuaLibraries { All, Restricted, RestrictedWithClock };

// One Lua state and the chunks compiled in it, kept so that a script run again is not compiled again.
// Every call of the host into it runs in a protected call of Lua; one that escapes all the same reaches
// the panic function, which leaves by the fault guard that the caller holds. Used by one thread at a
// time, under its language's lock.
class LuaState {
public:
    // A failure to make the state raises "luaL_newstate() failed." with `place`, a Lua error while its
    // libraries open raises Lua's message. Every load of the state, its own and the scripts', takes text
    // only: compiled chunks escape every restriction.
    LuaState(const Platform::Lua::Api& api, LuaLibraries libraries, const char* place);
    // Closes the state unless it was closed or dropped.
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    Platform::Lua::State* get() const { return state; }
    // Pushes the compiled chunk of `text`, compiling it on its first use, with the state's globals as its
    // environment, as a chunk compiled now would have; a non-zero Lua status with the error value pushed
    // instead when it does not compile or is not text.
    int load(std::string_view text);
    // Runs `step` in a protected call of the state: a Lua error it raises ends it and is thrown as a
    // host error with Lua's message; a host error it throws goes on. A Lua error unwinds the step without
    // its destructors: it holds nothing that needs one while it calls Lua.
    template <class Step> void protect(const Step& step);
    // Runs `body` in the fault guard: a processor fault, or a Lua error that no protected call took
    // (the panic function leaves by the guard), is thrown as the structured-exception report of `label`
    // and `place`, with `faulted` set. A host error that `body` throws goes on unchanged.
    template <class Body>
    static void guarded(const Body& body, const char* label, const char* place, bool& faulted);
    // Closes the state in the fault guard; its finalizers run with the thread's script context as it is.
    // A fault there drops it.
    void close();
    // After a fault inside the state: it may be inconsistent, so nothing of Lua runs any more; its
    // memory is freed block by block.
    void drop();

    // Points the package "path" and "cpath" and the table of loaded modules to a script folder's, unless
    // they still are: each folder has loaded modules of its own. Not for the restricted states.
    void usePackageFolder(const std::u16string& folder);

private:
    // The budget's room below which no state is made: more than a state with every library takes.
    static constexpr std::size_t StateRoom = std::size_t(1) << 20;
    // Chunks kept per state; past this many the oldest go all at once (scripts whose parameters change
    // every frame make a new text every frame).
    static constexpr std::size_t MaxChunks = 256;

    // Looks a text up without copying it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    // The step of protect(): the callable and a host error it threw.
    struct StepCall {
        void (*run)(const void* step);
        const void* step;
        std::exception_ptr thrown;
    };
    // The protected step running on this thread.
    static thread_local StepCall* runningStep;
    static int runStep(Platform::Lua::State* state);
    void protectStep(StepCall& call);

    void openLibraries(LuaLibraries libraries);
    bool packageFolderKept(const std::u16string& folder) const;

    const Platform::Lua::Api& api;
    LuaBlocks blocks{LuaMemory::process()};
    Platform::Lua::State* state = nullptr;
    bool packages = false; // the state has the package library
    std::unordered_map<std::string, int, TextHash, std::equal_to<>>
        chunks; // text → slot of the registry entry
    int nextSlot = 0;
    // The entry of the last load: a movement runs the same text for every value, and comparing it is
    // cheaper than hashing it.
    const std::string* lastText = nullptr;
    int lastSlot = 0;
    std::u16string packageFolder; // of the last usePackageFolder
};

template <class Body>
void LuaState::guarded(const Body& body, const char* label, const char* place, bool& faulted) {
    std::exception_ptr thrown;
    try {
        System::Error::callGuarded(
            [&] {
                try {
                    body();
                } catch (const std::exception&) {
                    thrown = std::current_exception();
                }
            },
            label, place);
    } catch (...) {
        faulted = true;
        throw;
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

template <class Step> void LuaState::protect(const Step& step) {
    LuaState::StepCall call{[](const void* callable) { (*static_cast<const Step*>(callable))(); }, &step,
                            nullptr};
    protectStep(call);
}

} // namespace Plugin
