/*
 * Checks the menus made from effect, movement and font definitions. A test writes labels, hide
 * flags and order into the definitions, lets a Menu function fill a PopupMenu, and compares the
 * menu's recorded text. To choose an item it looks up the command id by label and runs it on the
 * same popup. Effect menus then end in RecordingCommands, which keeps the call as a string, while
 * movement and font menus call the function they were given. Definitions keep what was written to
 * them, so define resets the effect entries before each use.
 */
#include "shell/MenuDefinitionPopup.h"

#include "../timeline/TimelineFixture.h"
#include "MenuRecorder.h"
#include "core/Error.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/FrameworkHost.h"
#include "effect/MovementBase.h"
#include "media/FontManager.h"
#include "platform/text/FontCollection.h"
#include "platform/ui/Menu.h"
#include "timeline/Object.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::u16string& text) {
    return System::toUtf8String(text);
}

// The command of the item with the label, searched through the submenus; 0 when there is none.
uint32_t findItem(const QMenu& menu, const QString& label) {
    for (const QAction* action : menu.actions()) {
        if (action->menu()) {
            // A 0 from a submenu only means it is not in there, so the search goes on with the
            // next action.
            if (const uint32_t id = findItem(*action->menu(), label))
                return id;
            continue;
        }
        // The whole text has to match, so an item with key text behind its label is not found by
        // the label alone.
        if (!action->isSeparator() && action->text() == label)
            return action->data().toUInt();
    }
    return 0;
}

// The bulleted lines of a recorded menu.
std::string bulleted(const std::string& menu) {
    std::istringstream lines(menu);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        // A marked submenu's line ends in " (on) >" and is therefore left out; only marked items
        // remain.
        if (line.ends_with(" (on)"))
            out += line + "\n";
    }
    return out;
}

// Keeps what the menus' items ask of the timeline as "create <effect> <layer> <frame>" and
// "set <effect> <target> <replace>".
class RecordingCommands final : public Effect::EditCommands {
public:
    void createObject(const Effect::EffectDefine& define, int32_t layer, int32_t frame) override {
        calls.push_back("create " + utf8(define.getKey()) + " " + std::to_string(layer) + " " +
                        std::to_string(frame));
    }
    void setEffect(const Effect::EffectDefine& define, const std::shared_ptr<Edit::Object>&,
                   Effect::EffectBase* target, bool replace) override {
        // A null target is written as "-", which tells a call without a target from one that names
        // an effect. The object itself is not recorded.
        const std::string name = target ? utf8(target->name()) : "-";
        calls.push_back("set " + utf8(define.getKey()) + " " + name + " " + (replace ? "replace" : "add"));
    }

    std::vector<std::string> calls;

private:
    // Publishes this recorder as the edit commands. The tests pass it to no menu function, so this
    // member is the only link between a chosen item and calls.
    System::Provider<Effect::EditCommands> provider_{*this};
};

// The name finds the definition. The label is the path of submenus, its levels separated by a
// backslash, and an empty one puts the item at the top level; a hide of 1 leaves the entry out.
struct Entry {
    const char16_t* name;
    const char16_t* label;
    int32_t hide = 0;
};

class MenuDefinitionPopupTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        // The base comes first, since the registry and make belong to it.
        TimelineFixture::SetUp();
        object = make(u"画像ファイル", 0, 0, 100);
    }

    // Every entry's label and hide as given, in the given order; entries not named come after them
    // without a label.
    void define(std::initializer_list<Entry> entries) {
        for (const Effect::EffectMenuDefine* entry : registry->getEffectMenuList(0, 0, 0)) {
            // The list hands out const pointers, but the tests have to change the registry's own
            // definitions, because the menu functions read those.
            auto& define = const_cast<Effect::EffectMenuDefine&>(*entry);
            define.label.clear();
            define.hide = 0;
            // Named entries count up from 0, so 100 keeps the others behind them as long as a test
            // names no more than a hundred.
            define.order = 100;
        }
        int32_t order = 0;
        for (const Entry& entry : entries) {
            Effect::EffectDefine& define = registry->findEffect(entry.name);
            define.label = entry.label;
            define.hide = entry.hide;
            define.order = order++;
        }
    }
    std::string shown() const { return ShellTest::recordMenu(popup.menu().native()); }
    void choose(const char16_t* label) {
        const uint32_t id = findItem(popup.menu().native(), QString::fromStdU16String(label));
        // The ASSERT returns from this helper only; the test itself continues after a missing
        // label.
        ASSERT_NE(id, 0u) << utf8(label);
        popup.runCommand(id);
    }

    // Declared before the popup because members are built in order, and a widget menu needs the
    // application to exist.
    ShellTest::UiFirst ui;
    RecordingCommands commands;
    Edit::ObjectHandle object;
    Window::PopupMenu popup;
};

// The first entry creates A and B inside it. The third has the path A and lands after B, and the
// fourth joins the B that is already there instead of opening a second one.
TEST_F(MenuDefinitionPopupTest, ObjectMenuNestsEntriesByLabelPathInOrderLeavingHiddenOnesOut) {
    define({
        {u"画像ファイル", u"A\\B"},
        {u"音声ファイル", u""},
        {u"動画ファイル", u"A"},
        {u"グループ制御", u"A\\B"},
        {u"カメラ制御", u"", 1},
        {u"時間制御(オブジェクト)", u"C&D"},
        {u"部分フィルタ", u""},
    });
    // The 3 and 25 are the layer and frame that return in the recorded create call.
    Menu::insertObjectMenu(popup, 3, 25, 200);
    // One submenu per path, at the place of its first entry; the "&" of a label is no access key.
    EXPECT_EQ(shown(), "A >\n"
                       "  B >\n"
                       "    画像ファイル\n"
                       "    グループ制御\n"
                       "  動画ファイル\n"
                       "音声ファイル\n"
                       "C&&D >\n"
                       "  時間制御(オブジェクト)\n"
                       "部分フィルタ\n");
    choose(u"グループ制御");
    EXPECT_EQ(commands.calls, std::vector<std::string>{"create グループ制御 3 25"});
}

// The mark goes up one level at most: with path G the submenu G is marked, with G\H neither G nor
// H is, though the item is.
TEST_F(MenuDefinitionPopupTest, TheCurrentInputIsBulletedWithItsGroupOnlyWhenThatIsADirectChild) {
    const struct {
        const char16_t* label;
        const char* menu;
    } cases[] = {
        {u"", "画像ファイル (on)\n動画ファイル\n"},
        {u"G", "G (on) >\n  画像ファイル (on)\n動画ファイル\n"},
        {u"G\\H", "G >\n  H >\n    画像ファイル (on)\n動画ファイル\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(utf8(row.label));
        define({{u"画像ファイル", row.label}, {u"動画ファイル", u""}, {u"音声ファイル", u""}});
        // A new menu for each row, as the insert functions add to what a popup already holds.
        Window::PopupMenu menu;
        // Video: the audio input is no choice, the video-and-audio one is.
        Menu::insertEffectMenu(menu, object, Effect::kKindInput, Effect::kMediaVideo, nullptr);
        EXPECT_EQ(ShellTest::recordMenu(menu.menu().native()), row.menu);
    }
}

TEST_F(MenuDefinitionPopupTest, FilterMenuAddsBehindTheAnchorAndMarksNothing) {
    // The third entry does not appear in the expected menu, because the video media passed below
    // filters it out.
    define({{u"反復", u"F"}, {u"ぼかし", u""}, {u"音量調整", u""}});
    // The anchor is the object's first effect, and its name shows up as the target in the recorded
    // call. The call adds the choice and leaves the anchor in place.
    Effect::EffectBase& anchor = *object->effects.at(0);
    Menu::insertEffectMenu(popup, object, 201, Effect::kMediaVideo, &anchor);
    EXPECT_EQ(shown(), "F >\n  反復\nぼかし\n");
    choose(u"反復");
    EXPECT_EQ(commands.calls, std::vector<std::string>{"set 反復 画像ファイル add"});
}

// Filters pass the instance as the target to be replaced. Inputs and controls pass no target and
// do not ask for a replacement, hence "-" and "add" in their rows.
TEST_F(MenuDefinitionPopupTest, SiblingMenusListTheSameLabelOfTheKindAndMediaAndSwitchToTheChoice) {
    const struct {
        const char16_t* instance;
        // The array behind a braced list lives as long as the struct it initialises here, so the
        // loop can still read it.
        std::initializer_list<Entry> entries;
        const char* menu;
        const char16_t* chosen;
        const char* call;
    } cases[] = {
        // A filter: the exact label only, hidden ones left out; the choice takes the filter's place.
        {u"ぼかし",
         {{u"反復", u"F"}, {u"ぼかし", u"F"}, {u"音量調整", u"F"}, {u"部分フィルタ", u"F"}},
         "反復\nぼかし (on)\n",
         u"反復",
         "set 反復 ぼかし replace"},
        {u"ぼかし",
         {{u"ぼかし", u"F"}, {u"反復", u"F\\G"}},
         "ぼかし (on)\n",
         u"ぼかし",
         "set ぼかし ぼかし replace"},
        {u"ぼかし",
         {{u"ぼかし", u"F"}, {u"反復", u"F", 1}},
         "ぼかし (on)\n",
         u"ぼかし",
         "set ぼかし ぼかし replace"},
        // An input switches the object's input.
        {u"画像ファイル",
         {{u"動画ファイル", u"I"}, {u"画像ファイル", u"I"}, {u"音声ファイル", u"I"}},
         "動画ファイル\n画像ファイル (on)\n",
         u"動画ファイル",
         "set 動画ファイル - add"},
        // A control: only controls of usage 3 or 5, so the partial filter is none.
        {u"グループ制御",
         {{u"部分フィルタ", u"K"}, {u"時間制御(オブジェクト)", u"K"}, {u"グループ制御", u"K"}},
         "時間制御(オブジェクト)\nグループ制御 (on)\n",
         u"時間制御(オブジェクト)",
         "set 時間制御(オブジェクト) - add"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(utf8(row.instance));
        define(row.entries);
        // Each row expects exactly one call, so the calls of the row before have to go.
        commands.calls.clear();
        Window::PopupMenu menu;
        const std::shared_ptr<Effect::EffectBase> instance = registry->createEffect(row.instance);
        Menu::insertSiblingEffectMenu(menu, object, *instance);
        EXPECT_EQ(ShellTest::recordMenu(menu.menu().native()), row.menu);
        const uint32_t id = findItem(menu.menu().native(), QString::fromStdU16String(row.chosen));
        ASSERT_NE(id, 0u);
        // Choosing the marked item is not suppressed: the second and third rows expect a call that
        // replaces the filter with its own kind.
        menu.runCommand(id);
        EXPECT_EQ(commands.calls, std::vector<std::string>{row.call});
    }
}

TEST_F(MenuDefinitionPopupTest, AnUnregisteredEffectHasNoSiblingMenu) {
    TestSupport::TimelineEffect stranger(u"未登録", 0x0103, 1);
    EXPECT_THROW(Menu::insertSiblingEffectMenu(popup, object, stranger), std::runtime_error);
    // The lookup fails before anything is inserted, so the popup is left empty.
    EXPECT_EQ(shown(), "");
}

TEST_F(MenuDefinitionPopupTest, MovementMenuBulletsTheItemsMovementAndHandsTheChoiceOver) {
    Effect::EffectItemNumber& x = TestSupport::effectOf(*object, 0).x;
    const std::vector<Effect::MovementDefine*> movements = registry->getMovementMenuList(x.extraMovements);
    // The test needs one movement to be current and a different one to hide.
    ASSERT_GE(movements.size(), 2u);
    Effect::MovementDefine& current = registry->findMovementDefine(x.movement->name());
    Effect::MovementDefine& other = movements[0] == &current ? *movements[1] : *movements[0];
    // Without labels the remaining movements lie at the top level, so M is the only submenu a
    // label creates.
    for (Effect::MovementDefine* movement : movements)
        movement->label.clear();
    current.label = u"M";
    other.hide = 1;
    const Effect::MovementDefine* chosen = nullptr;
    Menu::insertMovementMenu(popup, x,
                             [&chosen](const Effect::MovementDefine& movement) { chosen = &movement; });
    const std::string menu = shown();
    // Searches for a fragment, since the registry's other movements are in the menu too. Unlike an
    // exact comparison this does not depend on how many there are.
    EXPECT_NE(menu.find("M (on) >\n  " + utf8(current.getName()) + " (on)\n"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("\n" + utf8(other.getName()) + "\n"), std::string::npos) << menu;
    choose(current.getName().c_str());
    // Comparing addresses shows that the callback receives the registry's definition itself and
    // not a copy.
    EXPECT_EQ(chosen, &current);
}

TEST_F(MenuDefinitionPopupTest, ALabelIsTranslatedWholeAndSplitAfterwards) {
    // The keys are whole labels, backslash included. G becomes X\Y and so opens two levels, while
    // G\H becomes Z and opens one; splitting first would look up G and H separately.
    folder.writeFile("install/data/Language/en.zel2", "[Effect]\nG=X\\Y\nG\\H=Z\n");
    Translate::TranslateService translate;
    translate.setLanguage(u"en");
    translate.loadLanguage();
    // Without a loaded language the labels would appear as written and the comparison below would
    // say little about translation.
    ASSERT_TRUE(Translate::isEnabled());
    define({{u"画像ファイル", u"G"}, {u"動画ファイル", u"G\\H"}, {u"音声ファイル", u"X"}});
    // Media 0 does not filter, so the audio input is listed as well. Its untranslated label X
    // joins the submenu that the translated G has opened.
    Menu::insertEffectMenu(popup, object, Effect::kKindInput, 0, nullptr);
    EXPECT_EQ(shown(), "X >\n  Y >\n    画像ファイル (on)\n  音声ファイル\nZ >\n  動画ファイル\n");
}

TEST_F(MenuDefinitionPopupTest, TheFontMenuBulletsOnlyTheExactName) {
    const std::unique_ptr<Media::FontManager> fonts = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
    ASSERT_NE(fonts, nullptr);
    // Clearing the labels puts each font at the top level, so a marked line has no indentation to
    // match.
    for (Media::FontDefine* font : fonts->sortFontDefinesByOrder())
        font->label.clear();
    const struct {
        // The second name differs only in case and the third is a prefix; neither may mark an
        // item.
        const char16_t* current;
        const char* bulleted;
    } cases[] = {{u"Zelto Pair", "Zelto Pair (on)\n"}, {u"zelto pair", ""}, {u"Zelto Pai", ""}};
    for (const auto& row : cases) {
        SCOPED_TRACE(utf8(row.current));
        Window::PopupMenu menu;
        std::u16string chosen;
        Menu::insertFontMenu(
            menu, [&chosen](const Media::FontDefine& font) { chosen = font.name; }, row.current);
        const std::string items = ShellTest::recordMenu(menu.menu().native());
        EXPECT_EQ(bulleted(items), row.bulleted) << items;
        // The choice works in each row, whether or not the current name marked something.
        menu.runCommand(findItem(menu.menu().native(), "Zelto Pair"));
        EXPECT_EQ(chosen, u"Zelto Pair");
    }
}

} // namespace
