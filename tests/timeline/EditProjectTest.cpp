/*
 * Checks how the edit service deletes, copies and names scenes, opens and saves project files, and
 * moves focus and cursor, and how time texts and frame rates are read. A fixture test prepares
 * scenes or files in the test folder, queues dialog answers in boxes where it needs them, calls
 * the operation and compares what changed, such as dialogs, scene list, project path or history.
 * An empty answer queue counts as a cancel or a no. Loops over rows reset the state they share,
 * since it carries over. The frame rate tests need no fixture.
 */
#include "ProjectDoubles.h"
#include "TimelineFixture.h"
#include "support/LogCapture.h"
#include "timeline/FrameRate.h"

#include <cmath>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

using namespace Edit;

namespace {

class EditProjectTest : public TestSupport::TimelineFixture {
protected:
    // A scene with the given id, name and display order, holding one object when asked.
    SceneHandle addScene(int32_t id, const char16_t* name, int32_t order, bool withObject) {
        SceneHandle added = edit->project.findOrCreateScene(id);
        added->name = name;
        added->displayOrder = order;
        if (withObject) {
            LayerObjectManager::createObject(*added, u"画像ファイル", 0, 0, 10);
            added->updateLayerObjects();
        }
        return added;
    }
    // "id:name" in display order.
    std::vector<std::string> sceneList() const {
        std::vector<std::string> list;
        // A scene without a name of its own is listed by its default, such as 0:Root.
        for (const SceneHandle& each : edit->project.getSceneList())
            list.push_back(std::to_string(each->id) + ":" + System::toUtf8String(each->displayName()));
        return list;
    }
    std::string bytesOf(const std::u16string& path) const {
        return folder.readFile(
            std::filesystem::path(System::toUtf8String(path)).lexically_relative(folder.path()));
    }

    TestSupport::ScriptedBoxes boxes;
};

// Scene 0 is the root, 1 and 2 hold objects or not; the current scene is chosen per row.
TEST_F(EditProjectTest, DeleteSceneAsksWhenTheSceneThatGoesHoldsObjects) {
    struct Row {
        const char* name;
        int32_t current;
        bool currentHasObjects;
        int32_t deleted;
        bool deletedHasObjects;
        std::deque<bool> answers;
        std::vector<std::string> asked;
        bool gone;
        int32_t currentAfter;
    };
    // The question depends on the scene that goes, and its wording on whether that is the current
    // one. The answer queued for the root row is never used, as the root is refused before any
    // question.
    const std::vector<Row> rows = {
        {"root never deleted", 0, true, 0, true, {true}, {}, false, 0},
        {"empty other scene, no question", 0, false, 1, false, {}, {}, true, 0},
        // An empty current scene must not let a full scene go unasked.
        {"full other scene while the current is empty",
         0,
         false,
         1,
         true,
         {true},
         {"confirm:シーンを削除しますか？"},
         true,
         0},
        {"full other scene declined",
         0,
         true,
         1,
         true,
         {false},
         {"confirm:シーンを削除しますか？"},
         false,
         0},
        {"empty other scene while the current is full", 0, true, 1, false, {}, {}, true, 0},
        {"full current scene", 2, true, 2, true, {true}, {"confirm:現在のシーンを削除しますか？"}, true, 0},
        {"empty current scene switches to the root", 2, false, 2, false, {}, {}, true, 0},
        {"unknown scene", 0, false, 7, false, {}, {}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        edit->clearProject();
        addScene(1, u"one", 1, row.deleted == 1 && row.deletedHasObjects);
        addScene(2, u"two", 2, row.current == 2 && row.currentHasObjects);
        if (row.current == 0 && row.currentHasObjects)
            make(u"画像ファイル", 0, 0, 10);
        if (row.deleted == 0 && row.deletedHasObjects)
            make(u"画像ファイル", 0, 0, 10);
        edit->updateScene(row.current);
        boxes.boxes.clear();
        boxes.confirms = row.answers;

        edit->deleteScene(row.deleted);

        EXPECT_EQ(boxes.boxes, row.asked);
        // Scene 7 never existed, so finding nothing there must not count as deleted.
        const bool known = row.deleted == 0 || row.deleted == 1 || row.deleted == 2;
        EXPECT_EQ(known && edit->project.findScene(row.deleted) == nullptr, row.gone);
        // A deletion that did not happen leaves the current scene as it was. One that did ends on
        // currentAfter: with 2 current and deleted, the root is expected.
        EXPECT_EQ(edit->currentScene()->id,
                  row.currentAfter == 0 && !row.gone ? row.current : row.currentAfter);
        EXPECT_EQ(edit->project.currentSceneId, edit->currentScene()->id);
    }
}

TEST_F(EditProjectTest, DuplicateScenePlacesTheCopyAfterItsSource) {
    addScene(1, u"one", 1, true);
    addScene(2, u"two", 2, false);
    edit->project.findScene(0)->displayOrder = 0;
    // The line break of two characters becomes a single space in the stored name.
    boxes.strings = {u"copy\r\nof one"};

    edit->duplicateScene(1);

    // The copy gets the next free id, 3, yet stands right behind scene 1, so scene 2 moves back in
    // the display order.
    EXPECT_EQ(sceneList(), (std::vector<std::string>{"0:Root", "1:one", "3:copy of one", "2:two"}));
    EXPECT_EQ(edit->currentScene()->id, 0);
    EXPECT_EQ(edit->project.findScene(3)->layerSlots().at(0)->objects.size(), 1u);
    // Cancel changes nothing.
    edit->duplicateScene(1);
    // The one queued name went to the first call, so the second was cancelled.
    EXPECT_EQ(sceneList().size(), 4u);
}

TEST_F(EditProjectTest, SceneDialogsStoreOneLineNamesAndSettings) {
    SceneSettings chosen{u"new\nscene", 640, 480, 24, 1, 48000};
    boxes.scenes = {chosen};
    ASSERT_TRUE(edit->createNewScene());
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"scene:シーンを作成|Scene1"});
    const Scene& created = *edit->currentScene();
    EXPECT_EQ(created.id, 1);
    // A single line feed becomes a space, as does the single carriage return below, which stays at
    // the end of the name.
    EXPECT_EQ(created.name, u"new scene");
    EXPECT_EQ(std::tie(created.width, created.height, created.videoRate, created.audioRate),
              std::make_tuple(640, 480, 24, 48000));

    boxes.strings = {u"renamed\r"};
    edit->renameScene(1);
    EXPECT_EQ(created.name, u"renamed ");
    boxes.scenes = {std::nullopt};
    EXPECT_FALSE(edit->createNewScene());
    EXPECT_EQ(edit->currentScene()->id, 1);
}

TEST_F(EditProjectTest, LoadProjectReportsMissingAndUnreadableFiles) {
    const std::u16string good = folder.wide("good.zep2");
    addScene(1, u"saved", 1, true);
    // The second argument makes the save a quiet one, which leaves history and modified flag
    // alone.
    edit->saveProject(good, true);
    // A folder passes the check for existence but cannot be read as a file, which gives the second
    // row its failure.
    folder.makeFolder("folder.zep2");

    struct Row {
        const char* name;
        std::u16string path;
        bool modified;
        bool confirmDiscard;
        std::deque<bool> answers;
        bool result;
        std::vector<std::string> boxes;
        size_t scenes;
        size_t history;
    };
    // The missing file is noticed before the discard question, so its row asks nothing though the
    // project is modified. The unreadable one returns true: by then the old project is gone and
    // only the root is left. The count is 2 both before and after a good load, so path and history
    // tell whether the file was opened.
    const std::vector<Row> rows = {
        {"missing file changes nothing",
         folder.wide("none.zep2"),
         true,
         true,
         {},
         false,
         {"error:指定のファイルが存在しません\n" + System::toUtf8String(folder.wide("none.zep2"))},
         2,
         0},
        {"unreadable file leaves an empty project",
         folder.wide("folder.zep2"),
         false,
         true,
         {},
         true,
         {"posted:プロジェクトの読み込みに失敗しました\n" + (folder.path() / "folder.zep2").string()},
         1,
         0},
        {"modified project, discard declined",
         good,
         true,
         true,
         {false},
         false,
         {"confirm:現在の編集データは破棄されますがよろしいですか？"},
         2,
         0},
        {"modified project, no question asked", good, true, false, {}, true, {}, 2, 1},
        {"unmodified project", good, false, true, {}, true, {}, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        edit->clearProject();
        edit->projectHistory.list.clear();
        addScene(1, u"before", 1, false);
        undo->modified = row.modified;
        boxes.boxes.clear();
        boxes.confirms = row.answers;

        EXPECT_EQ(edit->loadProject(row.path, row.confirmDiscard, true), row.result);

        EXPECT_EQ(boxes.boxes, row.boxes);
        EXPECT_EQ(edit->project.scenes.size(), row.scenes);
        EXPECT_EQ(edit->projectHistory.list.size(), row.history);
        if (row.history == 1) {
            EXPECT_EQ(edit->project.path, good);
        }
    }
}

// A damaged file is no project: it is refused, named in the error, and never becomes the path that the
// next save writes to.
TEST_F(EditProjectTest, AFileThatIsNoProjectIsRefusedAndNeverSavedOver) {
    std::string noise;
    // The bytes are the same on each run, 7, 158, 53 and so on, and none occurs twice, because 151
    // is odd and 200 is below 256.
    for (int i = 0; i < 200; ++i)
        noise += char((i * 151 + 7) % 256);
    folder.writeFile("damaged.zep2", noise);
    const std::u16string damaged = folder.wide("damaged.zep2");
    addScene(1, u"before", 1, true);
    // A known path before the load makes visible that a failed load clears it, instead of keeping
    // the old one or taking the damaged file's.
    edit->project.path = folder.wide("before.zep2");
    edit->projectHistory.list.clear();

    // The result is true although nothing could be read: it says that the old project was given
    // up, not that the new one loaded.
    EXPECT_TRUE(edit->loadProject(damaged, false, true));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"posted:プロジェクトの読み込みに失敗しました\n" +
                                                    System::toUtf8String(damaged)});
    EXPECT_TRUE(edit->project.path.empty());
    EXPECT_TRUE(edit->projectHistory.list.empty());
    boxes.boxes.clear();
    EXPECT_FALSE(edit->saveProjectOverwrite()); // asks for a name, and the user cancels
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"save:"});
    EXPECT_EQ(folder.readFile("damaged.zep2"), noise);

    // A valid project with nothing in it still loads and keeps its path.
    edit->clearProject();
    edit->saveProject(folder.wide("empty.zep2"), true);
    boxes.boxes.clear();
    edit->loadProject(folder.wide("empty.zep2"), false, true);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(edit->project.path, folder.wide("empty.zep2"));
}

// A file made elsewhere may store default scene names; they save back, also after a dialog confirmed them.
TEST_F(EditProjectTest, AStoredDefaultNameStaysStored) {
    const std::u16string path = folder.wide("named.zep2");
    addScene(1, u"", 1, false);
    edit->project.path = path;
    edit->saveProject(path, true);
    // The saved file has no name line for a scene with a default name, so the lines are put in by
    // hand, each right behind its scene line, where a save writes them too; the comparison at the
    // end depends on that place.
    std::string text = folder.readFile("named.zep2");
    const std::pair<std::string, std::string> stored[] = {{"[scene.0]\r\nscene=0\r\n", "name=Root\r\n"},
                                                          {"[scene.1]\r\nscene=1\r\n", "name=Scene1\r\n"}};
    for (const auto& [header, line] : stored) {
        const size_t at = text.find(header);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + header.size(), line);
    }
    folder.writeFile("named.zep2", text);

    edit->loadProject(path, false, true);
    // Both dialogs are confirmed with the values they show. A default name that came from the file
    // must not be dropped as if it had never been stored.
    boxes.strings = {u"Root"};
    edit->renameScene(0);
    const Scene& one = *edit->project.findScene(1);
    const SceneSettings shown{u"Scene1", one.width, one.height, one.videoRate, one.videoScale, one.audioRate};
    boxes.scenes = {shown};
    edit->settingScene(1, shown);
    EXPECT_TRUE(edit->saveProjectOverwrite());

    EXPECT_EQ(folder.readFile("named.zep2"), text);
}

TEST_F(EditProjectTest, TheAdoptFlagDecidesWhichPathTheProjectKeeps) {
    const std::u16string first = folder.wide("first.zep2");
    edit->project.path = first;
    edit->saveProject(first, false);
    // The copy has the same content as first.zep2 but another place, so the two loads below show
    // what the third argument does to the path.
    std::filesystem::copy_file(folder.path() / "first.zep2", folder.path() / "moved.zep2");

    edit->loadProject(folder.wide("moved.zep2"), false, false);
    EXPECT_EQ(edit->project.path, first);
    edit->loadProject(folder.wide("moved.zep2"), false, true);
    EXPECT_EQ(edit->project.path, folder.wide("moved.zep2"));
    EXPECT_EQ(edit->projectHistory.getFile(0), folder.wide("moved.zep2"));
}

TEST_F(EditProjectTest, OnlyAPlainSaveClearsTheModifiedFlag) {
    struct Row {
        const char* name;
        bool quiet;
        bool writable;
        bool modifiedAfter;
        size_t history;
        size_t posted;
    };
    // A quiet save touches neither flag nor history. A failing one posts a message and keeps the
    // flag, yet its path enters the history.
    const std::vector<Row> rows = {
        {"plain save", false, true, false, 1, 0},
        {"quiet backup", true, true, true, 0, 0},
        {"failing save", false, false, true, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        edit->projectHistory.list.clear();
        boxes.boxes.clear();
        undo->modified = true;
        const std::u16string path =
            row.writable ? folder.wide("saved.zep2") : folder.wide("no/such/saved.zep2");

        // This holds for the failing row too: the result does not say that the file was written.
        EXPECT_TRUE(edit->saveProject(path, row.quiet));

        EXPECT_EQ(undo->modified, row.modifiedAfter);
        EXPECT_EQ(edit->projectHistory.list.size(), row.history);
        EXPECT_EQ(boxes.boxes.size(), row.posted);
        // After a quiet save another project still asks before it replaces this one.
        boxes.boxes.clear();
        EXPECT_EQ(edit->confirmDiscardProject(), !row.modifiedAfter);
        EXPECT_EQ(boxes.boxes.size(), row.modifiedAfter ? 1u : 0u);
        boxes.boxes.clear();
    }
}

TEST_F(EditProjectTest, ARequestedRestartDiscardsWithoutAsking) {
    undo->modified = true;
    // No answer is queued; a question would show in boxes and be answered with no.
    boxes.restart = true;
    EXPECT_TRUE(edit->confirmDiscardProject());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(EditProjectTest, SaveOverwriteAsksForANameOnlyWithoutOne) {
    // One answer only: were the second save to ask again, it would be cancelled and return false.
    boxes.strings = {folder.wide("chosen.zep2")};
    EXPECT_TRUE(edit->saveProjectOverwrite());
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"save:"});
    EXPECT_EQ(edit->project.path, folder.wide("chosen.zep2"));
    boxes.boxes.clear();
    EXPECT_TRUE(edit->saveProjectOverwrite());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "chosen.zep2"));
}

TEST_F(EditProjectTest, CreateProjectTakesTheDialogsValuesForTheRootScene) {
    addScene(1, u"old", 1, true);
    edit->clipboard.objects.push_back(Edit::Object::create(0, 0, 10));
    boxes.scenes = {SceneSettings{u"", 1280, 720, 60, 1, 48000}};
    // Has to exist before createProject, which starts the automatic backup whose interval it
    // records.
    TestSupport::RecordedTimers timers;
    ASSERT_TRUE(edit->createProject());
    EXPECT_TRUE(edit->clipboard.objects.empty()); // the old project's copies do not paste into the new one
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"scene:プロジェクトを新規作成"});
    EXPECT_EQ(sceneList(), std::vector<std::string>{"0:Root"});
    EXPECT_EQ(std::tie(scene().width, scene().height, scene().videoRate), std::make_tuple(1280, 720, 60));
    EXPECT_EQ(timers.interval, 5 * 60000);
    // Stops the timer that createProject started, while timers still exists.
    edit->backupHistory.stopAutoBackup();
}

// A killed save leaves its temporary file; the next save of that file removes it when its process is gone.
TEST_F(EditProjectTest, TheNextSaveRemovesTemporaryFilesOfDeadSaves) {
    // The child ends at once and is waited for, so its number belongs to no process any more.
    // Without waitpid it would remain as a zombie and still count as existing.
    const pid_t dead = ::fork();
    // _exit leaves out the exit handlers and buffered output that the child copied from the test
    // process.
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string deadName = "p.zep2.tmp" + std::to_string(dead) + "-3";
    // Process 1 runs as long as the system does, so this file stays.
    const std::string liveName = "p.zep2.tmp1-3";
    folder.writeFile(deadName, "half");
    folder.writeFile(liveName, "another process");
    folder.writeFile("other.zep2.tmp" + std::to_string(dead) + "-1", "another file");

    edit->saveProject(folder.wide("p.zep2"), true);

    EXPECT_FALSE(std::filesystem::exists(folder.path() / deadName));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / liveName));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / ("other.zep2.tmp" + std::to_string(dead) + "-1")));
}

// Only <file>.tmp<process>-<count> is a temporary of the file: one of "p.zep2.tmp1" is not p.zep2's. This
// process counts as gone and process 1 lives.
TEST_F(EditProjectTest, TemporaryNamesAreReadAsTheirExpressionReadThem) {
    const std::string self = std::to_string(::getpid());
    struct Row {
        std::string name;
        bool removed;
    };
    // Leading zeros are allowed and read as decimal. The third row is a temporary of p.zep2.tmp1,
    // and the fourth belongs to a file whose own name looks like a temporary of p.zep2; neither
    // may be taken for ours. Missing digits, extra characters before the number and anything after
    // the count also keep a file.
    const std::vector<Row> rows = {
        {"p.zep2.tmp" + self + "-3", true},
        {"p.zep2.tmp00" + self + "-007", true},
        {"p.zep2.tmp1.tmp" + self + "-2", false},
        {"p.zep2.tmp" + self + "-2.tmp1-2", false},
        {"p.zep2.tmp1-3", false},
        {"p.zep2.tmp" + self + "-", false},
        {"p.zep2.tmp" + self, false},
        {"p.zep2.tmp-3", false},
        {"p.zep2.tmp" + self + "-3x", false},
        {"p.zep2.tmpx" + self + "-3", false},
        {"p.zep2.tmp" + self + "-3-4", false},
        {"p.zep2.tmp " + self + "-3", false},
        {"p.zep2.tm" + self + "-3", false},
        {"q.zep2.tmp" + self + "-3", false},
    };
    const std::regex expression("p\\.zep2\\.tmp([0-9]+)-[0-9]+");
    for (const Row& row : rows) {
        std::smatch match;
        // The table is checked against the expression first. regex_match wants the whole name to
        // fit, and && keeps match[1] from being read when nothing matched.
        const bool reference =
            std::regex_match(row.name, match, expression) && std::stol(match[1].str()) == ::getpid();
        EXPECT_EQ(reference, row.removed) << row.name;
        folder.writeFile(row.name, "half");
    }

    edit->saveProject(folder.wide("p.zep2"), true);

    for (const Row& row : rows)
        EXPECT_EQ(std::filesystem::exists(folder.path() / row.name), !row.removed) << row.name;
}

// Whatever opens a project, the media files that are gone are named in the log once each and counted in
// one message; objects that share a file count it once.
TEST_F(EditProjectTest, EveryOpenNamesItsMissingMediaOnce) {
    folder.writeFile("present.png", "x");
    // Four objects, three paths, two of them missing: a.png is used twice and must count once,
    // which gives the 2 in the message.
    const std::vector<std::string> paths = {"/no/such/a.png", (folder.path() / "present.png").string(),
                                            "/no/such/b.wav", "/no/such/a.png"};
    for (size_t i = 0; i < paths.size(); ++i)
        TestSupport::effectOf(*make(u"画像ファイル", static_cast<int32_t>(i), 0, 10), 0).file.path =
            System::toWideString(paths[i]);
    edit->saveProject(folder.wide("media.zep2"), true);
    for (const bool adoptPath : {true, false}) {
        SCOPED_TRACE(adoptPath);
        boxes.boxes.clear();
        TestSupport::LogCapture log;

        edit->loadProject(folder.wide("media.zep2"), false, adoptPath);

        EXPECT_EQ(boxes.boxes, std::vector<std::string>{"posted:メディアファイルが見つかりません (2件)"});
        std::vector<std::string> named;
        // A warning without /no/such/ makes find return npos and substr throw, so other warnings
        // fail the test as well.
        for (const std::string& line : log.of(System::Log::Type::Warn))
            named.push_back(line.substr(line.find("/no/such/")));
        EXPECT_EQ(named, (std::vector<std::string>{"/no/such/a.png", "/no/such/b.wav"}));
    }
}

// A save that cannot even begin says why, as one that runs out of room does.
TEST_F(EditProjectTest, ASaveThatCannotBeginNamesWhy) {
    folder.writeFile("plain", "a file, not a folder");
    const std::u16string paths[] = {folder.wide("no/such/saved.zep2"), folder.wide("plain/saved.zep2")};
    const char* reasons[] = {"No such file or directory", "Not a directory"};
    for (size_t i = 0; i < std::size(paths); ++i) {
        SCOPED_TRACE(reasons[i]);
        boxes.boxes.clear();
        TestSupport::LogCapture log;
        edit->saveProject(paths[i], false);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].rfind("posted:プロジェクトの保存に失敗しました\n", 0), 0u) << boxes.boxes[0];
        EXPECT_NE(boxes.boxes[0].find(reasons[i]), std::string::npos) << boxes.boxes[0];
    }
}

TEST_F(EditProjectTest, FocusListenersHearOnlyOfAChange) {
    std::vector<ObjectHandle> heard;
    events->focusObjectListeners.add(this, [&](const ObjectHandle& object) { heard.push_back(object); });
    const ObjectHandle first = make(u"画像ファイル", 0, 0, 10);
    const ObjectHandle second = make(u"画像ファイル", 1, 0, 10);
    // Five calls, three changes: the repeated first and the repeated null are silent, while the
    // first null, which clears the focus, is reported.
    for (const ObjectHandle& object : {first, first, second, ObjectHandle(), ObjectHandle()})
        edit->setFocusObject(object);
    EXPECT_EQ(heard, (std::vector<ObjectHandle>{first, second, nullptr}));
    EXPECT_EQ(scene().focusObject, nullptr);
}

// The panes move the focus inside an edit as well as outside one; inside, the edit's lock already
// covers the store.
TEST_F(EditProjectTest, FocusMovesInsideAnOpenEdit) {
    const ObjectHandle first = make(u"画像ファイル", 0, 0, 10);
    const ObjectHandle second = make(u"画像ファイル", 0, 20, 30);
    // With this flag the focus goes to the object under the cursor. Frame 25 lies in second, 20 to
    // 30, and outside first, 0 to 10.
    edit->moveFrameFollowFocusObject = true;
    edit->setFocusObject(first);
    {
        UpdateSection scope = edit->beginUpdate();
        edit->setCurrentFrame(25);
        EXPECT_EQ(scene().focusObject, second) << "the cursor took the focus along";
        // The cursor is still at 25; a direct choice wins over the object under it.
        edit->setFocusObject(first);
        EXPECT_EQ(scene().focusObject, first);
    }
    edit->setFocusObject(second);
    EXPECT_EQ(scene().focusObject, second);
}

TEST_F(EditProjectTest, TimeTextsMoveTheCursor) {
    struct Row {
        const char* text;
        int32_t rate;
        int32_t scale;
        int32_t start;
        int direction;
        int32_t expected;
    };
    // A plain number means seconds and an f means frames: 1 at 30/1 is 30 frames, 100 + 30 = 130;
    // 0.5 at 30000/1001 is 14.985, rounded to 15. Texts that cannot be read leave the cursor, also
    // values beyond int32_t: 100000000 seconds are 3000000000 frames. 2147483647f still fits, so
    // there the sum is held between 0 and 1000, where the object made below ends.
    const std::vector<Row> rows = {
        {"5f", 30, 1, 100, 1, 105},
        {"1", 30, 1, 100, 1, 130},
        {"0.5", 30000, 1001, 100, 1, 115},
        {"1", 30, 1, 100, -1, 70},
        {"1.5f", 30, 1, 100, 1, 100},
        {"", 30, 1, 100, 1, 100},
        {"x", 30, 1, 100, 1, 100},
        {"99999999999f", 30, 1, 100, 1, 100},
        // Sums saturate instead of wrapping to the other end.
        {"2147483647f", 30, 1, 100, 1, 1000},
        {"2147483647f", 30, 1, 100, -1, 0},
        {"100000000", 30, 1, 100, 1, 100},
    };
    make(u"画像ファイル", 0, 0, 1000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scene().videoRate = row.rate;
        scene().videoScale = row.scale;
        scene().cursorFrame = row.start;
        edit->moveFrameByTimeText(System::toWideString(row.text), row.direction);
        EXPECT_EQ(scene().cursorFrame, row.expected);
    }
}

// Each text against the expression the reader replaces; the long texts only against their result, as the
// expression recursed once per character and overflowed the stack on them.
TEST(FrameRateTest, TimeTextsAreReadAsTheirExpressionReadThem) {
    struct Row {
        std::string text;
        bool matches;
        // Empty when the text has the wrong form, and also when the form is right but the number
        // is too large.
        std::optional<int32_t> frames; // at 30 frames a second
    };
    const std::string nines(50000, '9'), zeros(49999, '0');
    // At 30 frames a second 12 gives 360 and 1.5 gives 45. A 1 with 50000 nines behind the point
    // is as good as 2 seconds, hence 60. Leading zeros do not count towards the limit, so 50000
    // digits may still mean 5.
    const std::vector<Row> rows = {
        {"5f", true, 5},
        {"007f", true, 7},
        {"12", true, 360},
        {"1.5", true, 45},
        {"0.5", true, 15},
        {"99999999999f", true, std::nullopt},
        {"", false, std::nullopt},
        {"f", false, std::nullopt},
        {"1.", false, std::nullopt},
        {".5", false, std::nullopt},
        {"1.5f", false, std::nullopt},
        {"1ff", false, std::nullopt},
        {"1f5", false, std::nullopt},
        {"1..5", false, std::nullopt},
        {"1,5", false, std::nullopt},
        {"1e3", false, std::nullopt},
        {"+1", false, std::nullopt},
        {"-1f", false, std::nullopt},
        {" 1", false, std::nullopt},
        {"1 ", false, std::nullopt},
        {"1\n", false, std::nullopt},
        {"\xef\xbc\x91", false, std::nullopt}, // a full-width one
        {nines, true, std::nullopt},
        {nines + "f", true, std::nullopt},
        {zeros + "5f", true, 5},
        {zeros + "1", true, 30},
        {"1." + nines, true, 60},
        {nines + "x", false, std::nullopt},
    };
    const std::regex expression("^([0-9]+)([.]?[0-9]+|f)?$");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 20) + " (" + std::to_string(row.text.size()) + ")");
        EXPECT_EQ(parseTimeText(row.text, 30, 1), row.frames);
        if (row.text.size() < 100) {
            EXPECT_EQ(std::regex_match(row.text, expression), row.matches);
        }
    }
}

TEST(FrameRateTest, RatesComeFromTheTableOrFromMillionths) {
    System::IniFile table;
    // The key bad is no number and must be passed over; 60=60 has no scale and counts as 60/1.
    table.loadMemory("[FrameRate]\nbad=1/1\n29.97=30000/1001\n23.976=24000/1001\n60=60\n");
    const System::IniFile::Section* section = table.findSection("FrameRate").section;
    struct Row {
        double fps;
        bool accepted;
        int32_t rate;
        int32_t scale;
        double fpsBack;
    };
    // 29.97 is in the table and gives 30000/1001. Rates outside it are counted in millionths and
    // shortened by tens: 23.975 is 23975000/1000000, then 23975/1000, and 0.5 ends as 5/10, not
    // 1/2. Zero, negative, NaN and values too large or too small are refused.
    const std::vector<Row> rows = {
        {29.97, true, 30000, 1001, 29.97}, {60.0, true, 60, 1, 60.0},
        {25.0, true, 25, 1, 25.0},         {23.975, true, 23975, 1000, 23.975},
        {0.5, true, 5, 10, 0.5},           {0.0, false, 7, 3, 7.0 / 3},
        {-30.0, false, 7, 3, 7.0 / 3},     {std::nan(""), false, 7, 3, 7.0 / 3},
        {1e10, false, 7, 3, 7.0 / 3},      {1e-9, false, 7, 3, 7.0 / 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fps);
        // 7/3 occurs in no accepted row, so finding it again shows that a refused value changed
        // nothing.
        FrameRate rate{7, 3};
        EXPECT_EQ(rate.setFps(row.fps, section), row.accepted);
        EXPECT_EQ(std::make_pair(rate.rate, rate.scale), std::make_pair(row.rate, row.scale));
        // The way back also goes through the table: 30000/1001 is 29.97003 as a quotient, but
        // 29.97 is expected.
        EXPECT_DOUBLE_EQ(rate.getFps(section), row.fpsBack);
    }
    // Without a table even 23.976 is counted in millionths and becomes 23976/1000, not 24000/1001.
    FrameRate withoutTable;
    ASSERT_TRUE(withoutTable.setFps(23.976, nullptr));
    EXPECT_EQ(std::make_pair(withoutTable.rate, withoutTable.scale), std::make_pair(23976, 1000));
}

} // namespace
