/*
 * Checks the pane's number row, from the plain arithmetic of which value it shows and how wide its
 * sliders are up to drags, typed text, menus and Tab. The main fixture makes an object whose x
 * item has several values, puts a row for it on a block and sends it input. Undo is judged by
 * comparing the saved project text before and after. A row takes the section display when it is
 * made; a new current point reaches it through updateFrame. The menu filler and the time pane are
 * global, so the fixtures set them up and remove them again.
 */
#include "panes/NumberRow.h"

#include "RowFixture.h"
#include "controls/WindowMenu.h"
#include "core/Text.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "effect/MovementBase.h"
#include "objects/CameraControl.h"
#include "objects/WaveImageInput.h"
#include "panes/RegistryMenus.h"
#include "panes/TimeSettingComponent.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Component::EffectItemNumberControl;
using namespace TestSupport;
namespace Key = Platform::Ui::Key;

struct IndexCase {
    int32_t mode, count, section;
    bool pair;
    int32_t index;
};

// The index is held to the last value, or to the one before it when a pair shows, since the second
// slider needs a value after it. With 4 values and section 5, a pair stops at 2 and shows values 2
// and 3; without a pair, 3 values and section 7 give 2.
TEST(NumberRowLogic, PairModeAndCurrentIndexFollowTheSectionDisplay) {
    const IndexCase cases[] = {
        {2, 3, 1, true, 1},  // one point, second section: value 1 and 2
        {2, 4, 2, true, 2},  // two points, last section
        {2, 4, 5, true, 2},  // past the last pair
        {2, 1, 0, false, 0}, // a single value
        {1, 3, 1, false, 1}, // between two points only: three values show one
        {1, 3, 7, false, 2}, {1, 2, 1, true, 0}, {0, 2, 1, false, 1}, {0, 5, 3, false, 3}, {2, 2, 0, true, 0},
    };
    for (const IndexCase& c : cases) {
        EXPECT_EQ(Component::showsValuePair(c.mode, c.count), c.pair) << c.mode << "/" << c.count;
        EXPECT_EQ(Component::currentValueIndex(c.mode, c.count, c.section), c.index)
            << c.mode << "/" << c.count << "/" << c.section;
    }
}

// The numbers fit (width - 3 * margin - header) / 2 - 1, held to at least 1. A width of 280 gives
// 208 / 2 - 1 = 103, and 281 gives the same since the odd pixel is dropped. At 70 the result falls
// below zero and 1 is kept.
TEST(NumberRowLogic, EachSliderOfAPairIsAtLeastOnePixel) {
    const int32_t cases[][4] = {
        // row width, margin, header, half
        {280, 4, 60, 103}, {281, 4, 60, 103}, {80, 4, 60, 3}, {76, 4, 60, 1}, {70, 4, 60, 1}, {10, 4, 60, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Component::valuePairWidth(c[0], c[1], c[2]), c[3]) << c[0];
}

// The registry's movement list stands flat, the item's own bulleted; `listedFor` is the item it was asked
// for.
class NumberRowTest : public RowFixture {
protected:
    void SetUp() override {
        RowFixture::SetUp();
        // Keeps the address of the item, then adds an entry per movement. Each entry holds its own
        // copy of `choose`, so it can run after this function has returned. The check mark goes by
        // address: an item points at the registry's prototype itself and not at a copy.
        Component::movementMenuFiller() = [this](Window::BaseMenu& menu, const Effect::EffectItemNumber& item,
                                                 std::function<void(const Effect::MovementDefine&)> choose) {
            listedFor = &item;
            for (Effect::MovementDefine* define : registry->getMovementMenuList(item.extraMovements)) {
                const Window::MenuItem entry =
                    menu.insertItem(define->getName(), [choose, define] { choose(*define); });
                Window::BaseMenu::setRadioItem(entry);
                entry.menu->setItemChecked(entry.id, define->prototype().get() == item.movement);
            }
        };
    }
    // The filler holds `this`, so it is removed before the fixture goes; a menu filled later would
    // otherwise call into a destroyed object.
    void TearDown() override {
        Component::movementMenuFiller() = nullptr;
        RowFixture::TearDown();
    }
    Edit::ObjectHandle makeWithSections(int32_t layer, std::vector<int32_t> offsets) {
        Edit::ObjectHandle object = make(u"画像ファイル", layer, 0, 100);
        // `offsets` is used up by the move, so the count below is taken from the object. Each
        // middle point adds a value to the start and the end: {50} gives 3 values, an empty list
        // gives 2.
        object->sections = std::move(offsets);
        effectOf(*object, 0).x.setMovement(movement(u"直線移動"));
        effectOf(*object, 0).x.resizeValues(int32_t(object->sections.size()) + 2);
        return object;
    }
    std::unique_ptr<EffectItemNumberControl> rowFor(const Edit::ObjectHandle& object) {
        auto row = std::make_unique<EffectItemNumberControl>(*block, object->effects[0],
                                                             effectOf(*object, 0).x, object, *pane, *formats);
        place(*row);
        return row;
    }
    const Effect::MovementBase& movement(const char16_t* name) { return registry->findMovement(name); }

    const Effect::EffectItemNumber* listedFor = nullptr;
};

TEST_F(NumberRowTest, PairShowsTheCurrentAndNextValueAndFollowsTheCursor) {
    const Edit::ObjectHandle object = makeWithSections(0, {50});
    effectOf(*object, 0).x.values = {1000, 2000, 3000};
    pane->options.sectionViewMode = Component::kSectionShown;
    pane->currentPoint = 1;
    auto row = rowFor(object);
    EXPECT_TRUE(row->pairShown());
    EXPECT_EQ(row->currentIndex(), 1);
    EXPECT_EQ(row->startSlider().value(), 2000);
    EXPECT_EQ(row->endSlider().value(), 3000);
    // The left mark belongs to the first value and the right mark to the last. Value 1 of 3 is
    // neither; value 2 on the end slider is the last.
    EXPECT_FALSE(row->startSlider().leftMark);
    EXPECT_FALSE(row->startSlider().rightMark);
    EXPECT_TRUE(row->endSlider().rightMark) << "the end slider holds the last value";
    // Content from x 4 to 276; the pair from 68, each half (280 - 12 - 60) / 2 - 1 wide.
    EXPECT_EQ(row->startSlider().fullRect(), (Window::Rect{68, 40, 103, 18}));
    // The first half ends at 171 and the second begins at 173, so 103 + 2 + 103 fills the 208
    // between 68 and 276.
    EXPECT_EQ(row->endSlider().fullRect(), (Window::Rect{173, 40, 103, 18}));

    pane->currentPoint = 0;
    // A row that exists already learns of the new point here. With point 0 the pair shows values 0
    // and 1, so the left mark comes on.
    row->updateFrame();
    EXPECT_EQ(row->startSlider().value(), 1000);
    EXPECT_TRUE(row->startSlider().leftMark);
    EXPECT_EQ(row->endSlider().value(), 2000);

    pane->options.sectionViewMode = Component::kSectionBetweenPoints;
    pane->currentPoint = 2;
    // A new row, as the display changed. Three values do not fit between two points, so one slider
    // takes the whole 208, and without a second slider the index may reach the last value, 2,
    // where a pair would stop at 1. The end slider remains with no width.
    auto single = rowFor(object);
    EXPECT_FALSE(single->pairShown());
    EXPECT_EQ(single->currentIndex(), 2);
    EXPECT_EQ(single->startSlider().value(), 3000);
    EXPECT_EQ(single->startSlider().fullRect(), (Window::Rect{68, 40, 208, 18}));
    EXPECT_EQ(single->endSlider().fullRect().width, 0);
}

TEST_F(NumberRowTest, DragChangesTheMatchingItemsOfTheSelectionAsOneStepPerDrag) {
    setSliderOption("SliderMoveMode", 0); // a whole one per pixel
    const Edit::ObjectHandle focus = makeWithSections(0, {50});
    const Edit::ObjectHandle same = makeWithSections(1, {40});
    const Edit::ObjectHandle otherMovement = makeWithSections(2, {50});
    const Edit::ObjectHandle otherCount = makeWithSections(3, {20, 60});
    const Edit::ObjectHandle unselected = makeWithSections(4, {50});
    // This object differs from the focused one by its movement, and `otherCount` by its two points
    // and so 4 values. The drag must pass over both although they are selected.
    effectOf(*otherMovement, 0).x.setMovement(movement(u"瞬間移動"));
    for (const Edit::ObjectHandle& object : {focus, same, otherMovement, otherCount})
        scene().selectObject(object);
    pane->currentPoint = 1;
    auto row = rowFor(focus);
    const Window::Point start = centre(row->startSlider());
    const std::string before = savedProject("before.zsp");
    const size_t stepsBefore = steps();

    struct Drag {
        const char* name;
        bool shift;
        int32_t dx;
        int32_t expected; // value 1 after the drag, in item units
    };
    const int32_t slow = row->startSlider().rates().slowStep;
    // Each drag starts from the value the one before it left. 30 pixels at a whole one each give
    // 30, stored as 30000, since the item keeps 1000 units to a one. The third would go far beyond
    // the limit and stops at 10000000.
    const Drag drags[] = {
        {"plain", false, 30, 30000},
        {"shift", true, 7, 30000 + 7 * slow},
        {"beyond the maximum", false, 40000, 10000000},
    };
    // Entry i is the project after i drags, with entry 0 the state before the first.
    std::vector<std::string> texts{before};
    for (const Drag& drag : drags) {
        hold(Key::Shift, drag.shift);
        renders = 0;
        int changedSteps = 0;
        press(start);
        // The moves end exactly on `dx`: 7 gives 2, 4 and 7. For 40000 the first move of 13333
        // already reaches the maximum, so the next two change nothing and must ask for no render.
        for (int32_t step = 1; step <= 3; ++step) {
            const int32_t was = effectOf(*focus, 0).x.values[1];
            moveTo({start.x + drag.dx * step / 3, start.y});
            changedSteps += effectOf(*focus, 0).x.values[1] != was ? 1 : 0;
        }
        release({start.x + drag.dx, start.y});
        hold(Key::Shift, false);
        EXPECT_EQ(effectOf(*focus, 0).x.values[1], drag.expected) << drag.name;
        EXPECT_EQ(effectOf(*same, 0).x.values[1], drag.expected) << drag.name;
        EXPECT_EQ(effectOf(*otherMovement, 0).x.values[1], 0) << drag.name << ": another movement";
        EXPECT_EQ(effectOf(*otherCount, 0).x.values[1], 0) << drag.name << ": another value count";
        EXPECT_EQ(effectOf(*unselected, 0).x.values[1], 0) << drag.name;
        EXPECT_EQ(effectOf(*focus, 0).x.values[0], 0) << drag.name << ": only the current value";
        EXPECT_GE(changedSteps, 1) << drag.name;
        // Two objects change with each such move, yet one render request is expected for both.
        EXPECT_EQ(renders, changedSteps) << drag.name << ": one request per changed step";
        texts.push_back(savedProject("drag.zsp"));
    }
    EXPECT_EQ(steps(), stepsBefore + 3) << "one undo step per drag";
    // Goes back one drag at a time. The whole project text is compared, so an object that was left
    // out of the step would show.
    for (size_t i = texts.size() - 1; i > 0; --i) {
        undo->undo();
        EXPECT_EQ(savedProject("undone.zsp"), texts[i - 1]) << drags[i - 1].name;
    }
    undo->redo();
    EXPECT_EQ(savedProject("redone.zsp"), texts[1]);
}

TEST_F(NumberRowTest, TypedTextKeepsTheOldValueWhenUnreadableAndSaysSo) {
    const Edit::ObjectHandle object = makeWithSections(0, {});
    struct Typed {
        const char16_t* text;
        int32_t value; // value 0 afterwards, in item units
        bool warned;
    };
    // "-" holds no number, so 2500 stays and the warning shows. "1.2.3" is read up to its second
    // point as 1.2, stored as 1200. 99999 would be 99999000 and is cut to 10000000.
    const Typed cases[] = {
        {u"-", 2500, true},
        {u"1.2.3", 1200, false},
        {u"99999", 10000000, false}, // held to the maximum
        {u"", 0, false},             // the default
    };
    for (const Typed& c : cases) {
        const std::u16string label(c.text);
        effectOf(*object, 0).x.values = {2500, 2500};
        pane->options.sectionViewMode = Component::kSectionHidden;
        auto row = rowFor(object);
        Window::ToolTips::hide();
        const std::string before = savedProject("before.zsp");
        const size_t stepsBefore = steps();
        click(centre(row->startSlider()));
        ASSERT_TRUE(row->startSlider().textMode());
        // The field starts with its text selected: the first key replaces it.
        type(label.empty() ? u"\b" : label);
        key(Key::Return);
        EXPECT_FALSE(row->startSlider().textMode());
        EXPECT_EQ(effectOf(*object, 0).x.values[0], c.value) << std::string(label.begin(), label.end());
        EXPECT_EQ(row->startSlider().value(), c.value) << "the field shows the value kept";
        EXPECT_EQ(tips.shown() && tips.text() == Component::kInvalidValueText, c.warned);
        EXPECT_EQ(steps(), stepsBefore + (c.value != 2500 ? 1 : 0));
        if (c.value == 2500)
            continue;
        undo->undo();
        EXPECT_EQ(savedProject("undone.zsp"), before);
    }
}

// The fields after `flags` are what the menu and the name button should show for that movement; an
// empty `iconToolTip` means that no icon is expected.
struct MenuCase {
    const char16_t* movement;
    uint32_t flags;
    std::vector<std::u16string> tail; // after the movements; "*" marks a checked item, "-" a separator
    std::u16string toolTip, iconToolTip;
};

TEST_F(NumberRowTest, MovementMenuOffersTheMovementsFlagsForTheCurrentOne) {
    const Edit::ObjectHandle object = makeWithSections(0, {});
    const MenuCase cases[] = {
        {u"直線移動", 1, {u"-", u"加速*", u"減速", u"中間点無視"}, u"直線移動", u""},
        {u"補間移動", 6, {u"-", u"加速", u"減速*", u"中間点無視*"}, u"補間移動", u""},
        {u"瞬間移動", 0, {u"-", u"中間点無視"}, u"瞬間移動", u""},
        {u"ランダム移動", 0, {u"-", u"設定 : 15"}, u"ランダム移動 : 15", u"設定値を変更"},
        {u"移動無し", 0, {}, u"移動無し", u""},
        {u"直線移動(時間制御)",
         0,
         {u"-", u"加速", u"減速", u"中間点無視"},
         u"直線移動(時間制御)",
         u"時間制御を編集"},
    };
    for (const MenuCase& c : cases) {
        Effect::EffectItemNumber& x = effectOf(*object, 0).x;
        x.setMovement(movement(c.movement));
        x.updateMovementFlags(0);
        x.flags = c.flags;
        auto row = rowFor(object);
        std::vector<std::u16string> movements, checkedMovements, tail;
        Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            for (int i = 0; i < menu.itemCount(); ++i) {
                const uint32_t id = menu.idAt(i);
                const std::u16string text = id == 0 ? u"-" : menu.textAt(i);
                // The first entry with id 0, the separator, ends the movement list; from there on
                // everything goes to the tail. A movement without flags or settings adds no
                // separator, so its tail stays empty.
                const bool isMovement = tail.empty() && id != 0;
                if (isMovement) {
                    movements.push_back(text);
                    if (menu.isItemChecked(id))
                        checkedMovements.push_back(text);
                    continue;
                }
                tail.push_back(text + (id != 0 && menu.isItemChecked(id) ? u"*" : u""));
            }
            return 0;
        });
        click(centre(row->nameButton()));
        const std::string name(c.movement, c.movement + std::char_traits<char16_t>::length(c.movement));
        EXPECT_EQ(checkedMovements, std::vector<std::u16string>{c.movement}) << name;
        EXPECT_GE(movements.size(), 5u) << name;
        EXPECT_EQ(tail, c.tail) << name;
        EXPECT_EQ(row->nameButton().toolTipText, c.toolTip) << name;
        EXPECT_EQ(row->nameButton().icon != nullptr, !c.iconToolTip.empty()) << name;
        if (row->nameButton().icon) {
            EXPECT_EQ(row->nameButton().iconToolTipText, c.iconToolTip) << name;
        }
    }
}

TEST_F(NumberRowTest, MovementAndFlagCommandsChangeTheSelectionAsOneStep) {
    const Edit::ObjectHandle focus = makeWithSections(0, {50});
    const Edit::ObjectHandle same = makeWithSections(1, {30});
    const Effect::MovementBase& linear = movement(u"直線移動");
    const Effect::MovementBase& none = movement(u"移動無し");
    for (const Edit::ObjectHandle& object : {focus, same}) {
        scene().selectObject(object);
        effectOf(*object, 0).x.setMovement(linear);
        effectOf(*object, 0).x.updateMovementFlags(1);
    }
    effectOf(*focus, 0).x.values = {1000, 2000, 3000};
    auto row = rowFor(focus);

    struct Command {
        const char* name;
        std::function<void()> run;
        std::function<void(Effect::EffectItemNumber&)> expect;
    };
    // The commands run on each other's results. The object has one middle point: ignoring it
    // leaves 2 values, a start and an end; the movement of one value keeps 1; back on the straight
    // movement there are 1 + 2 = 3 again. Setting the same movement twice must leave no step.
    const Command commands[] = {
        {"ignore the points", [&] { row->updateMovementFlag(linear, Effect::kFlagIgnoreSections); },
         [](Effect::EffectItemNumber& x) {
             EXPECT_EQ(x.flags & Effect::kFlagIgnoreSections, Effect::kFlagIgnoreSections);
             EXPECT_EQ(x.values.size(), 2u);
         }},
        {"a movement of one value", [&] { row->updateMovement(none); },
         [&none](Effect::EffectItemNumber& x) {
             EXPECT_EQ(x.movement, &none);
             EXPECT_EQ(x.values.size(), 1u);
         }},
        {"the same movement again", [&] { row->updateMovement(none); }, [](Effect::EffectItemNumber&) {}},
        {"back to straight", [&] { row->updateMovement(linear); },
         [&linear](Effect::EffectItemNumber& x) {
             EXPECT_EQ(x.movement, &linear);
             EXPECT_EQ(x.values.size(), 3u);
         }},
    };
    const std::string start = savedProject("start.zsp");
    std::string before = start;
    for (const Command& command : commands) {
        const size_t stepsBefore = steps();
        command.run();
        for (const Edit::ObjectHandle& object : {focus, same})
            command.expect(effectOf(*object, 0).x);
        const std::string after = savedProject("after.zsp");
        // The project text decides whether a step is due, so a command without effect is held to
        // adding none.
        const bool changed = after != before;
        EXPECT_EQ(steps(), stepsBefore + (changed ? 1 : 0)) << command.name;
        if (changed) {
            undo->undo();
            EXPECT_EQ(savedProject("undone.zsp"), before) << command.name;
            undo->redo();
            EXPECT_EQ(savedProject("redone.zsp"), after) << command.name;
        }
        before = after;
    }
    // Returning to the first movement is not an undo: the project still differs from the start.
    EXPECT_NE(before, start);
}

TEST_F(NumberRowTest, TabMovesThroughTheFieldsOfTheRowsInTheGroup) {
    const Edit::ObjectHandle object = makeWithSections(0, {50});
    pane->options.sectionViewMode = Component::kSectionShown;
    auto pair = rowFor(object);
    pane->options.sectionViewMode = Component::kSectionHidden;
    auto single = rowFor(object);
    single->setLayout(0, 20, 0, 20); // the next line
    single->updateRect();
    single->procMove();
    // The order of joining is the order of Tab: the pair's start and end, then the single row's
    // start, then round to the first again.
    const auto group = std::make_shared<Control::EditFocusGroup::Members>();
    pair->joinFocusGroup(group);
    single->joinFocusGroup(group);
    click(centre(pair->startSlider()));
    ASSERT_TRUE(pair->startSlider().textMode());
    type(u"\t");
    EXPECT_TRUE(pair->endSlider().textMode());
    type(u"\t");
    EXPECT_TRUE(single->startSlider().textMode());
    type(u"\t");
    EXPECT_TRUE(pair->startSlider().textMode()) << "the hidden end slider of the single row is passed over";
}

TEST_F(NumberRowTest, AMappedValueThatIsNotFiniteChangesNothing) {
    const Edit::ObjectHandle object = makeWithSections(0, {});
    effectOf(*object, 0).x.values = {2000, 2000};
    pane->options.sectionViewMode = Component::kSectionHidden;
    auto row = rowFor(object);
    const auto same = [](double value, bool) { return value; };
    for (double shown : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        // The first function turns the stored value into the shown one and the second turns it
        // back. An infinite or NaN result of the second must not reach the item, which keeps 2000.
        row->setValueMap(
            same, [shown](double, bool) { return shown; }, 0.001);
        click(centre(row->startSlider()));
        type(u"7");
        key(Key::Return);
        EXPECT_EQ(effectOf(*object, 0).x.values[0], 2000) << shown;
    }
    // Typing 7 gives 7 / 2 = 3.5 through the second function, stored as 3500.
    row->setValueMap(
        same, [](double value, bool) { return value / 2; }, 0.001);
    click(centre(row->startSlider()));
    type(u"7");
    key(Key::Return);
    EXPECT_EQ(effectOf(*object, 0).x.values[0], 3500)
        << "shown through the map, stored back through its inverse";
}

// An item that names its 0 shows the name on its sliders there, and its number elsewhere: the camera's
// default field of view and its want of a target layer, the waveform's automatic cells and gaps.
TEST_F(NumberRowTest, AnItemThatNamesItsZeroShowsTheNameThere) {
    const Edit::ObjectHandle object = makeWithSections(0, {});
    pane->options.sectionViewMode = Component::kSectionHidden;
    const auto camera = std::make_shared<Effect::CameraControl>();
    struct NumberCase {
        // A reference, so that storing a value through the constant case changes the camera's own
        // item.
        Effect::EffectItemNumber& item;
        std::u16string zero;
        std::u16string atZero; // the text of the values 0 and 1
        std::u16string atOne;
    };
    const NumberCase numbers[] = {
        {camera->fieldOfView, u"既定値", u"", u"1.00"},
        {camera->targetLayer, u"---", u"", u"1"},
        {camera->tilt, u"", u"0.00", u"1.00"},
    };
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(System::toUtf8String(c.item.name()));
        EffectItemNumberControl row(*block, camera, c.item, object, *pane, *formats);
        for (Control::SliderInputControl* slider : {&row.startSlider(), &row.endSlider()})
            EXPECT_EQ(slider->zeroText, c.zero);
        // At 0 the slider's own text is empty where a name takes its place; tilt has no name and
        // shows 0.00.
        EXPECT_EQ(row.startSlider().text(), c.atZero);
        c.item.storeValue(1, 0);
        row.updateValue();
        EXPECT_EQ(row.startSlider().text(), c.atOne);
    }
    const auto wave = std::make_shared<Effect::WaveImageInput>();
    for (Effect::EffectItemInteger* item : {&wave->horizontalResolution, &wave->verticalResolution,
                                            &wave->horizontalSpace, &wave->verticalSpace}) {
        SCOPED_TRACE(System::toUtf8String(item->name()));
        Component::EffectItemIntegerControl row(*block, wave, *item, object, *pane, false, *formats);
        EXPECT_EQ(row.slider().zeroText, u"---");
        EXPECT_EQ(row.slider().text(), u"");
    }
}

TEST_F(NumberRowTest, TypingUnderWayIsKeptAsItsOwnStepWhenAMenuCommandComes) {
    const Edit::ObjectHandle object = makeWithSections(0, {});
    pane->options.sectionViewMode = Component::kSectionHidden;
    auto row = rowFor(object);
    const std::string before = savedProject("before.zsp");
    click(centre(row->startSlider()));
    type(u"4");
    // The field is still open here, yet the typed 4 must already be in the project, as the first
    // undo below has to lead back to this text.
    const std::string typed = savedProject("typed.zsp");
    row->updateMovementFlag(*effectOf(*object, 0).x.movement, Effect::kFlagAcceleration);
    // Return closes the field after the command and must add no step: two undos reach the start,
    // the first taking back the flag and the second the 4.
    key(Key::Return);
    EXPECT_EQ(effectOf(*object, 0).x.values[0], 4000);
    EXPECT_EQ(effectOf(*object, 0).x.flags & Effect::kFlagAcceleration, Effect::kFlagAcceleration);
    undo->undo();
    EXPECT_EQ(savedProject("undone1.zsp"), typed);
    undo->undo();
    EXPECT_EQ(savedProject("undone2.zsp"), before);
}

TEST_F(NumberRowTest, TheMovementListComesBeforeTheFlagsAndItsChoiceSwitchesTheMovement) {
    const Edit::ObjectHandle object = makeWithSections(0, {});
    Effect::EffectItemNumber& x = effectOf(*object, 0).x;
    auto row = rowFor(object);
    Window::PopupMenu menu;
    row->fillMovementMenu(menu);
    EXPECT_EQ(listedFor, &x);
    const Platform::Ui::Menu& items = menu.menu();
    ASSERT_GT(items.itemCount(), 0);
    EXPECT_EQ(items.textAt(items.itemCount() - 1), u"中間点無視") << "the flags follow the list";
    const std::u16string instant = registry->findMovementDefine(u"瞬間移動").getName();
    uint32_t chosen = 0;
    for (int i = 0; i < items.itemCount(); ++i) {
        if (items.idAt(i) != 0 && items.textAt(i) == instant)
            chosen = items.idAt(i);
    }
    ASSERT_NE(chosen, 0u);
    // Runs the entry as if picked, which goes through the `choose` function that the row gave to
    // the filler.
    menu.runCommand(chosen);
    EXPECT_EQ(x.movement, &movement(u"瞬間移動"));

    Component::movementMenuFiller() = nullptr;
    Window::PopupMenu bare;
    row->fillMovementMenu(bare);
    EXPECT_EQ(bare.menu().idAt(0), 0u) << "without the registry list the menu opens on the flags' separator";
}

// Rows with a time setting pane beside them.
class NumberRowTimeTest : public NumberRowTest {
protected:
    void SetUp() override {
        NumberRowTest::SetUp();
        // The pane is reached through a global instance, so it is made before a test builds its
        // rows and removed first in TearDown, while the base fixture still stands.
        Component::EffectTimeSettingComponent::instance() =
            std::make_unique<Component::EffectTimeSettingComponent>();
    }
    void TearDown() override {
        Component::EffectTimeSettingComponent::instance().reset();
        NumberRowTest::TearDown();
    }
    Component::EffectTimeSettingComponent& timePane() {
        return *Component::EffectTimeSettingComponent::instance();
    }
};

TEST_F(NumberRowTimeTest, TheTimePaneTakesATimedItemFromTheClockOrAMovementChangeWhenItsOptionSaysSo) {
    struct Case {
        const char* name;
        const char16_t* from;
        const char16_t* to; // null: the clock icon
        int32_t showWindow;
        bool targeted;
    };
    // The clock is expected to work with the option at 0 as well. A movement change needs both the
    // option at 1 and a timed movement to set the target.
    const Case cases[] = {
        {"clock", u"直線移動(時間制御)", nullptr, 0, true},
        {"changed to a timed movement", u"直線移動", u"直線移動(時間制御)", 1, true},
        {"changed with the option off", u"直線移動", u"直線移動(時間制御)", 0, false},
        {"changed to an untimed movement", u"直線移動(時間制御)", u"瞬間移動", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Edit::ObjectHandle object = makeWithSections(int32_t(&c - cases), {});
        effectOf(*object, 0).x.setMovement(movement(c.from));
        scene().focusObject = object;
        timePane().showWindowTargetMovement = c.showWindow;
        // Without this the target of an earlier case would still stand, and the cases that expect
        // none would fail.
        timePane().editor().clearTarget();
        auto row = rowFor(object);
        if (c.to) {
            row->updateMovement(movement(c.to));
        } else {
            ASSERT_TRUE(row->nameButton().iconClickCallback);
            row->nameButton().iconClickCallback(row->nameButton());
        }
        EXPECT_EQ(timePane().editor().targetItem(), c.targeted ? &effectOf(*object, 0).x : nullptr);
        if (c.targeted) {
            EXPECT_EQ(timePane().editor().targetObject(), object);
            EXPECT_FALSE(timePane().hidden());
        }
    }
}

} // namespace
