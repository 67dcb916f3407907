// The editor a user starts, driven as a user works it: what every pane and menu asks for is there.
#include "EditorProcess.h"
#include "VirtualDisplay.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::Editor;
using TestSupport::TempFolder;
using Kind = Editor::Kind;

// The lines a command writes that begin with the prefix.
std::vector<std::string> reply(Editor& editor, const std::string& command, const std::string& prefix) {
    editor.lines.clear();
    editor.command(command, "done");
    return editor.kept(prefix);
}

std::string firstReply(Editor& editor, const std::string& command, const std::string& prefix) {
    const std::vector<std::string> found = reply(editor, command, prefix);
    return found.empty() ? std::string() : found.front();
}

// The numbers after the named words of a line such as "anchor id=3 x=10".
int field(const std::string& line, const std::string& name) {
    const size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + name.size() + 2), nullptr, 0);
}

struct Point {
    int x = 0;
    int y = 0;
};

class PaneProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A data folder beside the program would take the settings instead of XDG_DATA_HOME.
        ASSERT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "data"));
    }

    std::unique_ptr<Editor> start(std::vector<std::string> arguments = {}) {
        auto editor = std::make_unique<Editor>(home.path(), std::move(arguments), Kind::Driven);
        EXPECT_FALSE(editor->expect("started").empty());
        return editor;
    }

    // "point <x> <y> frame <f>" of the timeline: the point and the frame under it.
    static std::pair<Point, int> timelinePoint(Editor& editor, int layer, int frame) {
        std::istringstream in(firstReply(
            editor, "timeline-point " + std::to_string(layer) + " " + std::to_string(frame), "point"));
        std::string word;
        Point point;
        int under = -1;
        in >> word >> point.x >> point.y >> word >> under;
        return {point, under};
    }

    // The preview's anchors once the frame at the cursor is shown.
    static std::vector<std::string> anchors(Editor& editor) {
        editor.command("preview-settle");
        return reply(editor, "preview-anchors", "anchor");
    }

    static std::optional<Point> anchorAt(const std::vector<std::string>& list, int id, unsigned flag) {
        for (const std::string& line : list) {
            if (field(line, "id") == id && (unsigned(field(line, "flags")) & flag) == flag)
                return Point{field(line, "x"), field(line, "y")};
        }
        return std::nullopt;
    }

    // The focused object's section anchors of an object from 0 to 100 with a section point at 40, double
    // clicked one after the other: the cursor goes to each one's frame.
    static void expectSectionDoubleClicksMoveTheCursor(Editor& editor) {
        constexpr unsigned kSectionFlag = 0x80000;
        EXPECT_EQ(firstReply(editor, "cursor-frame", "cursor"), "cursor 0");
        // Each away from the anchors of the frame at the cursor, which lie over its section anchor.
        const struct {
            int id;
            const char* cursor;
        } rows[] = {{1, "cursor 40"}, {2, "cursor 100"}, {0, "cursor 0"}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.id);
            const std::vector<std::string> list = anchors(editor);
            const std::optional<Point> section = anchorAt(list, row.id, kSectionFlag);
            ASSERT_TRUE(section) << ::testing::PrintToString(list);
            editor.command("pane-mouse preview-surface double " + std::to_string(section->x) + " " +
                           std::to_string(section->y));
            EXPECT_EQ(firstReply(editor, "cursor-frame", "cursor"), row.cursor);
        }
    }

    fs::path data() const { return home.path() / "zelto2"; }

    TempFolder home;
};

// Every interface that the program looks up has a provider once it has started. Where two objects provide
// one interface, the newest is the one found: the language shell of the main menus, made after the
// window's, must be the one that hears a language change, or the menus keep their old texts.
TEST_F(PaneProcessTest, EveryServiceTheProgramLooksUpIsProvided) {
    const std::unique_ptr<Editor> editor = start();
    std::set<std::string> looked;
    for (const std::string& line : reply(*editor, "service-lookups", "looked "))
        looked.insert(line.substr(7));
    // The list is the program's own: interfaces of every layer are in it.
    for (const char* known :
         {"Edit::AliasFile::AliasDialog", "Edit::TimelinePointer", "Anchor::CursorControl",
          "Cache::ExportState", "Edit::RestartState", "Menu::PaneViews", "Translate::LanguageShell"})
        EXPECT_EQ(looked.count(known), 1u) << known;
    EXPECT_EQ(reply(*editor, "service-lookups", "unprovided "), std::vector<std::string>{});

    // A language file there at start-up would be taken then and the menus built in it; it comes later, so
    // that only a rebuild on the change the user makes in the language dialog shows its texts.
    EXPECT_EQ(firstReply(*editor, "menu-bar", "menu "), "menu ファイル");
    fs::create_directories(data() / "Language");
    std::ofstream(data() / "Language" / "English.zel2")
        << "[Menu]\r\nファイル=File\r\n編集=Edit\r\n表示=View\r\n設定=Settings\r\nその他=Other\r\n"
           "プロジェクトを新規作成=New project\r\n";
    editor->command("dialog-choose English");
    EXPECT_EQ(reply(*editor, "menu-command 設定:言語の設定", "dialog"),
              std::vector<std::string>{"dialog 言語の設定"});
    EXPECT_EQ(
        reply(*editor, "menu-bar", "menu "),
        (std::vector<std::string>{"menu File", "menu Edit", "menu View", "menu Settings", "menu Other"}));
    // The items too, which only the main menus' shell rebuilds.
    const std::vector<std::string> items = reply(*editor, "menu-bar", "item ");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), "item New project");
}

// A paste without a place lands under the pointer while it is over the timeline's objects, by the key and
// by the menu; once the pointer left, by whatever way, below the copied object.
TEST_F(PaneProcessTest, APasteLandsUnderThePointerOverTheTimeline) {
    struct Row {
        const char* name;
        const char* move; // to the point over the timeline
        const char* leave;
        const char* paste;
    };
    const Row rows[] = {
        {"Ctrl+V", "pane-mouse timeline-area move", nullptr, "shortcut-key 86 ctrl"},
        {"the edit menu", "pane-mouse timeline-area move", nullptr,
         "menu-command 編集:オブジェクトを貼り付け"},
        {"Ctrl+V once the pointer left", "pane-mouse timeline-area move",
         "pane-mouse timeline-area leave 0 0", "shortcut-key 86 ctrl"},
        // The pointer rests long enough for a tooltip, then leaves the pane in one jump.
        {"the edit menu once the pointer jumped to the menu bar", "window-input move timeline-area",
         "window-input move menu-bar", "menu-command 編集:オブジェクトを貼り付け"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<Editor> editor = start();
        editor->command("pane-object 図形 0 0 99");
        editor->command("menu-command 編集:オブジェクトをコピー");
        // Inside the rows that the offscreen window shows.
        const auto [point, frame] = timelinePoint(*editor, 3, 200);
        ASSERT_GT(frame, 150);
        editor->command(std::string(row.move) + " " + std::to_string(point.x) + " " +
                        std::to_string(point.y));
        if (row.leave) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            editor->command(row.leave);
        }
        editor->command(row.paste);
        const std::string pasted = row.leave ? "object layer=1 start=0 end=99"
                                             : "object layer=3 start=" + std::to_string(frame) +
                                                   " end=" + std::to_string(frame + 99);
        EXPECT_EQ(reply(*editor, "list-objects", "object"),
                  (std::vector<std::string>{"object layer=0 start=0 end=99", pasted}));
    }
}

// Keys typed into a text field before a click elsewhere all reach the field, even when the click comes in
// before the editor took them: none of them runs as a shortcut of the pane the click focused.
TEST_F(PaneProcessTest, KeysTypedBeforeAClickReachTheFieldThatHadTheFocus) {
    home.writeFile("work/s.zep2",
                   "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=320\r\n"
                   "video.height=240\r\nvideo.rate=30\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\n"
                   "frame=0,300\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\neffect.name=スクリプト制御\r\n"
                   "スクリプト=\r\n");
    // A window tall enough to show the script's row below the figure's.
    home.writeFile("zelto2/zelto2.ini", "[Window]\r\nw=1600\r\nh=1600\r\n");
    const std::unique_ptr<Editor> editor = start({(home.path() / "work/s.zep2").string()});
    editor->command("script-focus 0");
    editor->command("window-input click setting-text-1 8 8");
    // "p" would add a section point and "s" split the object, had they reached the timeline.
    editor->command("window-input type pspsps; click time-gauge 60 4");
    EXPECT_EQ(firstReply(*editor, "setting-text 1", "text"), "text pspsps");
    EXPECT_EQ(reply(*editor, "list-objects", "object"),
              std::vector<std::string>{"object layer=0 start=0 end=300"});
    EXPECT_NE(firstReply(*editor, "cursor-frame", "cursor"), "cursor 0");
}

// Undo and redo keys let go before the editor takes them (as it does once it is behind) still run, each
// once.
TEST_F(PaneProcessTest, UndoAndRedoKeysTakenLateRunEachOnce) {
    const std::unique_ptr<Editor> editor = start();
    editor->command("add 3");
    editor->command("window-input click time-gauge 8 4");
    editor->command("window-input key ctrl z; key ctrl z");
    EXPECT_EQ(reply(*editor, "list-objects", "object").size(), 1u);
    editor->command("window-input key ctrl shift z");
    EXPECT_EQ(reply(*editor, "list-objects", "object").size(), 2u);
}

// A double click on a section anchor in the preview moves the cursor to that section point's frame.
TEST_F(PaneProcessTest, ADoubleClickOnASectionAnchorMovesTheCursorThere) {
    const std::unique_ptr<Editor> editor = start();
    editor->command("pane-object 図形 0 0 100 section 40");
    expectSectionDoubleClicksMoveTheCursor(*editor);
}

// The same on the section anchors of a camera's eye, which the free view shows: the project's camera, its
// section point at 40, moves from X 0 through 100 to 200, 100 above the target that the free view looks at
// from twice as far back.
TEST_F(PaneProcessTest, ADoubleClickOnACameraSectionAnchorMovesTheCursorThere) {
    home.writeFile("zelto2/zelto2.ini", "[Render.video]\r\nCameraFreeView=1\r\n");
    home.writeFile("work/camera.zep2",
                   "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=640\r\nvideo.height=480\r\n"
                   "video.rate=30\r\nvideo.scale=1\r\n"
                   "display.camera=0.000000,0.000000,-2048.000000,0.000000,0.000000,0.000000\r\n"
                   "[0]\r\nlayer=0\r\nfocus=1\r\nframe=0,40,100\r\n[0.0]\r\neffect.name=カメラ制御\r\n"
                   "X=0.000,100.000,200.000,直線移動,0\r\nY=-100.000\r\n");
    const std::unique_ptr<Editor> editor = start({(home.path() / "work" / "camera.zep2").string()});
    EXPECT_EQ(firstReply(*editor, "view-switch free-view", "switch"), "switch free-view 1");
    expectSectionDoubleClicksMoveTheCursor(*editor);
}

// A click on a clipping object's marker switches the clipping objects' view, each click again.
TEST_F(PaneProcessTest, AClickOnTheClippingMarkerSwitchesTheClippingView) {
    constexpr int kClippingMarker = 200000000;
    const std::unique_ptr<Editor> editor = start();
    editor->command("pane-object 図形 0 0 100");
    editor->command("pane-object 図形 1 0 100 clipping");
    const std::string before = firstReply(*editor, "view-switch clipping", "switch");
    const std::string after = before == "switch clipping 1" ? "switch clipping 0" : "switch clipping 1";
    for (const std::string& shown : {after, before}) {
        const std::optional<Point> marker = anchorAt(anchors(*editor), kClippingMarker, 0);
        ASSERT_TRUE(marker);
        // A second click at the same place would be a double click.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        editor->command("pane-mouse preview-surface click " + std::to_string(marker->x) + " " +
                        std::to_string(marker->y));
        EXPECT_EQ(firstReply(*editor, "view-switch clipping", "switch"), shown);
    }
}

// The display menu's preview zooms reach the live preview: the zoom, its check mark in the preview's menu,
// the zoom button's text; in and out step from the fit zoom.
TEST_F(PaneProcessTest, TheDisplayMenusPreviewZoomsChangeThePreview) {
    const std::unique_ptr<Editor> editor = start();
    editor->command("preview-settle");
    std::istringstream state(firstReply(*editor, "preview-zoom", "zoom"));
    std::string word;
    int zoom = -1, fit = -1;
    state >> word >> zoom >> word >> fit;
    ASSERT_EQ(zoom, 0);
    ASSERT_GT(fit, 10);
    const auto stepped = [](int from, float factor) { return int(std::lround(float(from) * factor)); };
    struct Row {
        const char* command;
        std::string expected;
    };
    const Row rows[] = {
        {"menu-command 表示:200%", "zoom 200 fit " + std::to_string(fit) + " button 200% checked 200%"},
        {"menu-command 表示:WindowSize",
         "zoom 0 fit " + std::to_string(fit) + " button WindowSize checked WindowSize"},
        {"menu-command 表示:ズームイン", "zoom " + std::to_string(stepped(fit, 1.1f))},
        {"shortcut-key 109", "zoom " + std::to_string(stepped(stepped(fit, 1.1f), 0.9f))},
        {"shortcut-key 107", "zoom " + std::to_string(stepped(stepped(stepped(fit, 1.1f), 0.9f), 1.1f))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        editor->command(row.command);
        EXPECT_EQ(firstReply(*editor, "preview-zoom", "zoom").rfind(row.expected, 0), 0u)
            << firstReply(*editor, "preview-zoom", "zoom");
    }
}

// The level meter switched from the display menu lays the preview out again: the view takes the meter's
// column and gives it back.
TEST_F(PaneProcessTest, TheLevelMeterSwitchLaysThePreviewOutAgain) {
    const std::unique_ptr<Editor> editor = start();
    const std::string shown = firstReply(*editor, "preview-layout", "view");
    editor->command("menu-command 表示:音量レベルメーターの表示");
    const std::string hidden = firstReply(*editor, "preview-layout", "view");
    EXPECT_NE(hidden, shown);
    std::istringstream in(hidden);
    std::string word;
    int view = 0, pane = 0;
    in >> word >> word >> view >> word >> word >> pane;
    EXPECT_EQ(view, pane) << hidden;
    editor->command("menu-command 表示:音量レベルメーターの表示");
    EXPECT_EQ(firstReply(*editor, "preview-layout", "view"), shown);
}

// The player bar's zoom button: a drag upward zooms in from the fit zoom, its menu sets a listed zoom.
TEST_F(PaneProcessTest, ThePlayerBarsZoomButtonZoomsThePreview) {
    const std::unique_ptr<Editor> editor = start();
    editor->command("preview-settle");
    editor->command("pane-mouse zoom-button down 4 4");
    editor->command("pane-mouse zoom-button move 4 -36");
    editor->command("pane-mouse zoom-button up 4 -36");
    std::istringstream dragged(firstReply(*editor, "preview-zoom", "zoom"));
    std::string word;
    int zoom = -1, fit = -1;
    dragged >> word >> zoom >> word >> fit;
    EXPECT_GT(zoom, fit);

    editor->command("popup-choose 50%");
    editor->command("pane-mouse zoom-button menu 4 4");
    EXPECT_EQ(firstReply(*editor, "preview-zoom", "zoom").rfind("zoom 50 ", 0), 0u);
}

// "エイリアスを作成" of the timeline's object menu and of the object's block in the setting pane asks for the
// name and label and writes the alias file.
TEST_F(PaneProcessTest, TheAliasCommandsOfTheMenusWriteTheAlias) {
    struct Row {
        const char* menu;
        const char* dialog;
    };
    const Row rows[] = {{"object", "dialog エイリアスを作成 - オブジェクト"},
                        {"block", "dialog エイリアスを作成 - 全体"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.menu);
        const std::unique_ptr<Editor> editor = start();
        editor->command("pane-object 図形 2 0 99");
        const auto [point, frame] = timelinePoint(*editor, 2, 10);
        const std::string at = std::to_string(point.x) + " " + std::to_string(point.y);
        editor->command("popup-choose エイリアスを作成");
        editor->command(std::string("dialog-answer ") + row.menu + "の図形 図形集");
        editor->lines.clear();
        if (row.menu == std::string("object")) {
            editor->command("pane-mouse timeline-area rdown " + at);
            editor->command("pane-mouse timeline-area rup " + at);
            editor->command("pane-mouse timeline-area menu " + at);
        } else {
            editor->command("pane-mouse setting-block-0 menu 8 4");
        }
        EXPECT_EQ(editor->kept("popup"), std::vector<std::string>{"popup chose"});
        EXPECT_EQ(editor->kept("dialog"), std::vector<std::string>{row.dialog});
        const std::string alias = home.readFile(std::string("zelto2/Alias/") + row.menu + "の図形.object");
        EXPECT_NE(alias.find("[Object]"), std::string::npos) << alias;
        EXPECT_NE(alias.find("effect.name=図形"), std::string::npos) << alias;
    }
}

// A failure in the end of an edit, which the edit could not throw, ends the program as a worker's failure
// does: with the exception backup and the recovery file.
TEST_F(PaneProcessTest, AFailureAtTheEndOfAnEditEndsTheEditorWithABackup) {
    const std::unique_ptr<Editor> editor = start();
    editor->command("add 1");
    editor->send("fail-at-edit-end");
    EXPECT_EQ(editor->waitForEnd(), "exit code 1");
    EXPECT_TRUE(fs::exists(data() / "recover.zep2"));
}

// A restart after an install carries unsaved edits in the restart project alone: the next start opens it
// without offering a backup of a run that ended badly.
TEST_F(PaneProcessTest, ARestartAfterAnInstallOpensTheProjectWithoutAskingToRecover) {
    home.writeFile("drop/extra.anm2", "@extra\n");
    {
        const std::unique_ptr<Editor> editor = start();
        editor->command("add 2");
        editor->send("install-module " + (home.path() / "drop" / "extra.anm2").string());
        EXPECT_FALSE(editor->expect("relaunch").empty());
        EXPECT_EQ(editor->waitForEnd(), "exit code 0");
    }
    EXPECT_TRUE(fs::exists(data() / "Script" / "extra.anm2"));
    const std::unique_ptr<Editor> next = start({"-restart"});
    EXPECT_EQ(next->kept("ask"), std::vector<std::string>{});
    EXPECT_EQ(firstReply(*next, "state", "state"), "state objects=2 modified=0 path=");
    EXPECT_FALSE(fs::exists(data() / "restart.zep2"));
}

// A box shown at start (a second copy on the same data folder, a project named that does not exist) ends
// with a shutdown signal, and so does the editor: the signal may come while the box shows or, once the
// editor has taken its data folder, before the box shows. On a real display the preview renders its
// first frames meanwhile, which the exit waits for.
TEST_F(PaneProcessTest, AStartUpBoxEndsWithAShutdownSignal) {
    const std::unique_ptr<Editor> first = start();
    struct Row {
        const char* name;
        bool secondCopy; // else a missing project in a data folder of its own
        bool beforeTheBox;
        const char* ended;
        bool realDisplay = false; // else one where no preview renders
    };
    const Row rows[] = {
        {"a second copy", true, false, "exit code 1"},
        {"a missing project", false, false, "exit code 0"},
        {"a missing project, before its box", false, true, "exit code 0"},
        {"a missing project on a real display", false, false, "exit code 0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<TestSupport::VirtualDisplay> display;
        if (row.realDisplay && display.emplace().name().empty())
            GTEST_SKIP() << "needs Xvfb, which scripts/setup installs";
        TempFolder own;
        const fs::path& folder = row.secondCopy ? home.path() : own.path();
        const std::vector<std::string> arguments =
            row.secondCopy ? std::vector<std::string>{}
                           : std::vector<std::string>{(folder / "gone.zep2").string()};
        Editor editor(folder, arguments, Kind::Plain, row.realDisplay ? "xcb" : "minimal");
        if (row.beforeTheBox)
            ASSERT_TRUE(editor.waitFor(folder / "zelto2" / "running.lock"));
        else // long enough to have shown the box; a signal before the editor handles it would end it too
            std::this_thread::sleep_for(std::chrono::seconds(2));
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.waitForEnd(), row.ended);
    }
}

// A first start in an empty data folder logs no error: the program folder holds every file it reads.
TEST_F(PaneProcessTest, AFirstStartLogsNoError) {
    Editor editor(home.path(), {"--quit-after-start"});
    ASSERT_EQ(editor.waitForEnd(), "exit code 0");
    std::vector<std::string> errors;
    for (const fs::directory_entry& entry : fs::directory_iterator(data() / "Log")) {
        std::ifstream log(entry.path());
        for (std::string line; std::getline(log, line);) {
            if (line.find("ERROR") != std::string::npos)
                errors.push_back(line);
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

} // namespace
