/*
 * Drives the text setting pane through window messages and edit events, and checks the text item,
 * the editor and the undo history against each other. The fixture focuses a text object before
 * showing the pane, so each test starts with "hello" loaded in the editor. Typing, key commands,
 * completion and dropped files write to the item as undo steps. Changes made directly to the item
 * reach the editor only through a refresh, either called on the pane or requested by an update
 * scope. Small doubles stand in for the error dialogs, the key table and the neighbouring panes.
 */
#include "panes/TextSettingComponent.h"

#include "../panes/MenuScript.h"
#include "PaneWindowFixture.h"
#include "controls/Shortcut.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "effect/Palette.h"
#include "media/Color.h"
#include "panes/RegistryMenus.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ToolTipWindow.h"
#include "support/ThrownText.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Component::EffectTextSettingComponent;
namespace Key = Platform::Ui::Key;
using Platform::Ui::Message;
using Platform::Ui::MessageKind;
using namespace TestSupport;

// Command id of the first entry put into a menu, used to look that entry up before the menu is
// shown.
constexpr uint32_t kFirst = Window::RootMenu::FirstCommandId;

// The built-in text input as the registry knows it; records the item-changed events.
class TextEffect : public TimelineEffect {
public:
    // Notification is on from the start, so typing is recorded in the list below unless a test
    // turns it off.
    explicit TextEffect(const char16_t* name = u"テキスト") : TimelineEffect(name, 0x0101, 1) {
        text.setNotify(true);
    }
    // Only the name is carried over; the copy starts with its own text item and an empty list of
    // changes.
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<TextEffect>(name()); }
    bool handleEvent(Effect::EffectEventRecord& record) override {
        if (record.kind == Effect::EffectEventRecord::kItemChanged)
            changed.push_back(record.item);
        return true;
    }
    // Addresses of the changed items, so a test can check that the very item it edited was
    // reported.
    std::vector<const Effect::EffectItem*> changed;
};

// Collects error texts instead of showing them, and agrees to every relink question.
class PostedErrors : public Edit::EditDialogs {
public:
    void postError(const std::u16string& text) override { posted.push_back(text); }
    bool confirmRelink(const std::u16string&) override { return true; }
    std::vector<std::u16string> posted;

private:
    // Offers this object as the edit dialogs for as long as it lives.
    System::Provider<Edit::EditDialogs> provider_{*this};
};

// Holds a pane 300 by 300 with one focused text object on layer 0.
class TextSettingPaneTest : public PaneWindowFixture {
protected:
    TextSettingPaneTest()
        : PaneWindowFixture(makeTimelineEffect, 300, 300, [this] {
              // The caller of this factory owns the tip. The plain pointer is kept only to read
              // its text later.
              auto made = std::make_unique<QuietTip>();
              tip = made.get();
              return made;
          }) {}
    void SetUp() override {
        setUpWindow(std::string("[Font]\nControl=12\nEditControl=12\nTextEdit=12\n"
                                "[Color]\n") +
                        kRangeColours +
                        "Grouping=808080\nBorder=ffff00\nBorderFocus=ffffff\nTextSelect=000080\n[Layout]"
                        "\nSettingItemHeight=20\n",
                    {0, 0, 300, 300});
        // Registered before the first object is made, since making one by this effect's name needs
        // the factory.
        registry->registerEffect("TextEffect", [] { return std::make_shared<TextEffect>(); });
        pane = std::make_unique<EffectTextSettingComponent>();
        textObject = make(u"テキスト", 0, 0, 100);
        textItem().text = u"hello";
        // The focus is set before the pane is shown, because showing is what picks up the focused
        // object as target.
        scene().focusObject = textObject;
        pane->setShow(true);
        pane->procMove();
    }
    void TearDown() override {
        // The pane goes before the window fixture beneath it is taken down.
        pane.reset();
        PaneWindowFixture::TearDown();
    }

    // The cast holds because the factory registered in SetUp makes this type, and at() throws if
    // the object has no effects.
    TextEffect& textEffect() { return static_cast<TextEffect&>(*textObject->effects.at(0)); }
    Effect::EffectItemText& textItem() { return textEffect().text; }
    Component::EffectTextSettingControl& editor() { return pane->editor(); }
    // The click lands near the editor's corner, ahead of the first character, so what is typed
    // next goes in front of "hello".
    void focusEditor() {
        const Window::Rect& r = editor().fullRect();
        send(MessageKind::LButtonDown, r.x + 5, r.y + 5);
        send(MessageKind::LButtonUp, r.x + 5, r.y + 5);
    }
    void hold(uint32_t code, bool held) {
        if (held)
            devices.held[code] = true;
        else
            devices.held.erase(code);
    }
    // A key with Ctrl (and Shift) held.
    void ctrlKey(uint32_t code, bool shift = false) {
        // The modifiers count as held only around the key message. Releasing them afterwards keeps
        // them from turning later typing into commands.
        hold(Key::Control, true);
        hold(Key::Shift, shift);
        send(MessageKind::KeyDown, 0, 0, code);
        hold(Key::Control, false);
        hold(Key::Shift, false);
    }
    // Drags the files over the editor and drops them there: whether the drag and the drop were taken.
    std::pair<bool, bool> drop(std::vector<std::u16string> files) {
        // The drop point lies inside the editor, in the coordinates of its full rectangle.
        const Window::Rect& r = editor().fullRect();
        return dropFiles(std::move(files), {r.x + 5, r.y + 5});
    }

    QuietTip* tip = nullptr;
    std::unique_ptr<EffectTextSettingComponent> pane;
    Edit::ObjectHandle textObject;
};

// Having the right name is not enough: the effect must carry the registry's own name object and
// stand first in the object.
TEST_F(TextSettingPaneTest, OnlyTheFirstEffectBeingTheRegisteredTextInputIsATarget) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 1, 0, 100);
    const Edit::ObjectHandle lookalike = make(u"画像ファイル", 2, 0, 100);
    const std::u16string sameText = u"テキスト"; // the same name, but not the registry's name object
    // Built from a local string, so its name reads the same but lies at another address.
    lookalike->effects.front() = std::make_shared<TextEffect>(sameText.c_str());
    const Edit::ObjectHandle filtered = make(u"画像ファイル", 3, 0, 100);
    // Here the text input is genuine but comes second, behind the image effect.
    filtered->effects.push_back(registry->createEffect(u"テキスト"));
    struct Case {
        const char* what;
        Edit::ObjectHandle object;
        bool target;
    };
    const Case cases[] = {
        {"text", textObject, true},      {"image", image, false},  {"same name text", lookalike, false},
        {"text later", filtered, false}, {"none", nullptr, false},
    };
    for (const Case& c : cases) {
        const Component::TextItemTarget target = Component::makeTextTarget(c.object);
        EXPECT_EQ(target.item != nullptr, c.target) << c.what;
    }
    // The target points at the object's own item and not at a copy, so edits through it change the
    // object.
    EXPECT_EQ(Component::makeTextTarget(textObject).item, &textItem());
}

TEST_F(TextSettingPaneTest, ShowingFocusingAndHidingSetTheTarget) {
    EXPECT_EQ(editor().text(), u"hello");
    EXPECT_EQ(editor().caret(), 0);
    EXPECT_TRUE(editor().enabled);
    EXPECT_EQ(pane->titleBar().label.textBrush, Window::BrushSlot::Text);

    const Edit::ObjectHandle image = make(u"画像ファイル", 1, 0, 100);
    // Focusing an object without a text target empties and disables the editor, and greys the
    // title with the disabled brush.
    events->focusObjectListeners.notify(image);
    EXPECT_EQ(editor().text(), u"");
    EXPECT_FALSE(editor().enabled);
    EXPECT_EQ(pane->titleBar().label.textBrush, Window::BrushSlot::TextDisable);

    events->focusObjectListeners.notify(textObject);
    EXPECT_EQ(editor().text(), u"hello");
    // Hiding the pane releases the target as well, although the object keeps the focus.
    pane->setShow(false);
    EXPECT_FALSE(editor().hasTarget());
    EXPECT_EQ(editor().text(), u"");

    // Hidden: focusing a text object shows the pane only with the option on.
    events->focusObjectListeners.notify(textObject);
    EXPECT_TRUE(pane->hidden());
    pane->showWindowFocusTextObject = 1;
    events->focusObjectListeners.notify(image);
    EXPECT_TRUE(pane->hidden());
    events->focusObjectListeners.notify(textObject);
    EXPECT_FALSE(pane->hidden());
    EXPECT_EQ(editor().text(), u"hello");
}

TEST_F(TextSettingPaneTest, OptionMenuSwitchesShowingOnFocus) {
    // The option starts off, so the first pass turns it on and the second turns it off again.
    for (int32_t expected : {1, 0}) {
        Window::PopupMenu menu;
        pane->appendOptionsMenu(menu);
        const uint32_t id = kFirst;
        EXPECT_EQ(menu.menu().itemText(id), u"テキストオブジェクトのフォーカス時にウィンドウを表示");
        // The mark shows the state before the click: unchecked when the pass is about to switch to
        // 1, checked when it is about to switch to 0.
        EXPECT_EQ(menu.menu().isItemChecked(id), expected == 0) << "checked while on";
        // Has to exist before the menu is shown, as it makes the choice while show() runs.
        MenuScript script(u"テキストオブジェクトのフォーカス時にウィンドウを表示");
        menu.show();
        EXPECT_EQ(script.shown, std::vector<std::string>{"オプション>"});
        EXPECT_EQ(pane->showWindowFocusTextObject, expected);
    }
}

TEST_F(TextSettingPaneTest, RecreatingWithoutAnInstanceFails) {
    // The fixture makes the pane directly, so the singleton holds no instance and there is nothing
    // to recreate.
    ASSERT_FALSE(EffectTextSettingComponent::instance());
    const std::string thrown = thrownText([&] { pane->recreateClient(); });
    // Finding the text at position 0 means that the message begins with it.
    EXPECT_EQ(thrown.rfind("singleton instance not created.", 0), 0u) << thrown;
    EXPECT_NE(thrown.find("System::Singleton<class Component::EffectTextSettingComponent>::recreateInstance"),
              std::string::npos)
        << thrown;
}

TEST_F(TextSettingPaneTest, TheWheelAnywhereOnThePaneScrollsTheEditor) {
    std::u16string lines;
    for (int i = 0; i < 100; ++i)
        lines += u"line\n";
    textItem().text = lines;
    // The item was changed directly, so the editor has to load the hundred lines before there is
    // anything to scroll.
    pane->refreshTextSetting();
    ASSERT_EQ(editor().scrollY(), 0);
    // A negative delta turns the wheel toward the user and scrolls down; 120 is one notch.
    pane->onMouseWheel(5, 5, -120); // over the title bar
    const int32_t down = editor().scrollY();
    EXPECT_GT(down, 0);
    pane->onMouseWheel(5, 5, 120);
    EXPECT_LT(editor().scrollY(), down);
}

// Typing tells the text input of its change only while the text asks for it.
TEST_F(TextSettingPaneTest, TheEffectHearsOfTypingOnlyWhenItsTextAsks) {
    focusEditor();
    for (const bool notify : {false, true}) {
        SCOPED_TRACE(notify);
        // Set on the item itself, so the next key typed already follows the new setting.
        textItem().setNotify(notify);
        textEffect().changed.clear();
        const size_t before = steps();
        type(u"a");
        // The undo step is recorded either way; only the event to the effect depends on the flag.
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(textEffect().changed, notify ? std::vector<const Effect::EffectItem*>{&textItem()}
                                               : std::vector<const Effect::EffectItem*>{});
    }
}

TEST_F(TextSettingPaneTest, EachChangeIsOneStepAndTheUndoKeysStayInsideTheText) {
    focusEditor();
    const size_t before = steps();
    type(u"ab");
    EXPECT_EQ(textItem().text, u"abhello");
    // Each character is a step of its own, so one undo takes back just the "b".
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(textEffect().changed.size(), 2u);

    ctrlKey('Z');
    EXPECT_EQ(textItem().text, u"ahello");
    EXPECT_EQ(editor().text(), u"ahello") << "the refresh brings the old text back";
    // With Shift held as well, the same key redoes.
    ctrlKey('Z', true);
    EXPECT_EQ(textItem().text, u"abhello");
    EXPECT_EQ(editor().text(), u"abhello");

    // Another kind of edit is next: the key is taken and changes nothing.
    {
        Edit::UpdateSection scope = edit->beginUpdate();
        // Records the effect before its value changes, so the newest step belongs to a number and
        // not to the text.
        undo->beginRecord(scope);
        undo->add<Effect::EffectUndoUpdate>(textObject->effects.front());
        textEffect().x.storeValue(5.0, 0);
        scope.end();
    }
    ctrlKey('Z');
    EXPECT_EQ(textItem().text, u"abhello");
    // Two typed characters and the number edit make three. The key neither took back the number
    // nor fell through to the older text steps.
    EXPECT_EQ(steps(), before + 3);
}

// The other panes that the end of an update scope refreshes, counted.
class CountingViews : public Edit::ObjectSettingView,
                      public Edit::TimeSettingView,
                      public Edit::ColorSettingView {
public:
    void resetSectionGauge() override {}
    void rebuildSetting() override { ++rebuilt; }
    void refreshSetting() override { ++refreshed; }
    void refreshTimeSetting(const std::shared_ptr<Edit::Object>&) override { ++times; }
    void refreshColorSetting() override { ++colours; }
    int rebuilt = 0, refreshed = 0, times = 0, colours = 0;

private:
    // Each provider offers this one object under another interface for as long as it lives.
    System::Provider<Edit::ObjectSettingView> setting_{*this};
    System::Provider<Edit::TimeSettingView> time_{*this};
    System::Provider<Edit::ColorSettingView> colour_{*this};
};

TEST_F(TextSettingPaneTest, TextUndoRefreshesOnlyTheText) {
    focusEditor();
    type(u"ab");
    // Made after the typing, so its counters see only the undo and the redo.
    CountingViews views;
    ctrlKey('Z');
    EXPECT_EQ(editor().text(), u"ahello");
    ctrlKey('Z', true);
    EXPECT_EQ(editor().text(), u"abhello");
    EXPECT_EQ(views.rebuilt + views.refreshed + views.times + views.colours, 0)
        << "the object setting, time and colour panes stay as they are";

    // The same step undone as any other rebuilds them: the views are wired.
    undo->undo();
    // The redo above left "abhello", so the general undo takes back the same "b" that the key did.
    EXPECT_EQ(editor().text(), u"ahello");
    EXPECT_EQ(views.rebuilt, 1);
    EXPECT_EQ(views.times, 1);
    EXPECT_EQ(views.colours, 1);
}

// The shell's key table with undo on Ctrl+Y and redo on Ctrl+U.
class RebindingKeys : public Window::ShortcutRegistry {
public:
    void registerShortcut(std::u16string, uint32_t, std::function<void()>, Platform::Ui::Menu*,
                          uint32_t) override {}
    void removeMenuShortcuts() override {}
    uint32_t getKeyCommand(uint32_t key, uint32_t modifiers) const override {
        // The modifiers must be exactly Ctrl. Any other combination gives 0, meaning no command,
        // and so does Ctrl+Z in this table.
        if (modifiers != Window::KeyCode::Ctrl)
            return 0;
        return key == 'Y' ? Window::KeyCode::Undo : key == 'U' ? Window::KeyCode::Redo : 0;
    }

private:
    System::Provider<Window::ShortcutRegistry> provider_{*this};
};

TEST_F(TextSettingPaneTest, TheUndoKeysAreTheOnesTheUserBound) {
    // Replaces the key table until the end of the test, so the pane asks it which command a key
    // stands for.
    RebindingKeys keys;
    focusEditor();
    type(u"a");
    ctrlKey('Z');
    EXPECT_EQ(textItem().text, u"ahello") << "no longer the undo key";
    ctrlKey('Y');
    EXPECT_EQ(textItem().text, u"hello");
    ctrlKey('U');
    EXPECT_EQ(textItem().text, u"ahello");
}

TEST_F(TextSettingPaneTest, CtrlArrowsAndKeypadNudgeTheSelectionAsOneStep) {
    focusEditor();
    editor().select(0, 5);
    const size_t before = steps();
    ctrlKey(Key::Right);
    // The opening tag is 8 characters long, which moves the selection from 0..5 to 8..13. It still
    // covers just "hello", so the next tag pair goes inside the first.
    EXPECT_EQ(textItem().text, u"<p+1,+0>hello<p-1,+0>");
    EXPECT_EQ(editor().selectionStart(), 8);
    EXPECT_EQ(editor().selectionEnd(), 13);
    ctrlKey(109); // keypad minus
    EXPECT_EQ(textItem().text, u"<p+1,+0><s-1>hello<s+1><p-1,+0>");
    EXPECT_EQ(steps(), before + 2);

    // Without a selection the keys are taken and nothing changes; the caret stays.
    editor().select(3, 3);
    // Ctrl+Left would otherwise move the caret, so its staying at 3 shows that the pane took the
    // key.
    ctrlKey(Key::Left);
    EXPECT_EQ(editor().caret(), 3);
    EXPECT_EQ(steps(), before + 2);

    // Without a target Ctrl+Left is the editor's own.
    pane->clearTarget();
    // Without a target the pane leaves the editor disabled, so it is enabled and filled by hand to
    // see its own handling of the key.
    editor().enabled = true;
    editor().setText(u"abc");
    editor().select(2, 2);
    ctrlKey(Key::Left);
    EXPECT_EQ(editor().caret(), 1);
}

TEST_F(TextSettingPaneTest, WordCompletionInsertsTheChosenEntry) {
    // Each line holds a label, an opening text and an optional closing text, split by bars. The
    // byte order mark and the line starting with a semicolon give no entry, and a written \n
    // becomes a line break.
    folder.writeFile("install/data/Default/default.word",
                     "\xEF\xBB\xBF; words\nred|<#ff0000>|<#>\nline|a\\nb\n");
    focusEditor();
    editor().select(0, 5);
    MenuScript script(u"red\t<#ff0000>");
    ctrlKey(Key::Space);
    EXPECT_EQ(script.shown, (std::vector<std::string>{"red\t<#ff0000>", "line\ta\nb"}));
    // The selected word is wrapped in the opening and closing texts. Positions 2 to 8 then select
    // the "ff0000" inside the tag, ready to be typed over.
    EXPECT_EQ(textItem().text, u"<#ff0000>hello<#>");
    EXPECT_EQ(editor().selectionStart(), 2);
    EXPECT_EQ(editor().selectionEnd(), 8);
    EXPECT_EQ(editor().caret(), 2);
}

// The font of a size tag and the colour of a colour tag come from the registry lists; the choice
// replaces the field under the caret.
TEST_F(TextSettingPaneTest, FontAndColourFieldsCompleteFromTheRegistryLists) {
    folder.makeFolder("install/data/Default");
    // Loads the palette after the folder has been made, so the preset list below has entries to
    // choose from.
    registry->palettes().reloadPalette();
    const std::vector<Effect::PresetColorDefine*> presets = registry->palettes().getPresetColorMenuList();
    ASSERT_FALSE(presets.empty()) << "the default palette names colours";
    const Effect::PresetColorDefine& preset = *presets.front();
    std::vector<std::u16string> fontsCurrent;
    // The real menu fillers are replaced by ones with a single entry, which note the current font
    // they were given.
    Component::fontMenuFiller() = [&fontsCurrent](Window::BaseMenu& menu, const std::u16string& current,
                                                  std::function<void(const std::u16string&)> choose) {
        fontsCurrent.push_back(current);
        // The callback is copied into the entry because the parameter is gone by the time the
        // entry is chosen.
        menu.insertItem(u"Mono", [choose] { choose(u"Mono"); });
    };
    Component::presetColorMenuFiller() =
        [&preset](Window::BaseMenu& menu, std::function<void(const Effect::PresetColorDefine&)> choose) {
            menu.insertItem(preset.getName(), [choose, &preset] { choose(preset); });
        };
    MenuScript script;
    // The preset holds its colour as floats, so the expected tag text is formed through the same
    // RGB8 conversion to hex digits.
    const std::u16string hex =
        Media::RGB8::fromFloat(preset.color[0], preset.color[1], preset.color[2]).toHexU16String();
    // Each caret lies inside its field, such as between "O" and "l" in the first case, yet the
    // whole field is replaced and the rest of the tag stays.
    const struct {
        const char16_t* text;
        int32_t caret;
        std::u16string choice;
        std::u16string completed;
    } cases[] = {
        {u"<s20,Old>hi", 6, u"Mono", u"<s20,Mono>hi"},
        {u"<@Old>hi", 3, u"Mono", u"<@Mono>hi"},
        {u"<#000000>hi", 4, preset.getName(), u"<#" + hex + u">hi"},
    };
    focusEditor();
    for (const auto& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.text));
        // Selecting everything first lets the typed text replace what the previous case left.
        editor().select(0, int32_t(editor().text().size()));
        type(c.text);
        editor().select(c.caret, c.caret);
        script.choice = c.choice;
        ctrlKey(Key::Space);
        EXPECT_EQ(textItem().text, c.completed);
    }
    // Only the two font cases open the font menu, and both pass the default family as current, not
    // the "Old" written in the tag.
    EXPECT_EQ(fontsCurrent, std::vector<std::u16string>(2, Setting::DefaultFamily));
    // The fillers outlive this test but refer to its locals, so they must be cleared before it
    // returns.
    Component::fontMenuFiller() = nullptr;
    Component::presetColorMenuFiller() = nullptr;
}

TEST_F(TextSettingPaneTest, RefreshKeepsCaretAndSelectionInsideAndDropsAGoneTarget) {
    struct Case {
        const char* what;
        int32_t start, end;
        bool caretAtEnd;
        std::u16string text;
        int32_t newStart, newEnd, newCaret;
    };
    // Both ends of the selection are cut to the new length and the caret stays on its side: 1..5
    // with the caret at the end becomes 1..3 with the caret at 3 for "hel".
    const Case cases[] = {
        {"shorter, caret at the start", 2, 5, false, u"hel", 2, 3, 2},
        {"shorter, caret at the end", 1, 5, true, u"hel", 1, 3, 3},
        {"shorter than the selection's start", 3, 5, true, u"h", 1, 1, 1},
        {"empty", 0, 5, true, u"", 0, 0, 0},
        {"a caret past the end", 5, 5, true, u"abc", 3, 3, 3},
        {"longer keeps them", 1, 3, false, u"hello world", 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        textItem().text = u"hello";
        // Loads "hello" again, so the selection below is not cut to the previous case's text.
        pane->refreshTextSetting();
        editor().select(c.start, c.end, c.caretAtEnd);
        {
            Edit::UpdateSection scope = edit->beginUpdate();
            textItem().text = c.text;
            // Asks for the refresh, which runs when the scope ends; by then the item already holds
            // the new text.
            scope.refreshTextSetting = true;
            scope.end();
        }
        EXPECT_EQ(editor().text(), c.text);
        EXPECT_EQ(editor().selectionStart(), c.newStart);
        EXPECT_EQ(editor().selectionEnd(), c.newEnd);
        EXPECT_EQ(editor().caret(), c.newCaret);
    }

    // The scene's focus still refers to the object, so the refresh has to notice the layer of -1
    // and let the target go.
    textObject->layer = -1; // deleted
    pane->refreshTextSetting();
    EXPECT_FALSE(editor().hasTarget());
    EXPECT_EQ(editor().text(), u"");
    EXPECT_EQ(pane->titleBar().label.textBrush, Window::BrushSlot::TextDisable);
}

TEST_F(TextSettingPaneTest, DroppedTextFilesGoInAtTheCaretAsAPasteWould) {
    PostedErrors errors;
    // Goes in as "x", a line feed, "y!": the line ending is reduced to LF and the selector is
    // dropped.
    folder.writeFile("utf8.txt", "x\r\ny\xEF\xB8\x8F!"); // CR LF, a variation selector
    folder.writeFile("sjis.txt", "\x82\xA0\x82\xA2");    // "あい" in CP932
    folder.writeFile("A.TXT", "upper");
    // The first mark is an encoding sign and is removed; the second is part of the text and stays
    // as U+FEFF.
    folder.writeFile("bom.txt", "\xEF\xBB\xBFz\xEF\xBB\xBF");
    folder.writeFile("empty.txt", "");
    // The folder's name passes the extension check, so the drop is taken and fails only when it is
    // read.
    folder.makeFolder("folder.txt");
    struct Case {
        const char* what;
        std::vector<std::u16string> files;
        bool taken;
        std::u16string text;
        std::vector<std::u16string> errors;
        int32_t from = 2; // the selection's start; the caret is at 2
    };
    const Case cases[] = {
        {"UTF-8", {folder.wide("utf8.txt")}, true, u"hex\ny!llo", {}},
        {"CP932", {folder.wide("sjis.txt"), folder.wide("A.TXT")}, true, u"heあいllo", {}},
        {"a selection stays in the text", {folder.wide("sjis.txt")}, true, u"heあいllo", {}, 1},
        {"only the opening byte order mark goes", {folder.wide("bom.txt")}, true, u"hez\uFEFFllo", {}},
        {"an empty file", {folder.wide("empty.txt")}, true, u"hello", {}},
        {"upper case extension", {folder.wide("A.TXT")}, false, u"hello", {}},
        {"not a text", {folder.wide("style.png")}, false, u"hello", {}},
        {"unreadable", {folder.wide("folder.txt")}, true, u"hello", {u"ファイルの読み込みに失敗しました"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        textItem().text = u"hello";
        pane->refreshTextSetting();
        editor().select(1, 2);
        editor().select(c.from, 2);
        errors.posted.clear();
        const size_t before = steps();
        // The drag and the drop are answered separately, and both must agree on whether the files
        // are accepted.
        const auto [over, dropped] = drop(c.files);
        EXPECT_EQ(over, c.taken);
        EXPECT_EQ(dropped, c.taken);
        EXPECT_EQ(textItem().text, c.text);
        EXPECT_EQ(editor().text(), c.text);
        // An empty or unreadable file is taken but leaves no undo step, since the text did not
        // change.
        EXPECT_EQ(steps(), before + (c.text != u"hello" ? 1 : 0));
        EXPECT_EQ(errors.posted, c.errors);
    }
    ASSERT_NE(tip, nullptr);
    // Set while acceptable files were dragged over the editor; the tip still holds that text
    // afterwards.
    EXPECT_EQ(tip->text, u"テキストを追加");

    // Even a file accepted before is refused now, as there is no item to put its text into.
    pane->clearTarget();
    EXPECT_EQ(drop({folder.wide("utf8.txt")}), std::make_pair(false, false)) << "no target";
}

} // namespace
