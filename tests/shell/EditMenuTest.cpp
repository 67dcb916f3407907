/*
 * Drives the edit menu as a user would, by menu item or by key, and compares the model, the menu
 * text and the calls to listeners with what is expected. The fixture builds a shortcut service, a
 * menu manager and the menu builder on top of the command fixture; a key goes through the shortcut
 * service to the manager's command, a chosen item straight to the manager. Enable states are
 * refreshed only when the popup is initialised. Table tests call TearDown and SetUp themselves so
 * that each row starts from a new model.
 */
#include "shell/EditMenu.h"

#include "../timeline/CommandFixture.h"
#include "MenuRecorder.h"
#include "controls/WindowMenu.h"
#include "core/Clipboard.h"
#include "core/IniFile.h"
#include "platform/ui/Menu.h"
#include "render/CacheHooks.h"
#include "render/CacheService.h"
#include "shell/ShortcutService.h"
#include "timeline/EditCommand.h"
#include "timeline/EditTargets.h"

#include <QMenu>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Window;

namespace {

// Virtual keys of the defaults.
constexpr uint32_t Tab = 0x09, PageUp = 0x21, PageDown = 0x22, End = 0x23, Home = 0x24, Left = 0x25,
                   Right = 0x27, Delete = 0x2E, Comma = 0xBC, Period = 0xBE, OpenBracket = 0xDB,
                   CloseBracket = 0xDD;

// The items with an enable rule, in menu order.
const char16_t* const Ruled[] = {
    u"オブジェクトを切り取り",
    u"オブジェクトをコピー",
    u"オブジェクトを貼り付け",
    u"オブジェクトを削除",
    u"オブジェクトを複製",
    u"オブジェクトを分割",
    u"オブジェクトを左側に詰める",
    u"オブジェクトを切り取りして詰める",
    u"オブジェクトを切り出し",
    u"オブジェクトの長さを変更",
    u"オブジェクトの中間点を追加",
    u"オブジェクトの中間点を削除",
    u"オブジェクトのグループ化",
    u"オブジェクトのグループ解除",
    u"オブジェクトの表示・非表示",
    u"フレーム範囲選択を解除",
    u"元に戻す",
    u"やり直し",
};

// The edit menu on the real model of the current scene, with the shortcut service in front of it.
class EditMenuTest : public TestSupport::CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // Must come before the manager: its menus are QMenu widgets, and Qt needs an application
        // object before the first widget.
        TestSupport::ensureUiApplication();
        shortcuts = std::make_unique<ShortcutService>();
        manager = std::make_unique<WindowMenuManager>();
        // The manager is looked up through this at each call, so a shortcut resolves against the
        // commands that exist when the key is pressed.
        shortcuts->findCommand = [this](uint32_t id) { return manager->findCommand(id); };
        builder = std::make_unique<Menu::EditMenu>(manager->windowMenu(WindowMenuManager::Edit), *edit);
        builder->build();
        // Registered under this as the key, which TearDown uses to remove it again.
        events->selectionRangeListeners.add(this, [this](int first, int last) {
            rangeCalls.push_back(std::to_string(first) + "," + std::to_string(last));
        });
    }
    void TearDown() override {
        events->selectionRangeListeners.remove(this);
        // The reverse of the construction order: the builder works on a menu of the manager and on
        // the edit service, so it goes before both.
        builder.reset();
        manager.reset();
        shortcuts.reset();
        CommandFixture::TearDown();
    }

    QMenu& editMenu() { return manager->windowMenu(WindowMenuManager::Edit).menu().native(); }
    std::string open() {
        // Brings the enable states up to date first, as opening the menu would; without it the
        // record could show stale ones.
        manager->initMenuPopup();
        return ShellTest::recordMenu(editMenu());
    }
    // Searches depth first through the submenus. The title of a submenu is never returned, only
    // items that can be chosen.
    QAction* find(QMenu& menu, const QString& label) {
        for (QAction* action : menu.actions()) {
            if (action->menu()) {
                if (QAction* found = find(*action->menu(), label))
                    return found;
                continue;
            }
            // The text holds the label, a tab and the key, so only the part before the tab is
            // compared. It has to match in full, since one label can begin with another, as the
            // cut item and the cut-and-close-up item do.
            if (!action->isSeparator() && action->text().section(u'\t', 0, 0) == label)
                return action;
        }
        return nullptr;
    }
    QAction* find(const char16_t* label) { return find(editMenu(), QString::fromUtf16(label)); }
    void choose(const char16_t* label) {
        QAction* action = find(label);
        // A fatal assertion leaves only this helper, so after a missing item the calling test
        // still runs on.
        ASSERT_NE(action, nullptr) << System::toUtf8String(label);
        manager->runCommand(action->data().toUInt());
    }
    // Splits a code such as Ctrl | 'X' into the key and its modifiers. The key must count as
    // handled even when its command finds nothing to do, as with undo on an empty history.
    void press(uint32_t code) {
        EXPECT_TRUE(shortcuts->dispatch(code & KeyCode::KeyMask, code & ~KeyCode::KeyMask)) << code;
    }
    // The ruled items enabled once the menu opened.
    std::vector<std::u16string> enabledItems() {
        manager->initMenuPopup();
        std::vector<std::u16string> enabled;
        for (const char16_t* label : Ruled) {
            QAction* action = find(label);
            // An item that is missing altogether is left out like a disabled one and shows up as a
            // difference in the comparison.
            if (action && action->isEnabled())
                enabled.push_back(label);
        }
        return enabled;
    }
    // The objects, the cursor and the frame range.
    std::string state() {
        // An example is "0:0-49 0:60-99* @70 [-1,-1]": objects as layer:first-last with a star on
        // the focused one, then the cursor, then the range, where -1,-1 stands for no range.
        return describe() + " @" + std::to_string(scene().cursorFrame) + " [" +
               std::to_string(scene().selectionFirst) + "," + std::to_string(scene().selectionLast) + "]";
    }
    void focus(const Edit::ObjectHandle& object) { scene().focusObject = object; }
    // Writes the fields directly, past the edit service, so it suits preparing a state and not
    // testing the notifications.
    void setRange(int32_t first, int32_t last) {
        scene().selectionFirst = first;
        scene().selectionLast = last;
    }

    std::unique_ptr<ShortcutService> shortcuts;
    std::unique_ptr<WindowMenuManager> manager;
    std::unique_ptr<Menu::EditMenu> builder;
    std::vector<std::string> rangeCalls;
};

TEST_F(EditMenuTest, TheMenuShowsEveryItemInOrderWithItsKey) {
    // In the record ">" opens a submenu, "--" is a separator, brackets hold the key and "(off)"
    // marks a disabled item. The scene is empty, so all items with an enable rule are off.
    EXPECT_EQ(open(), R"(移動 >
  次のフレームに移動 [→]
  前のフレームに移動 [←]
  次のセクションに移動 [↓]
  前のセクションに移動 [↑]
  先頭のフレームに移動 [Home]
  最後のフレームに移動 [End]
  選択開始フレームに移動
  選択終了フレームに移動
  --
  カスタムフレーム次移動A [PageDown]
  カスタムフレーム前移動A [PageUp]
  カスタムフレーム次移動B
  カスタムフレーム前移動B
  カスタムフレーム次移動C
  カスタムフレーム前移動C
  カスタムフレーム次移動D
  カスタムフレーム前移動D
  --
  指定時間に移動
--
オブジェクトを切り取り [Ctrl+X] (off)
オブジェクトをコピー [Ctrl+C] (off)
オブジェクトを貼り付け [Ctrl+V] (off)
オブジェクトを削除 [Delete] (off)
オブジェクトを複製 [Ctrl+D] (off)
オブジェクトを分割 [S] (off)
--
オブジェクトを左側に詰める (off)
オブジェクトを切り取りして詰める [Ctrl+Shift+X] (off)
オブジェクトを切り出し [Ctrl+T] (off)
オブジェクトの長さを変更 (off)
--
クリップボードにイメージをコピー
クリップボードにイメージをコピー(背景透過)
--
オブジェクトの中間点を追加 [P] (off)
オブジェクトの中間点を削除 (off)
--
オブジェクトのグループ化 [Ctrl+G] (off)
オブジェクトのグループ解除 [Ctrl+Shift+G] (off)
--
オブジェクトの表示・非表示 (off)
--
フレーム範囲選択 >
  現在のフレームを選択開始フレームにする
  現在のフレームを選択終了フレームにする
  フレーム範囲選択を解除 (off)
--
現在のフレームのオブジェクトを選択 [Tab]
次のオブジェクトを選択
前のオブジェクトを選択
--
元に戻す [Ctrl+Z] (off)
やり直し [Ctrl+Shift+Z] (off)
--
キャッシュを破棄 [F5]
)");
}

// The name is the menu's title, a colon and the item's label; the submenu does not appear in it. A
// code of 0 means that the item has no default key.
TEST_F(EditMenuTest, EveryItemIsAShortcutNamedAfterTheMenuWithItsDefaultKey) {
    struct Row {
        std::u16string name;
        uint32_t code;
    };
    const Row rows[] = {
        {u"編集:次のフレームに移動", Right},
        {u"編集:カスタムフレーム前移動A", PageUp},
        {u"編集:指定時間に移動", 0},
        {u"編集:オブジェクトを切り取り", KeyCode::Ctrl | 'X'},
        {u"編集:オブジェクトを切り取りして詰める", KeyCode::Ctrl | KeyCode::Shift | 'X'},
        {u"編集:クリップボードにイメージをコピー(背景透過)", 0},
        {u"編集:現在のフレームを選択開始フレームにする", OpenBracket},
        {u"編集:現在のフレームを選択終了フレームにする", CloseBracket},
        {u"編集:次のオブジェクトを選択", Period},
        {u"編集:前のオブジェクトを選択", Comma},
        {u"編集:やり直し", KeyCode::Redo},
        {u"編集:キャッシュを破棄", 0x74},
    };
    for (const Row& row : rows) {
        const auto found = std::find_if(shortcuts->entries.begin(), shortcuts->entries.end(),
                                        [&row](const Shortcut& entry) { return entry.name == row.name; });
        // Fatal, because found is dereferenced on the next line.
        ASSERT_NE(found, shortcuts->entries.end()) << System::toUtf8String(row.name);
        EXPECT_EQ(found->defaultCode, row.code) << System::toUtf8String(row.name);
    }
}

TEST_F(EditMenuTest, ARebuildGivesTheSameMenuAndShortcutsWithNewIds) {
    const std::string before = open();
    std::vector<std::u16string> names;
    for (const Shortcut& entry : shortcuts->entries)
        names.push_back(entry.name);
    const uint32_t oldId = find(u"元に戻す")->data().toUInt();
    // The rebuild replaces the commands, so ids fetched earlier are out of date afterwards, while
    // the shortcut entries must neither double nor change order.
    manager->rebuildMenus({builder.get()});
    EXPECT_EQ(open(), before);
    std::vector<std::u16string> rebuilt;
    for (const Shortcut& entry : shortcuts->entries)
        rebuilt.push_back(entry.name);
    EXPECT_EQ(rebuilt, names);
    EXPECT_GT(find(u"元に戻す")->data().toUInt(), oldId);
    // Deleting by key after the rebuild shows that the shortcut reaches the new command and not
    // the replaced id.
    focus(make(u"画像ファイル", 0, 0, 20));
    press(Delete);
    EXPECT_EQ(describe(), "");
}

TEST_F(EditMenuTest, EachModelStateEnablesExactlyTheItemsThatWouldChangeSomething) {
    struct Row {
        const char* state;
        std::function<void()> setup;
        std::vector<std::u16string> enabled;
    };
    const Row rows[] = {
        {"empty model", [] {}, {}},
        {"object at the cursor",
         [this] {
             // The object begins at 10, so there is a gap to close on its left, and the cursor at
             // 50 lies inside it, which allows a split and a new section point.
             focus(make(u"画像ファイル", 0, 10, 99));
             edit->setCurrentFrame(50);
         },
         {u"オブジェクトを切り取り", u"オブジェクトをコピー", u"オブジェクトを削除", u"オブジェクトを複製",
          u"オブジェクトを分割", u"オブジェクトを左側に詰める", u"オブジェクトを切り取りして詰める",
          u"オブジェクトの長さを変更", u"オブジェクトの中間点を追加", u"オブジェクトの表示・非表示"}},
        // The start frame is no point the delete command removes.
        {"cursor on the object's start",
         [this] {
             // Starting at 0 leaves no gap on the left, and a split or a point at the first frame
             // would change nothing.
             focus(make(u"画像ファイル", 0, 0, 99));
             edit->setCurrentFrame(0);
         },
         {u"オブジェクトを切り取り", u"オブジェクトをコピー", u"オブジェクトを削除", u"オブジェクトを複製",
          u"オブジェクトを切り取りして詰める", u"オブジェクトの長さを変更", u"オブジェクトの表示・非表示"}},
        {"section point at the cursor",
         [this] {
             focus(make(u"画像ファイル", 0, 0, 99));
             // A point now lies at the cursor, so removing it is offered instead of adding one.
             // Creating it was an undoable step, which also enables undo.
             Edit::EditCommand::createSection(50);
             edit->setCurrentFrame(50);
         },
         {u"オブジェクトを切り取り", u"オブジェクトをコピー", u"オブジェクトを削除", u"オブジェクトを複製",
          u"オブジェクトを分割", u"オブジェクトを切り取りして詰める", u"オブジェクトの長さを変更",
          u"オブジェクトの中間点を削除", u"オブジェクトの表示・非表示", u"元に戻す"}},
        {"two grouped",
         [this] {
             // Grouping stays enabled for objects that already form a group; the cursor at their
             // first frame rules out a split.
             select({make(u"画像ファイル", 0, 0, 20), make(u"画像ファイル", 1, 0, 20)});
             Edit::EditCommand::setGroup();
         },
         {u"オブジェクトを切り取り", u"オブジェクトをコピー", u"オブジェクトを削除", u"オブジェクトを複製",
          u"オブジェクトを切り取りして詰める", u"オブジェクトの長さを変更", u"オブジェクトのグループ化",
          u"オブジェクトのグループ解除", u"オブジェクトの表示・非表示", u"元に戻す"}},
        {"clipboard full",
         [this] {
             focus(make(u"画像ファイル", 0, 0, 20));
             Edit::EditCommand::copyObject();
             // Without a focus the copied object is no longer a target, so pasting alone remains.
             focus(nullptr);
         },
         {u"オブジェクトを貼り付け"}},
        {"range 10-40 over the object",
         [this] {
             // The range lies inside the object, so it can be cut out; splitting and section
             // points are not offered while the cursor is at the object's start.
             focus(make(u"画像ファイル", 0, 0, 99));
             setRange(10, 40);
         },
         {u"オブジェクトを切り取り", u"オブジェクトをコピー", u"オブジェクトを削除", u"オブジェクトを複製",
          u"オブジェクトを切り取りして詰める", u"オブジェクトを切り出し", u"オブジェクトの長さを変更",
          u"オブジェクトの表示・非表示", u"フレーム範囲選択を解除"}},
        // Cutting the range would touch nothing: the object lies wholly after it.
        {"range 10-40 before the object",
         [this] {
             // The object begins at 50, which leaves the gap that closing up to the left needs.
             focus(make(u"画像ファイル", 0, 50, 99));
             setRange(10, 40);
         },
         {u"オブジェクトをコピー", u"オブジェクトを削除", u"オブジェクトを複製",
          u"オブジェクトを左側に詰める", u"オブジェクトの長さを変更", u"オブジェクトの表示・非表示",
          u"フレーム範囲選択を解除"}},
        {"one step undone",
         [this] {
             focus(make(u"画像ファイル", 0, 0, 20));
             Edit::EditCommand::deleteObject();
             undo->undo();
             // Undoing the deletion brings the object back; focus and selection are cleared so
             // that only the redo step is left to enable anything.
             focus(nullptr);
             scene().clearSelection();
         },
         {u"やり直し"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        // The framework has already called SetUp once and calls TearDown after the last row, so
        // this order keeps the pairs matched. It also empties the clipboard: the row after
        // "clipboard full" expects no paste item.
        TearDown();
        SetUp();
        row.setup();
        // Compared as UTF-8 so that a failure prints readable labels.
        std::vector<std::string> enabled, expected;
        for (const std::u16string& text : enabledItems())
            enabled.push_back(System::toUtf8String(text));
        for (const std::u16string& text : row.enabled)
            expected.push_back(System::toUtf8String(text));
        EXPECT_EQ(enabled, expected);
    }
}

// Objects 0:0-49, 0:60-99 (focused) and 2:30-80, the cursor at 70.
class EditCommandsTest : public EditMenuTest {
protected:
    // Frame 70 lies in the focused object and in the one on layer 2, so a command that picks the
    // wrong target shows up in the state. The last object ends at 99, which makes that the end
    // frame.
    void SetUp() override {
        EditMenuTest::SetUp();
        make(u"画像ファイル", 0, 0, 49);
        focus(make(u"画像ファイル", 0, 60, 99));
        make(u"画像ファイル", 2, 30, 80);
        edit->setCurrentFrame(70);
    }
};

// Each row starts at frame 70. A split makes the cursor frame the first of the second half (60-69
// and 70-99), and the focus goes to that half. Setting one end of a range where none exists fills
// the other with frame 0 or the end frame 99. Selecting the previous object also moves the cursor
// to its start, here 0. Hiding leaves the string unchanged because describe does not show it.
TEST_F(EditCommandsTest, KeysAndItemsReachTheirCommands) {
    struct Row {
        const char* what;
        uint32_t key;         // 0: the item below
        const char16_t* item; // chosen when there is no key
        std::string after;
    };
    const Row rows[] = {
        {"next frame", Right, nullptr, "0:0-49 0:60-99* 2:30-80 @71 [-1,-1]"},
        {"previous frame", Left, nullptr, "0:0-49 0:60-99* 2:30-80 @69 [-1,-1]"},
        {"first frame", Home, nullptr, "0:0-49 0:60-99* 2:30-80 @0 [-1,-1]"},
        {"end frame", End, nullptr, "0:0-49 0:60-99* 2:30-80 @99 [-1,-1]"},
        {"custom A forward (5f)", PageDown, nullptr, "0:0-49 0:60-99* 2:30-80 @75 [-1,-1]"},
        {"custom A back", PageUp, nullptr, "0:0-49 0:60-99* 2:30-80 @65 [-1,-1]"},
        {"range start without range", 0, u"選択開始フレームに移動", "0:0-49 0:60-99* 2:30-80 @0 [-1,-1]"},
        {"range end without range", 0, u"選択終了フレームに移動", "0:0-49 0:60-99* 2:30-80 @99 [-1,-1]"},
        {"delete", Delete, nullptr, "0:0-49 2:30-80 @70 [-1,-1]"},
        {"cut", KeyCode::Ctrl | 'X', nullptr, "0:0-49 2:30-80 @70 [-1,-1]"},
        {"split at the cursor", 'S', nullptr, "0:0-49 0:60-69 0:70-99* 2:30-80 @70 [-1,-1]"},
        {"section point at the cursor", 'P', nullptr, "0:0-49 0:60-99@70* 2:30-80 @70 [-1,-1]"},
        {"group needs two", KeyCode::Ctrl | 'G', nullptr, "0:0-49 0:60-99* 2:30-80 @70 [-1,-1]"},
        {"object under the cursor", Tab, nullptr, "0:0-49 0:60-99 2:30-80* @70 [-1,-1]"},
        {"next on the layer: none", Period, nullptr, "0:0-49 0:60-99* 2:30-80 @70 [-1,-1]"},
        {"previous on the layer", Comma, nullptr, "0:0-49* 0:60-99 2:30-80 @0 [-1,-1]"},
        {"range start", OpenBracket, nullptr, "0:0-49 0:60-99* 2:30-80 @70 [70,99]"},
        {"range end", CloseBracket, nullptr, "0:0-49 0:60-99* 2:30-80 @70 [0,70]"},
        {"hide", 0, u"オブジェクトの表示・非表示", "0:0-49 0:60-99* 2:30-80 @70 [-1,-1]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        // SetUp is virtual, so this also puts back the three objects, the focus and the cursor.
        SetUp();
        if (row.key)
            press(row.key);
        else
            choose(row.item);
        EXPECT_EQ(state(), row.after);
    }
}

TEST_F(EditCommandsTest, TheFrameRangeFollowsTheCursorAndTellsOnlyOfChanges) {
    struct Row {
        int32_t cursor;
        uint32_t key;
        const char16_t* item;
        std::string after; // cursor and range
    };
    // Each from the range 10 to 40; the end frame is 99.
    const Row rows[] = {
        {50, OpenBracket, nullptr, "@50 [50,99]"},
        {20, OpenBracket, nullptr, "@20 [20,40]"},
        {120, OpenBracket, nullptr, "@120 [99,120]"}, // a cursor past the end frame
        {5, CloseBracket, nullptr, "@5 [0,5]"},
        {30, CloseBracket, nullptr, "@30 [10,30]"},
        {70, 0, u"選択開始フレームに移動", "@10 [10,40]"},
        {70, 0, u"選択終了フレームに移動", "@40 [10,40]"},
        {70, 0, u"フレーム範囲選択を解除", "@70 [-1,-1]"},
    };
    // Setting one end keeps the other if the two stay in order: a start of 20 gives 20 to 40.
    // Otherwise the other end goes to the limit: a start of 50 is past 40, so the end becomes 99,
    // and an end of 5 is before 10, so the start becomes 0. With the cursor at 120 the end frame
    // 99 is the smaller value, and the two are stored in ascending order as 99 to 120.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cursor);
        setRange(10, 40);
        // Set directly in the scene so that a row can place the cursor past the end frame.
        scene().cursorFrame = row.cursor;
        if (row.key)
            press(row.key);
        else
            choose(row.item);
        const std::string shown = state();
        // Drops the object list, which stays the same in this test, and keeps the text from the
        // "@" on.
        EXPECT_EQ(shown.substr(shown.find(" @") + 1), row.after);
    }

    // The rows above reported their changes too; only the calls from here on count.
    rangeCalls.clear();
    edit->setCurrentFrame(50);
    press(OpenBracket);
    // The second press sets the same range, 50 to 99, and the second clearing finds none, so
    // neither is reported: four actions give two calls.
    press(OpenBracket);
    choose(u"フレーム範囲選択を解除");
    choose(u"フレーム範囲選択を解除");
    EXPECT_EQ(rangeCalls, (std::vector<std::string>{"50,99", "-1,-1"}));
}

// The edit menu over an edit service that reads its options from a settings file with custom moves of
// 50,000 characters: A beyond any frame count, B five frames behind 49,999 zeros.
class LongCustomMovesTest : public EditMenuTest {
protected:
    void SetUp() override {
        // Loaded before the edit service below is created, which receives these settings in its
        // constructor.
        settings.loadMemory("[Edit]\nCustomMoveFrameA=" + std::string(50000, '9') +
                            "\nCustomMoveFrameB=" + std::string(49999, '0') + "5f\n");
        EditMenuTest::SetUp();
        // The builder refers to the edit service, so it has to go before the service is replaced.
        builder.reset();
        edit.reset();
        edit = std::make_unique<Edit::EditService>(&settings);
        builder = std::make_unique<Menu::EditMenu>(manager->windowMenu(WindowMenuManager::Edit), *edit);
        // The new builder was not built by hand; the rebuild does that and removes the items that
        // belonged to the old one.
        manager->rebuildMenus({builder.get()});
    }

    System::IniFile settings;
};

TEST_F(LongCustomMovesTest, AMoveBeyondAnyCountStaysAndALongCountStillMoves) {
    // Makes sure the long value arrived whole. Had it been shortened on reading, the moves below
    // would test something else.
    ASSERT_EQ(edit->options.customMoveFrameA.size(), 50000u);
    make(u"画像ファイル", 0, 0, 99);
    edit->setCurrentFrame(70);
    press(PageDown);
    // The move is dropped, not cut down to the end frame 99; the backward move below likewise does
    // not go to 0.
    EXPECT_EQ(scene().cursorFrame, 70);
    press(PageUp);
    EXPECT_EQ(scene().cursorFrame, 70);
    choose(u"カスタムフレーム次移動B");
    // The leading zeros count for nothing, so the value is five frames: 70 + 5 = 75.
    EXPECT_EQ(scene().cursorFrame, 75);
}

TEST_F(EditMenuTest, TabWalksTheObjectsUnderTheCursorLayerByLayer) {
    edit->setCurrentFrame(10);
    press(Tab); // nothing under the cursor
    // With no objects there is no frame to go to, so the cursor is at 0 in spite of the 10 asked
    // for above.
    EXPECT_EQ(state(), " @0 [-1,-1]");

    make(u"画像ファイル", 0, 0, 20);
    focus(make(u"画像ファイル", 2, 5, 30));
    make(u"画像ファイル", 5, 10, 10);
    make(u"画像ファイル", 3, 11, 40); // not under the cursor
    // Set once more, because the cursor had stayed at 0 while the scene was empty.
    edit->setCurrentFrame(10);
    // From the focus on layer 2 the walk passes over layer 3, whose object begins at 11, to the
    // one-frame object on layer 5, then starts again at layer 0 and returns to layer 2.
    const char* walk[] = {"0:0-20 2:5-30 3:11-40 5:10-10* @10 [-1,-1]",
                          "0:0-20* 2:5-30 3:11-40 5:10-10 @10 [-1,-1]",
                          "0:0-20 2:5-30* 3:11-40 5:10-10 @10 [-1,-1]"};
    for (const char* expected : walk) {
        press(Tab);
        EXPECT_EQ(state(), expected);
    }
}

TEST_F(EditCommandsTest, NextAndPreviousChangeNothingWithoutAFocusOnALayer) {
    press(Comma); // to 0:0-49, the first of its layer
    press(Comma);
    EXPECT_EQ(state(), "0:0-49* 0:60-99 2:30-80 @0 [-1,-1]");

    // A removed object keeps no layer; a focus may still point at it.
    focus(Edit::Object::create(-1, 60, 99));
    // Holds the state with a focus outside the scene's layers, which both keys have to leave as it
    // is.
    const std::string before = state();
    press(Period);
    press(Comma);
    EXPECT_EQ(state(), before);
}

TEST_F(EditMenuTest, ShowOrHideFollowsTheFirstTarget) {
    const Edit::ObjectHandle shown = make(u"画像ファイル", 0, 0, 20);
    const Edit::ObjectHandle hidden = make(u"画像ファイル", 1, 0, 20);
    // An object counts as hidden when its first effect is disabled.
    hidden->effects.front()->disabled = true;
    // One shown and one hidden object, the shown one first. The first decides for both, so the
    // hidden one stays hidden at the first use instead of being flipped, and both appear at the
    // second.
    select({shown, hidden});
    choose(u"オブジェクトの表示・非表示");
    EXPECT_TRUE(shown->effects.front()->disabled);
    EXPECT_TRUE(hidden->effects.front()->disabled);
    choose(u"オブジェクトの表示・非表示");
    EXPECT_FALSE(shown->effects.front()->disabled);
    EXPECT_FALSE(hidden->effects.front()->disabled);
}

TEST_F(EditMenuTest, UndoAndRedoLogTheirStepsAndDoNothingWhenThereIsNone) {
    press(KeyCode::Undo);
    press(KeyCode::Redo);
    // With an empty history the keys are accepted but leave no line in the log.
    EXPECT_TRUE(infoLines().empty());

    focus(make(u"画像ファイル", 0, 0, 20));
    press(Delete);
    // Drops whatever the deletion may have logged, so that the two lines counted below belong to
    // undo and redo.
    infoLines().clear();
    press(KeyCode::Undo);
    EXPECT_EQ(describe(), "0:0-20");
    press(KeyCode::Redo);
    EXPECT_EQ(describe(), "");
    ASSERT_EQ(infoLines().size(), 2u);
    // rfind with position 0 matches only at the beginning, so the step's own description after the
    // prefix is left open.
    EXPECT_EQ(infoLines()[0].rfind("Undo::UndoService::undo Undo: ", 0), 0u) << infoLines()[0];
    EXPECT_EQ(infoLines()[1].rfind("Undo::UndoService::redo Redo: ", 0), 0u) << infoLines()[1];
}

// The smallest picture a renderer could deliver: one pixel, whose conversion writes four bytes.
class Pixel : public System::ClipboardImage {
public:
    std::uint32_t width() const override { return 1; }
    std::uint32_t height() const override { return 1; }
    std::uint32_t format() const override { return 87; }
    void convertToDIB(const System::BitmapInfoHeader&, std::byte* destination) const override {
        std::fill(destination, destination + 4, std::byte{9});
    }
};

// The renderer and the desktop clipboard: requests written down, answered by the test.
class Clipboard : public System::DesktopClipboard, public Edit::ClipboardFrames {
public:
    bool isAvailable() const override { return true; }
    std::optional<std::u16string> text() const override { return std::nullopt; }
    void setText(std::u16string_view) override {}
    void setDib(std::span<const std::byte> dib) override { dibSize = dib.size(); }
    // Keeps the callback instead of calling it, so the test decides when the answer comes and
    // whether it holds a picture.
    void requestClipboardFrame(int32_t frame, uint32_t format, Done done) override {
        requests.push_back(std::to_string(frame) + " " + std::to_string(format));
        pending = std::move(done);
    }

    size_t dibSize = 0;
    std::vector<std::string> requests;
    Done pending;

private:
    // Both interfaces are provided for as long as the object lives, so declaring a Clipboard in a
    // test is all the setup needed.
    System::Provider<System::DesktopClipboard> desktop_{*this};
    System::Provider<Edit::ClipboardFrames> frames_{*this};
};

TEST_F(EditCommandsTest, TheFrameGoesToTheClipboardOnlyWhenItWasRendered) {
    Clipboard clipboard;
    choose(u"クリップボードにイメージをコピー");
    // Frame 70 is the cursor's. The plain copy asks for format 88, the one with transparency for
    // 87.
    ASSERT_EQ(clipboard.requests, std::vector<std::string>{"70 88"});
    // A null picture stands for a frame that was not rendered; nothing may be put on the clipboard
    // then.
    clipboard.pending(nullptr);
    EXPECT_EQ(clipboard.dibSize, 0u);
    choose(u"クリップボードにイメージをコピー(背景透過)");
    EXPECT_EQ(clipboard.requests.back(), "70 87");
    clipboard.pending(std::make_shared<Pixel>());
    // The header followed by the four bytes of the single pixel.
    EXPECT_EQ(clipboard.dibSize, sizeof(System::BitmapInfoHeader) + 4);
}

// The script host's reload, counted.
struct ScriptReload : Cache::ScriptEffectsReload {
    void registerScriptEffects() override { ++reloads; }
    int reloads = 0;
    System::Provider<Cache::ScriptEffectsReload> provider{*this};
};

// The setting panes, each writing down what the end of an update scope asked of it.
struct SettingPanes : Edit::ObjectSettingView,
                      Edit::TimeSettingView,
                      Edit::ColorSettingView,
                      Edit::TextSettingView {
    // All four views write into one list, so the order of calls across the panes can be checked as
    // well.
    void resetSectionGauge() override { calls.push_back("gauge"); }
    void rebuildSetting() override { calls.push_back("rebuild"); }
    void refreshSetting() override { calls.push_back("refresh"); }
    void refreshTimeSetting(const std::shared_ptr<Edit::Object>&) override { calls.push_back("time"); }
    void refreshColorSetting() override { calls.push_back("color"); }
    void refreshTextSetting() override { calls.push_back("text"); }
    std::vector<std::string> calls;
    System::Provider<Edit::ObjectSettingView> object{*this};
    System::Provider<Edit::TimeSettingView> time{*this};
    System::Provider<Edit::ColorSettingView> color{*this};
    System::Provider<Edit::TextSettingView> text{*this};
};

TEST_F(EditMenuTest, F5DiscardsTheCachesAndReloadsTheScriptsEvenWithNothingSelected) {
    System::IniFile settings;
    Cache::CacheService caches(settings);
    ScriptReload scripts;
    SettingPanes panes;
    int objectUpdates = 0;
    // The callback refers to a local counter while events belongs to the fixture, so it is removed
    // again before the test ends.
    events->objectUpdatedListeners.add(&panes,
                                       [&objectUpdates](const Edit::ObjectHandle&) { ++objectUpdates; });
    // Compared as a difference, because the counter is reached through a free function and may
    // already have been raised elsewhere.
    const uint32_t generation = Cache::mediaGeneration().load();
    press(0x74);
    events->objectUpdatedListeners.remove(&panes);
    EXPECT_EQ(scripts.reloads, 1);
    EXPECT_EQ(Cache::mediaGeneration().load(), generation + 1);
    // The panes show the files' state again and the preview, which hears of the object, renders anew.
    EXPECT_EQ(panes.calls, (std::vector<std::string>{"rebuild", "time", "color", "text"}));
    EXPECT_EQ(objectUpdates, 1);
}

} // namespace
