#include "script/LuaInstance.h"

#include "core/Alarm.h"
#include "core/BusyNote.h"
#include "core/Error.h"
#include "core/Guard.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/UiThread.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "effect/ScriptMovement.h"
#include "script/LuaApi.h"
#include "script/LuaScript.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

// Instructions between two looks at the stop flag.
constexpr int HookInterval = 1000;

// Once stopped, the hook fires on every instruction, so a pcall in the script cannot go on past it.
void watchdogHook(State* state, Platform::Lua::Debug*) {
    const ScriptContext& context = ScriptContext::current();
    if (!context.stopped()) {
        // A wait for the frame sees the script move on.
        System::markProgress();
        return;
    }
    context.api->lua_sethook(state, &watchdogHook, Platform::Lua::MaskCount, 1);
    context.api->luaL_error(state, "script stopped.");
}

// The end of the line that starts at `at`; CR, LF and CR LF end a line.
std::size_t lineEnd(std::string_view text, std::size_t at) {
    const std::size_t end = text.find_first_of("\r\n", at);
    return end == std::string_view::npos ? text.size() : end;
}

std::size_t nextLine(std::string_view text, std::size_t at) {
    std::size_t next = lineEnd(text, at);
    if (next < text.size() && text[next] == '\r') {
        ++next;
    }
    if (next < text.size() && text[next] == '\n') {
        ++next;
    }
    return next;
}

struct ErrorParts {
    int line = 0;
    std::string_view message;
};

// "[chunk name]:N: message": the line number and the message; none when the text has another form.
bool splitError(std::string_view text, ErrorParts& parts) {
    std::size_t at = 0;
    int depth = 0;
    do {
        if (at >= text.size()) {
            return false;
        }
        depth += text[at] == '[' ? 1 : text[at] == ']' ? -1 : 0;
        ++at;
    } while (depth > 0);
    if (at >= text.size() || text[at] != ':') {
        return false;
    }
    ++at;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != ':' && static_cast<unsigned char>(text[end]) >= 0x20) {
        ++end;
    }
    std::string_view number = text.substr(at, end - at);
    while (!number.empty() && number.back() == ' ') {
        number.remove_suffix(1);
    }
    if (end >= text.size() || text[end] != ':') {
        return false;
    }
    at = end + 1;
    while (at < text.size() && static_cast<unsigned char>(text[at]) > 0x20) {
        ++at;
    }
    if (at < text.size() && text[at] == ' ') {
        ++at;
    }
    parts.message = text.substr(at);
    const auto [rest, failure] = std::from_chars(number.data(), number.data() + number.size(), parts.line);
    return !parts.message.empty() && failure == std::errc() && rest == number.data() + number.size() &&
           !number.empty();
}

} // namespace

namespace {

// Freed instances of the thread, kept for its next runs: a movement makes one run per value.
struct InstanceBlocks {
    static constexpr std::size_t Kept = LuaBase::MaxLevels + 2;
    void* blocks[Kept] = {};
    std::size_t count = 0;
    bool closed = false; // at the thread's end: blocks go straight back

    ~InstanceBlocks() {
        for (std::size_t i = 0; i < count; ++i) {
            ::operator delete(blocks[i]);
        }
        count = 0;
        closed = true;
    }
};

thread_local InstanceBlocks instanceBlocks;

} // namespace

thread_local LuaInstance::LanguageHold::Held LuaInstance::LanguageHold::held_;

LuaInstance::LanguageHold::LanguageHold(LanguageLock& lock) : lock_(lock), outer_(held_) {
    if (outerIsOther()) {
        letGo(*outer_.lock, outer_.depth);
        held_ = {};
    }
    try {
        take(lock_, 1);
    } catch (...) {
        takeBackOuter();
        throw;
    }
    held_ = {&lock_, held_.depth + 1};
}

LuaInstance::LanguageHold::~LanguageHold() {
    // The outer runs of the language still hold it.
    if (outer_.lock == &lock_) {
        lock_.mutex.unlock();
    } else {
        letGo(lock_, 1);
    }
    takeBackOuter();
}

// Waits for the outer runs' lock holding none.
void LuaInstance::LanguageHold::takeBackOuter() {
    if (outerIsOther()) {
        take(*outer_.lock, outer_.depth);
    }
    held_ = outer_;
}

void LuaInstance::LanguageHold::take(LanguageLock& lock, uint32_t depth) {
    ScriptWatchdog::waitFor(&lock);
    try {
        for (uint32_t i = 0; i < depth; ++i) {
            lock.mutex.lock();
        }
    } catch (...) {
        ScriptWatchdog::waitFor(nullptr);
        throw;
    }
    ScriptWatchdog::waitFor(nullptr);
    lock.holder.store(std::this_thread::get_id(), std::memory_order_release);
}

void LuaInstance::LanguageHold::letGo(LanguageLock& lock, uint32_t depth) {
    lock.holder.store(std::thread::id(), std::memory_order_release);
    for (uint32_t i = 0; i < depth; ++i) {
        lock.mutex.unlock();
    }
}

void* LuaInstance::operator new(std::size_t size) {
    InstanceBlocks& kept = instanceBlocks;
    if (size == sizeof(LuaInstance) && kept.count > 0) {
        return kept.blocks[--kept.count];
    }
    return ::operator new(size);
}

void LuaInstance::operator delete(void* block, std::size_t size) {
    InstanceBlocks& kept = instanceBlocks;
    if (size == sizeof(LuaInstance) && !kept.closed && kept.count < InstanceBlocks::Kept) {
        kept.blocks[kept.count++] = block;
        return;
    }
    ::operator delete(block);
}

LuaInstance::LuaInstance(LuaBase& plugin, const Target& target, const ScriptRecord& record,
                         LuaLibraries libraries)
    : plugin(plugin), target(target), record_(record), hold(plugin.lock()) {
    if (libraries == LuaLibraries::All) {
        level = plugin.takeLevel();
        state_ = &plugin.state(level);
    } else {
        privateState = plugin.createLuaStateRestricted(libraries);
        state_ = privateState.get();
    }
    api_ = &plugin.api();
    ScriptContext& current = ScriptContext::current();
    saved = current;
    current.instance = this;
    current.api = api_;
    current.stop = saved.stop ? saved.stop : &ScriptWatchdog::enter();
}

template <class Body> void LuaInstance::guarded(const Body& body, const char* place) {
    LuaState::guarded(body, "lua.pcall", place, faulted);
}

// A private state is closed while this run is still the thread's context: its finalizers find their
// run. A state that faulted is dropped without running anything of Lua.
LuaInstance::~LuaInstance() {
    if (privateState) {
        if (faulted) {
            privateState->drop();
        } else {
            privateState->close();
        }
    } else {
        plugin.releaseLevel(level, faulted);
    }
    if (!saved.stop) {
        ScriptWatchdog::leave();
    }
    ScriptContext::current() = saved;
}

void LuaInstance::executeEffect(std::string_view source) {
    resetFontSettings();
    guarded(
        [&] {
            begin();
            setPackagePath();
            state_->protect([&] {
                setScriptVariables();
                setObjectVariables();
            });
            // The prefix holds no line break: the script's line numbers stay its own. The text is the
            // run's own: a nested run fills the thread's prefix anew.
            std::string& prefix = parameterPrefix();
            prefix += source;
            const std::string text = prefix;
            call(text, 0);
            state_->protect([&] { getObjectVariables(); });
        },
        "Plugin::LuaInstance::executeEffect");
}

void LuaInstance::executeText(std::string_view source) {
    guarded(
        [&] {
            begin();
            call(source, 0);
        },
        "Plugin::LuaInstance::executeEffect");
}

double LuaInstance::executeMovement(std::string_view source) {
    double value = 0;
    guarded(
        [&] {
            begin();
            setPackagePath();
            call(source, 1);
            value = api().lua_tonumber(state(), 1);
        },
        "Plugin::LuaInstance::executeMovement");
    return value;
}

// Whatever the last run did, this one starts with an empty stack, the watchdog's hook and no compiler.
void LuaInstance::begin() {
    const Api& lua = api();
    lua.lua_settop(state(), 0);
    lua.lua_sethook(state(), &watchdogHook, Platform::Lua::MaskCount, HookInterval);
    if (lua.luaJIT_setmode) {
        lua.luaJIT_setmode(state(), 0, Platform::Lua::JitModeEngineOff);
    }
}

void LuaInstance::call(std::string_view text, int results) {
    if (const int status = state_->load(text); status != 0) {
        fail(text, status);
    }
    started = RunClock::now();
    if (const int status = api().lua_pcall(state(), 0, results, 0); status != 0) {
        fail(text, status);
    }
}

void LuaInstance::fail(std::string_view text, int status) {
    // A stopped run's state gets no memory: its memory error is the stop.
    const bool stopped = status == Platform::Lua::ErrorMemory && ScriptContext::current().stopped();
    const std::string message = stopped ? StoppedText : luaErrorText(api(), state(), -1);
    api().lua_settop(state(), -2);
    logError(message, text);
    throw std::runtime_error(message);
}

// The message with the line it names and the two after it, or the whole message when it names none.
void LuaInstance::logError(std::string_view message, std::string_view text) const {
    ErrorParts parts;
    if (!splitError(message, parts)) {
        System::Log::script(record().name, u"%s", System::toWideString(message).c_str());
        return;
    }
    std::size_t at = 0;
    for (int skipped = 0; skipped < parts.line - 2 && at < text.size(); ++skipped) {
        at = nextLine(text, at);
    }
    std::u16string excerpt = System::toWideString(parts.message);
    for (int shown = 0; shown < 3 && at < text.size(); ++shown) {
        excerpt += u"\r\n> " + System::toWideString(text.substr(at, lineEnd(text, at) - at));
        at = nextLine(text, at);
    }
    System::Log::script(record().name, u"%s", excerpt.c_str());
}

// Modules are looked for beside the script: "?.lua" sources and "?.so" libraries of its folder.
void LuaInstance::setPackagePath() {
    const std::u16string& folder = moduleFolder();
    if (privateState || folder.empty()) {
        return;
    }
    state_->usePackageFolder(folder);
}

// A movement's run has no record of its own: its script file's folder is the movement's.
const std::u16string& LuaInstance::moduleFolder() const {
    if (record_.folder.empty() && target.movement) {
        if (const auto* script = dynamic_cast<const Effect::ScriptMovement*>(target.movement)) {
            return script->directory();
        }
    }
    return record_.folder;
}

const Effect::EffectItemNumber* LuaInstance::findNumberItem(std::string_view name) const {
    getEffect();
    const bool track = !name.empty() && std::isdigit(static_cast<unsigned char>(name.front()));
    const std::string key = (track ? "track" : "@local ") + std::string(name);
    for (const ScriptParameter& parameter : record_.parameters) {
        if (parameter.name == key) {
            return dynamic_cast<const Effect::EffectItemNumber*>(parameter.item);
        }
    }
    return nullptr;
}

std::u16string LuaInstance::resolveScriptPath(std::string_view path) const {
    std::u16string resolved = System::toWideString(path);
    if (path.starts_with('/')) {
        return resolved;
    }
    return record_.folder + u"/" + resolved;
}

const ScriptRecord& LuaInstance::record() const {
    if (target.movement && record_.name.empty() && target.movement->name()) {
        record_.name = target.movement->name();
    }
    return record_;
}

const Edit::ObjectFrame& LuaInstance::renderObject() const {
    if (!target.render) {
        throw System::Error::withNote("Plugin::ScriptPluginInstance::getRenderVideoTarget",
                                      "not effect script.");
    }
    return *target.render;
}

Render::RenderObject& LuaInstance::getRenderVideoTarget() const {
    if (!target.renderTarget) {
        throw System::Error::withNote("Plugin::ScriptPluginInstance::getRenderVideoTarget",
                                      "not effect script.");
    }
    return *target.renderTarget;
}

const Effect::EffectBase& LuaInstance::getEffect() const {
    if (!target.effect) {
        throw System::Error::withNote("Plugin::ScriptPluginInstance::getEffect", "not effect script.");
    }
    return *target.effect;
}

const Effect::MovementBase& LuaInstance::getMovement() const {
    if (!target.movement) {
        throw System::Error::withNote("Plugin::ScriptPluginInstance::getMovement", "not movement script.");
    }
    return *target.movement;
}

const Effect::EffectItemNumber& LuaInstance::getEffectItem() const {
    if (!target.item) {
        throw System::Error::withNote("Plugin::ScriptPluginInstance::getEffectItem", "not movement script.");
    }
    return *target.item;
}

const Effect::SectionPosition& LuaInstance::getTargetSection() const {
    if (!target.section) {
        throw System::Error::withNote("Plugin::ScriptPluginInstance::getTargetSection",
                                      "not movement script.");
    }
    return *target.section;
}

namespace ScriptWatchdog {

namespace {

// Each thread's run word: bit 0 stop, bit 1 a run is active, the bits above count the runs; and the
// language lock it waits for. Only the stops and a thread's first run take the mutex; a run enters and
// leaves by storing its word, a thread marks its waits by storing the lock.
struct ThreadRuns {
    std::atomic<uint64_t> word{0};
    std::atomic<const LanguageLock*> waiting{nullptr};
};

struct Runs {
    std::mutex mutex;
    std::unordered_map<std::thread::id, ThreadRuns> threads; // guarded by mutex
};

constexpr uint64_t Stopped = 1, Active = 2, OneRun = 4;

Runs& runs() {
    static Runs all;
    return all;
}

// The calling thread's entry; entries are never removed, so the reference stays valid.
ThreadRuns& threadRuns() {
    thread_local ThreadRuns* entry = nullptr;
    if (!entry) {
        std::lock_guard guard(runs().mutex);
        entry = &runs().threads[std::this_thread::get_id()];
    }
    return *entry;
}

std::atomic<uint64_t>& threadWord() {
    return threadRuns().word;
}

} // namespace

// The UI thread's outermost run while it lasts.
thread_local std::unique_ptr<System::Alarm> uiRunLimit;

const std::atomic<uint64_t>& enter() {
    if (const auto* ui = System::findService<System::UiThread>(); ui && ui->isUiThread()) {
        const std::thread::id self = std::this_thread::get_id();
        uiRunLimit = std::make_unique<System::Alarm>(System::Alarm::Clock::now() + UiRunLimit,
                                                     std::chrono::milliseconds(100), [self] { stop(self); });
    }
    std::atomic<uint64_t>& word = threadWord();
    const uint64_t runsSoFar = word.load(std::memory_order_relaxed) & ~(Stopped | Active);
    word.store(runsSoFar + OneRun + Active, std::memory_order_relaxed);
    return word;
}

// The stop flag goes with the run: the next run of the thread starts unstopped.
void leave() {
    uiRunLimit.reset();
    std::atomic<uint64_t>& word = threadWord();
    word.store(word.load(std::memory_order_relaxed) & ~(Stopped | Active), std::memory_order_relaxed);
}

// Sets the stop bit only in the word of the run that was active when it looked: a run that left or a
// next run changed the word, and the exchange fails.
bool stop(std::thread::id thread) {
    std::lock_guard guard(runs().mutex);
    const auto found = runs().threads.find(thread);
    if (found == runs().threads.end()) {
        return false;
    }
    std::atomic<uint64_t>& word = found->second.word;
    // One strong exchange, never a retry: a retry would see the next run's word and stop that run.
    uint64_t seen = word.load(std::memory_order_relaxed);
    return (seen & Active) && !(seen & Stopped) &&
           word.compare_exchange_strong(seen, seen | Stopped, std::memory_order_relaxed);
}

void waitFor(const LanguageLock* lock) {
    threadRuns().waiting.store(lock, std::memory_order_release);
}

// A lock marked as waited for belongs to a language, which outlives every run and every wait for it.
std::optional<std::thread::id> heldUpBy(std::thread::id thread) {
    std::lock_guard guard(runs().mutex);
    const auto found = runs().threads.find(thread);
    if (found == runs().threads.end()) {
        return std::nullopt;
    }
    const LanguageLock* lock = found->second.waiting.load(std::memory_order_acquire);
    if (!lock) {
        return std::nullopt;
    }
    return lock->holder.load(std::memory_order_acquire);
}

} // namespace ScriptWatchdog

} // namespace Plugin
