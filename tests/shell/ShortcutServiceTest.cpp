/*
 * Follows a key from the keyboard or the menu to its command, and a binding from its default
 * through keyboard.ini and back. Commands are registered with a default code, which the file may
 * replace; dispatch then looks up the pressed key with its modifiers and runs the handler, or the
 * window's handler for a menu item. A code belongs to one command at a time, so binding it again
 * takes it from the other and both menu texts follow. The handlers add their names to one shared
 * list, which the tests compare.
 */
#include "shell/ShortcutService.h"

#include "InputDoubles.h"
#include "ShellFolders.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "platform/ui/Menu.h"
#include "support/LogCapture.h"
#include "support/UiApplication.h"
#include "timeline/UndoService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace Window;
using namespace Window::KeyCode;

namespace {

// Made before the fixture's menu, which is a widget.
struct UiApplication {
    // As a base class of the fixture this runs before the members are made, which a member
    // declared further down could not ensure.
    UiApplication() { TestSupport::ensureUiApplication(); }
};

class ShortcutServiceTest : public testing::Test, private UiApplication {
protected:
    // A menu item registered as the menus do: a command id in the menu and its handler with the window.
    uint32_t addMenuItem(ShortcutService& service, const std::u16string& name, uint32_t defaultCode) {
        // Taken before the item is appended, so the count grows with each call: with nothing run
        // yet, the first item gets 40000 and the second 40001.
        const uint32_t id = 40000 + uint32_t(ran.size() + menu.itemCount());
        menu.appendItem(id, name);
        // The entry's name has the menu's prefix while the item's text has not. The prefixed name
        // is the one keyboard.ini uses. The handler is empty, so the command has to come from
        // findCommand.
        service.registerShortcut(u"編集:" + name, defaultCode, {}, &menu, id);
        return id;
    }
    // A "?" stands for an id the menu does not have, so a comparison fails with a readable text.
    std::u16string itemText(uint32_t id) const { return menu.itemText(id).value_or(u"?"); }

    // Declared first, so the data folder is set up before a test makes a service that reads
    // keyboard.ini from it.
    ShellTest::DataFolders folders;
    Platform::Ui::Menu menu;
    std::vector<std::string> ran;
};

// Only Ctrl+Shift+Z and plain Z are bound. Ctrl+Z finds no binding of its own and runs "z", while
// Alt+Z and Ctrl+Alt+Z run nothing and are left to others.
TEST_F(ShortcutServiceTest, ModifiersFallBackToThePlainKeyButAltStays) {
    ShortcutService service;
    service.registerShortcut(
        u"redo", Ctrl | Shift | 'Z', [&] { ran.push_back("redo"); }, nullptr, 0);
    service.registerShortcut(
        u"z", 'Z', [&] { ran.push_back("z"); }, nullptr, 0);
    struct Case {
        uint32_t modifiers;
        bool consumed;
        const char* command;
    };
    const Case cases[] = {
        {Ctrl | Shift, true, "redo"}, {Ctrl, true, "z"},
        {Shift, true, "z"},           {0, true, "z"},
        {Alt, false, nullptr},        {Ctrl | Alt, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifiers);
        ran.clear();
        EXPECT_EQ(service.dispatch('Z', c.modifiers), c.consumed);
        EXPECT_EQ(ran, c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
    }
    EXPECT_FALSE(service.dispatch('Q', 0));
    // Code 0 means that a command has no key, so looking it up must not find a command without
    // one.
    EXPECT_FALSE(service.find(0));
}

// A key that comes while an undo step records (a gesture the key did not end) is kept: its command runs once
// the step is kept, after those that came before it, and none is lost.
TEST_F(ShortcutServiceTest, KeysWhileAnUndoStepRecordsRunInOrderOnceItIsKept) {
    ShortcutService service;
    int cancelled = 0;
    // Counts the requests to drop a drag, which come with each key, whether its command runs now
    // or later.
    service.cancelPointerGesture = [&] { ++cancelled; };
    service.registerShortcut(
        u"space", ' ', [&] { ran.push_back("space"); }, nullptr, 0);
    service.registerShortcut(
        u"z", 'Z', [&] { ran.push_back("z"); }, nullptr, 0);
    Undo::UndoService undo;
    undo.recording = true;
    // True although nothing has run yet: the key is taken and its command waits.
    EXPECT_TRUE(service.dispatch(' ', 0));
    EXPECT_TRUE(service.dispatch('Z', 0));
    EXPECT_EQ(cancelled, 2); // the drag is dropped all the same
    // Gives the waiting commands a chance to run too early. With the step still recording the list
    // must stay empty.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(ran.empty());
    undo.recording = false;
    // Not yet: the first waits no longer than the recording.
    EXPECT_TRUE(service.dispatch(' ', 0));
    EXPECT_TRUE(ran.empty());
    QElapsedTimer clock;
    clock.start();
    // The waiting commands run from the event loop, so it is turned until all three have come.
    // After five seconds the loop gives up and the comparison fails instead of hanging.
    while (ran.size() < 3 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ran, (std::vector<std::string>{"space", "z", "space"}));
    ran.clear();
    // With nothing left waiting, the command runs inside dispatch again and no events are needed.
    EXPECT_TRUE(service.dispatch('Z', 0));
    EXPECT_EQ(ran, std::vector<std::string>{"z"});
}

// A text field holding the keyboard focus; it takes the keys it is told to.
class Field : public Window::WindowMouse {
public:
    Field(Platform::Ui::HostWindow* window, bool takesKeys)
        : WindowMouse(window, &area, 5), takesKeys(takesKeys) {}
    bool onKeyDown(uint32_t key) override {
        // Noted before the answer, so keys the field declines are seen as well.
        keys.push_back(key);
        return takesKeys;
    }

    Window::Rect area{0, 0, 10, 10};
    bool takesKeys;
    std::vector<uint32_t> keys;
};

TEST_F(ShortcutServiceTest, KeysTheRouterGetsReachTheShortcutsOnlyWithoutAFocusedField) {
    constexpr uint32_t AltKey = 0x12;
    struct Case {
        const char* name;
        // Empty and false are different cases: without a field the key goes to the shortcuts,
        // while a field that declines it still keeps it from them.
        std::optional<bool> fieldTakesKeys; // no field when empty
        Platform::Ui::MessageKind kind;
        uint32_t key;
        bool altHeld;
        bool handled;
        std::vector<std::string> ran;
        std::vector<uint32_t> fieldKeys;
    };
    using Platform::Ui::MessageKind;
    // Space starts playback only in the first row. In the second the field declines it, so the
    // window reports it as not handled, and yet "play" does not run. In the last row the system
    // key goes to the shortcut and the field never sees it.
    const Case cases[] = {
        {"NoFieldStartsPlayback", std::nullopt, MessageKind::KeyDown, ' ', false, true, {"play"}, {}},
        {"FieldLeavingSpaceStillKeepsIt", false, MessageKind::KeyDown, ' ', false, false, {}, {' '}},
        {"FieldTakingSpace", true, MessageKind::KeyDown, ' ', false, true, {}, {' '}},
        {"SystemKeyPassesTheField", false, MessageKind::SysKeyDown, 'S', true, true, {"alt s"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        ShellTest::Devices devices;
        if (c.altHeld)
            devices.held.insert(AltKey);
        // Made anew for each row, so neither focus nor bindings carry over. The field is declared
        // after the window it points to and is therefore destroyed before it.
        Window::WindowMouseService router(devices);
        ShellTest::HostWindow window(router);
        ShortcutService service;
        service.attach(router);
        service.registerShortcut(
            u"play", ' ', [&] { ran.push_back("play"); }, nullptr, 0);
        service.registerShortcut(
            u"alt s", 'S' | Alt, [&] { ran.push_back("alt s"); }, nullptr, 0);
        std::optional<Field> field;
        if (c.fieldTakesKeys) {
            field.emplace(&window, *c.fieldTakesKeys);
            router.takeFocus(*field);
        }
        EXPECT_EQ(window.send(c.kind, 0, 0, c.key), c.handled);
        EXPECT_EQ(ran, c.ran);
        if (field) {
            EXPECT_EQ(field->keys, c.fieldKeys);
        }
    }
}

TEST_F(ShortcutServiceTest, MenuCommandsRunThroughTheWindowsHandlers) {
    ShortcutService service;
    const uint32_t cut = addMenuItem(service, u"オブジェクトを切り取り", Ctrl | 'X');
    const uint32_t other = addMenuItem(service, u"オブジェクトをコピー", Ctrl | 'C');
    const std::function<void()> cutHandler = [&] { ran.push_back("cut"); };
    // Returns a pointer to the handler and not a copy, so cutHandler has to outlive the dispatch.
    // Null says that the window has none for this id.
    service.findCommand = [&](uint32_t id) { return id == cut ? &cutHandler : nullptr; };
    EXPECT_TRUE(service.dispatch('X', Ctrl));
    EXPECT_EQ(ran, std::vector<std::string>{"cut"});
    EXPECT_TRUE(service.dispatch('C', Ctrl)); // consumed although the window has no handler for it
    EXPECT_EQ(itemText(cut), u"オブジェクトを切り取り\tCtrl+X");
    EXPECT_EQ(itemText(other), u"オブジェクトをコピー\tCtrl+C");
}

TEST_F(ShortcutServiceTest, UserKeyTakesTheKeyFromTheEarlierCommand) {
    // 16472 is 0x4058, that is Ctrl (0x4000) and 'X' (0x58). The file gives the copy command the
    // key that cut has by default.
    folders.writeData("keyboard.ini", "[shortcut.0]\r\nname=編集:オブジェクトをコピー\r\ncode=16472\r\n");
    ShortcutService service;
    const uint32_t cut = addMenuItem(service, u"オブジェクトを切り取り", Ctrl | 'X');
    const uint32_t copy = addMenuItem(service, u"オブジェクトをコピー", Ctrl | 'C');
    // Cut is registered first and gets Ctrl+X, then copy arrives with the same code from the file
    // and takes it. Cut is left with 0 and its item without a key text.
    EXPECT_EQ(service.entries[0].code, 0u);
    EXPECT_EQ(service.entries[1].code, Ctrl | 'X');
    EXPECT_EQ(itemText(cut), u"オブジェクトを切り取り");
    EXPECT_EQ(itemText(copy), u"オブジェクトをコピー\tCtrl+X");
    service.save();
    // Both commands now differ from their defaults, so both are written. The 0 has to be stored
    // too, or cut would come back with its default at the next start.
    EXPECT_EQ(folders.readData("keyboard.ini"),
              "[shortcut.0]\r\nname=編集:オブジェクトを切り取り\r\ncode=0\r\n"
              "[shortcut.1]\r\nname=編集:オブジェクトをコピー\r\ncode=16472\r\n");
}

TEST_F(ShortcutServiceTest, TheFirstOfTwoEqualDefaultsKeepsTheKey) {
    ShortcutService service;
    const uint32_t first = addMenuItem(service, u"一", 'S');
    const uint32_t second = addMenuItem(service, u"二", 'S');
    // Between two defaults the earlier command wins, unlike a code from the file, which takes the
    // key from it.
    EXPECT_EQ(service.entries[1].code, 0u);
    EXPECT_EQ(itemText(first), u"一\tS");
    EXPECT_EQ(itemText(second), u"二");
    // Saving writes the command left without its default key.
    service.save();
    EXPECT_EQ(folders.readData("keyboard.ini"), "[shortcut.0]\r\nname=編集:二\r\ncode=0\r\n");
}

TEST_F(ShortcutServiceTest, KeyboardFileReading) {
    struct Case {
        const char* file;
        // A code from 0x70 to 0x72 here is the command's default and means that the file gave it
        // nothing.
        std::vector<std::pair<std::u16string, uint32_t>> codes; // expected codes of a, b, c
    };
    const Case cases[] = {
        // A gap ends the list: shortcut.3 is never read.
        {"[shortcut.0]\nname=a\ncode=65\n[shortcut.1]\nname=b\ncode=66\n[shortcut.3]\nname=c\ncode=67\n",
         {{u"a", 'A'}, {u"b", 'B'}, {u"c", 0x72}}},
        // A name given twice keeps its first code.
        {"[shortcut.0]\nname=a\ncode=65\n[shortcut.1]\nname=a\ncode=66\n", {{u"a", 'A'}, {u"b", 0x71}}},
        // A broken section costs only itself.
        {"[shortcut.0]\nname=a\ncode=65\n[shortcut.1]\nname=b\ncode=x\n[shortcut.2]\nname=c\ncode=67\n",
         {{u"a", 'A'}, {u"b", 0x71}, {u"c", 'C'}}},
        {"[shortcut.0]\ncode=65\n[shortcut.1]\nname=b\ncode=66\n", {{u"a", 0x70}, {u"b", 'B'}}},
        {"[shortcut.0]\nname=a\ncode=4294967295\n[shortcut.1]\nname=b\ncode=66\n",
         {{u"a", 0x70}, {u"b", 'B'}}},
        // A negative code is taken as it is.
        {"[shortcut.0]\nname=a\ncode=-1\n", {{u"a", 0xFFFFFFFFu}}},
        {"", {{u"a", 0x70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        folders.writeData("keyboard.ini", c.file);
        TestSupport::LogCapture log;
        ShortcutService service;
        // Counts up with each registration: a gets 0x70, b 0x71 and c 0x72, none of which the
        // files contain.
        uint32_t defaultCode = 0x70; // F1, F2, F3 by default
        for (const char16_t* name : {u"a", u"b", u"c"})
            service.registerShortcut(
                name, defaultCode++, [] {}, nullptr, 0);
        for (const auto& [name, code] : c.codes) {
            // Searched by name so that the rows do not depend on the order of the entries. The
            // names in the table are all registered just above.
            const auto entry = std::find_if(service.entries.begin(), service.entries.end(),
                                            [&](const Shortcut& e) { return e.name == name; });
            EXPECT_EQ(entry->code, code);
        }
    }
}

TEST_F(ShortcutServiceTest, SavedCodesReadBackAsTheyWereRead) {
    const std::string file = "[shortcut.0]\r\nname=a\r\ncode=-1\r\n"
                             "[shortcut.1]\r\nname=b\r\ncode=66\r\n";
    folders.writeData("keyboard.ini", file);
    // The second round reads what the first one saved. The code -1 becomes 0xFFFFFFFF in memory
    // and must be written as -1 again, since 4294967295 would be rejected when read.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ShortcutService service;
        service.registerShortcut(
            u"a", 'A', [] {}, nullptr, 0);
        service.registerShortcut(
            u"b", 'C', [] {}, nullptr, 0);
        EXPECT_EQ(service.entries[0].code, 0xFFFFFFFFu);
        EXPECT_EQ(service.entries[1].code, uint32_t('B'));
        service.save();
        EXPECT_EQ(folders.readData("keyboard.ini"), file);
    }
}

// Only differences from the defaults are saved. The old section names a command that is not
// registered, and the one command ends on its default, so nothing is left to write.
TEST_F(ShortcutServiceTest, SavingOnlyDefaultsLeavesAnEmptyFile) {
    folders.writeData("keyboard.ini", "[shortcut.0]\r\nname=old\r\ncode=65\r\n");
    ShortcutService service;
    service.registerShortcut(
        u"a", 'A', [] {}, nullptr, 0);
    // A reference into the entries, good as long as no further command is registered.
    Shortcut& entry = service.entries[0];
    service.assign(entry, 'B');
    service.assign(entry, 'A'); // bound back to its default
    service.save();
    EXPECT_EQ(folders.readData("keyboard.ini"), "");
}

TEST_F(ShortcutServiceTest, AssigningAKeyRefreshesBothMenuItems) {
    ShortcutService service;
    const uint32_t cut = addMenuItem(service, u"切り取り", Ctrl | 'X');
    const uint32_t copy = addMenuItem(service, u"コピー", Ctrl | 'C');
    // Copy gives up Ctrl+C and takes Ctrl+X from cut. Both texts are rebuilt, and cut loses the
    // tab along with the key.
    service.assign(service.entries[1], Ctrl | 'X');
    EXPECT_EQ(itemText(cut), u"切り取り");
    EXPECT_EQ(itemText(copy), u"コピー\tCtrl+X");
    EXPECT_EQ(service.entries[0].code, 0u);
}

TEST_F(ShortcutServiceTest, KeyCommandIsTheDefaultCodeOfTheBoundCommand) {
    // 16469 is 0x4055, Ctrl with 'U' (0x55), so the command is moved to another key than the one
    // it was registered with.
    folders.writeData("keyboard.ini", "[shortcut.0]\nname=undo\ncode=16469\n"); // Ctrl+U
    ShortcutService service;
    service.registerShortcut(
        u"undo", KeyCode::Undo, [] {}, nullptr, 0);
    service.registerShortcut(
        u"x", 'X', [] {}, nullptr, 0);
    // The answer is the default code of whatever command the pressed key is bound to. Code that
    // knows only the default still recognises the command after the user has moved it.
    EXPECT_EQ(service.getKeyCommand('U', Ctrl), KeyCode::Undo);
    EXPECT_EQ(service.getKeyCommand('Z', Ctrl), 0u);
    EXPECT_EQ(service.getKeyCommand('X', Ctrl), 0u); // no fallback to plain X here
}

TEST_F(ShortcutServiceTest, RemovingTheMenuCommandsKeepsTheOthers) {
    ShortcutService service;
    addMenuItem(service, u"一", 'A');
    service.registerShortcut(
        u"own", 'B', [] {}, nullptr, 0);
    addMenuItem(service, u"二", 'C');
    // The two entries registered with a menu go, and the one registered with a null menu stays
    // although it stands between them.
    service.removeMenuShortcuts();
    ASSERT_EQ(service.entries.size(), 1u);
    EXPECT_EQ(service.entries[0].name, u"own");
}

// The names are the built-in ones and this settings file's: keys it leaves unnamed stay unnamed.
TEST_F(ShortcutServiceTest, DisplayTextOfCodes) {
    // Written before the settings are made. 186, 188 and 223 are 0xBA, 0xBC and 0xDF, and the
    // space before 188 does no harm. 4316 is 0x10DC, whose low 12 bits are 0x0DC.
    folders.writeData("system.conf", "[KeyCode]\n186=;\n 188=,\n4316=Tilde\n223=\nabc=x\n");
    Setting::SettingService settings;
    ShortcutService service;
    struct Case {
        uint32_t code;
        const char16_t* text;
        bool warns;
    };
    // Modifiers come first in the text. Without a key they stand alone, as in "Ctrl+", but with an
    // unknown key the whole text is empty and a warning is logged. Code 0 is empty without a
    // warning.
    const Case cases[] = {
        {0x6053, u"Ctrl+Shift+S", false},
        {0x0025, u"←", false},
        {0x406B, u"Ctrl++ (NumPad)", false},
        {0x1070, u"Alt+F1", false},
        {0, u"", false},
        {Ctrl, u"Ctrl+", false},
        {0x00E5, u"", true},
        {Ctrl | 0x00E5, u"", true},
        {0x00BA, u";", false},
        {0x00BC, u",", false},
        {0x00DC, u"Tilde", false}, // 4316 masked to 12 bits
        {0x00DF, u"", true},       // an empty name adds nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // One capture for each code, so the warnings counted are those of a single call.
        TestSupport::LogCapture log;
        EXPECT_EQ(Shortcut::getCodeName(c.code), c.text);
        const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
        if (!c.warns) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        char expected[80];
        // The code is written as eight hexadecimal digits with its modifiers, so Ctrl with 0xE5
        // ends in "000040e5". The text takes 66 characters and fits the buffer.
        std::snprintf(expected, sizeof expected,
                      "Window::Shortcut::getCodeName: invalid shortcut key code. %08x", c.code);
        EXPECT_EQ(warnings, std::vector<std::string>{expected});
    }
}

} // namespace
