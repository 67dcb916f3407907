#include "panes/ObjectListPane.h"

#include "../timeline/ProjectDoubles.h"
#include "MenuScript.h"
#include "PaneWindowFixture.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectService.h"
#include "media/TextFormat.h"
#include "platform/ui/Message.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Component::ObjectButtonControl;
using Component::ObjectListComponent;
using Window::BitmapSlot;
namespace Key = Platform::Ui::Key;
using Platform::Ui::MessageKind;
using namespace TestSupport;

// What a row shows, to compare rows with the objects they should show.
struct RowView {
    // Compared by address, so two objects with equal contents still count as different. Nothing is
    // owned here: the handle held by the test or the scene must outlive the view.
    const Edit::Object* object;
    BitmapSlot icon;
    bool locked;
    bool shown;
    bool lockButton;
    bool operator==(const RowView&) const = default;
};

// Lets a failed comparison print readable rows. A row without an object prints layer -1 instead of
// reading through a null pointer.
std::ostream& operator<<(std::ostream& out, const RowView& row) {
    return out << "{layer " << (row.object ? row.object->layer : -1) << ", icon " << int(row.icon)
               << ", lock " << row.locked << ", shown " << row.shown << ", lock button " << row.lockButton
               << "}";
}

class ObjectListPaneTest : public PaneWindowFixture {
protected:
    // Base classes are constructed before members, so the null initializer of tip runs after
    // keeping(tip) has been evaluated. A pointer stored through it must therefore arrive after
    // construction, or it would be wiped.
    ObjectListPaneTest() : PaneWindowFixture(makeTimelineEffect, 300, 400, keeping(tip)) {}
    void SetUp() override {
        // The pixel checks depend on these values: ButtonBodySelect ffff00 is the {1, 1, 0} the
        // tests call chosen, and ListItemHeight 20 is the unit behind the offsets used for clicks
        // and samples. Changing either means changing those tests too.
        setUpWindow(std::string("[Font]\nControl=12\n[Color]\n") + kRangeColours +
                        "ButtonBodySelect=ffff00\nGrouping=808080\nBorder=c0c0c0\nBorderFocus="
                        "ffffff\nTitleHeader=303030\n"
                        "[Layout]\nListItemHeight=20\nTitleHeaderHeight=22\nScrollBarSize=10\n",
                    {0, 0, 300, 400});
        // The registry's own text input and audio group control, beside the fixture's effects.
        registry->registerEffect("TimelineEffect",
                                 [] { return std::make_shared<TimelineEffect>(u"テキスト", 0x0101, 1); });
        registry->registerEffect("TimelineEffect", [] {
            return std::make_shared<TimelineEffect>(u"グループ制御(音声)", 0x0204, 2);
        });
        // Made last, when the settings and the effects it draws on are in place.
        makePane();
    }
    // The pane goes first because its end still writes its options into the settings, which belong
    // to what the base class takes down.
    void TearDown() override {
        pane.reset();
        PaneWindowFixture::TearDown();
    }

    // Also used by tests that want a second pane. They reset the first one beforehand: a plain
    // assignment would construct the new pane before destroying the old, and the new one would
    // read the settings too early to see what the old one leaves behind.
    void makePane() {
        pane = std::make_unique<ObjectListComponent>();
        pane->updateRect(false);
        pane->setShow(true);
        pane->procMove();
    }

    // A row has a lock button control even when it offers none, so its presence is judged by a
    // width above zero. The checked state is copied either way.
    std::vector<RowView> rows() {
        std::vector<RowView> views;
        for (const auto& row : pane->rows())
            views.push_back({row->object().get(), row->icon(), row->lockButton().checked,
                             row->visibleButton().checked, row->lockButton().fullRect().width > 0});
        return views;
    }
    // Takes the two flags from the object's first effect at the moment of the call, so set locked
    // and disabled before calling. Shown is the reverse of disabled. The icon and the lock button
    // come from the caller, since they are the expectation under test.
    RowView viewOf(const Edit::ObjectHandle& object, BitmapSlot icon, bool lockButton = true) {
        const Effect::EffectBase& first = *object->effects.front();
        return {object.get(), icon, first.locked, !first.disabled, lockButton};
    }
    // Keeps the order of the rows, so a comparison with this list checks the layer order as well
    // as the membership.
    std::vector<const Edit::Object*> listed() {
        std::vector<const Edit::Object*> objects;
        for (const auto& row : pane->rows())
            objects.push_back(row->object().get());
        return objects;
    }
    // Goes through the edit service and calls nothing on the pane: the rows must follow the frame
    // by themselves.
    void cursor(int32_t frame) { edit->setCurrentFrame(frame); }

    // A left press and release in the middle of the row's name.
    void click(size_t row) {
        const Window::Rect& r = pane->rows().at(row)->fullRect();
        send(MessageKind::LButtonDown, r.x + 40, r.y + 10);
        send(MessageKind::LButtonUp, r.x + 40, r.y + 10);
    }
    // Aims two pixels inside the top left corner, so the button must already have been laid out
    // with a size; tests call procMove or paint beforehand.
    void clickButton(Window::WindowControl& button) {
        const Window::Rect& r = button.fullRect();
        send(MessageKind::LButtonDown, r.x + 2, r.y + 2);
        send(MessageKind::LButtonUp, r.x + 2, r.y + 2);
    }
    // Paints first and then samples. Use paintedBody instead where the point is that the pane has
    // repainted without being asked, since this call would hide a missing repaint.
    Canvas::Color bodyPixel(size_t row) {
        pane->procPaint();
        return paintedBody(row);
    }
    // The body as the pane's own repaints left it.
    Canvas::Color paintedBody(size_t row) {
        const Window::Rect& r = pane->rows().at(row)->fullRect();
        // Two row heights in and one pixel below the top edge: a row at 0, 20 is sampled at 40,
        // 21. A selected row gives the selection colour here.
        return pixel(uint32_t(r.x + 2 * 20), uint32_t(r.y + 1));
    }

    // Filled through keeping(tip) and not owned by the test, so it is checked for null before the
    // first read.
    QuietTip* tip = nullptr;
    std::unique_ptr<ObjectListComponent> pane;
};

// Four ranges on three layers make the list change at known frames: layer 0 holds 0 to 100 and
// then 101 to 200, layer 2 holds 50 to 150, layer 3 holds 0 to 30. At frame 100 that gives the
// first picture and the sound, at 101 the second picture and the sound.
TEST_F(ObjectListPaneTest, ListsOneObjectPerLayerUnderTheCursorOutputsNever) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 100);
    const Edit::ObjectHandle later = make(u"画像ファイル", 0, 101, 200);
    const Edit::ObjectHandle sound = make(u"音声ファイル", 2, 50, 150);
    const Edit::ObjectHandle blur = make(u"ぼかし", 3, 0, 30);
    // Layer 5 lies under the cursor from 0 to 200 but appears in no expected list, because its
    // first effect is now an output.
    make(u"画像ファイル", 5, 0, 200)->effects.front() = registry->createEffect(u"標準描画");
    // Starts beyond the highest frame tried, 250, so it must stay out of the list throughout.
    make(u"画像ファイル", 7, 300, 400);
    struct Case {
        int32_t frame;
        std::vector<const Edit::Object*> objects;
    };
    const Case cases[] = {
        {0, {image.get(), blur.get()}},
        {30, {image.get(), blur.get()}}, // the end frame still counts
        {31, {image.get()}},
        {100, {image.get(), sound.get()}},
        {101, {later.get(), sound.get()}},
        {250, {}},
        // Back and forth again: what the last look found is no answer for another frame.
        {100, {image.get(), sound.get()}},
        {0, {image.get(), blur.get()}},
        {200, {later.get()}},
        {150, {later.get(), sound.get()}},
    };
    for (const Case& c : cases) {
        cursor(c.frame);
        EXPECT_EQ(listed(), c.objects) << "frame " << c.frame;
        // The pane's object list and its rows are separate collections and have to stay the same
        // length.
        EXPECT_EQ(pane->objects().size(), c.objects.size()) << "frame " << c.frame;
    }
    // Objects gone from a layer between two looks.
    edit->setFocusObject(image);
    // Deletes the focus object while the cursor still stands at 150, where that object is not
    // listed. The later look at frame 20 must find it gone, and the look at 120 must still find
    // the second object, which is now alone on layer 0.
    Edit::EditCommand::deleteObject();
    cursor(20);
    EXPECT_EQ(listed(), (std::vector<const Edit::Object*>{blur.get()}));
    cursor(120);
    EXPECT_EQ(listed(), (std::vector<const Edit::Object*>{later.get(), sound.get()}));
}

// Each object has to pass two checks: video or audio, and control, filter or media. The option
// values stand in that order, so {0, 1, 0, 0, 1} leaves the sound file alone: the volume filter
// passes as audio but fails as a filter, and the camera passes as audio but fails as a control.
TEST_F(ObjectListPaneTest, OptionsFilterByKindAndMedia) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 10);
    const Edit::ObjectHandle sound = make(u"音声ファイル", 1, 0, 10);
    const Edit::ObjectHandle movie = make(u"動画ファイル", 2, 0, 10); // video and audio: counts as video
    const Edit::ObjectHandle blur = make(u"ぼかし", 3, 0, 10);
    const Edit::ObjectHandle volume = make(u"音量調整", 4, 0, 10);
    const Edit::ObjectHandle group = make(u"グループ制御", 5, 0, 10);
    const Edit::ObjectHandle camera = make(u"カメラ制御", 6, 0, 10); // camera media: an audio option
    struct Case {
        const char* what;
        Component::ObjectListOptions options;
        std::vector<const Edit::Object*> objects;
    };
    const auto all = std::vector<const Edit::Object*>{image.get(),  sound.get(), movie.get(), blur.get(),
                                                      volume.get(), group.get(), camera.get()};
    const Case cases[] = {
        {"all", {}, all},
        {"no video", {0, 1, 1, 1, 1}, {sound.get(), volume.get(), camera.get()}},
        {"no audio", {1, 0, 1, 1, 1}, {image.get(), movie.get(), blur.get(), group.get()}},
        {"no control", {1, 1, 0, 1, 1}, {image.get(), sound.get(), movie.get(), blur.get(), volume.get()}},
        {"no filter", {1, 1, 1, 0, 1}, {image.get(), sound.get(), movie.get(), group.get(), camera.get()}},
        {"no media", {1, 1, 1, 1, 0}, {blur.get(), volume.get(), group.get(), camera.get()}},
        {"audio media only", {0, 1, 0, 0, 1}, {sound.get()}},
        {"nothing", {0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        pane->options = c.options;
        // The options are assigned directly, without the menu, so the list is rebuilt by hand to
        // apply them.
        pane->rebuild();
        EXPECT_EQ(listed(), c.objects) << c.what;
    }
}

// Icons follow from the first effect and the clipping flag, while the button states follow from
// that effect's flags.
TEST_F(ObjectListPaneTest, RowsShowIconsByRegisteredNameAndTheEffectStates) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 10);
    const Edit::ObjectHandle clipped = make(u"画像ファイル", 1, 0, 10);
    clipped->clipping = true;
    const Edit::ObjectHandle movie = make(u"動画ファイル", 2, 0, 10);
    const Edit::ObjectHandle text = make(u"テキスト", 3, 0, 10);
    const Edit::ObjectHandle lookalike = make(u"画像ファイル", 4, 0, 10);
    const std::u16string sameText = u"テキスト"; // the same text, not the registry's name object
    // Carries the same numbers as the registered text input but another name pointer. The row
    // therefore gets the general Picture icon and not LetterT, which shows that names are matched
    // by address and not by spelling.
    lookalike->effects.front() = std::make_shared<TimelineEffect>(sameText.c_str(), 0x0101, 1);
    const Edit::ObjectHandle sound = make(u"音声ファイル", 5, 0, 10);
    sound->effects.front()->locked = true; // an audio-only row has no lock button whatever the flag
    const Edit::ObjectHandle camera = make(u"カメラ制御", 6, 0, 10);
    const Edit::ObjectHandle group = make(u"グループ制御", 7, 0, 10);
    const Edit::ObjectHandle groupAudio = make(u"グループ制御(音声)", 8, 0, 10);
    const Edit::ObjectHandle partial = make(u"部分フィルタ", 9, 0, 10);
    const Edit::ObjectHandle blur = make(u"ぼかし", 10, 0, 10);
    blur->effects.front()->disabled = true;
    const Edit::ObjectHandle volume = make(u"音量調整", 11, 0, 10);
    image->effects.front()->locked = true;
    // The flags above were set directly on the effects, so the rows have to be filled again before
    // they are compared.
    pane->rebuild();
    // Cases worth keeping apart: clipping replaces the picture icon, a video filter gets Sparkles
    // while the partial filter and the audio filter get Gear, and the camera keeps its lock button
    // although the options count it as audio.
    const std::vector<RowView> expected = {
        viewOf(image, BitmapSlot::Picture),
        viewOf(clipped, BitmapSlot::ClippingOn),
        viewOf(movie, BitmapSlot::FilmStrip),
        viewOf(text, BitmapSlot::LetterT),
        viewOf(lookalike, BitmapSlot::Picture),
        viewOf(sound, BitmapSlot::Loudspeaker, false),
        viewOf(camera, BitmapSlot::CameraOn),
        viewOf(group, BitmapSlot::LinkOn),
        viewOf(groupAudio, BitmapSlot::LinkOn, false),
        viewOf(partial, BitmapSlot::Gear),
        viewOf(blur, BitmapSlot::Sparkles),
        viewOf(volume, BitmapSlot::Gear, false),
    };
    EXPECT_EQ(rows(), expected);
    // The wording depends on the kind of object: row 10 is a filter and speaks of enabling the
    // effect, row 0 is a picture and speaks of showing the object.
    EXPECT_EQ(pane->rows().at(10)->visibleButton().toolTipText, u"フィルタ効果の有効・無効");
    EXPECT_EQ(pane->rows().at(0)->visibleButton().toolTipText, u"オブジェクトの表示・非表示");
}

// Frames 5 and 15 both have two objects, one on each layer, but of different kinds. The same row
// controls must be kept and refilled, so whatever a row derives from its object has to be set
// again: icon, flags, lock button and tooltip. A value set only at construction would go stale
// here.
TEST_F(ObjectListPaneTest, ACursorStepKeepingTheCountReusesTheRows) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 10);
    const Edit::ObjectHandle blur = make(u"ぼかし", 0, 11, 20);
    const Edit::ObjectHandle movie = make(u"動画ファイル", 1, 0, 10);
    const Edit::ObjectHandle sound = make(u"音声ファイル", 1, 11, 20);
    sound->effects.front()->locked = true;
    cursor(5);
    // Addresses of the controls themselves, to tell a reused row from a new one with the same
    // contents.
    std::vector<const ObjectButtonControl*> before;
    for (const auto& row : pane->rows())
        before.push_back(row.get());

    cursor(15);
    std::vector<const ObjectButtonControl*> after;
    for (const auto& row : pane->rows())
        after.push_back(row.get());
    EXPECT_EQ(after, before);
    EXPECT_EQ(rows(), (std::vector<RowView>{viewOf(blur, BitmapSlot::Sparkles),
                                            viewOf(sound, BitmapSlot::Loudspeaker, false)}));
    EXPECT_EQ(pane->rows().at(0)->visibleButton().toolTipText, u"フィルタ効果の有効・無効");

    cursor(5); // the lock button comes back with a picture
    EXPECT_EQ(rows(), (std::vector<RowView>{viewOf(image, BitmapSlot::Picture),
                                            viewOf(movie, BitmapSlot::FilmStrip)}));
    EXPECT_EQ(pane->rows().at(0)->visibleButton().toolTipText, u"オブジェクトの表示・非表示");

    make(u"画像ファイル", 2, 0, 10); // a third object: rows made anew
    // Frame 6 lies inside the three objects that run from 0 to 10, so the count goes from two to
    // three.
    cursor(6);
    ASSERT_EQ(pane->rows().size(), 3u);
}

TEST_F(ObjectListPaneTest, FocusAndSelectionRepaintTheRowsThemselves) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 10);
    const Edit::ObjectHandle movie = make(u"動画ファイル", 1, 0, 10);
    pane->rebuild();
    pane->procMove();
    const Canvas::Color body{0, 0, 1, 1}, chosen{1, 1, 0, 1};
    struct Case {
        const char* change;
        std::function<void()> run;
        Canvas::Color first, second;
    };
    // The cases run in order and build on each other. After the first, movie stays the focus
    // object, so selecting image alone must turn movie's row back to the plain body, and ending
    // the selection must colour it again. Reordering the cases changes the expected colours.
    const std::vector<Case> cases = {
        {"focus", [&] { edit->setFocusObject(movie); }, body, chosen},
        // A selection outweighs the focus object.
        {"select", [&] { edit->selectObject(image, true); }, chosen, body},
        {"select both", [&] { edit->selectObject(movie, true); }, chosen, chosen},
        {"unselect", [&] { edit->clickObject(nullptr); }, body, chosen},
        {"focus off", [&] { edit->setFocusObject({}); }, body, body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Wiped before each change, so a matching pixel can only come from a repaint the change
        // itself set off.
        picture.surface().fill(Canvas::Color{});
        c.run();
        EXPECT_EQ(paintedBody(0), c.first);
        EXPECT_EQ(paintedBody(1), c.second);
    }
}

TEST_F(ObjectListPaneTest, FollowsCommandsSceneSwitchesAndUndo) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 10);
    const Edit::ObjectHandle movie = make(u"動画ファイル", 1, 0, 10);
    pane->rebuild();
    ASSERT_EQ(listed(), (std::vector<const Edit::Object*>{image.get(), movie.get()}));

    edit->setFocusObject(movie);
    // Acts on the focus object, hence the call before it; the row must disappear without a
    // rebuild.
    Edit::EditCommand::deleteObject();
    EXPECT_EQ(listed(), (std::vector<const Edit::Object*>{image.get()}));
    undo->undo();
    ASSERT_EQ(pane->rows().size(), 2u);
    EXPECT_EQ(pane->rows().at(1)->object()->layer, 1);

    // Scene 1 holds no objects, so the list empties, and going back to scene 0 restores both rows.
    edit->updateScene(1);
    EXPECT_TRUE(pane->rows().empty());
    edit->updateScene(0);
    EXPECT_EQ(pane->rows().size(), 2u);

    // A new scene is current and empty; deleting it brings the first scene's rows back.
    ScriptedBoxes boxes;
    // The answers are queued before the calls that ask for them: the settings for the new scene
    // here, the confirmation before the deletion.
    boxes.scenes.push_back(Edit::SceneSettings{u"新"});
    ASSERT_TRUE(edit->createNewScene());
    EXPECT_TRUE(pane->rows().empty());
    boxes.confirms.push_back(true);
    edit->deleteScene(scene().id);
    EXPECT_EQ(scene().id, 0);
    // Compares addresses, so this also shows that the undone deletion brought back the same movie
    // object.
    EXPECT_EQ(listed(), (std::vector<const Edit::Object*>{image.get(), movie.get()}));
}

TEST_F(ObjectListPaneTest, ClicksFocusAndSelectButtonsToggleAsOneStep) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 10);
    const Edit::ObjectHandle movie = make(u"動画ファイル", 1, 0, 10);
    pane->rebuild();
    pane->procMove();
    const Canvas::Color body{0, 0, 1, 1}, chosen{1, 1, 0, 1};
    EXPECT_EQ(bodyPixel(0), body);

    click(1);
    EXPECT_EQ(scene().focusObject, movie);
    // A plain click ends the selection it made at the release.
    EXPECT_TRUE(scene().selection.empty());
    EXPECT_EQ(bodyPixel(0), body);
    EXPECT_EQ(bodyPixel(1), chosen);

    // Ctrl adds the focus object and the pressed one; the rows of both are drawn chosen.
    devices.held[Key::Control] = true;
    // Press and release are sent separately because the selection is checked between them, while
    // the button is still down.
    const Window::Rect& first = pane->rows().at(0)->fullRect();
    send(MessageKind::LButtonDown, first.x + 40, first.y + 10);
    EXPECT_EQ(scene().focusObject, movie);
    // The order matters: the earlier focus object comes first and the pressed one second, and the
    // focus stays where it was.
    EXPECT_EQ(scene().selection, (std::vector<Edit::ObjectHandle>{movie, image}));
    EXPECT_EQ(bodyPixel(0), chosen);
    EXPECT_EQ(bodyPixel(1), chosen);
    send(MessageKind::LButtonUp, first.x + 40, first.y + 10);
    devices.held.erase(Key::Control);
    // Empties the selection so that the button clicks below start without one.
    scene().clearSelection();

    const size_t before = steps();
    // Each button changes one flag of its row's first effect and adds one undo step. The visible
    // button works in reverse: unchecked means disabled is true.
    clickButton(pane->rows().at(0)->lockButton());
    EXPECT_TRUE(image->effects.front()->locked);
    EXPECT_EQ(steps(), before + 1);
    clickButton(pane->rows().at(1)->visibleButton());
    EXPECT_TRUE(movie->effects.front()->disabled);
    EXPECT_FALSE(pane->rows().at(1)->visibleButton().checked);
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(ObjectListPaneTest, MenusOfferTheOptionsAndTheSelectionCommands) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 10);
    make(u"音声ファイル", 1, 0, 10);
    pane->rebuild();
    {
        // Each script lives in its own block, so one is gone before the next is made and records
        // its own menu.
        MenuScript script;
        pane->showContextMenu();
        const std::vector<std::string> shown = {"(貼り付け)", "-", "オプション>"};
        // Guards the iterator range below, which would run past the end if the menu were shorter.
        ASSERT_GE(script.shown.size(), shown.size());
        EXPECT_EQ(std::vector<std::string>(script.shown.begin(), script.shown.begin() + 3), shown);
    }
    scene().selectObject(image);
    {
        MenuScript script;
        pane->showContextMenu();
        ASSERT_GE(script.shown.size(), 6u);
        EXPECT_EQ(script.shown.at(0), "切り取り");
        EXPECT_EQ(script.shown.at(1), "コピー");
        // With one object selected the grouping entry appears in parentheses; with several it
        // appears without them, as the layer range test expects.
        EXPECT_NE(std::find(script.shown.begin(), script.shown.end(), "(グループ化)"), script.shown.end());
        // One object with no control object: no layer range entry.
        EXPECT_EQ(std::find(script.shown.begin(), script.shown.end(), "対象レイヤー範囲を調整"),
                  script.shown.end());
    }
    scene().clearSelection();
    {
        // Given a text, the script picks the entry with that text. The audio option starts at 1,
        // so choosing it turns it to 0, and the sound row has to go without a rebuild call.
        MenuScript script(u"音声系のオブジェクトを表示する");
        pane->showContextMenu();
    }
    EXPECT_EQ(pane->options.audio, 0);
    EXPECT_EQ(listed(), (std::vector<const Edit::Object*>{image.get()}));

    // The value goes into the settings when the pane goes, and the next pane reads it.
    pane.reset();
    makePane();
    EXPECT_EQ(pane->options.audio, 0);
    // An option the menu did not touch keeps its value through the same round trip.
    EXPECT_EQ(pane->options.video, 1);
    EXPECT_EQ(listed(), (std::vector<const Edit::Object*>{image.get()}));
}

// The entry needs at least two selected objects with a control among them. The place of the
// control in the selection does not matter: it comes first in one case and second in another.
TEST_F(ObjectListPaneTest, TheLayerRangeItemNeedsAControlObjectAmongSeveral) {
    const Edit::ObjectHandle group = make(u"グループ制御", 1, 0, 10);
    const Edit::ObjectHandle image = make(u"画像ファイル", 3, 0, 10);
    const Edit::ObjectHandle movie = make(u"動画ファイル", 4, 0, 10);
    pane->rebuild();
    const auto offered = [](const std::vector<std::string>& shown) {
        return std::find(shown.begin(), shown.end(), "対象レイヤー範囲を調整") != shown.end();
    };
    struct Case {
        const char* what;
        std::vector<Edit::ObjectHandle> selection;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"the control alone", {group}, false},
        {"two without a control", {image, movie}, false},
        {"the control and one more", {group, image}, true},
        {"the control and two more", {image, group, movie}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene().clearSelection();
        for (const Edit::ObjectHandle& object : c.selection)
            scene().selectObject(object);
        MenuScript script;
        pane->showContextMenu();
        EXPECT_EQ(offered(script.shown), c.offered);
        if (c.offered) {
            // After the clipboard items and their separator, with a separator of its own before the group
            // items.
            const std::vector<std::string> middle(script.shown.begin() + 5, script.shown.begin() + 9);
            EXPECT_EQ(middle, (std::vector<std::string>{"-", "対象レイヤー範囲を調整", "-", "グループ化"}));
        }
    }

    // Chosen, it stretches the control down to the lowest selected layer as one step.
    const size_t before = steps();
    {
        // The selection left by the last case is still in place: image on layer 3, group on layer
        // 1, movie on layer 4.
        MenuScript script(u"対象レイヤー範囲を調整");
        pane->showContextMenu();
    }
    // The range counts layers below the control, so it is the lowest selected layer less the
    // control's own: 4 - 1 = 3.
    EXPECT_EQ(group->effects.front()->getLayerRange().value, 3);
    EXPECT_EQ(steps(), before + 1);
    undo->undo();
    EXPECT_EQ(group->effects.front()->getLayerRange().value, 0);
}

TEST_F(ObjectListPaneTest, NamesWiderThanTheirRoomEndInTheTrimmingSign) {
    constexpr int32_t h = 20;
    const Edit::ObjectHandle sound =
        make(u"音声ファイル", 0, 0, 10); // no lock button: the name's room ends bare
    pane->rebuild();
    struct Case {
        int32_t paneWidth;
        std::u16string path;
    };
    const std::u16string longName(60, u'W');
    const std::vector<Case> cases = {
        {300, u"a.wav"}, {300, longName}, {200, longName}, {200, u"a.wav"}, {120, u"abcdef"}, {300, longName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.paneWidth) + " " + System::toUtf8String(c.path));
        // The window service hands this rectangle to the pane; updateRect and procMove then carry
        // it down to the rows.
        service.laidOut = {0, 0, c.paneWidth, 400};
        pane->updateRect(false);
        pane->procMove();
        // Changed without a notification, so the paint below has to pick up the new name itself.
        effectOf(*sound, 0).file.path = c.path;
        picture.surface().fill(Canvas::Color{});
        pane->procPaint();
        ObjectButtonControl& row = *pane->rows().at(0);
        // The room is the row's width less three row heights, plus 6: a row 300 wide leaves 300 -
        // 60 + 6 = 246 pixels.
        const int32_t room = row.fullRect().width - 3 * h + 6;
        const std::u16string full = sound->effects.front()->getDisplayName();
        const std::u16string shown = row.shownName();
        if (Resource::TextLayout::getSize(pane->nameFormat(), full) <= room) {
            EXPECT_EQ(shown, full);
        } else {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), u'\u2026');
            // Without the trimming sign at its end, the shown text must be an exact beginning of
            // the full name.
            EXPECT_EQ(full.compare(0, shown.size() - 1, shown, 0, shown.size() - 1), 0);
            EXPECT_LE(Resource::TextLayout::getSize(pane->nameFormat(), shown), room);
        }
        // No letter stands past the room, up to the visibility button.
        const Window::Rect& r = row.fullRect();
        const int32_t buttonLeft = row.visibleButton().fullRect().x;
        // The name starts one row height in. For a row at x 0 with a room of 246 the scan begins
        // at 0 + 20 + 246 + 1 = 267.
        for (int32_t x = r.x + h + room + 1; x < buttonLeft; ++x) {
            for (int32_t y = r.y; y < r.y + h; ++y) {
                const Canvas::Color c = pixel(uint32_t(x), uint32_t(y));
                // The plain body is pure blue with no red, so a strong red part means a letter.
                // This needs a row that is not chosen, since the selection colour is full red and
                // green.
                ASSERT_LT(c.r, 0.5f) << "text at " << x << ", " << y;
            }
        }
    }
}

TEST_F(ObjectListPaneTest, RowsShowTheNamesOfNowAndKeepIconsByIdentity) {
    // A first effect that shows its definition's name, translated as the language asks.
    class PlainEffect : public TimelineEffect {
    public:
        using TimelineEffect::TimelineEffect;
        // Skips the override in TimelineEffect and goes back to the base class, whose name passes
        // through the translation.
        std::u16string getDisplayName() const override { return EffectBase::getDisplayName(); }
    };
    const Edit::ObjectHandle movie = make(u"動画ファイル", 0, 0, 10);
    // Taken from the registry and not written out as a literal, so that the replaced effect still
    // matches by address and keeps the film strip icon.
    const char16_t* movieName = registry->findEffect(u"動画ファイル").prototype()->name();
    movie->effects.front() = std::make_shared<PlainEffect>(movieName, 0x0301, 3);
    const Edit::ObjectHandle text = make(u"画像ファイル", 1, 0, 10);
    effectOf(*text, 0).file.path = u"a.png";
    pane->rebuild();
    pane->procPaint();
    // Held through the whole test: the later comparisons with it prove that language and registry
    // changes refill the row and do not replace it.
    const ObjectButtonControl* first = pane->rows().at(0).get();
    EXPECT_EQ(first->shownName(), u"動画ファイル");
    EXPECT_EQ(pane->rows().at(1)->shownName(), u"表示 a.png");

    // A changed display name shows at the repaint its notification brings.
    effectOf(*text, 0).file.path = u"b.png";
    events->objectUpdatedListeners.notify(text);
    EXPECT_EQ(pane->rows().at(1)->shownName(), u"表示 b.png");

    // A language change redraws the panes: the translated name shows, the icon still goes by the name object.
    folder.writeFile("install/data/Language/en.zel2",
                     "[Effect]\n動画ファイル=Movie file\n[Name]\nLayer=Track\n");
    {
        Translate::TranslateService translate;
        translate.setLanguage(u"en");
        translate.applyLanguage();
        ASSERT_TRUE(Translate::isEnabled());
        pane->procPaint();
        EXPECT_EQ(pane->rows().at(0).get(), first);
        EXPECT_EQ(first->shownName(), u"Movie file");
        EXPECT_EQ(first->icon(), BitmapSlot::FilmStrip);
        pane->rows().at(0)->onMouseHover();
        ASSERT_NE(tip, nullptr);
        // Both halves are translated: the layer word becomes Track from the Name section, and
        // layer index 0 is shown as 1.
        EXPECT_EQ(tip->text, u"Track1 : Movie file");
        // The language is switched back while the service still exists, so the paint after the
        // block sees the untranslated name.
        translate.setLanguage(u"");
        translate.applyLanguage();
    }
    pane->procPaint();
    EXPECT_EQ(first->shownName(), u"動画ファイル");

    // A newer registry gives the names other objects: kept rows choose their icons again, and once more
    // when it goes.
    const std::u16string otherMovie = u"動画ファイル";
    {
        // While this service lives, its name object has the same text at another address. The
        // movie's effect still carries the old pointer, so its row falls back to Picture. The
        // string is declared outside the block and outlives the service that refers to it.
        Effect::EffectService newer([&otherMovie](Effect::EffectService& service) {
            service.registerEffect("TimelineEffect", [&otherMovie] {
                return std::make_shared<TimelineEffect>(otherMovie.c_str(), 0x0301, 3);
            });
        });
        // A cursor step makes the pane look again. Frames 1 and 2 stay inside both objects, so the
        // count is unchanged and the rows are kept.
        cursor(1);
        EXPECT_EQ(pane->rows().at(0).get(), first);
        EXPECT_EQ(first->icon(), BitmapSlot::Picture);
    }
    cursor(2);
    EXPECT_EQ(pane->rows().at(0).get(), first);
    EXPECT_EQ(first->icon(), BitmapSlot::FilmStrip);
}

TEST_F(ObjectListPaneTest, HoverNamesTheLayerAndTheEffect) {
    const Edit::ObjectHandle image = make(u"画像ファイル", 0, 0, 10);
    const Edit::ObjectHandle movie = make(u"動画ファイル", 3, 0, 10);
    // Gives layer 3 a name of its own, which replaces the numbered form in the tooltip; layer 0
    // has none and reads Layer1.
    scene().reserveLayer(3).layer->setName(u"背景");
    pane->rebuild();
    pane->rows().at(0)->onMouseHover();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text, u"Layer1 : " + image->effects.front()->getDisplayName());
    pane->rows().at(1)->onMouseHover();
    EXPECT_EQ(tip->text, u"背景 : " + movie->effects.front()->getDisplayName());
}

TEST_F(ObjectListPaneTest, InAFloatingWindowTheRowsBeginAtTheTop) {
    make(u"画像ファイル", 0, 0, 100);
    pane.reset();
    // Written after the old pane has gone and before the new one is made, so the new pane is built
    // as a floating one.
    Setting::getSettingDocument()->getValue("Window.object.list", "floating").text = "1";
    makePane();
    ASSERT_EQ(pane->rows().size(), 1u);
    const Window::Rect row = pane->rows()[0]->visibleRect();
    EXPECT_EQ(row.y, 0);
    EXPECT_EQ(row.height, 22);
    // The row takes the click there.
    click(0);
    // The object's handle was not kept above, so it is fetched from layer 0, where it is the first
    // object.
    EXPECT_EQ(scene().focusObject, scene().getLayer(0).objects.front());
}

TEST_F(ObjectListPaneTest, RemakingWithoutTheSharedInstanceFails) {
    // This pane is the test's own: the shared slot stays empty.
    ASSERT_FALSE(ObjectListComponent::instance());
    // Called on a live pane, it still depends on the shared instance and reports the empty slot by
    // throwing.
    EXPECT_THROW(pane->recreateClient(), std::runtime_error);
}

} // namespace
