// The editor a user starts, driven as a user works it: what every pane and menu asks for is there.
#include "EditorProcess.h"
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

    fs::path data() const { return home.path() / "zelto2"; }

    TempFolder home;
};

// Every interface that the program looks up has a provider once it has started. Where two objects provide
// one interface, the newest is the one found: the language shell of the main menus, made after the
// window's, must be the one that hears a language change, or the menus keep their old texts.
TEST_F(PaneProcessTest, EveryServiceTheProgramLooksUpIsProvided) {
    fs::create_directories(data() / "Language");
    std::ofstream(data() / "Language" / "English.zel2")
        << "[Menu]\r\nファイル=File\r\n編集=Edit\r\n表示=View\r\n設定=Settings\r\nその他=Other\r\n"
           "プロジェクトを新規作成=New project\r\n";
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

    editor->command("language English");
    EXPECT_EQ(
        reply(*editor, "menu-bar", "menu "),
        (std::vector<std::string>{"menu File", "menu Edit", "menu View", "menu Settings", "menu Other"}));
    // The items too, which only the main menus' shell rebuilds.
    const std::vector<std::string> items = reply(*editor, "menu-bar", "item ");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), "item New project");
}

// A paste without a place lands under the pointer while it is over the timeline's objects, by the key and
// by the menu; once the pointer left, below the copied object.
TEST_F(PaneProcessTest, APasteLandsUnderThePointerOverTheTimeline) {
    struct Row {
        const char* name;
        const char* paste;
        bool pointerLeft;
    };
    const Row rows[] = {
        {"Ctrl+V", "shortcut-key 86 ctrl", false},
        {"the edit menu", "menu-command 編集:オブジェクトを貼り付け", false},
        {"Ctrl+V once the pointer left", "shortcut-key 86 ctrl", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<Editor> editor = start();
        editor->command("pane-object 図形 0 0 99");
        editor->command("menu-command 編集:オブジェクトをコピー");
        // Inside the rows that the offscreen window shows.
        const auto [point, frame] = timelinePoint(*editor, 3, 200);
        ASSERT_GT(frame, 150);
        editor->command("pane-mouse timeline-area move " + std::to_string(point.x) + " " +
                        std::to_string(point.y));
        if (row.pointerLeft)
            editor->command("pane-mouse timeline-area leave 0 0");
        editor->command(row.paste);
        const std::string pasted = row.pointerLeft ? "object layer=1 start=0 end=99"
                                                   : "object layer=3 start=" + std::to_string(frame) +
                                                         " end=" + std::to_string(frame + 99);
        EXPECT_EQ(reply(*editor, "list-objects", "object"),
                  (std::vector<std::string>{"object layer=0 start=0 end=99", pasted}));
    }
}

// A double click on a section anchor in the preview moves the cursor to that section point's frame.
TEST_F(PaneProcessTest, ADoubleClickOnASectionAnchorMovesTheCursorThere) {
    constexpr unsigned kSectionFlag = 0x80000;
    const std::unique_ptr<Editor> editor = start();
    editor->command("pane-object 図形 0 0 100 section 40");
    EXPECT_EQ(firstReply(*editor, "cursor-frame", "cursor"), "cursor 0");
    const struct {
        int id;
        const char* cursor;
    } rows[] = {{1, "cursor 40"}, {2, "cursor 100"}, {0, "cursor 0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::vector<std::string> list = anchors(*editor);
        const std::optional<Point> section = anchorAt(list, row.id, kSectionFlag);
        ASSERT_TRUE(section) << ::testing::PrintToString(list);
        editor->command("pane-mouse preview-surface double " + std::to_string(section->x) + " " +
                        std::to_string(section->y));
        EXPECT_EQ(firstReply(*editor, "cursor-frame", "cursor"), row.cursor);
    }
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

// A second copy on the same data folder says so in a box; a shutdown signal ends it while the box shows.
TEST_F(PaneProcessTest, ASecondCopysBoxEndsWithAShutdownSignal) {
    const std::unique_ptr<Editor> first = start();
    Editor second(home.path(), {}, Kind::Plain, "minimal");
    // Long enough to have shown the box; a signal before it would end the copy too.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    second.signal(SIGTERM);
    EXPECT_EQ(second.waitForEnd(), "exit code 1");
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
