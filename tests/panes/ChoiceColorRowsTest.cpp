/*
 * Drives the setting pane's rows for choices, colours and files, and checks what each gesture
 * leaves in the effect's item, in the row's own display and in the undo history. The fixture
 * builds a pane and a block around an object whose first effect carries the items, while fonts,
 * file dialogs, menus and the list window answer from test doubles. A test makes a row with
 * makeRow, sends mouse or key messages at fixed pixels, and reads the item back. The menu fillers,
 * the lent list box and the dialog runner are global, so whatever a test or SetUp installs there
 * has to be cleared in TearDown.
 */
#include "ListDoubles.h"
#include "PaneWindowFixture.h"
#include "controls/RectControl.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "effect/ChoiceItems.h"
#include "effect/FrameworkHost.h"
#include "effect/Palette.h"
#include "media/Color.h"
#include "panes/ChoiceRows.h"
#include "panes/ColorFileRows.h"
#include "panes/RegistryMenus.h"
#include "panes/SettingComponent.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ToolTipWindow.h"
#include "support/LogCapture.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/EffectCommandHost.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace TestSupport;
using Component::ChoiceEntry;
using SharedList = Effect::EffectItemSelect::SharedList;
namespace Key = Platform::Ui::Key;

// One list, built on the first call and shared by the effects that use it. Its values equal their
// positions, so 2 is both the value and the index of the last entry.
std::shared_ptr<const SharedList> sides() {
    static const auto list = std::make_shared<const SharedList>(
        std::initializer_list<SharedList::Entry>{{0, u"左"}, {1, u"中"}, {2, u"右"}});
    return list;
}

// The list of another build of the effect that lacks the value 2.
std::shared_ptr<const SharedList> shortSides() {
    static const auto list =
        std::make_shared<const SharedList>(std::initializer_list<SharedList::Entry>{{0, u"左"}, {1, u"中"}});
    return list;
}

// An effect with one item of every kind these rows show, behind the timeline's own items.
class RowEffect : public TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    // Passes on the name, type word and usage; the items of the new effect start from the defaults
    // declared below.
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<RowEffect>(name(), typeWord(), usage());
    }

    // Set while an effect of an older build, whose list lacks an entry, is made.
    static inline bool shortList = false;

    // Starts at 1, the middle entry, so the wheel test has room for a step in either direction.
    Effect::EffectItemSelect align{itemList(), u"揃え", 1, shortList ? shortSides() : sides()};
    Effect::EffectItemSelectButton side{itemList(), u"側", 0, sides()};
    Effect::EffectItemFontSelect font{itemList(), u"フォント", nullptr};
    Effect::EffectItemFigureSelect figure{itemList(), u"図形"};
    // Declared before mask, which takes its address: members are constructed in the order of
    // declaration, so the linked item exists by then. The mask test watches its visible flag.
    Effect::EffectItemCheck fit{itemList(), u"シーンの長さ", false, false};
    Effect::EffectItemMaskSelect mask{itemList(), u"マスク", &fit};
    Effect::EffectItemScene sceneItem{itemList(), u"シーン", 0, 0, 100};
    Effect::EffectItemColor color{itemList(), u"色", 255, 255, 255};
    // The optional colour starts unset. Unlike color it accepts an empty hex field, which is why
    // the typing test runs cases on both.
    Effect::EffectItemColor shadow{itemList(), u"影の色", 0, 0, 0, true, Effect::kItemOptionalColor};
};

// The cast is unchecked, so the object's first effect must come from the fixture's factory. An
// object without effects makes at(0) throw.
RowEffect& rowEffect(const Edit::Object& object) {
    return static_cast<RowEffect&>(*object.effects.at(0));
}

// The fonts and figures of the drawing resources.
class FakeResources : public Effect::ResourceLists {
public:
    // The item classes keep these lists in static storage, so they are dropped on entry and on
    // exit; otherwise names read in one test would show up in another. provider_ is a member, so
    // it is already built when this body runs and still there when the destructor's body runs.
    FakeResources() {
        Effect::EffectItemFontSelect::resetFontList();
        Effect::EffectItemFigureSelect::resetFigureList();
    }
    ~FakeResources() override {
        Effect::EffectItemFontSelect::resetFontList();
        Effect::EffectItemFigureSelect::resetFigureList();
    }
    // Deliberately unsorted names: the font menu test expects them in exactly this order.
    std::vector<std::u16string> fontNames() const override { return {u"Serif", u"Sans", u"Mono"}; }
    // The positions matter to the tests: 1 is the circle that figure and mask show at first, 2 the
    // rectangle they choose by index.
    std::vector<std::u16string> figureNames() const override { return {u"背景", u"円", u"四角形"}; }
    std::vector<std::u16string> transitionNames() const override { return {}; }

private:
    System::Provider<Effect::ResourceLists> provider_{*this};
};

class FakeLabel : public Platform::Ui::ToolTipWindow {
public:
    // Writes its own address into the caller's pointer, because the object itself is handed away
    // as a unique_ptr. The pointer is borrowed and says nothing about the label's lifetime.
    explicit FakeLabel(FakeLabel*& self) { self = this; }
    void setText(const std::u16string& value) override { text = value; }
    int32_t width() const override { return 50; }
    void moveTo(Point) override {}
    void setVisible(bool value) override { visible = value; }
    int32_t virtualScreenRight() const override { return 1920; }

    std::u16string text;
    bool visible = false;
};

// Rows in a block at (10, 20), 280 wide, of a setting pane: rows 20 high, a label column of 60 and
// margins of 8, so the content runs from x = 18 to 282.
class ChoiceColorRowsTest : public PaneWindowFixture {
protected:
    // The label factory reaches the member label through this, and that member gets its nullptr
    // only after the base constructor has returned. The base may therefore store the factory but
    // not call it during construction, or the address written would be lost.
    ChoiceColorRowsTest()
        : PaneWindowFixture(
              [](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
                  return std::make_shared<RowEffect>(row.name, row.type, row.usage);
              },
              300, 300, [this] { return std::make_unique<FakeLabel>(label); }) {
        formats.emplace(); // before the settings are read
    }

    void SetUp() override {
        // The tests' click points rest on these sizes. With the block at x = 10, a margin of 8,
        // the label column of 60 and another margin put the second column at 86. So (30, 30) hits
        // the name column, (100, 30) a select button and (110, 30) the hex input, which spans 86
        // to 146.
        setUpWindow(
            std::string("[Font]\nControl=12\nEditControl=12\n[Color]\n") + kRangeColours +
                "Border=ffff00\nBorderFocus=ffffff\nButtonBodySelect=ff0000\nGrouping=808080\n"
                "GroupingSelect=404080\nGroupingHover=606060\nTextSelect=000080\nSliderCursor=ff00ff\n"
                "[Layout]\nSettingHeaderHeight=30\nSettingItemHeight=18\n"
                "SettingItemHeaderWidth=60\nSettingItemMarginWidth=8\n",
            {0, 0, 300, 300});
        pane = std::make_unique<Component::SettingComponent>();
        // The pane and then the block are laid out before a row exists, because a row takes its
        // place from the block.
        pane->updateRect(false);
        block = std::make_unique<Control::RectControl>(pane->controls, 10, 20, 280, 100);
        block->updateRect();
        Component::ChoiceListRow::lentListBox = &list;
        commands = std::make_unique<Edit::EffectCommandHost>(*edit);
        // The factory given to the constructor makes this object's effect a RowEffect. The rows in
        // these tests edit this object, and the others only follow it through the selection.
        focus = make(u"画像ファイル", 0, 0, 100);
        // The registry lists stand flat: the palette's presets, and the fonts of the rows' font list.
        Component::presetColorMenuFiller() =
            [this](Window::BaseMenu& menu, std::function<void(const Effect::PresetColorDefine&)> choose) {
                for (const Effect::PresetColorDefine* preset : registry->palettes().getPresetColorMenuList())
                    menu.insertItem(preset->getName(), [choose, preset] { choose(*preset); });
            };
        Component::fontMenuFiller() = [](Window::BaseMenu& menu, const std::u16string& current,
                                         std::function<void(const std::u16string&)> choose) {
            for (const auto& [value, name] : Effect::EffectItemFontSelect::getFontList()->entries()) {
                // A copy of its own for the entry's callback, which would otherwise depend on the
                // list entry being there when the choice is made.
                const std::u16string font = name;
                const Window::MenuItem item = menu.insertItem(font, [choose, font] { choose(font); });
                // Marks the entry by comparing names, so the tests can tell which font the row
                // passed as the current one.
                item.menu->setItemChecked(item.id, font == current);
            }
        };
    }
    // Goes from users to used: first the global hooks that point into the fixture, then the block,
    // which was built among the pane's controls, then the pane, then the command host, which
    // refers to edit. The base class takes down its own part last.
    void TearDown() override {
        Component::presetColorMenuFiller() = nullptr;
        Component::fontMenuFiller() = nullptr;
        Component::ChoiceListRow::lentListBox = nullptr;
        Platform::Ui::setFileDialogRunner(nullptr);
        block.reset();
        pane.reset();
        commands.reset();
        PaneWindowFixture::TearDown();
    }

    // Makes a row for an item of focus and puts it through layout and placement, so that clicks
    // land on it at once. The item has to belong to the first effect of focus, since that effect
    // is passed along with it. Rows made this way all start at the top of the block; a test that
    // needs two at a time has to move the second down. A row refers to the block and must go
    // before it.
    template <class Row> std::unique_ptr<Row> makeRow(Effect::EffectItem& item, int32_t blockX = 10) {
        block->setLayout(blockX, 20, 280, 100);
        block->updateRect();
        auto row = std::make_unique<Row>(*block, focus->effects[0], item, focus, *formats);
        row->updateRect();
        row->procMove();
        return row;
    }

    // Sends no move first, so tests about hovering have to send their own.
    void click(int32_t x, int32_t y) {
        send(MessageKind::LButtonDown, x, y);
        send(MessageKind::LButtonUp, x, y);
    }
    // File dialogs answer with the path, or cancel without one.
    void answerFileDialogs(std::optional<std::u16string> path) {
        Platform::Ui::setFileDialogRunner([this, path](const Platform::Ui::FileDialogRequest& request) {
            // Notes where the dialog was asked to start, which the file row test compares with the
            // present file.
            dialogStart = request.path;
            // Left as constructed when there is no path; only a given path turns the outcome into
            // Chosen.
            Platform::Ui::FileDialogAnswer answer;
            if (path) {
                answer.outcome = Platform::Ui::FileDialogOutcome::Chosen;
                answer.path = *path;
            }
            return answer;
        });
    }

    FakeResources fonts;
    FakeLabel* label = nullptr;
    // Has to stay declared before list: the initialiser of list writes this pointer, and with the
    // order reversed the nullptr here would overwrite it.
    FakeList* listWindow = nullptr;
    // The list box takes ownership of the fake window, and listWindow keeps a borrowed pointer for
    // reading the texts and the selection.
    Window::ListBox list{[this] {
        auto made = std::make_unique<FakeList>();
        listWindow = made.get();
        return made;
    }()};
    std::unique_ptr<Component::SettingComponent> pane;
    std::unique_ptr<Control::RectControl> block;
    std::unique_ptr<Edit::EffectCommandHost> commands;
    Edit::ObjectHandle focus;
    std::u16string dialogStart;
};

// ---- makers ----

// Stands for the effect block: asks the makers for the row of each kind.
class MakerBlock : public Component::EffectSetting {
public:
    MakerBlock(Window::WindowControl& parent, Edit::ObjectHandle object, Resource::TextFormatList& formats)
        : parent(parent), object(object), formats(formats) {}
    // Tries the choice rows first and falls back to the colour and file rows, so a kind that
    // neither maker knows yields an empty pointer, which the test's ASSERT_TRUE reports.
    std::shared_ptr<Component::EffectItemBaseControl> makeItemControl(Component::EffectItemControlKind kind,
                                                                      Effect::EffectItem& item) override {
        if (auto row = Component::makeChoiceRow(kind, parent, object->effects[0], item, object, formats))
            return row;
        return Component::makeColorFileRow(kind, parent, object->effects[0], item, object, formats);
    }
    // Borrowed, like formats below: the block and the formats have to outlive this maker.
    Window::WindowControl& parent;
    Edit::ObjectHandle object;
    Resource::TextFormatList& formats;
};

TEST_F(ChoiceColorRowsTest, EachItemKindGetsItsRow) {
    RowEffect& effect = rowEffect(*focus);
    MakerBlock maker(*block, focus, *formats);
    struct Case {
        Effect::EffectItem* item;
        const std::type_info* row;
    };
    const Case cases[] = {
        {&effect.align, &typeid(Component::EffectItemSelectControl)},
        {&effect.side, &typeid(Component::EffectItemSelectButtonControl)},
        {&effect.font, &typeid(Component::EffectItemFontSelectControl)},
        {&effect.figure, &typeid(Component::EffectItemComboFileControl)},
        {&effect.mask, &typeid(Component::EffectItemMaskSelectControl)},
        {&effect.sceneItem, &typeid(Component::EffectItemSceneControl)},
        {&effect.color, &typeid(Component::EffectItemColorControl)},
        {&effect.shadow, &typeid(Component::EffectItemColorControl)},
        {&effect.file, &typeid(Component::EffectItemFileControl)},
    };
    // Goes through the item's own createControl, so the kind each item reports is tested together
    // with the makers. typeid on the dereferenced row compares the dynamic type exactly; a class
    // derived from the expected one would fail.
    for (const Case& c : cases) {
        const auto row = c.item->createControl(maker);
        ASSERT_TRUE(row) << std::string(typeid(*c.item).name());
        EXPECT_EQ(typeid(*row), *c.row) << std::string(typeid(*c.item).name());
        EXPECT_EQ(row->getItem(), c.item);
    }
}

// ---- colour row ----

TEST_F(ChoiceColorRowsTest, ColourRowPlacesItsControlsInContentCoordinates) {
    // A block further right moves every control by the same amount: nothing takes the window's x twice.
    for (const int32_t blockX : {0, 10, 40}) {
        auto row = makeRow<Component::EffectItemColorControl>(rowEffect(*focus).color, blockX);
        const int32_t content = blockX + 8;
        EXPECT_EQ(row->nameButton.fullRect().x, content) << blockX;
        EXPECT_EQ(row->hexInput.fullRect().x, content + 68) << blockX;
        EXPECT_EQ(row->pickButton.fullRect().x, content + 130) << "two pixels after the hex input";
        EXPECT_EQ(row->swatch.fullRect().x, content + 156) << "a margin after the pick button";
        EXPECT_EQ(row->swatch.fullRect().width, 18);
        EXPECT_EQ(row->rgbLabel.fullRect().x, content + 182) << "a margin after the swatch";
        EXPECT_EQ(row->rgbLabel.fullRect().x + row->rgbLabel.fullRect().width, blockX + 272) << blockX;
        EXPECT_EQ(row->swatch.fullRect().height, 18);
    }
}

TEST_F(ChoiceColorRowsTest, SwatchOutlineContrastsWithTheColour) {
    struct Case {
        uint8_t r, g, b;
        float grey;
    };
    // The values agree with a brightness moved by 0.66 towards the far end and held within 0.2 to
    // 0.8. Blue has the brightness 0.114 and gives 0.774; red with 0.299 would give 0.959 and
    // stops at 0.8. The greys 0x80 and 0x7f lie on either side of the middle, where the direction
    // turns.
    const Case cases[] = {
        {255, 255, 255, 0.34f}, {0, 0, 0, 0.66f},  {0x80, 0x80, 0x80, 0.2f}, {0x7f, 0x7f, 0x7f, 0.8f},
        {255, 0, 0, 0.8f},      {0, 255, 0, 0.2f}, {0, 0, 255, 0.774f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Component::swatchOutlineGrey(c.r, c.g, c.b), c.grey, 0.001)
            << int(c.r) << "," << int(c.g);

    // Painted: the colour inside, the grey frame around it; an unset colour only the frame.
    struct Paint {
        bool unset;
        uint8_t level;
        float frame;
    };
    // The last entry has the same black level as the second but is unset: it must get the same
    // frame, and its inside is not compared.
    for (const Paint& p : {Paint{false, 255, 0.34f}, Paint{false, 0, 0.66f}, Paint{true, 0, 0.66f}}) {
        auto& shadow = rowEffect(*focus).shadow;
        shadow.red = shadow.green = shadow.blue = p.level;
        shadow.unset = p.unset;
        auto row = makeRow<Component::EffectItemColorControl>(shadow);
        row->procPaint();
        const Window::Rect& swatch = row->swatch.fullRect();
        // The leftmost column of the swatch belongs to the frame, and five pixels further in lies
        // the colour. Half the height keeps both samples away from the top and bottom edges.
        const uint32_t left = uint32_t(swatch.x), middle = uint32_t(swatch.y + swatch.height / 2);
        const Canvas::Color frame = picture.surface().pixel(left, middle);
        expectColour(frame, {p.frame, p.frame, p.frame, 1.0f}, "frame " + std::to_string(p.level));
        if (!p.unset) {
            const float inside = p.level / 255.0f;
            expectColour(picture.surface().pixel(left + 5, middle), {inside, inside, inside, 1.0f},
                         "inside " + std::to_string(p.level));
        }
    }
}

// The hex field admits what its expression of old matched: six hexadecimal digits or nothing.
TEST(ColorText, TheHexFieldAdmitsWhatItsExpressionMatched) {
    const struct {
        std::u16string text;
        bool admitted;
    } rows[] = {
        {u"", true},
        {u"00ff80", true},
        {u"A0b1C2", true},
        {u"12345", false},
        {u"1234567", false},
        {u"zz00zz", false},
        {u"00ff8g", false},
        {u" 00ff80", false},
        {u"00ff80\n", false},
        {u"\uff10\uff11\uff12\uff13\uff14\uff15", false}, // full-width digits
        {std::u16string(50000, u'7'), false},
    };
    // Serves as the reference: each short text is put both to isColorText and to this expression,
    // and the two must agree with the table and so with each other.
    const std::wregex expression(L"^([0-9a-fA-F]{6}|)$");
    for (const auto& row : rows) {
        EXPECT_EQ(Component::isColorText(row.text, true), row.admitted) << row.text.size();
        // The text of 50000 digits goes to isColorText only. Implementations of std::regex may
        // recurse for each character and run out of stack on such a length.
        if (row.text.size() < 100) {
            EXPECT_EQ(std::regex_match(std::wstring(row.text.begin(), row.text.end()), expression),
                      row.admitted)
                << row.text.size();
        }
    }
}

TEST_F(ChoiceColorRowsTest, TypedHexKeepsTheOldColourWhenItIsNoColour) {
    struct Case {
        bool optional;
        std::u16string typed;
        bool valid;
        std::u16string shown; // the hex field afterwards
        const char* rgb;
    };
    const Case cases[] = {
        {false, u"00ff80", true, u"00ff80", "0,255,128"},
        {false, u"A0B1C2", true, u"a0b1c2", "160,177,194"},
        {false, u"zz00zz", false, u"ffffff", "255,255,255"}, // the letters never reach the field
        {false, u"12345", false, u"ffffff", "255,255,255"},
        {false, u"", false, u"ffffff", "255,255,255"},
        {true, u"", true, u"", ""},
        {true, u"102030", true, u"102030", "16,32,48"},
        {true, u"1020", false, u"0a0b0c", "10,11,12"},
    };
    const Edit::ObjectHandle other = make(u"画像ファイル", 1, 0, 100);
    const Edit::ObjectHandle unselected = make(u"画像ファイル", 2, 0, 100);
    // Two objects are selected and a third is not, so each case shows both that an edit spreads
    // and where it stops.
    for (const Edit::ObjectHandle& object : {focus, other})
        scene().selectObject(object);
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.typed.begin(), c.typed.end()) + (c.optional ? " optional" : "");
        // Every case starts from the same colours, white or 10, 11, 12, so a rejected text must
        // bring back ffffff or 0a0b0c whatever the case before it did.
        for (const Edit::ObjectHandle& object : {focus, other}) {
            auto& item = c.optional ? rowEffect(*object).shadow : rowEffect(*object).color;
            item.red = c.optional ? 10 : 255, item.green = c.optional ? 11 : 255,
            item.blue = c.optional ? 12 : 255;
            item.unset = false;
        }
        auto& item = c.optional ? rowEffect(*focus).shadow : rowEffect(*focus).color;
        auto row = makeRow<Component::EffectItemColorControl>(item);
        // Clears the tip of the previous case; otherwise a valid text after an invalid one would
        // still find it shown.
        tips.hide();
        const auto typing = [&] {
            click(110, 30); // the hex input, now a field with its text selected
            // Inside a lambda the ASSERT leaves only the lambda, so the checks after it still run
            // for this case.
            ASSERT_TRUE(row->hexInput.textMode()) << what;
            // Typing nothing would leave the selected text in place, so the empty cases delete it
            // first. Return then commits the field.
            if (c.typed.empty())
                send(MessageKind::KeyDown, 0, 0, Key::Delete);
            type(c.typed);
            send(MessageKind::KeyDown, 0, 0, Key::Return);
        };
        // A valid text has to be recorded as a single step however many characters were typed, and
        // an invalid one must leave no trace.
        if (c.valid)
            expectOneStep(typing, what);
        else
            expectNoChange(typing, what);
        EXPECT_FALSE(row->hexInput.textMode()) << what;
        EXPECT_EQ(row->hexInput.text(), c.shown) << what;
        EXPECT_EQ(row->rgbLabel.text, System::toWideString(c.rgb)) << what;
        EXPECT_EQ(tips.shown(), !c.valid) << what;
        if (!c.valid) {
            EXPECT_EQ(tips.text(), u"値が不正です") << what;
        }
        // The other selected object must end up like the focused one, including the unset flag
        // that an emptied optional colour sets.
        const auto& otherItem = c.optional ? rowEffect(*other).shadow : rowEffect(*other).color;
        EXPECT_EQ(otherItem.unset, item.unset) << what;
        EXPECT_EQ(Media::RGB8({otherItem.red, otherItem.green, otherItem.blue}),
                  Media::RGB8({item.red, item.green, item.blue}))
            << "the selection follows: " << what;
        const auto& untouched = rowEffect(*unselected).color;
        EXPECT_EQ(Media::RGB8({untouched.red, untouched.green, untouched.blue}), Media::RGB8({255, 255, 255}))
            << what;
    }
}

TEST_F(ChoiceColorRowsTest, TabMovesBetweenTheHexFieldsOfTheGroup) {
    auto first = makeRow<Component::EffectItemColorControl>(rowEffect(*focus).color);
    auto second = makeRow<Component::EffectItemColorControl>(rowEffect(*focus).shadow);
    // Moves the second row out from under the first; makeRow places both at the same spot, and the
    // click at y = 30 is meant for the first.
    second->setLayout(0, 30, 0, second->fullRect().height); // the next line
    second->updateRect();
    second->procMove();
    // Both rows join one shared member list, in the order Tab walks through it. With two members
    // the second Tab wraps around to the first.
    const auto group = std::make_shared<Control::EditFocusGroup::Members>();
    first->joinFocusGroup(group);
    second->joinFocusGroup(group);
    click(110, 30);
    ASSERT_TRUE(first->hexInput.textMode());
    type(u"\t");
    EXPECT_TRUE(second->hexInput.textMode());
    type(u"\t");
    EXPECT_TRUE(first->hexInput.textMode());
}

TEST_F(ChoiceColorRowsTest, APickChangesTheColourOnlyWhenItCompletes) {
    auto& shadow = rowEffect(*focus).shadow;
    // Gives the optional colour a value of its own, so that a cancelled pick which cleared or
    // changed it would be noticed.
    shadow.red = 1, shadow.green = 2, shadow.blue = 3, shadow.unset = false;
    auto row = makeRow<Component::EffectItemColorControl>(shadow);
    const int32_t pickX = row->pickButton.fullRect().x + 5;

    // Cancelled by a right click: the optional colour stays as it was, nothing is recorded.
    expectNoChange(
        [&] {
            click(pickX, 30);
            EXPECT_TRUE(row->picking());
            // While a pick runs the router sends the mouse to the row, which is why a right click
            // at (5, 5), far outside the row, can end it.
            EXPECT_EQ(router.colorPickTarget, row.get());
            EXPECT_EQ(row->rgbLabel.text, u"マウスクリックで色を取得");
            send(MessageKind::RButtonDown, 5, 5);
            send(MessageKind::RButtonUp, 5, 5);
        },
        "cancelled");
    EXPECT_FALSE(row->picking());
    EXPECT_FALSE(shadow.unset);
    EXPECT_EQ(row->rgbLabel.text, u"1,2,3");

    // Completed by a click: the screen's pixel, one step.
    expectOneStep(
        [&] {
            // The first click only arms the pick; the colour is taken by the second, away from the
            // button. The pixel 10, 20, 30 reads 0a141e in the hex field.
            click(pickX, 30);
            send(MessageKind::MouseMove, 250, 250);
            click(250, 250);
        },
        "picked");
    EXPECT_FALSE(row->picking());
    EXPECT_EQ(Media::RGB8({shadow.red, shadow.green, shadow.blue}), Media::RGB8({10, 20, 30}));
    EXPECT_EQ(row->hexInput.text(), u"0a141e");
    EXPECT_EQ(row->rgbLabel.text, u"10,20,30");
}

TEST_F(ChoiceColorRowsTest, PresetMenuSetsTheColourOfTheSelection) {
    const Edit::ObjectHandle other = make(u"画像ファイル", 1, 0, 100);
    for (const Edit::ObjectHandle& object : {focus, other})
        scene().selectObject(object);
    folder.makeFolder("install/data/Default");
    // The folder has to exist before the palettes are reloaded, and the presets are fetched after
    // that, so the pointers belong to the loaded palette.
    Effect::PaletteManager& palettes = registry->palettes();
    palettes.reloadPalette();
    const std::vector<Effect::PresetColorDefine*> presets = palettes.getPresetColorMenuList();
    ASSERT_FALSE(presets.empty()) << "the default palette names colours";
    const Effect::PresetColorDefine& preset = *presets.front();
    auto& color = rowEffect(*focus).color;
    // A colour unlike the preset, so that choosing the preset is a change that can be recorded.
    color.red = 1, color.green = 2, color.blue = 3;
    auto row = makeRow<Component::EffectItemColorControl>(color);
    answerMenus(preset.getName());
    expectOneStep([&] { click(30, 30); }, "preset");
    EXPECT_EQ(menusShown, 1);
    EXPECT_FALSE(shownMenu.empty());
    // Presets hold their channels as floats and items as bytes, so the expected value takes the
    // conversion through fromFloat before it is compared.
    const Media::RGB8 expected = Media::RGB8::fromFloat(preset.color[0], preset.color[1], preset.color[2]);
    for (const Edit::ObjectHandle& object : {focus, other}) {
        const auto& color = rowEffect(*object).color;
        EXPECT_EQ(Media::RGB8({color.red, color.green, color.blue}), expected);
    }
    EXPECT_EQ(row->hexInput.text(), expected.toHexU16String());
}

// Stands for the colour setting pane.
class FakeColorPane : public Component::ColorSettingLink {
public:
    void editColor(const std::shared_ptr<Edit::Object>& object,
                   const std::shared_ptr<Effect::EffectBase>& effect,
                   Effect::EffectItemColor& item) override {
        // Keeps bare addresses, for comparing identity only; they are never followed and need not
        // stay valid.
        edited.push_back({object.get(), effect.get(), &item});
    }
    struct Edit {
        const void* object;
        const void* effect;
        const void* item;
        bool operator==(const Edit&) const = default;
    };
    std::vector<Edit> edited;

private:
    // Makes the pane available for as long as this object lives. The icon test relies on it by
    // clicking once before the object exists and once after.
    System::Provider<Component::ColorSettingLink> provider_{*this};
};

TEST_F(ChoiceColorRowsTest, TheNameButtonsIconHandsTheItemToTheColourPane) {
    auto& color = rowEffect(*focus).color;
    auto row = makeRow<Component::EffectItemColorControl>(color);
    const Window::Rect& name = row->nameButton.fullRect();
    // Five pixels from the right end of the name button lies the icon; further left, at x = 30,
    // the same button opens the preset menu instead.
    const int32_t iconX = name.x + name.width - 5;
    answerMenus(u"");
    click(iconX, 30); // without the pane the icon does nothing
    EXPECT_EQ(menusShown, 0);
    FakeColorPane colorPane;
    expectNoChange([&] { click(iconX, 30); }, "icon");
    EXPECT_EQ(colorPane.edited,
              (std::vector<FakeColorPane::Edit>{{focus.get(), focus->effects[0].get(), &color}}));
    EXPECT_EQ(menusShown, 0) << "the icon opens no preset menu";
}

// ---- file row ----

TEST_F(ChoiceColorRowsTest, FileRowTakesTheDialogsFileClearsItAndTakesDrops) {
    auto& file = rowEffect(*focus).file;
    auto row = makeRow<Component::EffectItemFileControl>(file);
    EXPECT_EQ(row->field.text, u"未選択");

    // A cancelled dialog must not count as choosing an empty path, which would look like clearing
    // the file.
    answerFileDialogs(std::nullopt);
    expectNoChange([&] { click(30, 30); }, "cancelled dialog");

    answerFileDialogs(u"/data/clips/a.png");
    expectOneStep([&] { click(30, 30); }, "chosen");
    EXPECT_EQ(file.path, u"/data/clips/a.png");
    EXPECT_EQ(row->field.text, u"a.png");
    answerFileDialogs(std::nullopt);
    click(30, 30);
    EXPECT_EQ(dialogStart, u"/data/clips/a.png") << "the dialog starts at the present file";

    // A drop on the block: a leading variable is expanded, either separator ends the folder.
    expectOneStep([&] { row->updateFile(u"%Figure%/star.png"); }, "dropped");
    // The item stores the expanded path and not the variable, while the field shows only the part
    // behind the last separator.
    EXPECT_EQ(file.path, folder.wide("install/data/Figure/star.png"));
    EXPECT_EQ(row->field.text, u"star.png");
    // Here the separator is a backslash; a split at slashes alone would show the whole path in the
    // field.
    row->updateFile(u"C:\\clips\\b.wav");
    EXPECT_EQ(row->field.text, u"b.wav");

    // Resting on the field asks for the effect's file tooltip.
    int hovers = 0;
    row->hoverAction = [&hovers] { ++hovers; };
    // The hover message follows a move onto the same spot, so the pointer already rests on the
    // field when the action is asked for.
    send(MessageKind::MouseMove, row->field.fullRect().x + 5, 30);
    send(MessageKind::MouseHover, row->field.fullRect().x + 5, 30);
    EXPECT_EQ(hovers, 1);

    // The clear part shows while the pointer is over the field and there is a file.
    const int32_t clearX = row->field.fullRect().x + row->field.fullRect().width - 5;
    // The same click that clears here would meet no clear part without the move before it. Five
    // pixels from the right end lies within that part.
    send(MessageKind::MouseMove, clearX, 30);
    EXPECT_TRUE(row->field.clearShown);
    expectOneStep([&] { click(clearX, 30); }, "cleared");
    EXPECT_EQ(file.path, u"");
    EXPECT_EQ(row->field.text, u"未選択");
}

// Typing keeps one live step open while it goes on. Another row's edit has to close it first, or a
// single undo would take back the colour and the file together.
TEST_F(ChoiceColorRowsTest, AFileChosenDuringATypingRunKeepsTheRunAsItsOwnStep) {
    auto& effect = rowEffect(*focus);
    auto color = makeRow<Component::EffectItemColorControl>(effect.color);
    auto file = makeRow<Component::EffectItemFileControl>(effect.file);
    file->setLayout(0, 20, 0, 20); // the line below
    file->updateRect();
    file->procMove();
    // Taken before the first key, as the state that the two undos have to reach again.
    const std::string before = savedProject("before.zsp");
    const size_t was = steps();
    click(110, 30);
    type(u"123456");
    ASSERT_TRUE(color->liveEditing());
    file->updateFile(u"/clips/a.png");
    EXPECT_FALSE(color->liveEditing());
    // One step for the six typed digits and one for the file.
    EXPECT_EQ(steps(), was + 2);
    // Undo runs backwards: the first takes the file away and leaves 123456 standing, the second
    // takes the typing run.
    undo->undo();
    EXPECT_EQ(effect.file.path, u"");
    EXPECT_EQ(Media::RGB8({effect.color.red, effect.color.green, effect.color.blue}),
              Media::RGB8({0x12, 0x34, 0x56}));
    undo->undo();
    // The comparison inside EXPECT_TRUE keeps a failure from printing both project texts.
    EXPECT_TRUE(savedProject("undone.zsp") == before);
}

// ---- choice rows ----

TEST_F(ChoiceColorRowsTest, AStoredChoiceTheListLacksShowsItsNumberWithOneWarning) {
    auto& align = rowEffect(*focus).align;
    align.value = 7;
    // Has to exist before the row is made, because the row looks up the name of the stored 7 while
    // it is being built.
    LogCapture log;
    auto row = makeRow<Component::EffectItemSelectControl>(align);
    EXPECT_EQ(row->listButton.label, u"7");
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
    EXPECT_EQ(Component::choiceName({{1, u"中"}}, 1, "place"), u"中");

    // Chosen from the list, it becomes a value of the list again.
    expectOneStep([&] { row->selectIndex(2); }, "chosen");
    EXPECT_EQ(row->listButton.label, u"右");
    // No entry has the value 9, so the item falls back to the first entry, 0, and does not store a
    // number the list lacks.
    row->selectIndex(9);
    EXPECT_EQ(align.value, 0) << "a value missing from the list becomes its first";
}

TEST_F(ChoiceColorRowsTest, ListOpensWithTheCurrentChoiceAndTheWheelStepsItWhileOpen) {
    auto& align = rowEffect(*focus).align;
    auto row = makeRow<Component::EffectItemSelectControl>(align);
    const int32_t listX = row->listButton.fullRect().x + 10;

    send(MessageKind::MouseMove, listX, 30);
    // Over a closed list the wheel must leave the value alone, so that scrolling past a row does
    // not change it by accident.
    expectNoChange([&] { send(MessageKind::MouseWheel, listX, 30, 0, -120); }, "closed list");

    click(listX, 30);
    ASSERT_TRUE(row->listOpen());
    EXPECT_EQ(listWindow->texts, (std::vector<std::u16string>{u"左", u"中", u"右"}));
    // The stored value 1 is the middle entry, and the list opens with that one selected.
    EXPECT_EQ(listWindow->selection, 1);
    // Past the time in which the last wheel's target keeps the wheel.
    devices.now += 1000;
    // A wheel of -120 goes one entry down the list, from 1 to 2, and +120 goes back to 1.
    expectOneStep([&] { send(MessageKind::MouseWheel, listX, 30, 0, -120); }, "towards the user");
    EXPECT_EQ(align.value, 2);
    EXPECT_EQ(row->listButton.label, u"右");
    send(MessageKind::MouseWheel, listX, 30, 0, 120);
    EXPECT_EQ(align.value, 1);

    // Another row's open list is not this row's.
    auto second = makeRow<Component::EffectItemSelectControl>(align);
    EXPECT_FALSE(second->listOpen());
}

TEST_F(ChoiceColorRowsTest, AListChoiceGoesToTheSelectionEachWithinItsOwnList) {
    const Edit::ObjectHandle same = make(u"画像ファイル", 1, 0, 100);
    // The flag encloses exactly one make, so older alone gets the list without 2. The assertion
    // below confirms this before the test builds on it.
    RowEffect::shortList = true;
    const Edit::ObjectHandle older = make(u"画像ファイル", 2, 0, 100);
    RowEffect::shortList = false;
    auto& olderEffect = rowEffect(*older);
    ASSERT_FALSE(olderEffect.align.choices().contains(2));
    for (const Edit::ObjectHandle& object : {focus, same, older})
        scene().selectObject(object);
    auto row = makeRow<Component::EffectItemSelectControl>(rowEffect(*focus).align);
    expectOneStep([&] { row->selectIndex(2); }, "selection");
    EXPECT_EQ(rowEffect(*same).align.value, 2);
    // The value 2 is checked against each object's own list: older knows only 0 and 1 and takes
    // its first entry, while same takes the 2.
    EXPECT_EQ(olderEffect.align.value, 0);
}

TEST_F(ChoiceColorRowsTest, SelectButtonAndFontMenusMarkTheCurrentChoice) {
    auto& effect = rowEffect(*focus);
    auto button = makeRow<Component::EffectItemSelectButtonControl>(effect.side);
    EXPECT_EQ(button->button.label, u"左");
    answerMenus(u"右");
    expectOneStep([&] { click(100, 30); }, "select button");
    EXPECT_EQ(shownMenu, (std::vector<std::u16string>{u"左", u"中", u"右"}));
    // The mark shows the choice from before the click; the new one appears in the label
    // afterwards.
    EXPECT_EQ(checkedItems, (std::vector<std::u16string>{u"左"}));
    EXPECT_EQ(effect.side.value, 2);
    EXPECT_EQ(button->button.label, u"右");
    // The font row is laid out at the same spot, so the first row has to go before the next click.
    button.reset();

    const Effect::EffectItemSelect::SharedList& fonts = effect.font.choices();
    // Font values are looked up by name and not written as numbers, so the test does not depend on
    // how the list numbers its entries.
    effect.font.value = *fonts.findValue(u"Sans");
    auto font = makeRow<Component::EffectItemFontSelectControl>(effect.font);
    EXPECT_EQ(font->listButton.label, u"Sans");
    answerMenus(u"Mono");
    expectOneStep([&] { click(30, 30); }, "font menu");
    EXPECT_EQ(shownMenu, (std::vector<std::u16string>{u"Serif", u"Sans", u"Mono"}));
    EXPECT_EQ(checkedItems, (std::vector<std::u16string>{u"Sans"}));
    EXPECT_EQ(effect.font.value, *fonts.findValue(u"Mono"));
    EXPECT_EQ(font->listButton.label, u"Mono");
}

TEST_F(ChoiceColorRowsTest, ComboFileRowTakesAListEntryOrAFile) {
    auto& figure = rowEffect(*focus).figure;
    auto row = makeRow<Component::EffectItemComboFileControl>(figure);
    EXPECT_EQ(row->listButton.label, u"円");
    answerFileDialogs(std::nullopt);
    expectNoChange([&] { click(30, 30); }, "cancelled");
    answerFileDialogs(u"%Figure%\\star.svg");
    expectOneStep([&] { click(30, 30); }, "file");
    // A file and a list entry exclude each other: choosing a file sets the value to -1, and
    // choosing an entry further down empties the path again.
    EXPECT_EQ(figure.value, -1);
    EXPECT_EQ(row->listButton.label, u"star.svg");
    // An empty path is ignored here, whereas the file row uses one for clearing: this row always
    // needs an entry or a file.
    expectNoChange([&] { row->updateFile(u""); }, "empty path");
    expectOneStep([&] { row->selectIndex(2); }, "entry");
    EXPECT_EQ(figure.path, u"");
    EXPECT_EQ(row->listButton.label, u"四角形");
}

TEST_F(ChoiceColorRowsTest, SceneMenuOffersTheOtherScenesOrAHint) {
    auto& sceneItem = rowEffect(*focus).sceneItem;
    auto row = makeRow<Component::EffectItemSceneControl>(sceneItem);
    EXPECT_EQ(row->sceneName.text, u"未選択");
    answerMenus(u"");
    click(30, 30);
    // With nothing to offer, the click explains itself in a tip in place of an empty menu.
    EXPECT_EQ(menusShown, 0) << "only the scene being edited: no menu";
    EXPECT_TRUE(tips.shown());
    EXPECT_EQ(tips.text(), u"シーンを追加すると表示されます");
    EXPECT_EQ(tips.hideMode(), 3000);

    edit->project.findOrCreateScene(1)->name = u"Intro";
    // Left without a name, so the menu has to show the default name made from its number.
    edit->project.findOrCreateScene(2);
    answerMenus(u"Intro");
    expectOneStep([&] { click(30, 30); }, "scene");
    EXPECT_EQ(shownMenu, (std::vector<std::u16string>{u"Intro", Edit::Scene::getDefaultName(2)}));
    EXPECT_EQ(sceneItem.value, 1);
    EXPECT_EQ(row->sceneName.text, u"Intro");
    answerMenus(u"");
    click(30, 30);
    // The second opening marks the scene chosen in the first, and that scene is now the stored
    // value 1.
    EXPECT_EQ(checkedItems, (std::vector<std::u16string>{u"Intro"}));
}

TEST_F(ChoiceColorRowsTest, MaskSourceMenuTakesAFileOrASceneAndTheLinkedRowFollows) {
    auto& effect = rowEffect(*focus);
    edit->project.findOrCreateScene(1)->name = u"Mask";
    auto row = makeRow<Component::EffectItemMaskSelectControl>(effect.mask);
    EXPECT_EQ(row->listButton.label, u"円");
    EXPECT_FALSE(effect.fit.visible);

    answerFileDialogs(std::nullopt);
    answerMenus(u"ファイルから選択");
    // The file entry opens a dialog of its own after the menu; cancelling that dialog must leave
    // the mask as it was.
    expectNoChange([&] { click(30, 30); }, "cancelled file");
    EXPECT_EQ(shownMenu, (std::vector<std::u16string>{u"ファイルから選択", u"Mask"}));

    answerMenus(u"Mask");
    expectOneStep([&] { click(30, 30); }, "scene");
    EXPECT_EQ(effect.mask.scene, 1);
    // The row of fit makes sense only for a scene, so its visibility is switched along with the
    // source and goes off again below when a figure is chosen.
    EXPECT_TRUE(effect.fit.visible) << "the linked row shows with a scene";
    EXPECT_EQ(row->listButton.label, u"Mask");

    // Figures are chosen through the list and not the menu. Doing so sets the scene back to -1, so
    // that one source is in force at a time.
    expectOneStep([&] { row->selectIndex(2); }, "figure");
    EXPECT_EQ(effect.mask.scene, -1);
    EXPECT_EQ(effect.mask.figure, 2);
    EXPECT_FALSE(effect.fit.visible);

    answerFileDialogs(u"/masks/m.png");
    answerMenus(u"ファイルから選択");
    expectOneStep([&] { click(30, 30); }, "file");
    EXPECT_EQ(effect.mask.path, u"/masks/m.png");
    EXPECT_EQ(row->listButton.label, u"m.png");
}

} // namespace
