/*
 * Drives the scene list pane with window messages and compares its rows with the project's scenes.
 * The fixture creates the scenes first and the pane after them; its helpers then click, drag or
 * drop, and read back the row order and the painted row colours. Commands that open a dialog take
 * their answer from a queue in the scripted boxes, so the answer has to be queued before the
 * command runs. Many tables run their cases on one project, which either carries over from case to
 * case or is put back at the start of each.
 */
#include "panes/SceneListPane.h"

#include "../timeline/ProjectDoubles.h"
#include "MenuScript.h"
#include "PaneWindowFixture.h"
#include "core/Text.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "timeline/EditService.h"
#include "timeline/ProjectTargets.h"
#include "timeline/UndoService.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Component::SceneListComponent;
using Platform::Ui::MessageKind;
using namespace TestSupport;

// The title strip is 24 high; every row 22 (20 and its separator).
constexpr int32_t kListTop = 24;
constexpr int32_t kRow = 22;

// For example, row 2 begins at 24 + 2 * 22 = 68. This holds only with the title strip; in a
// floating window the rows start at 0.
int32_t rowTop(int index) {
    return kListTop + kRow * index;
}

// Movies ("mp4") whose reader fails on files named "bad".
class FileInput : public TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    // A copy has to be a FileInput again, or copied effects would stop failing on the bad files.
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<FileInput>(name(), typeWord(), usage());
    }
    bool handleEvent(Effect::EffectEventRecord& record) override {
        // Fails only when a file is set, and searches the whole path, folders included. The drop
        // test expects this exception's text in the error shown.
        if (record.kind == Effect::EffectEventRecord::kFileSet &&
            record.path.find(u"bad") != std::u16string::npos)
            throw std::runtime_error("cannot read the movie");
        return true;
    }
};

// One object serves both interfaces through its two providers, so opening a file and asking for
// its format get answers from the same fake.
class FakeMedia : public Effect::MediaInput, public Edit::MediaFormats {
public:
    bool isMediaExtension(std::u16string_view extension) const override { return extension == u"mp4"; }
    bool openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const override {
        // For a path without a dot rfind returns npos, and adding 1 wraps to 0, so the whole path
        // is compared and refused. The comparison is case-sensitive.
        if (path.substr(path.rfind(u'.') + 1) != u"mp4")
            return false;
        info = {Effect::MediaFileInfo::kHasVideo | Effect::MediaFileInfo::kHasAudio, 300};
        return true;
    }
    const char16_t* fileFilter(Effect::MediaKind) const override { return nullptr; }
    std::optional<Edit::MediaFormat> mediaFormat(const std::u16string&) override {
        return Edit::MediaFormat{true, 640, 360, 30, 1, true, 48000};
    }

private:
    System::Provider<Effect::MediaInput> input_{*this};
    System::Provider<Edit::MediaFormats> formats_{*this};
};

// The pane 200 x 300 at the window's corner over the root scene and the scenes 1 "A", 2 "B", 3 "C".
class SceneListTest : public PaneWindowFixture {
protected:
    SceneListTest()
        : PaneWindowFixture(
              [](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
                  // Whatever effect the fixture registers becomes a FileInput, so a movie dropped
                  // on the pane meets the failing reader too.
                  return std::make_shared<FileInput>(row.name, row.type, row.usage);
              },
              200, 300, keeping(tip)) {}

    void SetUp() override {
        // The heights set here belong to kRow and kListTop, each 2 larger than its setting: 20
        // gives 22 and 22 gives 24. They have to change together.
        setUpWindow(std::string("[Font]\nControl=12\n[Color]\n") + kRangeColours +
                        "ButtonBodySelect=ff00ff\nGrouping=808080\nTitleHeader=405060\n"
                        "[Layout]\nListItemHeight=20\nTitleHeaderHeight=22\nScrollBarSize=16\n",
                    {0, 0, 200, 300});
        // Each new id is asked for after the previous scene exists, which numbers them 1, 2 and 3.
        // The pane is built afterwards and so finds all four scenes.
        for (const char16_t* name : {u"A", u"B", u"C"})
            edit->project.findOrCreateScene(edit->project.getNewSceneId())->setName(name);
        pane = std::make_unique<SceneListComponent>();
        pane->setShow(true);
        pane->procMove();
    }
    void TearDown() override {
        // The pane has to go before the window it lives in is taken down by the base.
        pane.reset();
        PaneWindowFixture::TearDown();
    }

    // The rows top to bottom as "id:name".
    std::vector<std::string> rows() {
        std::vector<std::string> shown;
        for (const Control::ListItemBase* row : pane->list().rows) {
            // The cast is unchecked and relies on the list holding scene rows only. The name is
            // read from the scene itself, not from painted text.
            const auto& scene = *static_cast<const Component::SceneButtonControl*>(row)->scene;
            shown.push_back(std::to_string(scene.id) + ":" + System::toUtf8String(scene.displayName()));
        }
        return shown;
    }
    std::vector<int> rowIds() {
        std::vector<int> ids;
        for (const Control::ListItemBase* row : pane->list().rows)
            ids.push_back(static_cast<const Component::SceneButtonControl*>(row)->scene->id);
        return ids;
    }

    // Presses the middle of a row, moves the pointer through the heights given and releases there.
    void drag(int index, const std::vector<int32_t>& path) {
        send(MessageKind::LButtonDown, 100, rowTop(index) + kRow / 2);
        // Keeps the last height, so the release happens where the pointer stopped; with an empty
        // path that is the point of the press.
        int32_t y = rowTop(index) + kRow / 2;
        for (int32_t to : path) {
            y = to;
            send(MessageKind::MouseMove, 100, y);
        }
        send(MessageKind::LButtonUp, 100, y);
    }
    // Drags the files over the pane and drops them: whether the drag and the drop were taken.
    std::pair<bool, bool> drop(const std::vector<std::string>& names) {
        // The names are only turned into paths in the test folder; a file that was never written
        // can be dropped as well.
        std::vector<std::u16string> files;
        for (const std::string& name : names)
            files.push_back(folder.wide(name));
        return dropFiles(std::move(files), {100, 200});
    }
    // The body colour of a row as painted now, as 0xrrggbb.
    uint32_t body(int index) {
        // Clearing the picture first makes sure the colour comes from this paint and not from an
        // earlier one.
        picture.surface().fill(Canvas::Color{});
        pane->procPaint();
        const Canvas::Color c = pixel(150, uint32_t(rowTop(index) + 5));
        // Rounds to the nearest byte, so a channel that is not exactly representable as a float
        // still compares equal.
        const auto byte = [](float v) { return uint32_t(std::lround(v * 255)); };
        return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    }
    bool modified() const { return undo->modified; }

    // The base constructor receives this pointer before the initialiser here runs, so only a value
    // stored after construction lasts.
    QuietTip* tip = nullptr;
    ScriptedBoxes boxes;
    FakeMedia media;
    std::unique_ptr<SceneListComponent> pane;
};

TEST_F(SceneListTest, RowsFollowTheScenesAsCommandsChangeThem) {
    EXPECT_EQ(rows(), (std::vector<std::string>{"0:" + System::toUtf8String(Edit::Scene::getDefaultName(0)),
                                                "1:A", "2:B", "3:C"}));
    struct Case {
        const char* change;
        std::function<void(Edit::EditService&, ScriptedBoxes&)> run;
        std::vector<int> ids;
        int current;
    };
    // Each case continues from the one before. The copy of scene 1 gets id 5 and stands right
    // after its source, leaving scene 4 current. Deleting scene 2 keeps the current scene;
    // deleting the current one falls back to the root, id 0.
    const std::vector<Case> cases = {
        {"switch", [](Edit::EditService& e, ScriptedBoxes&) { e.updateScene(2); }, {0, 1, 2, 3}, 2},
        {"create",
         [](Edit::EditService& e, ScriptedBoxes& b) {
             b.scenes.push_back(Edit::SceneSettings{u"D"});
             e.createNewScene();
         },
         {0, 1, 2, 3, 4},
         4},
        {"duplicate",
         [](Edit::EditService& e, ScriptedBoxes& b) {
             b.strings.push_back(u"A2");
             e.duplicateScene(1);
         },
         {0, 1, 5, 2, 3, 4},
         4},
        {"delete", [](Edit::EditService& e, ScriptedBoxes&) { e.deleteScene(2); }, {0, 1, 5, 3, 4}, 4},
        {"delete current", [](Edit::EditService& e, ScriptedBoxes&) { e.deleteScene(4); }, {0, 1, 5, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.run(*edit, boxes);
        EXPECT_EQ(rowIds(), c.ids);
        EXPECT_EQ(scene().id, c.current);
        for (size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(body(int(i)), c.ids[i] == c.current ? 0xff00ffu : 0x0000ffu) << "row " << i;
    }
    // A rename shows at the row's next paint, without a rebuild.
    boxes.strings.push_back(u"Renamed");
    edit->renameScene(1);
    EXPECT_EQ(rows().at(1), "1:Renamed");
}

TEST_F(SceneListTest, InAFloatingWindowTheRowsBeginAtTheTop) {
    // The pane from SetUp was built docked, so it is replaced after the setting is changed.
    pane.reset();
    Setting::getSettingDocument()->getValue("Window.scene.list", "floating").text = "1";
    pane = std::make_unique<SceneListComponent>();
    pane->setShow(true);
    pane->procMove();
    ASSERT_EQ(pane->rows().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Window::Rect row = pane->rows()[i]->visibleRect();
        EXPECT_EQ(row.y, int32_t(i) * kRow) << i;
        EXPECT_EQ(row.height, kRow) << i;
    }
}

TEST_F(SceneListTest, AClickSwitchesOnReleaseAndADragNever) {
    send(MessageKind::LButtonDown, 100, rowTop(2) + 5);
    EXPECT_EQ(scene().id, 0);
    EXPECT_EQ(body(2), 0xff0000u); // pressed
    send(MessageKind::LButtonUp, 100, rowTop(2) + 5);
    EXPECT_EQ(scene().id, 2);
    EXPECT_EQ(body(2), 0xff00ffu);
    EXPECT_EQ(rowIds(), (std::vector<int>{0, 1, 2, 3}));

    // Within the rows' slack the drag swaps nothing, and the release still switches no scene.
    drag(3, {rowTop(3) - 4});
    // The pointer went from 101 to 86, a drag of 15 pixels that ends 4 above the row's top. Had
    // the release counted as a click, scene 3 would be current here.
    EXPECT_EQ(scene().id, 2);
    EXPECT_EQ(rowIds(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(modified());
}

TEST_F(SceneListTest, ADragSwapsOnTheFifthPixelPastTheNeighbourAndNeverMovesTheRoot) {
    struct Case {
        const char* what;
        int row;
        std::vector<int32_t> path;
        std::vector<int> ids;
    };
    // Going up, the distance counts from the dragged row's own top: row 2 begins at 68, so 64 does
    // nothing and 63 swaps. Going down, it counts from the top of the next row. After a swap the
    // dragged row has a new place and the next distance counts from there, so two rows down needs
    // 68 + 5 and then 90 + 5. The root neither moves nor gives way.
    const std::vector<Case> cases = {
        {"4 up", 2, {rowTop(2) - 4}, {0, 1, 2, 3}},
        {"5 up", 2, {rowTop(2) - 5}, {0, 2, 1, 3}},
        {"4 down", 2, {rowTop(3) + 4}, {0, 1, 2, 3}},
        {"5 down", 2, {rowTop(3) + 5}, {0, 1, 3, 2}},
        {"on down two rows", 1, {rowTop(2) + 5, rowTop(3) + 5}, {0, 2, 3, 1}},
        {"past the root", 1, {rowTop(1) - 5, rowTop(0) - 5}, {0, 1, 2, 3}},
        {"the root itself", 0, {rowTop(1) + 5, rowTop(3)}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one project, so the order is numbered afresh, and the pane must be
        // rebuilt because its rows still stand in the order of the previous case.
        int order = 0;
        for (int id : {0, 1, 2, 3})
            edit->project.findScene(id)->displayOrder = order++;
        pane->rebuild();
        drag(c.row, c.path);
        EXPECT_EQ(rowIds(), c.ids);
        // The new order is the project's, and no scene was switched to.
        std::vector<int> projectOrder;
        for (const Edit::SceneHandle& each : edit->project.getSceneList())
            projectOrder.push_back(each->id);
        EXPECT_EQ(projectOrder, c.ids);
        EXPECT_EQ(scene().id, 0);
    }
}

TEST_F(SceneListTest, AReorderMarksTheProjectModifiedAndUndoesAsOneStep) {
    ASSERT_FALSE(modified());
    // The move ends at 63, also the height for a swap with scene 1 once scene 3 stands in row 2,
    // yet one mouse move swaps only one neighbour.
    drag(3, {rowTop(2) - 5});
    EXPECT_EQ(rowIds(), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_TRUE(modified());
    // The step is recorded in the history of the current scene, here the root, although the order
    // belongs to the project.
    EXPECT_EQ(scene().undoHistory.steps.size(), 1u);
    undo->undo();
    EXPECT_EQ(rowIds(), (std::vector<int>{0, 1, 2, 3}));
    undo->redo();
    EXPECT_EQ(rowIds(), (std::vector<int>{0, 1, 3, 2}));
}

TEST_F(SceneListTest, MenusOfARowAndOfTheEmptyPane) {
    const std::vector<std::string> rowMenu = {
        "シーンを新規作成", "シーンを削除", "シーンを複製", "-", "シーン名を変更", "シーンの設定", "-"};
    // The root can be renamed and configured like other scenes, but its delete and duplicate
    // entries are set apart by parentheses.
    const std::vector<std::string> rootMenu = {
        "シーンを新規作成", "(シーンを削除)", "(シーンを複製)", "-", "シーン名を変更", "シーンの設定", "-"};
    struct Case {
        const char* choice;
        int32_t y;
        std::vector<std::string> shown;
        std::vector<std::string> rows;
    };
    // The cases build on each other. After scene 2 is duplicated, row 3 is the copy with id 4, so
    // the delete removes that one, and the next new scene gets the freed id 4. The height 250 lies
    // below the last row, which ends at 134 with five rows, so only the create entry is offered.
    const std::vector<Case> cases = {
        {"シーン名を変更", rowTop(1) + 5, rowMenu, {"0", "1:X", "2:B", "3:C"}},
        {"シーンを複製", rowTop(2) + 5, rowMenu, {"0", "1:X", "2:B", "4:X", "3:C"}},
        {"シーンを削除", rowTop(3) + 5, rowMenu, {"0", "1:X", "2:B", "3:C"}},
        {"シーンを新規作成", rowTop(0) + 5, rootMenu, {"0", "1:X", "2:B", "3:C", "4:X"}},
        {"シーンを新規作成", 250, {"シーンを新規作成", "-"}, {"0", "1:X", "2:B", "3:C", "4:X", "5:X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        MenuScript script(System::toWideString(c.choice));
        // Both kinds of answer are queued whatever the choice; those not used are thrown away
        // below, so they cannot reach the next case.
        boxes.strings.push_back(u"X");
        boxes.scenes.push_back(Edit::SceneSettings{u"X"});
        send(MessageKind::ContextMenu, 100, c.y);
        EXPECT_EQ(script.shown, c.shown);
        std::vector<std::string> shown = rows();
        // The root keeps its default name, which is cut off here to keep it out of the table.
        shown.front() = "0";
        EXPECT_EQ(shown, c.rows);
        boxes.strings.clear();
        boxes.scenes.clear();
        for (const auto& row : pane->rows())
            EXPECT_FALSE(row->menuOpen);
    }
}

TEST_F(SceneListTest, TheRowMenuKeepsTheRowPressedWhileOpen) {
    uint32_t during = 0;
    {
        MenuScript script;
        // Runs while the menu is up, the only time the pressed colour can be seen.
        script.whileOpen = [&] { during = body(1); };
        send(MessageKind::ContextMenu, 100, rowTop(1) + 5);
    }
    EXPECT_EQ(during, 0xff0000u);
    // Back to the plain colour, not that of the current scene: opening the menu did not switch to
    // scene 1.
    EXPECT_EQ(body(1), 0x0000ffu);
}

TEST_F(SceneListTest, HoverShowsTheSceneInformation) {
    send(MessageKind::MouseMove, 100, rowTop(1) + 5);
    send(MessageKind::MouseHover, 100, rowTop(1) + 5);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text, edit->project.findScene(1)->getInformationText());
}

TEST_F(SceneListTest, DropsMakeScenesFromTheFirstFile) {
    folder.writeFile("clip.mp4", "movie");
    folder.writeFile("bad.mp4", "movie");
    folder.writeFile("NOTE.TXT", "text");
    folder.writeFile("old.SBO", "[sablo]\r\nwidth=320\r\nheight=240\r\nrate=30\r\nscale=1\r\n");
    folder.writeFile("broken.sbo", "[sablo]\r\nwidth=0\r\n");
    struct Case {
        std::vector<std::string> files;
        bool over;
        bool dropped;
        size_t scenes;                  // after the drop
        std::vector<std::string> boxes; // the dialogs and errors shown
    };
    // Only the first file decides, so a movie in second place does not help. The drag is judged by
    // the extension, in either case for sbo, and not by the contents: bad.mp4 and broken.sbo are
    // accepted while over the pane and fail at the drop, leaving four scenes and an error. A scene
    // file is loaded without a dialog.
    const std::vector<Case> cases = {
        {{"clip.mp4", "NOTE.TXT"}, true, true, 5, {"scene:シーンを作成|clip"}},
        {{"NOTE.TXT", "clip.mp4"}, false, false, 4, {}},
        {{"notes.xyz"}, false, false, 4, {}},
        {{"bad.mp4"}, true, false, 4, {"scene:シーンを作成|bad", "posted:cannot read the movie"}},
        {{"old.SBO"}, true, true, 5, {}},
        {{"broken.sbo"}, true, false, 4, {"posted:シーンの読み込みに失敗しました"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        // Goes back to the root first, as a drop that worked may have left its new scene current.
        edit->updateScene(0);
        // The newest scene has the id just below the next free one, so this removes scenes from
        // the top until the root and A, B and C remain.
        while (edit->project.scenes.size() > 4)
            edit->project.deleteScene(edit->project.getNewSceneId() - 1);
        // The scenes were deleted in the project directly, so the rows are brought up to date by
        // hand.
        pane->rebuild();
        boxes.boxes.clear();
        boxes.scenes.push_back(Edit::SceneSettings{});
        const auto [over, dropped] = drop(c.files);
        EXPECT_EQ(over, c.over);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(edit->project.scenes.size(), c.scenes);
        EXPECT_EQ(pane->rows().size(), c.scenes);
        EXPECT_EQ(boxes.boxes, c.boxes);
        if (!c.dropped) {
            EXPECT_EQ(scene().id, 0);
        }
        boxes.scenes.clear();
    }
}

} // namespace
