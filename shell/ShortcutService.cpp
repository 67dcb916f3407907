/*
 * Keeps the table of commands and their keys and runs the command that a key press names. The
 * user's keys are read first, so that each command, as it registers, can take its own key in place
 * of the default. A key press is matched against the table, ends a pointer gesture, and either
 * runs its command or queues the code while an undo step records. A timer empties that queue in
 * order. Code 0 stands for no key throughout.
 */
#include "shell/ShortcutService.h"

#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Number.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "timeline/UndoService.h"

#include <QTimer>
#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <string>
#include <utility>

namespace Window {

namespace {

constexpr const char16_t* KeyboardFile = u"%AppData%/keyboard.ini";
constexpr uint32_t ShiftKey = 0x10;
constexpr uint32_t ControlKey = 0x11;
constexpr uint32_t AltKey = 0x12;
// How often waiting commands look whether the recording has ended.
constexpr int WaitingStepMs = 10;

bool recording() {
    const Undo::UndoService* undo = Undo::UndoService::instance();
    return undo && undo->recording;
}

// Bits other than the three modifiers are dropped, since find compares whole codes and a stray bit
// would make a key miss its command.
uint32_t withModifiers(uint32_t virtualKey, uint32_t modifiers) {
    return virtualKey | (modifiers & (KeyCode::Ctrl | KeyCode::Shift | KeyCode::Alt));
}

// One keyboard.ini section into the table; the first occurrence of a name wins.
void readSection(const System::IniFile::SectionRef& section,
                 std::unordered_map<std::u16string, uint32_t>& codes) {
    try {
        const std::u16string name = section.getValue("name").toString();
        // Reverses the signed form that save writes: -1 in the file becomes 0xFFFFFFFF.
        const uint32_t code = static_cast<uint32_t>(section.getValue("code").toInt());
        codes.emplace(name, code);
    } catch (const std::runtime_error&) {
        // The reader's error has logged itself; only this section is lost.
    }
}

} // namespace

ShortcutService::ShortcutService() {
    // Both come before any command registers, because registration looks up the user's key and
    // shows the key's name in the menu.
    readKeyNames();
    load();
}

void ShortcutService::attach(WindowMouseService& router) {
    router.dispatchShortcut = [this, &router](HostWindow*, uint32_t key, bool) {
        uint32_t modifiers = 0;
        if (router.isKeyHeld(ControlKey))
            modifiers |= KeyCode::Ctrl;
        if (router.isKeyHeld(ShiftKey))
            modifiers |= KeyCode::Shift;
        if (router.isKeyHeld(AltKey))
            modifiers |= KeyCode::Alt;
        return dispatch(key, modifiers);
    };
    cancelPointerGesture = [&router] {
        if (WindowMouse* target = router.pressTarget) {
            target->pressed = false;
            // A press that has not become a drag only loses its pressed state. The flag is cleared
            // before the callback, so the target already sees the drag as over.
            if (router.dragging) {
                router.dragging = false;
                target->onDragCancel();
            }
        }
        router.cursor.asked = router.cursor.defaultCursor;
    };
}

void ShortcutService::readKeyNames() {
    // The names shown are the built-in ones and this run's settings file's, never an earlier file's.
    Shortcut::resetKeyNames();
    Setting::SettingService* settings = Setting::SettingService::instance();
    if (!settings)
        return;
    const System::IniFile::SectionRef section = settings->system.keyCode.find();
    for (const auto& [key, value] : *section.section) {
        // A key that is no number or a value that is empty is passed over, so the built-in name
        // stays.
        const std::optional<int32_t> virtualKey = System::Number::parseInt(key);
        if (!virtualKey || value.empty())
            continue;
        Shortcut::setKeyName(static_cast<uint32_t>(*virtualKey), value.toString());
    }
}

void ShortcutService::load() {
    // Only registerShortcut reads this table, so commands already registered keep their present
    // keys after a reload.
    userCodes.clear();
    System::IniFile file;
    file.loadFile(System::FileName::expandToString(KeyboardFile));
    for (int index = 0;; ++index) {
        const System::IniFile::SectionRef section = file.findSection("shortcut", index);
        if (section.name->empty())
            return; // no such section
        readSection(section, userCodes);
    }
}

void ShortcutService::save() const {
    try {
        System::IniFile::Save file(System::FileName::expandToString(KeyboardFile));
        int section = 0;
        for (const Shortcut& entry : entries) {
            // A command that lost its key has code 0 and is written if its default is another
            // code, so it stays without a key in the next run.
            if (entry.code == entry.defaultCode)
                continue;
            // The number advances only for commands that are written, so the sections run 0, 1, 2
            // without a gap; load stops at the first index it does not find.
            file.writeSection("shortcut." + std::to_string(section++));
            file.writeValue("name", entry.name);
            // Signed, as the reader reads it back.
            file.writeValue("code", std::to_string(static_cast<int32_t>(entry.code)));
        }
        file.commit();
    } catch (const std::runtime_error&) {
        // Logged by the error builder; the commands keep their keys.
    }
}

void ShortcutService::showKeyText(const Shortcut& entry) {
    if (entry.menu)
        WindowMenu::setItemKeyText(*entry.menu, entry.commandId, Shortcut::getCodeName(entry.code));
}

void ShortcutService::registerShortcut(std::u16string name, uint32_t defaultCode,
                                       std::function<void()> handler, Platform::Ui::Menu* menu,
                                       uint32_t commandId) {
    uint32_t code = defaultCode;
    // Example: two commands have the same default key. The second to register gets 0, unless the
    // user's table gives it that key; then the first one drops to 0.
    const auto user = userCodes.find(name);
    if (user != userCodes.end()) {
        code = user->second;
        // The user's key is taken from the command that got it by default.
        if (Shortcut* holder = find(code)) {
            holder->code = 0;
            showKeyText(*holder);
        }
    } else if (find(defaultCode)) {
        code = 0; // between two defaults the first registration keeps the key
    }
    // Adding may move the whole vector, so pointers from find and references to entries do not
    // survive a registration.
    entries.push_back({std::move(name), code, defaultCode, std::move(handler), menu, commandId});
    showKeyText(entries.back());
}

void ShortcutService::removeMenuShortcuts() {
    removeIf([](const Shortcut& entry) { return entry.menu != nullptr; });
}

// The entries behind an erased one move down, so pointers from find are no longer valid
// afterwards.
void ShortcutService::removeIf(const std::function<bool(const Shortcut&)>& predicate) {
    std::erase_if(entries, predicate);
}

Shortcut* ShortcutService::find(uint32_t code) {
    // as_const selects the const overload; without it this function would call itself without end.
    return const_cast<Shortcut*>(std::as_const(*this).find(code));
}

const Shortcut* ShortcutService::find(uint32_t code) const {
    // Several commands can be without a key and all carry 0, so a search for 0 would return an
    // unrelated one.
    if (code == 0)
        return nullptr;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [code](const Shortcut& entry) { return entry.code == code; });
    return found == entries.end() ? nullptr : &*found;
}

// The default code serves as the command's identity: a command moved from F5 to F6 answers F5 when
// F6 is pressed. Unlike dispatch, this does not fall back to the key without Ctrl or Shift.
uint32_t ShortcutService::getKeyCommand(uint32_t virtualKey, uint32_t modifiers) const {
    const Shortcut* entry = find(withModifiers(virtualKey, modifiers));
    return entry ? entry->defaultCode : 0;
}

bool ShortcutService::dispatch(uint32_t virtualKey, uint32_t modifiers) {
    uint32_t code = withModifiers(virtualKey, modifiers);
    Shortcut* entry = find(code);
    if (!entry) {
        // Ctrl+X or Shift+X falls back to plain X; Alt stays in the code.
        code &= KeyCode::Alt | KeyCode::KeyMask;
        entry = find(code);
        if (!entry)
            return false;
    }
    if (cancelPointerGesture)
        cancelPointerGesture();
    // A queue that is not empty holds back new commands even after the recording has ended, or
    // they would overtake the earlier ones.
    if (recording() || !waiting_.empty()) {
        // The queued code is the one that matched, already without Ctrl and Shift after a
        // fallback, so runWaiting needs a single search.
        waiting_.push_back(code);
        scheduleWaiting();
        return true;
    }
    run(*entry);
    return true;
}

// A menu command is looked up by its id at the moment it runs, and nothing happens when no handler
// is found. An entry without a menu must bring its own handler.
void ShortcutService::run(const Shortcut& entry) {
    if (entry.menu) {
        const std::function<void()>* command = findCommand ? findCommand(entry.commandId) : nullptr;
        if (command && *command)
            (*command)();
        return;
    }
    assert(entry.handler);
    entry.handler();
}

void ShortcutService::scheduleWaiting() {
    if (waitScheduled_)
        return;
    waitScheduled_ = true;
    // The timer is not tied to this object and may fire after it is gone. The weak pointer expires
    // together with alive_, and the callback then does nothing.
    QTimer::singleShot(WaitingStepMs, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            runWaiting();
    });
}

void ShortcutService::runWaiting() {
    // Cleared first, so that scheduleWaiting can set a new timer from inside the loop.
    waitScheduled_ = false;
    while (!waiting_.empty()) {
        // Asked again before each command, since the one just run may have started a recording.
        if (recording()) {
            scheduleWaiting();
            return;
        }
        const uint32_t code = waiting_.front();
        // Removed before it runs, so that a command which runs its own event loop cannot have the
        // same code run a second time.
        waiting_.pop_front();
        // The key may have been given to another command meanwhile; it runs what it names now.
        if (const Shortcut* entry = find(code))
            run(*entry);
    }
}

void ShortcutService::assign(Shortcut& entry, uint32_t code) {
    // The old holder is cleared before the entry takes the code, so no two entries share it. Code
    // 0 finds no holder, so assigning it just takes the entry's key away.
    if (Shortcut* holder = find(code); holder && holder != &entry) {
        holder->code = 0;
        showKeyText(*holder);
    }
    entry.code = code;
    showKeyText(entry);
}

} // namespace Window
