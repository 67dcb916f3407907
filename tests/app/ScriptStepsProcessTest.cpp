// What a user of the editor sees of filter anchors, script options and script points, the movement setting
// dialog and a script's file row, through the driven editor.
#include "EditorProcess.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::Editor;
using TestSupport::TempFolder;

// One line of edit-anchors.
struct Anchor {
    int layer = 0;
    std::string effect;
    int id = 0;
    int kind = 0;
    unsigned flags = 0;
    int x = 0;
    int y = 0;
};

std::optional<Anchor> parseAnchor(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    Anchor anchor;
    in >> word >> anchor.layer >> anchor.effect >> anchor.id >> anchor.kind >> std::hex >> anchor.flags >>
        std::dec >> anchor.x >> anchor.y;
    if (word != "anchor" || !in)
        return std::nullopt;
    return anchor;
}

class ScriptStepsProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A data folder beside the program would take the settings instead of XDG_DATA_HOME.
        ASSERT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "data"));
    }

    // Starts the driven editor and runs the commands, each to its "done".
    void start(const std::vector<std::string>& commands) {
        editor.emplace(home.path(), std::vector<std::string>{}, Editor::Kind::Driven);
        ASSERT_FALSE(editor->expect("started").empty());
        for (const std::string& command : commands)
            ASSERT_FALSE(editor->command(command).empty()) << command;
    }

    // The anchors of a frame rendered for editing.
    std::vector<Anchor> anchors() {
        editor->lines.clear();
        editor->command("edit-anchors");
        std::vector<Anchor> found;
        for (const std::string& line : editor->kept("anchor "))
            if (std::optional<Anchor> anchor = parseAnchor(line))
                found.push_back(*anchor);
        return found;
    }

    static std::vector<Anchor> of(const std::vector<Anchor>& all, int layer, const std::string& effect) {
        std::vector<Anchor> found;
        for (const Anchor& anchor : all)
            if (anchor.layer == layer && anchor.effect == effect)
                found.push_back(anchor);
        return found;
    }

    TempFolder home;
    std::optional<Editor> editor;
};

// A figure of 100 pixels at half size, 400 pixels right of the centre: every filter's handles sit on it.
TEST_F(ScriptStepsProcessTest, FilterAnchorsSitOnThePlacedObject) {
    start({"figure-object 0 400 50", "add-filter 0 クリッピング"});
    const std::vector<Anchor> edges = of(anchors(), 0, "クリッピング");
    ASSERT_EQ(edges.size(), 4u);
    // Left, top, right, bottom.
    EXPECT_EQ(edges[0].x, 375);
    EXPECT_EQ(edges[2].x, 425);
    EXPECT_EQ(edges[1].y, -25);
    EXPECT_EQ(edges[3].y, 25);
    EXPECT_EQ(edges[1].x, 400);
    for (const char* filter : {"マスク", "波紋", "斜めクリッピング"}) {
        SCOPED_TRACE(filter);
        editor->command(std::string("add-filter 0 ") + filter);
        const std::vector<Anchor> centre = of(anchors(), 0, filter);
        ASSERT_EQ(centre.size(), 1u);
        EXPECT_EQ(centre[0].x, 400);
        EXPECT_EQ(centre[0].y, 0);
    }
}

// A script's option turns the focus frame into a point of one size; an object without it keeps its frame
// and its scale handles. A script that calls the global setfont draws its text.
TEST_F(ScriptStepsProcessTest, FixedSizeFocusAndTheGlobalSetfont) {
    const int PolygonKind = 9, CornerKind = 5, LargePointKind = 8;
    struct Case {
        const char* script;
        std::vector<int> kinds; // of the output's anchors, in order
    };
    const Case cases[] = {
        {"obj.setoption('focus_mode', 'fixed_size')", {LargePointKind}},
        {"obj.setoption('focus_mode', 'normal')",
         {PolygonKind, CornerKind, CornerKind, CornerKind, CornerKind}},
        {"setfont('', 10, 3) obj.load('text', 'AB')",
         {PolygonKind, CornerKind, CornerKind, CornerKind, CornerKind}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        start({"figure-object 0 0 100", std::string("script-control 0 ") + c.script});
        std::vector<int> kinds;
        for (const Anchor& anchor : of(anchors(), 0, "標準描画"))
            kinds.push_back(anchor.kind);
        EXPECT_EQ(kinds, c.kinds);
        editor.reset();
    }
}

// A point that the typed script offers takes presses and drags; the editor goes on.
TEST_F(ScriptStepsProcessTest, APointOfTheScriptControlTakesADrag) {
    start({"figure-object 0 0 100", "script-control 0 p = {} obj.setanchor('p', 1)"});
    ASSERT_EQ(of(anchors(), 0, "スクリプト制御").size(), 1u);
    EXPECT_EQ(editor->command("anchor-drag スクリプト制御 10 4", "handled"), "handled 0 1");
    EXPECT_EQ(editor->command("state", "state").rfind("state objects=1", 0), 0u);
}

// A script that loads the layer of a scene object gets the scene's picture; a scene object showing the
// very scene the script is in gives none, and the editor goes on.
TEST_F(ScriptStepsProcessTest, ALayerLoadOfASceneObjectGivesTheScenesPicture) {
    const int CornerKind = 5;
    struct Case {
        const char* shown;
        int halfWidth, halfHeight;
    };
    for (const Case& c : {Case{"1", 160, 120}, Case{"0", 0, 0}}) {
        SCOPED_TRACE(c.shown);
        start({"figure-scene 1 320 240", std::string("scene-object 0 ") + c.shown, "figure-object 1 0 100",
               "script-control 1 obj.load('layer', 1)"});
        std::vector<std::pair<int, int>> corners;
        for (const Anchor& anchor : of(anchors(), 1, "標準描画"))
            if (anchor.kind == CornerKind)
                corners.emplace_back(std::abs(anchor.x), std::abs(anchor.y));
        const size_t count = c.halfWidth > 0 ? 4 : 0;
        EXPECT_EQ(corners, (std::vector<std::pair<int, int>>(count, {c.halfWidth, c.halfHeight})));
        EXPECT_EQ(editor->command("state", "state").rfind("state objects=2", 0), 0u);
        editor.reset();
    }
}

// A script file trusted by name, with a file parameter.
TEST_F(ScriptStepsProcessTest, AScriptsFileRowTellsItsPath) {
    home.writeFile("zelto2/Script/steps.anm2", "--file:\nlocal used = file\n");
    home.writeFile("zelto2/module.ini", "[steps.anm2]\r\ntrust=1\r\n");
    start({"figure-object 0 0 100", "add-filter 0 steps"});
    const std::string path = (home.path() / "pictures" / "a.png").string();
    EXPECT_EQ(editor->command("file-row-tip 0 steps " + path, "tip"), "tip " + path);
}

} // namespace
