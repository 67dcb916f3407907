/*
 * Puts a movie, waveform or scene effect on an object, focuses the object and checks the rows that
 * the pane builds for it. A row maker table, swapped in for the fixture's lifetime, decides which
 * kind of item gets which row. The tests find a row through the first block by the item it shows,
 * drive it with simulated clicks, keys and menu answers, and then compare the effect's own values,
 * the row's look or the number of undo steps. Undo, redo, folding or a new focus can replace rows,
 * so they are looked up again after such changes.
 */
#include "panes/MediaRows.h"

#include "MenuScript.h"
#include "RowFixture.h"
#include "controls/WindowMenu.h"
#include "objects/SceneLoad.h"
#include "panes/ChoiceRows.h"
#include "panes/ColorFileRows.h"
#include "panes/EffectBlock.h"
#include "panes/NumberRow.h"
#include "panes/ValueRows.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Component::EffectItemControlKind;
using Effect::MovieLoad;
using namespace TestSupport;

// The pane's blocks make number and file rows with the fixture's text formats, and no others.
class FixtureRowMakers {
public:
    // The table is shared by the whole program, so a copy is kept before it is cleared. A kind
    // outside the list below has no maker while the fixture lives.
    explicit FixtureRowMakers(std::optional<Resource::TextFormatList>& formats)
        : saved_(Component::rowMakers()) {
        auto& makers = Component::rowMakers();
        makers.clear();
        for (const EffectItemControlKind kind :
             {EffectItemControlKind::Number, EffectItemControlKind::File, EffectItemControlKind::Button,
              EffectItemControlKind::CheckButton, EffectItemControlKind::Scene,
              EffectItemControlKind::Integer}) {
            // `kind` is copied since the loop variable ends with each turn. `formats` is held by
            // reference and read only when a row is made, so this object can be built before the
            // list is filled, but the list must be filled by the first row and outlive the makers.
            makers[kind] =
                [kind,
                 &formats](Component::EffectBlock& block, const Component::EffectHandle& effect,
                           Effect::EffectItem& item) -> std::shared_ptr<Component::EffectItemBaseControl> {
                if (kind == EffectItemControlKind::File)
                    return Component::makeColorFileRow(kind, block, effect, item, block.object(), *formats);
                if (kind == EffectItemControlKind::Scene)
                    return Component::makeChoiceRow(kind, block, effect, item, block.object(), *formats);
                return Component::makeValueRow(kind, block, effect, item, block.object(), block.pane(),
                                               *formats);
            };
        }
    }
    // The saved table comes back when the test's object is destroyed, which is after TearDown, so
    // the next test starts from the table as it was.
    ~FixtureRowMakers() { Component::rowMakers() = saved_; }
    FixtureRowMakers(const FixtureRowMakers&) = delete;
    FixtureRowMakers& operator=(const FixtureRowMakers&) = delete;

private:
    std::map<EffectItemControlKind, Component::RowMaker> saved_;
};

class MediaRowsTest : public RowFixture {
protected:
    void SetUp() override {
        RowFixture::SetUp();
        // The block headers paint with the object colours too.
        std::string style = folder.readFile("install/style.conf");
        // 8 is the length of the header with its line break, so the keys land on the line right
        // under it and belong to that section.
        style.insert(style.find("[Color]\n") + 8,
                     "ObjectVideo=2080c0\nObjectVideoSelect=c08020\nObjectSection=ff4000\n"
                     "FrameCursor=800000\nBorderSelect=ff80ff\nGroupingHover=304050\n"
                     "GroupingSelect=a0b0c0\n");
        folder.writeFile("install/style.conf", style);
        // The old service is destroyed before the new one is built; a plain assignment would have
        // both alive for a moment. It is remade only after the file holds the added colours.
        settings.reset();
        settings = std::make_unique<Setting::SettingService>();
    }

    FixtureRowMakers makers{formats};
    // An object whose input is a movie without a file, focused so that the pane shows it.
    std::shared_ptr<MovieLoad> showMovie() {
        object = make(u"画像ファイル", 0, 0, 99);
        auto movie = std::make_shared<MovieLoad>();
        movie->position.resizeValues(2);
        // The effect is replaced before the object gets the focus, so the blocks are built for the
        // movie and not for the effect that make gave it.
        object->effects[0] = movie;
        edit->setFocusObject(object);
        return movie;
    }
    // An object whose input is a waveform without a file, focused so that the pane shows it.
    std::shared_ptr<Effect::WaveImageInput> showWave() {
        object = make(u"画像ファイル", 0, 0, 99);
        auto wave = std::make_shared<Effect::WaveImageInput>();
        object->effects[0] = wave;
        edit->setFocusObject(object);
        return wave;
    }
    // Fetches the block anew on each call. Keep the reference only while nothing rebuilds the
    // pane; after undo, redo or a new focus it may refer to a destroyed block.
    Component::EffectBlock& firstBlock() {
        EXPECT_FALSE(pane->effectSettings().empty());
        return *pane->effectSettings().front();
    }

    Edit::ObjectHandle object;
};

TEST_F(MediaRowsTest, ThePositionRowCountsFramesOnlyWhileThePaneShowsFramesAndTheFileRowTellsAboutItsFile) {
    for (const int32_t byFrame : {0, 1}) {
        SCOPED_TRACE(byFrame);
        pane->options.displayPositionByFrame = byFrame;
        const auto movie = showMovie();
        Component::EffectBlock& block = firstBlock();
        auto* position =
            dynamic_cast<Component::EffectItemNumberControl*>(block.findItemControl(movie->position));
        ASSERT_TRUE(position);
        for (Control::SliderInputControl* slider : {&position->startSlider(), &position->endSlider()}) {
            // Counting frames is done by a value map on the slider: on with the option at 1,
            // absent at 0. With the map, one step is one whole frame.
            EXPECT_EQ(slider->valueMapped, byFrame == 1);
            if (byFrame == 1) {
                EXPECT_EQ(slider->mappedStep, 1.0);
            }
        }
        Component::EffectItemBaseControl* file = block.findItemControl(movie->file);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->hoverAction) << "a tooltip request asks the movie about its file";
        auto* fileRow = dynamic_cast<Component::EffectItemFileControl*>(file);
        ASSERT_TRUE(fileRow);
        EXPECT_FALSE(fileRow->extraButton) << "a movie without a YUV picture has nothing to set";
    }
}

TEST_F(MediaRowsTest, TabMovesThroughTheFieldsOfTheBlocksRows) {
    // With the sections hidden a number row shows one slider, so a single Tab leads from the
    // position to the speed and not to the position's own end slider.
    pane->options.sectionViewMode = Component::kSectionHidden;
    const auto movie = showMovie();
    Component::EffectBlock& block = firstBlock();
    auto* position =
        dynamic_cast<Component::EffectItemNumberControl*>(block.findItemControl(movie->position));
    auto* speed = dynamic_cast<Component::EffectItemNumberControl*>(block.findItemControl(movie->speed));
    ASSERT_TRUE(position && speed);
    click(centre(position->startSlider()));
    ASSERT_TRUE(position->startSlider().textMode());
    type(u"\t");
    EXPECT_TRUE(speed->startSlider().textMode());
}

TEST_F(MediaRowsTest, TheYuvButtonSitsAtTheFileRowsEndAndEachChoiceIsOneStep) {
    const auto movie = showMovie();
    auto* fileRow =
        dynamic_cast<Component::EffectItemFileControl*>(firstBlock().findItemControl(movie->file));
    ASSERT_TRUE(fileRow);
    Component::EffectItemFileControl& row = *fileRow;
    // Copied before the button is added, since adding it shortens the field. Should a row start at
    // x 0 and be 280 wide, the button would run from 216 to 276 and the field would end at 212.
    const Window::Rect before = row.field.fullRect();
    Component::addYuvButton(row, *movie);
    ASSERT_TRUE(row.extraButton);
    const Window::Rect button = row.extraButton->fullRect();
    const Window::Rect& whole = row.fullRect();
    // As wide as the name column, at the content's right end 4 in from the row's; the field stops a margin
    // before it.
    EXPECT_EQ(button, (Window::Rect{whole.x + whole.width - 64, before.y, 60, before.height}));
    EXPECT_EQ(row.field.fullRect().x, before.x);
    EXPECT_EQ(row.field.fullRect().x + row.field.fullRect().width, button.x - 4);

    // The menu's items under both submenus, "*" on the checked ones, answering `choice`. Undo and redo
    // rebuild the block, whose row gets the button again: a file without a YUV picture would not offer it.
    const auto open = [&](const std::u16string& choice) {
        auto* current =
            dynamic_cast<Component::EffectItemFileControl*>(firstBlock().findItemControl(movie->file));
        if (!current->extraButton)
            Component::addYuvButton(*current, *movie);
        std::vector<std::u16string> shown, titles;
        Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            uint32_t chosen = 0;
            for (int i = 0; i < menu.itemCount(); ++i)
                titles.push_back(menu.textAt(i) + (menu.isEnabledAt(i) ? u"" : u" (greyed)"));
            const uint32_t first = Window::RootMenu::FirstCommandId;
            // Looks at 32 ids from the first command id on, passing over those without an item.
            // Were a text to occur twice, the higher id would be answered.
            for (uint32_t id = first; id < first + 32; ++id) {
                const std::optional<std::u16string> text = menu.itemText(id);
                if (!text)
                    continue;
                shown.push_back(*text + (menu.isItemChecked(id) ? u"*" : u""));
                if (*text == choice)
                    chosen = id;
            }
            return chosen;
        });
        click(centre(*current->extraButton));
        // The runner refers to `shown`, `titles` and `choice`, so it is taken away before they go
        // out of scope.
        Platform::Ui::Menu::setRunner({});
        EXPECT_EQ(titles, (std::vector<std::u16string>{u"YUV色空間", u"YUVレンジ"}));
        return shown;
    };
    const auto has = [](const std::vector<std::u16string>& texts, const std::u16string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const size_t stepsBefore = steps();
    std::vector<std::u16string> shown = open(u"Full");
    // The texts were taken as the menu opened, before the pick took effect: range 0 still marks
    // Limited, though range is 1 afterwards.
    EXPECT_TRUE(has(shown, u"自動*"));
    EXPECT_TRUE(has(shown, u"Limited*"));
    EXPECT_TRUE(has(shown, u"Full"));
    EXPECT_EQ(movie->yuv.range, 1);
    EXPECT_EQ(movie->yuv.matrix, 0);
    EXPECT_EQ(steps(), stepsBefore + 1);
    undo->undo();
    EXPECT_EQ(movie->yuv.range, 0);
    undo->redo();
    shown = open(u"");
    EXPECT_TRUE(has(shown, u"Full*"));
    EXPECT_TRUE(has(shown, u"Limited"));
    EXPECT_EQ(steps(), stepsBefore + 1) << "a closed menu changes nothing";
}

TEST_F(MediaRowsTest, AFileRowWithoutAFileShowsItsEffectsEmptyText) {
    struct Case {
        const char* what;
        // Called inside the loop, so each object is made and focused just before its row is
        // examined. The item stays valid because the focused object holds the effect.
        std::function<Effect::EffectItemFile&()> show;
        std::u16string empty;
    };
    // The return type is spelled out since a lambda returns a copy by default, and the edits below
    // must reach the item that the row shows.
    const std::vector<Case> cases = {
        {"movie", [&]() -> Effect::EffectItemFile& { return showMovie()->file; }, u"未選択"},
        {"waveform", [&]() -> Effect::EffectItemFile& { return showWave()->file; }, u"現在のシーンの音声"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Effect::EffectItemFile& file = c.show();
        auto* row = dynamic_cast<Component::EffectItemFileControl*>(firstBlock().findItemControl(file));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->field.text, c.empty);
        file.path = u"/data/sound/talk.wav";
        // The path was changed behind the row's back, so the row has to be told. It shows the last
        // part of the path only.
        row->updateValue();
        EXPECT_EQ(row->field.text, u"talk.wav");
        file.path.clear();
        row->updateValue();
        EXPECT_EQ(row->field.text, c.empty);
    }
}

TEST_F(MediaRowsTest, AFileRowTakesTheSelectedLookWhileItsBlockIsSelected) {
    const auto movie = showMovie();
    Component::EffectBlock& block = firstBlock();
    auto* row = dynamic_cast<Component::EffectItemFileControl*>(block.findItemControl(movie->file));
    ASSERT_TRUE(row);
    // Compares the addresses of the brushes, not their colours, so two slots of the same colour
    // would still be told apart.
    const auto looksSelected = [row] {
        return &row->field.backgroundBrushProvider() ==
               &row->field.resources().brush(Window::BrushSlot::GroupingSelect);
    };
    EXPECT_FALSE(looksSelected());
    // The block is selected while its menu is open.
    MenuScript menu;
    std::optional<bool> whileOpen;
    menu.whileOpen = [&] { whileOpen = looksSelected(); };
    send(MessageKind::ContextMenu, block.fullRect().x + 100, block.fullRect().y + 10);
    ASSERT_EQ(menu.count, 1);
    EXPECT_EQ(whileOpen, std::optional<bool>(true));
    EXPECT_FALSE(looksSelected());
}

TEST_F(MediaRowsTest, TheWaveformsPresetButtonOffersThePresetsAndAChoiceIsOneStep) {
    const auto wave = showWave();
    const auto presetRow = [&]() -> Component::EffectItemButtonControl& {
        auto* row =
            dynamic_cast<Component::EffectItemButtonControl*>(firstBlock().findItemControl(wave->preset));
        EXPECT_TRUE(row);
        return *row;
    };
    pane->relayoutBlocks();
    // The button and the two switches share a line, a third each.
    const Window::Rect button = presetRow().fullRect();
    const Window::Rect spectrum = firstBlock().findItemControl(wave->spectrum)->fullRect();
    const Window::Rect mirror = firstBlock().findItemControl(wave->mirror)->fullRect();
    EXPECT_EQ(spectrum.y, button.y);
    EXPECT_EQ(mirror.y, button.y);
    EXPECT_LE(button.x + button.width, spectrum.x);
    EXPECT_LE(spectrum.x + spectrum.width, mirror.x);
    EXPECT_GT(firstBlock().findItemControl(wave->horizontalResolution)->fullRect().y, button.y);

    const size_t stepsBefore = steps();
    {
        TestSupport::MenuScript menu(u"Type5");
        click(centre(presetRow().button()));
        EXPECT_EQ(menu.count, 1);
        EXPECT_EQ(menu.shown, (std::vector<std::string>{"Type1", "Type2", "Type3", "Type4", "Type5"}));
    }
    const auto grid = [&] {
        return std::vector<int32_t>{
            wave->horizontalResolution.value, wave->verticalResolution.value, wave->horizontalSpace.value,
            wave->verticalSpace.value,        wave->spectrum.value,           wave->mirror.value};
    };
    // Type5 sets cells of 40 by 40, a horizontal gap of 80, no vertical gap and both switches on.
    // All of it is one step, so a single undo brings the six zeros back.
    EXPECT_EQ(grid(), (std::vector<int32_t>{40, 40, 80, 0, 1, 1}));
    EXPECT_EQ(steps(), stepsBefore + 1);
    undo->undo();
    EXPECT_EQ(grid(), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    undo->redo();
    EXPECT_EQ(grid(), (std::vector<int32_t>{40, 40, 80, 0, 1, 1}));

    // Folded and unfolded, the remade button still opens the menu; a closed menu changes nothing.
    Component::EffectBlock& block = firstBlock();
    // The first click folds the block and the second unfolds it. The block itself stays, so one
    // reference serves both clicks.
    for (int i = 0; i < 2; ++i)
        click(centre(block.header().foldButton()));
    TestSupport::MenuScript closed;
    click(centre(presetRow().button()));
    EXPECT_EQ(closed.count, 1);
    EXPECT_EQ(steps(), stepsBefore + 1);
}

// Keeps the tooltips the effects ask for.
struct KeptTips : Edit::ToolTip {
    // The provider member offers this object for as long as it lives, so tips are collected only
    // inside the scope that declares it.
    void showToolTip(const std::u16string& text) override { texts.push_back(text); }
    std::vector<std::u16string> texts;
    System::Provider<Edit::ToolTip> provider{*this};
};

TEST_F(MediaRowsTest, RestingOnTheSceneObjectsSceneRowTellsAboutTheChosenScene) {
    const auto intro = edit->project.findOrCreateScene(1);
    intro->name = u"Intro";
    intro->lastFrame = 89;
    struct Case {
        int32_t scene;
        std::vector<std::u16string> tips;
    };
    for (const Case& c : std::vector<Case>{{1, {intro->getInformationText()}}, {0, {}}}) {
        SCOPED_TRACE(c.scene);
        object = make(u"画像ファイル", 0, 0, 99);
        auto scene = std::make_shared<Effect::SceneLoad>();
        scene->scene.value = c.scene;
        object->effects[0] = scene;
        edit->setFocusObject(object);
        auto* row =
            dynamic_cast<Component::EffectItemSceneControl*>(firstBlock().findItemControl(scene->scene));
        ASSERT_TRUE(row);
        KeptTips tips;
        const Window::Point at = centre(row->sceneName);
        // The move puts the pointer over the scene name; the hover message after it is what stands
        // for resting there.
        send(MessageKind::MouseMove, at.x, at.y);
        send(MessageKind::MouseHover, at.x, at.y);
        EXPECT_EQ(tips.texts, c.tips);
    }
}

} // namespace
