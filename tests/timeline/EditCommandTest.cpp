/*
 * Runs the editor's timeline commands against scripted scenes and checks what each one leaves
 * behind. Most cases are rows of tables: a row's setup builds a scene, its command runs, and one
 * parameterised test compares the described scene, the log lines and the undo history. Commands
 * take no scene argument, so setup and checks go through the fixture while commands find the same
 * scene through the EditService instance. Dialog answers are queued on the fixture's user before
 * the command runs. The separate tests at the end of each group cover what a row can't express:
 * availability queries, menus, cursor moves and view switches.
 */
#include "CommandFixture.h"
#include "ProjectDoubles.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace Edit;
using TestSupport::MediaEffect;
using TestSupport::ScriptedUser;

namespace {

// The using declarations make the fixture's members public, because the setup and check lambdas
// and the helper functions are not members and reach the scene through a CommandTest reference.
class CommandTest : public TestSupport::CommandFixture {
public:
    using CommandFixture::describe;
    using CommandFixture::edit;
    using CommandFixture::make;
    using CommandFixture::registry;
    using CommandFixture::scene;
    using CommandFixture::select;
    using CommandFixture::user;

    // Held by the test so that boxes scripted in a setup still exist when the row's check reads
    // them. It stays null unless a setup creates it, so a check may use it only if its own setup
    // did.
    std::unique_ptr<TestSupport::ScriptedBoxes> boxes;
};

// One command on a scene made by `setup`: the scene afterwards, the INFO lines it writes (none: no step
// either, unless the command is one that never logs), and anything else `check` looks at.
struct CommandCase {
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    const char* name;
    // May call commands itself, for instance to fill the clipboard. Their log lines and undo steps
    // are not counted against the command under test.
    std::function<void(CommandTest&)> setup;
    // Receives no fixture, so a command that needs an object must look it up in the current scene
    // when it runs.
    std::function<void()> command;
    // Objects are written as layer:start-end, followed by @ and a frame for section points, g and
    // a number for the group, and * for the focus object. So "0:0-100@30@60*" is a focused object
    // on layer 0 with two points.
    std::string expected;
    std::vector<std::string> info;
    // Runs before the state after the command is captured and before undo and redo, so it must
    // only look: a change made here would be taken for the command's own.
    std::function<void(CommandTest&)> check = nullptr;
    // Lifts the rule that an empty `info` means an unchanged scene. The rule of one undo step for
    // a change still holds.
    bool neverLogs = false;
};

// Joins the fixture with the row parameter, so that the plain tests can use CommandTest without
// being parameterised.
class EveryCommand : public CommandTest, public ::testing::WithParamInterface<CommandCase> {};

// Any difference between the texts before and after must be worth exactly one undo step, and equal
// texts must be worth none. This makes a command that records an empty step fail just like one
// that records its change in two steps.
TEST_P(EveryCommand, ChangesTheSceneAsOneUndoStepAfterOneLogLine) {
    const CommandCase& row = GetParam();
    row.setup(*this);
    // Brings the layers up to date before the first text is taken, so that work left over from the
    // setup does not show up as a change made by the command.
    scene().updateLayerObjects();
    const std::string before = text();
    // The count is compared relative to this value, since a setup that pastes or splits has
    // already left steps behind.
    const size_t steps = scene().undoHistory.steps.size();
    // Setups that call commands have logged already; without this their lines would precede the
    // expected ones.
    infoLines().clear();
    row.command();
    EXPECT_EQ(describe(), row.expected);
    EXPECT_EQ(infoLines(), row.info);
    if (row.check)
        row.check(*this);
    const std::string after = text();
    // Catches a command that changes the scene silently. The reverse is allowed: copying logs a
    // line but leaves the scene as it was.
    if (row.info.empty() && !row.neverLogs) {
        EXPECT_EQ(after, before);
    }
    // Covers both refused commands and those that work outside the scene, such as a copy. Undo is
    // not tried here, as it would take back a step of the setup.
    if (after == before) {
        EXPECT_EQ(scene().undoHistory.steps.size(), steps);
        return;
    }
    // Must stop the test on failure: without a step of its own, the undo below would run on the
    // wrong step or on none.
    ASSERT_EQ(scene().undoHistory.steps.size(), steps + 1);
    // Undo must give back the full earlier text and redo the full later one, so state that
    // `describe` does not print is compared as well.
    undo->undo();
    EXPECT_EQ(text(), before);
    undo->redo();
    EXPECT_EQ(text(), after);
}

// Prefixes the message with the qualified command name, so line("splitObject", "split object num=1
// frame=20") gives "Edit::EditCommand::splitObject split object num=1 frame=20".
std::string line(const char* command, const std::string& message) {
    return std::string("Edit::EditCommand::") + command + " " + message;
}

// A pair grouped together on layers 0 and 1 at 0-99, the second one focused.
void groupedPair(CommandTest& t) {
    // Both objects share this one Group instance, and sharing it is what makes them a pair. The
    // pair is also selected, so tests of the focus alone must clear the selection afterwards.
    auto group = std::make_shared<Group>();
    ObjectHandle a = t.make(u"画像ファイル", 0, 0, 99);
    ObjectHandle b = t.make(u"画像ファイル", 1, 0, 99);
    a->setGroup(group);
    b->setGroup(group);
    t.select({a, b});
    t.scene().focusObject = b;
}

// A movie on layer 0 at 0-99 with layers 2 and 5 busy over its range and layers 1 and 4 busy after it.
void movieWithBusyLayers(CommandTest& t) {
    // For a piece of 0-99, layer 1 is free because its object starts at 150, layer 3 is empty, and
    // layer 4 is free because its object starts at 100, one frame after the end. That leaves 1, 3
    // and 4 as the first three usable layers.
    t.scene().focusObject = t.make(u"動画ファイル", 0, 0, 99);
    t.make(u"画像ファイル", 1, 150, 160);
    t.make(u"画像ファイル", 2, 50, 60);
    t.make(u"画像ファイル", 4, 100, 120);
    t.make(u"画像ファイル", 5, 0, 10);
}

// Three objects copied from layers 2 to 4 at 0-99; the cursor lies within them.
void copiedBlock(CommandTest& t) {
    // The third object starts 50 frames after the others, which shows whether a paste keeps the
    // distances inside the block.
    t.select({t.make(u"画像ファイル", 2, 0, 99), t.make(u"画像ファイル", 3, 0, 49),
              t.make(u"画像ファイル", 4, 50, 99)});
    EditCommand::copyObject();
    // Leaves the originals in the scene without being targets, so the paste has to find room
    // around them.
    t.scene().clearSelection();
    t.scene().cursorFrame = 20;
}

// Deleting, splitting, copying, pasting, duplicating and separating audio. Throughout, the
// selection decides the targets, and the focus object steps in only when nothing is selected.
const std::vector<CommandCase> objectCases = {
    {"delete_removes_the_selection_not_the_focus",
     [](CommandTest& t) {
         // Two selected objects and a focus outside the selection: num=2 and the surviving
         // "2:0-9*" show that the focus is not added to the targets.
         t.select({t.make(u"画像ファイル", 0, 0, 9), t.make(u"画像ファイル", 1, 0, 9)});
         t.scene().focusObject = t.make(u"画像ファイル", 2, 0, 9);
     },
     EditCommand::deleteObject,
     "2:0-9*",
     {line("deleteObject", "delete object num=2")},
     [](CommandTest& t) { EXPECT_TRUE(t.scene().selection.empty()); }},
    {"delete_without_selection_removes_the_focus",
     [](CommandTest& t) {
         // With an empty selection the focus object is the single target. Its neighbour on the
         // same layer must stay, and no * is left in the expected text because the focus went with
         // the object.
         t.make(u"画像ファイル", 0, 0, 9);
         t.scene().focusObject = t.make(u"画像ファイル", 0, 20, 29);
     },
     EditCommand::deleteObject,
     "0:0-9",
     {line("deleteObject", "delete object num=1")}},
    {"delete_without_targets",
     [](CommandTest& t) { t.make(u"画像ファイル", 0, 0, 9); },
     EditCommand::deleteObject,
     "0:0-9",
     {}},
    {"split_grouped_pair_gives_a_left_and_a_right_group",
     groupedPair,
     [] { EditCommand::splitObject(40); },
     "0:0-39g1 0:40-99g2 1:0-39g1 1:40-99g2*",
     {line("splitObject", "split object num=2 frame=40")},
     [](CommandTest&) {
         // Both pieces of both objects get an event with their new range and the range before the
         // split, left piece first. For the object on layer 0 cut at 40 that is 0-39 and 40-99,
         // each "of 0-99".
         EXPECT_EQ(MediaEffect::events(),
                   (std::vector<std::string>{"3 0:0-39 of 0-99", "3 0:40-99 of 0-99", "3 1:0-39 of 0-99",
                                             "3 1:40-99 of 0-99"}));
     }},
    {"split_at_the_end_gives_a_one_frame_right_piece",
     [](CommandTest& t) { t.scene().focusObject = t.make(u"画像ファイル", 0, 10, 20); },
     [] { EditCommand::splitObject(20); },
     "0:10-19 0:20-20*",
     {line("splitObject", "split object num=1 frame=20")}},
    {"split_at_the_start_does_nothing",
     [](CommandTest& t) { t.scene().focusObject = t.make(u"画像ファイル", 0, 10, 20); },
     [] { EditCommand::splitObject(10); },
     "0:10-20*",
     {}},
    {"split_skips_objects_outside_the_frame",
     [](CommandTest& t) {
         // Frame 15 lies outside 0-9, so just the second object is cut into 0-14 and 15-29. The
         // log still says num=2, since it counts the targets and not the objects that were cut.
         t.select({t.make(u"画像ファイル", 0, 0, 9), t.make(u"画像ファイル", 1, 0, 29)});
     },
     [] { EditCommand::splitObject(15); },
     "0:0-9 1:0-14 1:15-29",
     {line("splitObject", "split object num=2 frame=15")}},
    {"objects_replaced_by_a_split_are_no_targets",
     [](CommandTest& t) {
         // The split takes the selected object out of the scene and puts two pieces in its place.
         // The pieces are not selected, so the delete that follows finds no target, logs nothing
         // and adds no step.
         t.select({t.make(u"画像ファイル", 0, 0, 29)});
         EditCommand::splitObject(15);
     },
     EditCommand::deleteObject,
     "0:0-14 0:15-29",
     {}},
    {"copy_fills_the_clipboard_without_a_step",
     [](CommandTest& t) {
         // The scene text must stay the same, so the line is logged without an undo step, and the
         // clipboard size shows that the copy took place.
         t.select({t.make(u"画像ファイル", 0, 0, 9), t.make(u"画像ファイル", 3, 5, 9)});
     },
     EditCommand::copyObject,
     "0:0-9 3:5-9",
     {line("copyObject", "copy object num=2")},
     [](CommandTest& t) { EXPECT_EQ(t.edit->clipboard.objects.size(), 2u); }},
    {"paste_at_a_place_moves_past_an_object",
     [](CommandTest& t) {
         // The copy is 100 frames long and layer 2 is taken up to 199, so a paste asked for at 50
         // lands at 200-299. It is moved and keeps its full length instead of being shortened.
         t.select({t.make(u"画像ファイル", 0, 0, 99)});
         EditCommand::copyObject();
         t.scene().clearSelection();
         t.make(u"画像ファイル", 2, 0, 199);
     },
     [] { EditCommand::pasteObject(2, 50); },
     "0:0-99 2:0-199 2:200-299",
     {line("pasteObject", "paste object num=1")}},
    {"paste_again_makes_new_groups",
     [](CommandTest& t) {
         // The first paste fills 0-99 on layers 3 and 4, so the second one moves to 100-199. Each
         // paste gets a group of its own, g2 and g3; if the clipboard's group were reused, all
         // pasted objects would be joined.
         groupedPair(t);
         EditCommand::copyObject();
         EditCommand::pasteObject(3, 0);
     },
     [] { EditCommand::pasteObject(3, 0); },
     "0:0-99g1 1:0-99g1* 3:0-99g2 3:100-199g3 4:0-99g2 4:100-199g3",
     {line("pasteObject", "paste object num=2")},
     [](CommandTest& t) { EXPECT_EQ(t.edit->clipboard.objects.size(), 2u); }},
    {"paste_without_pointer_goes_below_the_copied_layers",
     copiedBlock,
     [] { EditCommand::pasteObject(); },
     "2:0-99 3:0-49 4:50-99 5:0-99 6:0-49 7:50-99",
     {line("pasteObject", "paste object num=3")}},
    {"paste_without_pointer_keeps_the_cursor_offset",
     [](CommandTest& t) {
         // The cursor is now past the copied frames, so the block starts at 300 instead of at its
         // old frames. The object copied from 50-99 ends up at 350-399, keeping its 50 frames of
         // distance.
         copiedBlock(t);
         t.scene().cursorFrame = 300;
     },
     [] { EditCommand::pasteObject(); },
     "2:0-99 3:0-49 4:50-99 4:300-399 5:300-349 6:350-399",
     {line("pasteObject", "paste object num=3")}},
    {"paste_at_the_pointer",
     [](CommandTest& t) {
         // A pointer over the object area decides the place, so the cursor at 20 set by
         // copiedBlock has no effect here.
         copiedBlock(t);
         t.scene().displayLayer = 1;
         t.scene().displayFrame = 100;
         t.scene().zoom.value = 5000;
         // Of the three numbers, 130 over 20 makes six whole rows, which added to display layer 1
         // gives layer 7. At this zoom 50 covers 100 frames, which added to display frame 100
         // gives frame 200.
         t.user->pointer = ObjectAreaPointer{50, 130, 20};
     },
     [] { EditCommand::pasteObject(); },
     "2:0-99 3:0-49 4:50-99 7:200-299 8:200-249 9:250-299",
     {line("pasteObject", "paste object num=3")}},
    {"paste_with_an_empty_clipboard",
     [](CommandTest& t) { t.make(u"画像ファイル", 0, 0, 9); },
     [] { EditCommand::pasteObject(0, 50); },
     "0:0-9",
     {}},
    {"duplicate_goes_to_the_first_free_layers_below",
     [](CommandTest& t) {
         // The pair moves down as one block: layer 2 is blocked at frame 5, so the first two
         // neighbouring layers free over 0-9 are 3 and 4. The check shows that duplicating leaves
         // the clipboard alone.
         t.select({t.make(u"画像ファイル", 0, 0, 9), t.make(u"画像ファイル", 1, 0, 9)});
         t.make(u"画像ファイル", 2, 5, 5);
     },
     EditCommand::duplicateObject,
     "0:0-9 1:0-9 2:5-5 3:0-9 4:0-9",
     {line("duplicateObject", "duplicate object num=2")},
     [](CommandTest& t) { EXPECT_TRUE(t.edit->clipboard.objects.empty()); }},
    {"separate_three_tracks_into_the_free_layers_in_order",
     [](CommandTest& t) {
         // With three tracks one audio object is made per track, and each takes the next layer
         // that is free over 0-99, here 1, 3 and 4.
         MediaEffect::tracks = 3;
         movieWithBusyLayers(t);
     },
     EditCommand::separateAudioObject,
     "0:0-99* 1:0-99 1:150-160 2:50-60 3:0-99 4:0-99 4:100-120 5:0-10",
     {line("separateAudioObject", "separate audio layer=0")},
     [](CommandTest& t) {
         // The track numbers must follow the layers downwards, so track 0 is on layer 1 and track
         // 2 on layer 4.
         EXPECT_EQ(MediaEffect::events(),
                   (std::vector<std::string>{"6 1:0-99 track 0", "6 3:0-99 track 1", "6 4:0-99 track 2"}));
         // The original object stays as the picture part and keeps the drawing effect in second
         // place, while the new objects have the playback effect there.
         EXPECT_EQ(TestSupport::effectNames(*t.scene().focusObject)[1], u"標準描画");
         for (int layer : {1, 3, 4})
             EXPECT_EQ(TestSupport::effectNames(*t.scene().getLayer(layer).objects.front())[1], u"音声再生");
     }},
    {"separate_one_track_sends_no_event",
     [](CommandTest& t) { t.scene().focusObject = t.make(u"動画ファイル", 0, 0, 99); },
     EditCommand::separateAudioObject,
     "0:0-99* 1:0-99",
     {line("separateAudioObject", "separate audio layer=0")},
     [](CommandTest&) { EXPECT_TRUE(MediaEffect::events().empty()); }},
    {"separate_a_movie_without_audio",
     [](CommandTest& t) {
         // Without audio there is nothing to split off, so neither a step nor a log line may
         // appear.
         MediaEffect::hasAudio = 0;
         t.scene().focusObject = t.make(u"動画ファイル", 0, 0, 99);
     },
     EditCommand::separateAudioObject,
     "0:0-99*",
     {}},
    {"separate_an_image",
     [](CommandTest& t) { t.scene().focusObject = t.make(u"画像ファイル", 0, 0, 99); },
     EditCommand::separateAudioObject,
     "0:0-99*",
     {}},
    {"separate_two_selected_movies",
     [](CommandTest& t) {
         // Each movie could be separated alone; two targets at once are refused as a whole.
         t.select({t.make(u"動画ファイル", 0, 0, 99), t.make(u"動画ファイル", 1, 0, 99)});
     },
     EditCommand::separateAudioObject,
     "0:0-99 1:0-99",
     {}},
};

// The last argument turns the row's name into the test name, so a failure shows the case by name
// instead of by its index.
INSTANTIATE_TEST_SUITE_P(ObjectCommands, EveryCommand, ::testing::ValuesIn(objectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An object at 0-100 with points at 30 and 60, focused.
ObjectHandle withPoints(CommandTest& t, int32_t layer = 0) {
    // The two points divide the object into three sections, 0 from frame 0, 1 from frame 30 and 2
    // from frame 60. The focus is set too, so with several calls the last object made has it.
    ObjectHandle object = t.make(u"画像ファイル", layer, 0, 100);
    object->sections = {30, 60};
    // Writing `sections` directly bypasses the commands, so the item values have to be fitted to
    // the new number of sections by hand.
    EffectManager::resizeItemValues(*object);
    t.scene().focusObject = object;
    return object;
}

// Queues one answer for the next length dialog; an empty optional stands for cancelling it. Call
// it once for each dialog the command will open.
void answerLength(CommandTest& t, std::optional<int32_t> length) {
    t.user->lengths.push_back(length);
}

// Creating objects, editing section points, changing lengths and grouping. Section commands with
// just a frame act on the targets, while the overloads taking an object act on that one and log
// its layer.
const std::vector<CommandCase> sectionCases = {
    {"create_moves_past_an_object_and_stops_before_the_next",
     [](CommandTest& t) {
         // Frame 100 is taken, so the start moves to 121. A new object is 81 frames long here and
         // would reach 201, but the next one starts at 200, so it is cut to end at 199.
         t.make(u"画像ファイル", 0, 80, 120);
         t.make(u"画像ファイル", 0, 200, 300);
     },
     [] { EditCommand::createObject(u"画像ファイル", 0, 100); },
     "0:80-120 0:121-199* 0:200-300",
     {line("createObject", "create object [画像ファイル] layer=0 frame=100")}},
    {"create_after_a_run_of_touching_objects",
     [](CommandTest& t) {
         // Stepping past one object is not enough: frame 5 leads to 10, which is taken again, and
         // then to 20. With the usual 81 frames the new object ends at 100.
         t.make(u"画像ファイル", 3, 0, 9);
         t.make(u"画像ファイル", 3, 10, 19);
     },
     [] { EditCommand::createObject(u"画像ファイル", 3, 5); },
     "3:0-9 3:10-19 3:20-100*",
     {line("createObject", "create object [画像ファイル] layer=3 frame=5")}},
    {"create_calls_back_inside_the_scope",
     [](CommandTest&) {},
     [] {
         EditCommand::createObject(u"画像ファイル", 1, 0,
                                   [](const ObjectHandle& object, UpdateSection& scope) {
                                       // The callback must run before the update scope closes, so
                                       // that what it does to the new object belongs to the same
                                       // undo step as the creation.
                                       EXPECT_TRUE(scope.isOpen());
                                       object->sections = {40};
                                   });
     },
     "1:0-80@40*",
     {line("createObject", "create object [画像ファイル] layer=1 frame=0")}},
    {"create_section_only_where_the_frame_is_inside_a_section",
     [](CommandTest& t) {
         // Frame 50 is inside a section of the first object, already a point of the second, and
         // before the start of the third. Only the first gains a point, while num=3 again counts
         // the targets.
         ObjectHandle a = t.make(u"画像ファイル", 0, 0, 100);
         ObjectHandle b = t.make(u"画像ファイル", 1, 0, 100);
         b->sections = {50};
         EffectManager::resizeItemValues(*b);
         t.select({a, b, t.make(u"画像ファイル", 2, 60, 100)});
     },
     [] { EditCommand::createSection(50); },
     "0:0-100@50 1:0-100@50 2:60-100",
     {line("createSection", "create section frame=50 num=3")}},
    {"create_section_nowhere",
     [](CommandTest& t) { withPoints(t); },
     [] { EditCommand::createSection(30); },
     "0:0-100@30@60*",
     {}},
    {"create_section_on_one_object",
     [](CommandTest& t) { withPoints(t); },
     [] { EditCommand::createSection(EditService::instance()->currentScene()->focusObject, 45); },
     "0:0-100@30@45@60*",
     {line("createSection", "create section layer=0 frame=45")}},
    {"delete_section_only_where_a_point_stands",
     [](CommandTest& t) {
         // The second withPoints call moves the focus to layer 1, which explains the * there.
         ObjectHandle a = withPoints(t);
         t.select({a, withPoints(t, 1), t.make(u"画像ファイル", 2, 0, 100)});
         // Moves the first point away from 30, so layer 0 has nothing to delete at that frame. The
         // number of points stays two, so the item values still fit without another resize.
         a->sections = {20, 60};
     },
     [] { EditCommand::deleteSection(30); },
     "0:0-100@20@60 1:0-100@60* 2:0-100",
     {line("deleteSection", "delete section frame=30 num=3")}},
    {"delete_section_at_the_start_does_nothing",
     [](CommandTest& t) { withPoints(t); },
     [] { EditCommand::deleteSection(0); },
     "0:0-100@30@60*",
     {}},
    {"delete_section_point_of_one_object",
     [](CommandTest& t) { withPoints(t); },
     [] { EditCommand::deleteSection(EditService::instance()->currentScene()->focusObject, 2); },
     "0:0-100@30*",
     {line("deleteSection", "delete section layer=0 frame=0 section=2")}},
    {"delete_section_point_out_of_range",
     [](CommandTest& t) { withPoints(t); },
     [] { EditCommand::deleteSection(EditService::instance()->currentScene()->focusObject, 3); },
     "0:0-100@30@60*",
     {}},
    {"object_length_for_every_target_cut_by_the_next",
     [](CommandTest& t) {
         // An answer of 50 gives 0-49 and 10-59, but on layer 2 the object at 30 is in the way, so
         // that target ends at 29.
         t.select({t.make(u"画像ファイル", 0, 0, 9), t.make(u"画像ファイル", 1, 10, 200),
                   t.make(u"画像ファイル", 2, 0, 9)});
         t.make(u"画像ファイル", 2, 30, 40);
         answerLength(t, 50);
     },
     EditCommand::changeObjectLength,
     "0:0-49 1:10-59 2:0-29 2:30-40",
     {line("changeObjectLength", "change object length num=3 length=50")},
     [](CommandTest& t) {
         // One dialog serves the three targets and starts with 10, the length of 0-9 with both
         // ends counted.
         EXPECT_EQ(t.user->asked, (std::vector<std::string>{"オブジェクトの長さを変更 10"}));
     }},
    {"object_length_below_two_gives_two_frames",
     [](CommandTest& t) {
         // The answer 0 is logged as 1, yet the result 10-11 has two frames: the end never falls
         // onto the start.
         t.scene().focusObject = t.make(u"画像ファイル", 0, 10, 90);
         answerLength(t, 0);
     },
     EditCommand::changeObjectLength,
     "0:10-11*",
     {line("changeObjectLength", "change object length num=1 length=1")}},
    {"object_length_cancelled",
     [](CommandTest& t) {
         t.scene().focusObject = t.make(u"画像ファイル", 0, 10, 90);
         answerLength(t, std::nullopt);
     },
     EditCommand::changeObjectLength,
     "0:10-90*",
     {}},
    {"section_length_moves_the_later_points",
     [](CommandTest& t) {
         // Section 0 shrinks from 30 to 20 frames, so what follows moves 10 to the left: the point
         // at 60 goes to 50 and the end from 100 to 90. The later sections keep their lengths.
         withPoints(t);
         answerLength(t, 20);
     },
     [] { EditCommand::changeSectionLength(EditService::instance()->currentScene()->focusObject, 0); },
     "0:0-90@20@50*",
     {line("changeSectionLength", "change section length section=0 length=20")},
     [](CommandTest& t) { EXPECT_EQ(t.user->asked, (std::vector<std::string>{"区間の長さを変更 30"})); }},
    {"last_section_length_shows_the_end",
     [](CommandTest& t) {
         // The last section has no point after it, so its length runs from the point at 60 to the
         // end at 100, which the dialog shows as 40. An answer of 60 therefore moves the end to
         // 120.
         withPoints(t);
         answerLength(t, 60);
     },
     [] { EditCommand::changeSectionLength(EditService::instance()->currentScene()->focusObject, 2); },
     "0:0-120@30@60*",
     {line("changeSectionLength", "change section length section=2 length=60")},
     [](CommandTest& t) { EXPECT_EQ(t.user->asked, (std::vector<std::string>{"区間の長さを変更 40"})); }},
    {"group_the_selection",
     [](CommandTest& t) {
         t.select({t.make(u"画像ファイル", 0, 0, 9), t.make(u"画像ファイル", 1, 0, 9)});
     },
     EditCommand::setGroup,
     "0:0-9g1 1:0-9g1",
     {line("setGroup", "set group object num=2")}},
    {"group_needs_two_selected",
     [](CommandTest& t) {
         // The focus object does not count towards the two objects a group needs, unlike in
         // commands where it can be the target.
         t.select({t.make(u"画像ファイル", 0, 0, 9)});
         t.scene().focusObject = t.make(u"画像ファイル", 1, 0, 9);
     },
     EditCommand::setGroup,
     "0:0-9 1:0-9*",
     {}},
    {"ungroup_the_focus_without_selection",
     [](CommandTest& t) {
         // With the selection gone only the focus object leaves the group. Its partner keeps g1
         // and is not ungrouped along with it.
         groupedPair(t);
         t.scene().clearSelection();
     },
     EditCommand::clearGroup,
     "0:0-99g1 1:0-99*",
     {line("clearGroup", "clear group object")}},
    {"ungroup_nothing_grouped",
     [](CommandTest& t) { t.scene().focusObject = t.make(u"画像ファイル", 0, 0, 9); },
     EditCommand::clearGroup,
     "0:0-9*",
     {}},
};

INSTANTIATE_TEST_SUITE_P(SectionLengthGroupCommands, EveryCommand, ::testing::ValuesIn(sectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the queries behind the menu entries in step with the commands: a frame for which a query
// says yes must lead to one undo step, and a no to none.
TEST_F(CommandTest, SectionEntriesAreOfferedExactlyWhenTheirCommandChangesSomething) {
    struct Row {
        int32_t frame;
        bool create;
        bool remove;
    };
    // The start at 0 and the end at 100 allow neither action. Between them, a frame with a point
    // can only lose it and a frame without one can only gain it.
    const std::vector<Row> rows = {{0, false, false}, {15, true, false}, {30, false, true},
                                   {60, false, true}, {99, true, false}, {100, false, false}};
    // Asked before any object has the focus, so there is no target and the answer must be no.
    EXPECT_FALSE(EditCommand::canCreateSection(15));
    const ObjectHandle object = withPoints(*this);
    // Puts the points back and empties the history, so the step count after the next command is
    // exactly 0 or 1. The count of undone steps is cleared with the list so that both agree.
    const auto reset = [&] {
        object->sections = {30, 60};
        EffectManager::resizeItemValues(*object);
        scene().undoHistory.steps.clear();
        scene().undoHistory.undone = 0;
    };
    for (const Row& row : rows) {
        reset();
        EXPECT_EQ(EditCommand::canCreateSection(row.frame), row.create) << row.frame;
        EditCommand::createSection(row.frame);
        // The expected flag converts to 1 or 0, which is the number of steps the command may
        // leave.
        EXPECT_EQ(scene().undoHistory.steps.size(), size_t(row.create)) << row.frame;
        // The create command may just have added a point, so the delete query needs the original
        // points again.
        reset();
        EXPECT_EQ(EditCommand::canDeleteSection(row.frame), row.remove) << row.frame;
        EditCommand::deleteSection(row.frame);
        EXPECT_EQ(scene().undoHistory.steps.size(), size_t(row.remove)) << row.frame;
    }
}

// Both ends belong to the range, so 100 to 199 is 100 frames. A scene without a range holds -1 in
// both fields, which is also what the commands leave after using it up.
void selectFrames(CommandTest& t, int32_t first, int32_t last) {
    t.scene().selectionFirst = first;
    t.scene().selectionLast = last;
}

// Layer 0: 0-9, then the selected 20-29, then 40-49 and 60-69.
void cutRow(CommandTest& t) {
    // The distances between the objects are all 10 or more, so closing the gap shows which
    // distance disappears: the cut object's own length or the empty space around it.
    t.make(u"画像ファイル", 0, 0, 9);
    t.select({t.make(u"画像ファイル", 0, 20, 29)});
    t.make(u"画像ファイル", 0, 40, 49);
    t.make(u"画像ファイル", 0, 60, 69);
}

// The selected 50-300 and 301-350 on layer 0, frames 100 to 199 selected, the cursor at 250.
void rangeRow(CommandTest& t) {
    // The range lies inside the first object, and the second touches its end, so both the cut
    // pieces and the follower show whether frames were closed up.
    t.select({t.make(u"画像ファイル", 0, 50, 300)});
    t.make(u"画像ファイル", 0, 301, 350);
    selectFrames(t, 100, 199);
    t.scene().cursorFrame = 250;
}

// Lists the clipboard in its own order with a space after each entry, so expected texts end in a
// space. The frames are those the pieces had in the scene before the cut.
std::string clipboardText(CommandTest& t) {
    std::string text;
    for (const ObjectHandle& object : t.edit->clipboard.objects)
        text += std::to_string(object->layer) + ":" + std::to_string(object->start) + "-" +
                std::to_string(object->end) + " ";
    return text;
}

// Cutting, trimming, closing gaps and inserting frames. With a selected frame range, cutObject
// takes just those frames out of the targets; without one it takes the targets whole.
const std::vector<CommandCase> rangeCases = {
    {"cut_closing_the_gap",
     cutRow,
     [] { EditCommand::cutObject(true); },
     "0:0-9 0:30-39 0:50-59",
     {line("cutObject", "cut object num=1"), line("copyObject", "copy object num=1")},
     [](CommandTest& t) {
         // Closing the gap moves the later objects left by the 10 frames of the cut object, 40-49
         // to 30-39 and 60-69 to 50-59. The space that was already in front of it, 10-19, remains.
         EXPECT_EQ(clipboardText(t), "0:20-29 ");
         EXPECT_TRUE(t.scene().selection.empty());
     }},
    {"cut_leaving_the_gap",
     cutRow,
     [] { EditCommand::cutObject(false); },
     "0:0-9 0:40-49 0:60-69",
     {line("cutObject", "cut object num=1"), line("copyObject", "copy object num=1")}},
    {"range_cut_closing_the_gap",
     rangeRow,
     [] { EditCommand::cutObject(true); },
     "0:50-99 0:100-200 0:201-250",
     {line("cutObject", "cut range object num=1")},
     [](CommandTest& t) {
         // The 100 frames removed pull the right piece from 200-300 to 100-200, the follower from
         // 301-350 to 201-250 and the cursor from 250 to 150. The range is cleared, as its frames
         // no longer mean the same content.
         EXPECT_EQ(clipboardText(t), "0:100-199 ");
         EXPECT_EQ(t.scene().cursorFrame, 150);
         EXPECT_EQ(t.scene().selectionFirst, -1);
         EXPECT_EQ(t.scene().selectionLast, -1);
     }},
    {"range_cut_leaving_the_gap",
     rangeRow,
     [] { EditCommand::cutRangeObject(false); },
     "0:50-99 0:200-300 0:301-350",
     {line("cutObject", "cut range object num=1")},
     [](CommandTest& t) { EXPECT_EQ(t.scene().cursorFrame, 250); }},
    {"range_cut_of_a_grouped_focus_keeps_the_group_and_focuses_the_right_piece",
     [](CommandTest& t) {
         // The focus object is the only target, so its partner on layer 0 stays whole although the
         // range crosses it. Both remaining pieces stay in g1, whereas a split would give the
         // right one a new group.
         groupedPair(t);
         t.scene().clearSelection();
         selectFrames(t, 20, 39);
     },
     [] { EditCommand::cutObject(false); },
     "0:0-99g1 1:0-19g1 1:40-99g1*",
     {line("cutObject", "cut range object num=1")}},
    {"range_cut_takes_an_object_inside_the_range_whole",
     [](CommandTest& t) {
         // The first target lies within the range and goes to the clipboard in one piece, leaving
         // nothing behind. The second ends at 50, before the range, and is untouched but still
         // counted in num=2.
         t.select({t.make(u"画像ファイル", 0, 120, 150), t.make(u"画像ファイル", 1, 0, 50)});
         selectFrames(t, 100, 199);
     },
     [] { EditCommand::cutObject(false); },
     "1:0-50",
     {line("cutObject", "cut range object num=2")},
     [](CommandTest& t) { EXPECT_EQ(clipboardText(t), "0:120-150 "); }},
    {"range_cut_outside_every_target",
     [](CommandTest& t) {
         // No target has a frame in the range, so the command must not even log. The * is missing
         // because the object is only selected.
         t.select({t.make(u"画像ファイル", 0, 0, 50)});
         selectFrames(t, 100, 199);
     },
     [] { EditCommand::cutObject(true); },
     "0:0-50",
     {}},
    {"trim_keeps_the_selected_frames_at_the_start",
     rangeRow,
     EditCommand::trimObject,
     "0:50-149 0:301-350",
     {line("trimObject", "clip object num=1")},
     [](CommandTest& t) {
         // The parts outside the range go to the clipboard, one from each side. The kept 100
         // frames move to the object's old start, 50-149, and the follower at 301 stays where it
         // is.
         EXPECT_EQ(clipboardText(t), "0:50-99 0:200-300 ");
         EXPECT_EQ(t.scene().selectionFirst, -1);
     }},
    {"trim_of_an_object_starting_inside_the_range",
     [](CommandTest& t) {
         // The range begins before the object, so nothing is cut on the left and the start stays
         // at 150; the end is cut to 199.
         t.select({t.make(u"画像ファイル", 0, 150, 300)});
         selectFrames(t, 100, 199);
     },
     EditCommand::trimObject,
     "0:150-199",
     {line("trimObject", "clip object num=1")}},
    {"trim_without_frame_range",
     [](CommandTest& t) { t.select({t.make(u"画像ファイル", 0, 150, 300)}); },
     EditCommand::trimObject,
     "0:150-300",
     {}},
    {"left_gap_of_the_first_object",
     [](CommandTest& t) {
         // With nothing before it the gap reaches down to frame 0. The object and its follower
         // both move 30 to the left, keeping the 10 frames between them, and layer 1 is left
         // alone.
         t.select({t.make(u"画像ファイル", 0, 30, 39)});
         t.make(u"画像ファイル", 0, 50, 59);
         t.make(u"画像ファイル", 1, 30, 39);
     },
     EditCommand::removeObjectLeftGap,
     "0:0-9 0:20-29 1:30-39",
     {line("removeObjectLeftGap", "remove left gap num=1")}},
    {"left_gap_at_frame_zero",
     [](CommandTest& t) { t.select({t.make(u"画像ファイル", 0, 0, 39)}); },
     EditCommand::removeObjectLeftGap,
     "0:0-39",
     {}},
    {"left_gaps_of_two_targets_add_up",
     [](CommandTest& t) {
         // The first target has 10 empty frames before it and the second 20. Objects after the
         // first move by 10, and those from the second on by 30, so 60-69 becomes 30-39 and 70-79
         // becomes 40-49.
         t.make(u"画像ファイル", 0, 0, 9);
         ObjectHandle a = t.make(u"画像ファイル", 0, 20, 29);
         t.make(u"画像ファイル", 0, 30, 39);
         ObjectHandle b = t.make(u"画像ファイル", 0, 60, 69);
         t.make(u"画像ファイル", 0, 70, 79);
         // Selected in reverse order on purpose of the row: the result must depend on the frames
         // and not on the order of selection.
         t.select({b, a});
     },
     EditCommand::removeObjectLeftGap,
     "0:0-9 0:10-19 0:20-29 0:30-39 0:40-49",
     {line("removeObjectLeftGap", "remove left gap num=2")}},
    {"insert_frames_moves_what_starts_at_or_after",
     [](CommandTest& t) {
         // The object at 90-110 crosses frame 100 but starts before it, so it is neither moved nor
         // stretched. The other two start at 100 or later and move by 25 on their different
         // layers.
         t.make(u"画像ファイル", 0, 100, 150);
         t.make(u"画像ファイル", 1, 90, 110);
         t.make(u"画像ファイル", 2, 200, 210);
         answerLength(t, 25);
     },
     [] { EditCommand::insertNullFrame(100); },
     "0:125-175 1:90-110 2:225-235",
     {line("insertNullFrame", "insert null frame length=25")},
     [](CommandTest& t) { EXPECT_EQ(t.user->asked, (std::vector<std::string>{"空のフレームを挿入 0"})); }},
    // Objects clamped at the last frame number would pile up on it.
    {"insert_frames_past_the_last_frame_number_is_refused",
     [](CommandTest& t) {
         // The command reports the refusal in a message box, so the scripted boxes must be in
         // place before it runs.
         t.boxes = std::make_unique<TestSupport::ScriptedBoxes>();
         t.make(u"画像ファイル", 0, 100, 150);
         // The end 2147483640 plus 8 is one more than the largest 32-bit signed number,
         // 2147483647. The whole command is refused, so the object on layer 0 does not move
         // either.
         t.make(u"画像ファイル", 1, 2147483600, 2147483640);
         answerLength(t, 8);
     },
     [] { EditCommand::insertNullFrame(100); },
     "0:100-150 1:2147483600-2147483640",
     {},
     [](CommandTest& t) {
         EXPECT_EQ(t.boxes->boxes, std::vector<std::string>{
                                       "error:フレーム番号の上限を超えるため空のフレームを挿入できません"});
     }},
    {"insert_frames_up_to_the_last_frame_number",
     [](CommandTest& t) {
         // Same scene as above with one frame less: 2147483640 plus 7 is exactly 2147483647 and
         // still fits.
         t.make(u"画像ファイル", 0, 100, 150);
         t.make(u"画像ファイル", 1, 2147483600, 2147483640);
         answerLength(t, 7);
     },
     [] { EditCommand::insertNullFrame(100); },
     "0:107-157 1:2147483607-2147483647",
     {line("insertNullFrame", "insert null frame length=7")}},
    {"insert_zero_frames",
     [](CommandTest& t) {
         t.make(u"画像ファイル", 0, 100, 150);
         answerLength(t, 0);
     },
     [] { EditCommand::insertNullFrame(100); },
     "0:100-150",
     {}},
    {"insert_frames_cancelled",
     [](CommandTest& t) {
         t.make(u"画像ファイル", 0, 100, 150);
         answerLength(t, std::nullopt);
     },
     [] { EditCommand::insertNullFrame(0); },
     "0:100-150",
     {}},
};

INSTANTIATE_TEST_SUITE_P(FrameRangeCommands, EveryCommand, ::testing::ValuesIn(rangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The effect name decides the kind of object, which matters here because switching off treats
// filters and videos differently.
ObjectHandle focused(CommandTest& t, const char16_t* effect, int32_t layer = 0) {
    ObjectHandle object = t.make(effect, layer, 0, 9);
    t.scene().focusObject = object;
    return object;
}

// Looks the object up at the time of the call, so commands and checks without a fixture see the
// current focus.
ObjectHandle focus() {
    return EditService::instance()->currentScene()->focusObject;
}

// One flag per effect in the object's order, so {true, false} means that just the first of two is
// off.
std::vector<bool> disabledFlags(const Object& object) {
    std::vector<bool> flags;
    for (const auto& effect : object.effects)
        flags.push_back(effect->disabled);
    return flags;
}

// Three image objects on layers 0 to 2, the first two selected.
void threeObjects(CommandTest& t) {
    // Leaves layer 2 outside the selection, so that a click on it can be told apart from one on a
    // selected object.
    t.select({t.make(u"画像ファイル", 0, 0, 9), t.make(u"画像ファイル", 1, 0, 9)});
    t.make(u"画像ファイル", 2, 0, 9);
}

// Returns the first object of the layer, so the layer must hold at least one.
ObjectHandle on(int32_t layer) {
    return EditService::instance()->currentScene()->getLayer(layer).objects.front();
}

// Whether the first effect of the objects on the layers is switched off.
std::vector<bool> offByLayer() {
    std::vector<bool> off;
    for (int32_t layer : {0, 1, 2})
        off.push_back(on(layer)->effects.front()->disabled);
    return off;
}

TestSupport::MediaEffect& first(const ObjectHandle& object) {
    return TestSupport::mediaOf(*object, 0);
}

// Sets the movement on x alone and leaves y and z as they were, so a check can tell whether a
// command reached them. The values are fitted last, once the movement is in place.
void randomX(CommandTest& t, std::vector<double> params) {
    ObjectHandle object = focused(t, u"画像ファイル");
    auto& x = first(object).x;
    x.setMovement(t.registry->findMovement(u"ランダム移動"));
    x.movementParams = std::move(params);
    EffectManager::resizeItemValues(*object);
}

// Enabling, locking, movement settings and layer ranges. These leave the described scene
// unchanged, so the real evidence is in each row's check and in the full text compared around
// undo.
const std::vector<CommandCase> flagCases = {
    {"switching_off_a_filter_object_takes_every_effect",
     [](CommandTest& t) { focused(t, u"ぼかし"); },
     [] { EditCommand::setEnableObject({focus()}, false); },
     "0:0-9*",
     {line("setEnableObject", "set enable effect num=1 enable=0")},
     [](CommandTest&) {
         // A filter object has no input that could be switched off for the rest, so every flag
         // must be set; the video object in the next row loses only its first effect.
         const std::vector<bool> flags = disabledFlags(*focus());
         EXPECT_TRUE(std::all_of(flags.begin(), flags.end(), [](bool off) { return off; }));
     }},
    {"switching_off_a_video_object_takes_its_input",
     [](CommandTest& t) { focused(t, u"画像ファイル"); },
     [] { EditCommand::setEnableObject({focus()}, false); },
     "0:0-9*",
     {line("setEnableObject", "set enable effect num=1 enable=0")},
     [](CommandTest&) {
         EXPECT_EQ(disabledFlags(*focus()), (std::vector<bool>{true, false}));
     }},
    {"switching_on_what_is_on",
     [](CommandTest& t) { focused(t, u"画像ファイル"); },
     [] { EditCommand::setEnableObject({focus()}, true); },
     "0:0-9*",
     {}},
    {"control_on_an_unselected_object_switches_it_alone",
     [](CommandTest& t) {
         // The control key extends the action to the selection only if the clicked object belongs
         // to it. Layer 2 does not, so it is switched alone.
         threeObjects(t);
         t.user->control = true;
     },
     [] { EditCommand::toggleEnableObject(on(2), false); },
     "0:0-9 1:0-9 2:0-9",
     {line("setEnableObject", "set enable effect num=1 enable=0")},
     [](CommandTest&) {
         EXPECT_EQ(offByLayer(), (std::vector<bool>{false, false, true}));
     }},
    {"control_on_a_selected_object_switches_the_selection",
     [](CommandTest& t) {
         // Now the clicked object is selected, so both selected objects are switched off and num
         // is 2. The next row repeats the click without the key and reaches only one.
         threeObjects(t);
         t.user->control = true;
     },
     [] { EditCommand::toggleEnableObject(on(1), false); },
     "0:0-9 1:0-9 2:0-9",
     {line("setEnableObject", "set enable effect num=2 enable=0")},
     [](CommandTest&) {
         EXPECT_EQ(offByLayer(), (std::vector<bool>{true, true, false}));
     }},
    {"no_control_on_a_selected_object_switches_it_alone",
     threeObjects,
     [] { EditCommand::toggleEnableObject(on(1), false); },
     "0:0-9 1:0-9 2:0-9",
     {line("setEnableObject", "set enable effect num=1 enable=0")},
     [](CommandTest&) {
         EXPECT_EQ(offByLayer(), (std::vector<bool>{false, true, false}));
     }},
    {"lock_takes_every_effect",
     [](CommandTest& t) {
         threeObjects(t);
         t.user->control = true;
     },
     [] { EditCommand::toggleLockObject(on(0), true); },
     "0:0-9 1:0-9 2:0-9",
     {line("setLockObject", "set lock effect num=2 lock=1")},
     [](CommandTest&) {
         // Locking reaches all effects of an object, unlike switching off, which spares the later
         // ones of a video object. Layer 2 is not selected and stays unlocked.
         for (int32_t layer : {0, 1})
             for (const auto& effect : on(layer)->effects)
                 EXPECT_TRUE(effect->locked);
         EXPECT_FALSE(on(2)->effects.front()->locked);
     }},
    {"movement_settings_of_a_grouped_item_reach_its_partners",
     [](CommandTest& t) {
         randomX(t, {15.0});
         // Set explicitly so that the row states what it depends on; the settings must then reach
         // all members of the group and not just x.
         first(focus()).xyz.grouped = true;
     },
     [] { EditCommand::setMovementSettings(focus(), first(focus()).x, {7.0}); },
     "0:0-9*",
     {line("setMovementSettings", "set movement settings layer=0 frame=0")},
     [](CommandTest&) {
         for (auto* item : first(focus()).xyz.members)
             EXPECT_EQ(item->movementParams, std::vector<double>{7.0});
     }},
    {"movement_settings_of_an_ungrouped_item",
     [](CommandTest& t) {
         randomX(t, {15.0});
         first(focus()).xyz.grouped = false; // point groups start grouped
     },
     [] { EditCommand::setMovementSettings(focus(), first(focus()).x, {7.0}); },
     "0:0-9*",
     {line("setMovementSettings", "set movement settings layer=0 frame=0")},
     [](CommandTest&) {
         EXPECT_EQ(first(focus()).x.movementParams, std::vector<double>{7.0});
         // Shows that the setting stayed with x: y never had parameters and must not have received
         // any.
         EXPECT_TRUE(first(focus()).y.movementParams.empty());
     }},
    {"movement_setting_entered",
     [](CommandTest& t) {
         randomX(t, {15.0});
         // The dialog starts with the current value 15 and returns 2.5, which must be stored
         // through the same path as a direct setting and so gives the same log line. In the next
         // row no number is queued, which counts as cancelling.
         t.user->numbers.push_back(2.5);
     },
     [] { EditCommand::inputMovementSettings(focus(), first(focus()).x); },
     "0:0-9*",
     {line("setMovementSettings", "set movement settings layer=0 frame=0")},
     [](CommandTest& t) {
         EXPECT_EQ(first(focus()).x.movementParams, std::vector<double>{2.5});
         EXPECT_EQ(t.user->asked, (std::vector<std::string>{"ランダム移動 設定値 15"}));
     }},
    {"movement_setting_cancelled",
     [](CommandTest& t) { randomX(t, {15.0}); },
     [] { EditCommand::inputMovementSettings(focus(), first(focus()).x); },
     "0:0-9*",
     {}},
    {"grouping_on_copies_the_movement_to_the_partners",
     [](CommandTest& t) {
         randomX(t, {20.0});
         first(focus()).xyz.grouped = false;
     },
     [] { EditCommand::toggleMovementGroup(focus(), first(focus()).xyz, first(focus()).x); },
     "0:0-9*",
     {line("toggleMovementGroup", "toggle move group layer=0 frame=0")},
     [](CommandTest&) {
         const TestSupport::MediaEffect& effect = first(focus());
         EXPECT_TRUE(effect.xyz.grouped);
         // The partners take over the movement and its parameters from the item passed in. Their
         // values must fit as well: the object has no section points, so two values remain.
         for (const auto* item : {&effect.y, &effect.z}) {
             EXPECT_EQ(item->movement, effect.x.movement);
             EXPECT_EQ(item->movementParams, std::vector<double>{20.0});
             EXPECT_EQ(item->values.size(), 2u);
         }
     }},
    {"grouping_off_copies_nothing",
     [](CommandTest& t) {
         randomX(t, {20.0});
         first(focus()).xyz.grouped = true;
     },
     [] { EditCommand::toggleMovementGroup(focus(), first(focus()).xyz, first(focus()).x); },
     "0:0-9*",
     {line("toggleMovementGroup", "toggle move group layer=0 frame=0")},
     [](CommandTest&) {
         // Switching the group off only clears the flag. As randomX gave the movement to x alone,
         // y must still differ from it.
         EXPECT_FALSE(first(focus()).xyz.grouped);
         EXPECT_NE(first(focus()).y.movement, first(focus()).x.movement);
     }},
    {"layer_ranges_reach_the_bottom_selected_layer",
     [](CommandTest& t) {
         // The lowest selected object is on layer 6, so the controls on 2, 4 and 6 get the ranges
         // 4, 2 and 0. The image on layer 5 has no range to set. The row is marked as never
         // logging because the scene changes without a line.
         t.select({t.make(u"グループ制御", 2, 0, 9), t.make(u"グループ制御", 4, 0, 9),
                   t.make(u"画像ファイル", 5, 0, 9), t.make(u"グループ制御", 6, 0, 9)});
     },
     EditCommand::adjustTargetLayerRange,
     "2:0-9 4:0-9 5:0-9 6:0-9",
     {},
     [](CommandTest&) {
         std::vector<int32_t> ranges;
         for (int32_t layer : {2, 4, 6})
             ranges.push_back(on(layer)->effects.front()->getLayerRange().value);
         EXPECT_EQ(ranges, (std::vector<int32_t>{4, 2, 0}));
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(FlagMovementCommands, EveryCommand, ::testing::ValuesIn(flagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The query must turn false once the range fits, otherwise the entry would stay available and do
// nothing.
TEST_F(CommandTest, LayerRangesAreOfferedOnlyWhenOneWouldChange) {
    const ObjectHandle control = make(u"グループ制御", 2, 0, 9);
    select({control, make(u"画像ファイル", 4, 0, 9)});
    EXPECT_TRUE(EditCommand::canAdjustTargetLayerRange());
    EditCommand::adjustTargetLayerRange();
    // The lowest selected layer is 4 and the control is on 2, which gives 2.
    EXPECT_EQ(control->effects.front()->getLayerRange().value, 2);
    EXPECT_FALSE(EditCommand::canAdjustTargetLayerRange());
    // Alone in the selection, the control has no other object to reach down to, so nothing is
    // offered although its range is still 2.
    select({control});
    EXPECT_FALSE(EditCommand::canAdjustTargetLayerRange());
}

TEST_F(CommandTest, CursorMovesBySectionPoints) {
    struct Row {
        int32_t cursor;
        int32_t next;
        int32_t previous;
    };
    // Points at 10 (start), 30, 60 and 100 (end).
    const std::vector<Row> rows = {{5, 10, 10},   {10, 30, 10},   {30, 60, 10},   {45, 60, 30},
                                   {60, 100, 30}, {100, 100, 60}, {150, 100, 100}};
    ObjectHandle object = make(u"画像ファイル", 0, 10, 100);
    // Sections are counted from the object's start at 10, so 20 and 50 stand for the frames 30 and
    // 60.
    object->sections = {20, 50};
    make(u"画像ファイル", 1, 0, 200);
    EditCommand::moveNextSection();
    EXPECT_EQ(scene().cursorFrame, 0) << "no focus object";
    scene().focusObject = object;
    for (const Row& row : rows) {
        scene().cursorFrame = row.cursor;
        EditCommand::moveNextSection();
        EXPECT_EQ(scene().cursorFrame, row.next) << row.cursor;
        scene().cursorFrame = row.cursor;
        EditCommand::movePrevSection();
        EXPECT_EQ(scene().cursorFrame, row.previous) << row.cursor;
    }
    // Moving the cursor is not an edit and must leave the history empty.
    EXPECT_TRUE(scene().undoHistory.steps.empty());
}

TEST_F(CommandTest, CursorMovesToAnEnteredTime) {
    make(u"画像ファイル", 0, 0, 200);
    scene().cursorFrame = 12;
    // One answer per call, used in order. The empty second one cancels, so the cursor keeps 42,
    // and the second dialog must already start with that value.
    user->lengths = {42, std::nullopt};
    EditCommand::moveFrameToTime();
    EXPECT_EQ(scene().cursorFrame, 42);
    EditCommand::moveFrameToTime();
    EXPECT_EQ(scene().cursorFrame, 42);
    EXPECT_EQ(user->asked, (std::vector<std::string>{"指定時間に移動 12", "指定時間に移動 42"}));
}

// The switches go to the user's settings and not into the scene, so undo must not see them.
TEST_F(CommandTest, ViewSwitchesAreStoredWithoutUndo) {
    using Switch = ViewSwitches::Switch;
    struct Row {
        void (*command)(bool);
        Switch which;
        bool value;
        std::string info;
    };
    const std::vector<Row> rows = {
        {EditCommand::setGridXY, Switch::GridXY, true, line("setGridXY", "set xy grid enable=1")},
        {EditCommand::setCameraGrid, Switch::CameraGrid, false,
         line("setCameraGrid", "set camera grid enable=0")},
        {EditCommand::setCameraFreeView, Switch::CameraFreeView, true,
         line("setCameraFreeView", "set camera free view enable=1")},
        {EditCommand::setVisibleClippingObjectView, Switch::VisibleClippingObject, false,
         line("setVisibleClippingObjectView", "set visible clipping object enable=0")},
    };
    make(u"画像ファイル", 0, 0, 9);
    for (const Row& row : rows) {
        infoLines().clear();
        row.command(row.value);
        // Using `at` makes the test fail if the command stored nothing, where the index operator
        // would quietly create an entry.
        EXPECT_EQ(user->switches.at(row.which), row.value) << row.info;
        EXPECT_EQ(infoLines(), std::vector<std::string>{row.info});
    }
    EXPECT_TRUE(scene().undoHistory.steps.empty());
}

std::vector<bool> enabledStates(const MenuItems& menu) {
    std::vector<bool> states;
    for (const MenuItem& item : menu)
        states.push_back(item.enabled);
    return states;
}

// Each row lists the enabled state of the entries in menu order, so a new or moved entry means
// changing the vectors.
TEST_F(CommandTest, MenuEntriesAreEnabledExactlyWhenTheirCommandWouldChangeSomething) {
    struct Row {
        const char* name;
        std::function<void(CommandTest&)> setup;
        std::vector<bool> clipboard; // cut, copy, paste, delete, duplicate
        std::vector<bool> group;     // group, ungroup
    };
    const std::vector<Row> rows = {
        {"nothing",
         [](CommandTest& t) { t.make(u"画像ファイル", 0, 0, 9); },
         {false, false, false, false, false},
         {false, false}},
        {"a focus object",
         [](CommandTest& t) { focused(t, u"画像ファイル"); },
         {true, true, false, true, true},
         {false, false}},
        {"a frame range outside the target",
         [](CommandTest& t) {
             // The object covers 0-9 and the range starts at 20, so a cut would remove nothing and
             // is disabled. Copy, delete and duplicate ignore the range and stay available.
             focused(t, u"画像ファイル");
             selectFrames(t, 20, 30);
         },
         {false, true, false, true, true},
         {false, false}},
        {"a filled clipboard without targets",
         [](CommandTest& t) {
             focused(t, u"画像ファイル");
             EditCommand::copyObject();
             // Dropping the focus after the copy leaves no target, so paste is the only entry that
             // can still do something.
             t.scene().focusObject.reset();
         },
         {false, false, true, false, false},
         {false, false}},
        {"one selected object with a focus object",
         [](CommandTest& t) {
             focused(t, u"画像ファイル");
             t.select({t.make(u"画像ファイル", 1, 0, 9)});
         },
         {true, true, false, true, true},
         {false, false}},
        {"a grouped pair", groupedPair, {true, true, false, true, true}, {true, true}},
        {"a grouped and an ungrouped object",
         [](CommandTest& t) {
             groupedPair(t);
             // One grouped object is enough to offer ungrouping, and two or more selected ones are
             // enough to offer grouping, so a mixed selection enables both.
             t.scene().selectObject(t.make(u"画像ファイル", 2, 0, 9));
         },
         {true, true, false, true, true},
         {true, true}},
        {"a grouped focus object",
         [](CommandTest& t) {
             groupedPair(t);
             t.scene().clearSelection();
         },
         {true, true, false, true, true},
         {false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Gives each row a new scene, clipboard and history. The calls stay paired, because the
        // test framework has already run SetUp once and runs the last TearDown itself.
        TearDown();
        SetUp();
        row.setup(*this);
        MenuItems clipboard;
        EditCommand::insertClipboardMenu(*edit, clipboard);
        EXPECT_EQ(enabledStates(clipboard), row.clipboard);
        MenuItems group;
        EditCommand::insertGroupMenu(*edit, group);
        EXPECT_EQ(enabledStates(group), row.group);
    }
}

// The actions are called by position, so the texts are compared first to make sure that each index
// means the expected command.
TEST_F(CommandTest, MenuEntriesRunTheirCommands) {
    focused(*this, u"画像ファイル");
    MenuItems menu;
    EditCommand::insertClipboardMenu(*edit, menu);
    std::vector<std::u16string> texts;
    for (const MenuItem& item : menu)
        texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"切り取り", u"コピー", u"貼り付け", u"削除", u"複製"}));
    menu[1].action();
    EXPECT_EQ(edit->clipboard.objects.size(), 1u);
    // The duplicate lands on layer 1 and the focus stays on the original, so the delete that
    // follows removes the original and leaves the copy.
    menu[4].action();
    EXPECT_EQ(describe(), "0:0-9* 1:0-9");
    menu[3].action();
    EXPECT_EQ(describe(), "1:0-9");
}

TEST_F(CommandTest, SeparationIsOfferedExactlyWhenItWouldChangeSomething) {
    const ObjectHandle movie = make(u"動画ファイル", 0, 0, 99);
    EXPECT_FALSE(EditCommand::canSeparateAudio());
    scene().focusObject = movie;
    EXPECT_TRUE(EditCommand::canSeparateAudio());
    // Changes the answer for the same focused movie, so the query must ask the media again on each
    // call and not remember its earlier result.
    MediaEffect::hasAudio = 0;
    EXPECT_FALSE(EditCommand::canSeparateAudio());
}

} // namespace
