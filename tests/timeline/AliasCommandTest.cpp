/*
 * Runs the commands that load and save aliases and checks what they leave in the scene, the undo
 * history, the log and the alias folder. A load case goes from the table to EveryAliasLoad: its
 * file is written, its setup builds the scene, its command loads the file, and the result is read
 * back as a describe() string before undo and redo are tried. The saves run row by row inside one
 * test, where ScriptedAliasDialog supplies the names and ScriptedBoxes the overwrite answers.
 * Tests and commands meet in the folder that AliasFile::aliasPath names.
 */
#include "CommandFixture.h"
#include "ProjectDoubles.h"
#include "effect/MenuDefine.h"
#include "timeline/AliasFile.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace Edit;
using TestSupport::effectNames;

namespace {

// The using lines turn protected fixture members into public ones. The setup, command and check
// functions of the tables are free functions and lambdas that get an AliasCommandTest&, so they
// could not call make() or scene() otherwise.
class AliasCommandTest : public TestSupport::CommandFixture {
public:
    using CommandFixture::describe;
    using CommandFixture::make;
    using CommandFixture::scene;
    using CommandFixture::select;

    void SetUp() override {
        CommandFixture::SetUp();
        // An object whose length comes from the zoom ends 80 frames past its start: a load at
        // frame 5 gives 5-85.
        scene().zoom.value = 10000; // new objects are 80 frames long
    }

    // Writes an alias file into %Alias% and gives its path.
    static std::u16string writeAlias(const char16_t* name, const char16_t* extension,
                                     const std::string& text) {
        const std::u16string path = AliasFile::aliasPath(name, extension);
        const std::filesystem::path file(System::toUtf8String(path));
        // An ofstream creates no folders and fails silently without them, so the alias folder has
        // to exist before the file is opened.
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps the "\r\n" of the text as written on every platform. The stream is a
        // temporary that closes at the end of this statement, so the file is complete when the
        // path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return path;
    }
    // Reads the raw bytes, so line ends can be compared exactly. A file that cannot be opened
    // gives an empty string, not a failure.
    static std::string readAlias(const char16_t* name, const char16_t* extension) {
        std::ifstream in(System::toUtf8String(AliasFile::aliasPath(name, extension)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Shown boxes collect in boxes.boxes as "kind:text", the form kFailure uses; boxes.confirms
    // holds the answers to overwrite questions.
    TestSupport::ScriptedBoxes boxes;
};

// The kind "posted" is part of the expected text, so a failure shown through another kind of box
// does not match.
constexpr const char* kFailure = "posted:エイリアスの読み込みに失敗しました";

// One alias load on a scene made by `setup`: the scene afterwards, the log line with "$" for the path, and
// whether the failure was posted. A change is one undo step that undo and redo take back and forth.
struct LoadCase {
    // Becomes part of the gtest test name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    const char16_t* file;
    const char16_t* extension;
    // An empty text means that no file is written and the command gets a path with nothing behind
    // it.
    std::string text;
    // Runs before the snapshot that undo is compared with, so what it makes does not count as part
    // of the load. May be null for an empty scene.
    std::function<void(AliasCommandTest&)> setup;
    std::function<void(AliasCommandTest&, const std::u16string& path)> command;
    // The scene right after the command, in the notation of CommandFixture::describe().
    std::string expected;
    std::string info;
    // True when the load must post kFailure and leave the saved project text as it was.
    bool failed = false;
    // Further checks on the loaded scene. They run before the undo, while the focus object still
    // has the loaded effects.
    std::function<void(AliasCommandTest&)> check = nullptr;
};

class EveryAliasLoad : public AliasCommandTest, public ::testing::WithParamInterface<LoadCase> {};

// Takes text() before and after the command and compares it again after undo and redo. describe()
// alone would not do, as it shows neither effects nor their settings.
TEST_P(EveryAliasLoad, PlacesTheFileAsOneUndoStep) {
    const LoadCase& row = GetParam();
    const std::u16string path = row.text.empty() ? AliasFile::aliasPath(row.file, row.extension)
                                                 : writeAlias(row.file, row.extension, row.text);
    if (row.setup)
        row.setup(*this);
    // Brings the layer lists up to date after setup, so the snapshot below is taken from a settled
    // scene.
    scene().updateLayerObjects();
    const std::string before = text();
    const size_t steps = scene().undoHistory.steps.size();
    // Drops lines written by the setup; the check below expects the command to write exactly one.
    infoLines().clear();
    row.command(*this, path);
    EXPECT_EQ(describe(), row.expected);
    std::string info = row.info;
    // The path is known only at run time, so the table holds "$" in its place. Each expected line
    // needs that sign: without it find() gives npos and replace() throws std::out_of_range.
    info.replace(info.find('$'), 1, System::toUtf8String(path));
    EXPECT_EQ(infoLines(), std::vector<std::string>{info});
    // The whole list is compared, so a successful load must show no box at all and a failed one
    // exactly one.
    EXPECT_EQ(boxes.boxes, row.failed ? std::vector<std::string>{kFailure} : std::vector<std::string>{});
    if (row.check)
        row.check(*this);
    const std::string after = text();
    // A failed load has no step to take back, so the case ends once the text is seen to be
    // unchanged.
    if (row.failed) {
        EXPECT_EQ(after, before);
        return;
    }
    // An assertion, not an expectation: if the load had added no step, the undo below would act on
    // something else, and with two steps one undo would not reach the old text.
    ASSERT_EQ(scene().undoHistory.steps.size(), steps + 1);
    undo->undo();
    EXPECT_EQ(text(), before);
    undo->redo();
    EXPECT_EQ(text(), after);
}

// Target of the callables that loadObjectAt() makes. The fixture goes unnamed because the command
// finds the scene by itself.
void loadAt(int32_t layer, int32_t frame, AliasCommandTest&, const std::u16string& path) {
    EditCommand::loadObjectAlias(path, layer, frame);
}

// Binds layer and frame by value, so the returned callable can stay in the table long after this
// call has ended.
auto loadObjectAt(int32_t layer, int32_t frame) {
    return [layer, frame](AliasCommandTest& t, const std::u16string& path) { loadAt(layer, frame, t, path); };
}

// The effect alias onto the focus object, in place of its effect `target` (none: -1).
auto loadEffectOnFocus(int target, bool replace) {
    return [target, replace](AliasCommandTest& t, const std::u16string& path) {
        const ObjectHandle object = t.scene().focusObject;
        // The target is looked up when the command runs, because the object does not exist while
        // the table is built. at() throws if the index is past the object's effects.
        Effect::EffectBase* at = target < 0 ? nullptr : object->effects.at(target).get();
        EditCommand::loadEffectAlias(object, path, at, replace);
    };
}

// Leaves three effects on the focus object: 画像ファイル at 0, 標準描画 at 1 and ぼかし at 2. The cases that
// use this setup therefore pass 2 to aim at the blur.
void focusImageWithBlur(AliasCommandTest& t) {
    const ObjectHandle object = t.make(u"画像ファイル", 0, 0, 99);
    object->setEffectByName(u"ぼかし", nullptr);
    t.scene().focusObject = object;
}

// The frame list is start, section points, end. Only the distances matter on loading: from
// 100,120,149 the point lies 20 and the end 49 frames behind the start. These strings must stay
// above loadCases, which copies them during static initialisation in the order of definition.
const std::string kPointAlias = "[Object]\r\nframe=100,120,149\r\n[Object.0]\r\neffect.name=画像ファイル\r\n";
// Has no frame key, so the length comes from the command and may be cut to the room on the layer.
const std::string kPlainAlias = "[Object]\r\ncamera=0\r\n[Object.0]\r\neffect.name=画像ファイル\r\n";
const std::string kBlurAlias = "[Effect.0]\r\neffect.name=ぼかし\r\n";
const std::string kRepeatAlias = "[Effect.0]\r\neffect.name=反復\r\n";
// Numbered sections mark a list. The layers 3 and 4 and the frames 0 and 5 are kept relative to
// each other when the list is placed, and the equal group numbers make one group.
const std::string kListAlias =
    "[0]\r\nlayer=3\r\nframe=0,9\r\ngroup=1\r\n[0.0]\r\neffect.name=画像ファイル\r\n"
    "[1]\r\nlayer=4\r\nframe=5,19\r\ngroup=1\r\n[1.0]\r\neffect.name=画像ファイル\r\n";
const std::string kObjectLine = "Edit::EditCommand::loadObjectAlias load object [$] ";
const std::string kEffectLine = "Edit::EditCommand::loadEffectAlias load effect [$] ";

// The placements can be worked out by hand. The point alias meets 0-59, so it starts at 60, ends
// at 60+49=109 and has its point at 80. The plain alias would run from 10 to 90 but stops at 49,
// before the object at 50. In the moved list the second object must start behind 200; it lies 5
// frames after the first, so the whole list starts at 196 and both keep their distance.
const std::vector<LoadCase> loadCases = {
    {"object_with_a_point_moves_behind_what_it_meets_keeping_its_length", u"point", u"object", kPointAlias,
     [](AliasCommandTest& t) { t.make(u"画像ファイル", 1, 0, 59); }, loadObjectAt(1, 30),
     "1:0-59 1:60-109@80*", kObjectLine + "layer=1 frame=30"},
    {"object_without_frames_fits_the_gap", u"plain", u"object", kPlainAlias,
     [](AliasCommandTest& t) { t.make(u"画像ファイル", 0, 50, 60); }, loadObjectAt(0, 10), "0:10-49* 0:50-60",
     kObjectLine + "layer=0 frame=10"},
    {"object_without_frames_takes_the_new_object_length", u"plain", u"object", kPlainAlias, nullptr,
     loadObjectAt(2, 5), "2:5-85*", kObjectLine + "layer=2 frame=5"},
    {"effect_alias_becomes_an_object", u"blur", u"effect", kBlurAlias, nullptr, loadObjectAt(2, 0), "2:0-80*",
     kObjectLine + "layer=2 frame=0", false,
     [](AliasCommandTest& t) {
         EXPECT_EQ(effectNames(*t.scene().focusObject), std::vector<std::u16string>{u"ぼかし"});
     }},
    {"list_alias_is_pasted_with_its_top_layer_at_the_layer", u"list", u"object", kListAlias, nullptr,
     loadObjectAt(1, 100), "1:100-109g1* 2:105-119g1", kObjectLine + "layer=1 frame=100"},
    {"list_alias_moves_later_past_an_object", u"list", u"object", kListAlias,
     [](AliasCommandTest& t) { t.make(u"画像ファイル", 2, 0, 200); }, loadObjectAt(1, 100),
     "1:196-205g1* 2:0-200 2:201-215g1", kObjectLine + "layer=1 frame=100"},
    {"missing_file_posts_the_failure", u"gone", u"object", "",
     [](AliasCommandTest& t) { t.make(u"画像ファイル", 0, 0, 9); }, loadObjectAt(0, 0), "0:0-9",
     kObjectLine + "layer=0 frame=0", true},
    {"list_without_a_good_object_posts_the_failure", u"bad", u"object",
     "[0]\r\nlayer=1\r\nframe=9,2\r\n[0.0]\r\neffect.name=画像ファイル\r\n", nullptr, loadObjectAt(0, 0), "",
     kObjectLine + "layer=0 frame=0", true},
    {"object_of_an_unknown_effect_posts_the_failure", u"unknown", u"object",
     "[Object]\r\nframe=0,9\r\n[Object.0]\r\neffect.name=無い効果\r\n", nullptr, loadObjectAt(0, 0), "",
     kObjectLine + "layer=0 frame=0", true},
    {"effect_alias_is_added_to_the_object", u"blur", u"effect", kBlurAlias,
     [](AliasCommandTest& t) { t.scene().focusObject = t.make(u"画像ファイル", 0, 0, 99); },
     loadEffectOnFocus(-1, false), "0:0-99*", kEffectLine + "layer=0 frame=0", false,
     [](AliasCommandTest& t) {
         EXPECT_EQ(effectNames(*t.scene().focusObject),
                   (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"ぼかし"}));
     }},
    {"effect_alias_goes_behind_the_target", u"repeat", u"effect", kRepeatAlias, focusImageWithBlur,
     loadEffectOnFocus(2, false), "0:0-99*", kEffectLine + "layer=0 frame=0", false,
     [](AliasCommandTest& t) {
         EXPECT_EQ(effectNames(*t.scene().focusObject),
                   (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"ぼかし", u"反復"}));
     }},
    {"effect_alias_replaces_the_target", u"repeat", u"effect", kRepeatAlias, focusImageWithBlur,
     loadEffectOnFocus(2, true), "0:0-99*", kEffectLine + "layer=0 frame=0", false,
     [](AliasCommandTest& t) {
         EXPECT_EQ(effectNames(*t.scene().focusObject),
                   (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"反復"}));
     }},
    {"effect_alias_of_an_unknown_effect_posts_the_failure", u"unknown", u"effect",
     "[Effect.0]\r\neffect.name=無い効果\r\n", focusImageWithBlur, loadEffectOnFocus(2, true), "0:0-99*",
     kEffectLine + "layer=0 frame=0", true,
     [](AliasCommandTest& t) { EXPECT_EQ(t.scene().focusObject->effects.size(), 3u); }},
};

// The generator names each test after its row in place of an index, so a filter or a failure
// report shows which case is meant.
INSTANTIATE_TEST_SUITE_P(AliasLoads, EveryAliasLoad, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers the alias dialog from a script; an exhausted script cancels.
class ScriptedAliasDialog : public AliasFile::AliasDialog {
public:
    std::optional<Answer> askAlias(const std::u16string& title, const std::u16string& name,
                                   const std::vector<std::u16string>&, const std::u16string&) override {
        // Recorded before the script is checked, so a dialog that ends in a cancel is counted as
        // asked too.
        asked.push_back(System::toUtf8String(title) + "|" + System::toUtf8String(name));
        if (next == answers.size())
            return std::nullopt;
        // The label is the same for all answers; the test looks for it on the listed alias to see
        // that it went through the save.
        return Answer{answers[next++], u"私の"};
    }

    std::vector<std::u16string> answers;
    size_t next = 0;
    std::vector<std::string> asked;

private:
    // Makes this object the dialog that the commands ask for as long as it lives. It is declared
    // last, so it is set up after the script members and goes before them.
    System::Provider<AliasFile::AliasDialog> provider_{*this};
};

// A save: the dialog's answers and the overwrite answers; the dialogs asked, the boxes shown, the
// lines the written file must hold or lack, and the alias that then carries the label.
TEST_F(AliasCommandTest, SavingAsksForAFreeNameAndListsTheAliasesAnew) {
    struct Row {
        const char* name;
        std::function<void(AliasCommandTest&)> command;
        // One name per dialog. The command may ask for fewer, as the row without targets does.
        std::vector<std::u16string> answers;
        // One answer per overwrite question, in order; false sends the command back to the dialog
        // with the refused name.
        std::deque<bool> overwrite;
        // Title and offered name joined by "|". An empty name after the bar means that the dialog
        // opened with a blank field.
        std::vector<std::string> asked;
        std::vector<std::string> boxes;
        const char16_t* written; // the file that must hold `lines`; null: none written
        const char16_t* extension;
        std::vector<std::string> lines;
        // Searched as bare text anywhere in the file, so "layer=" rules out the key in all
        // sections.
        std::vector<std::string> absent;
    };
    // Saves through the setting pane's command, which takes the object directly and needs no
    // selection.
    const auto focusSave = [](AliasCommandTest& t) {
        EditCommand::saveFocusObjectAlias(t.make(u"画像ファイル", 0, 0, 9));
    };
    const std::vector<Row> rows = {
        {"one target",
         [](AliasCommandTest& t) {
             t.select({t.make(u"画像ファイル", 2, 10, 19)});
             EditCommand::saveObjectAlias();
         },
         {u"new"},
         {},
         {"オブジェクト|"},
         {},
         u"new",
         u"object",
         {"[Object]", "frame=10,19", "[Object.0]"},
         {"layer="}},
        {"two targets make a list",
         [](AliasCommandTest& t) {
             // The layers 2 and 4 are written as they are; it is the load that moves a list to
             // another layer.
             t.select({t.make(u"画像ファイル", 2, 10, 19), t.make(u"画像ファイル", 4, 0, 5)});
             EditCommand::saveObjectAlias();
         },
         {u"pair"},
         {},
         {"オブジェクト|"},
         {},
         u"pair",
         u"object",
         {"[0]", "layer=2", "[1]", "layer=4", "[1.0]"},
         {"[Object]"}},
        {"no targets ask nothing",
         [](AliasCommandTest&) { EditCommand::saveObjectAlias(); },
         {u"x"},
         {},
         {},
         {},
         nullptr,
         u"object",
         {},
         {}},
        {"cancelled", focusSave, {}, {}, {"全体|"}, {}, nullptr, u"object", {}, {}},
        {"the setting pane's object has no frames",
         focusSave,
         {u"whole"},
         {},
         {"全体|"},
         {},
         u"whole",
         u"object",
         {"[Object]", "[Object.0]"},
         {"frame="}},
        {"a taken name declined is asked again",
         focusSave,
         {u"taken", u"free"},
         {false},
         {"全体|", "全体|taken"},
         {"confirm:同名のエイリアスが存在しています\n上書きしますか？"},
         u"free",
         u"object",
         {"[Object.0]"},
         {}},
        {"a taken name may be overwritten",
         focusSave,
         {u"taken"},
         {true},
         {"全体|"},
         {"confirm:同名のエイリアスが存在しています\n上書きしますか？"},
         u"taken",
         u"object",
         {"[Object.0]"},
         {"old"}},
        {"an effect",
         [](AliasCommandTest& t) {
             // The first effect of this object is 画像ファイル itself, which is why the file must hold
             // that name under [Effect.0].
             EditCommand::saveEffectAlias(*t.make(u"画像ファイル", 0, 0, 9)->effects.front());
         },
         {u"input"},
         {},
         {"表示 |"},
         {},
         u"input",
         u"effect",
         {"[Effect.0]", "effect.name=画像ファイル"},
         {}},
        {"a failed write is shown",
         focusSave,
         {u"folder"},
         {true},
         {"全体|"},
         {"confirm:同名のエイリアスが存在しています\n上書きしますか？",
          "error:エイリアスの保存に失敗しました"},
         nullptr,
         u"object",
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Empties the alias folder, as files saved by earlier rows would make names taken and
        // spoil the count of entries below.
        std::filesystem::remove_all(
            std::filesystem::path(System::toUtf8String(AliasFile::aliasPath(u"x", u"object"))).parent_path());
        writeAlias(u"taken", u"object", "old\r\n");
        // A directory with the name of an alias file. The name counts as taken, so the overwrite
        // question comes first, and then the write fails because a file cannot replace a directory
        // this way.
        std::filesystem::create_directories(System::toUtf8String(AliasFile::aliasPath(u"folder", u"object")));
        // Lists the two fresh entries in place of the aliases of the row before. It writes INFO
        // lines, so the log is cleared only after it.
        registry->rebuildAliases();
        // Objects selected by an earlier row would otherwise be targets in the row that expects
        // none.
        scene().clearSelection();
        boxes.boxes.clear();
        boxes.confirms = row.overwrite;
        ScriptedAliasDialog dialog;
        dialog.answers = row.answers;
        infoLines().clear();
        // Saving must not touch the history. The objects made inside the row's command do not add
        // a step either, so the count stays equal.
        const size_t steps = scene().undoHistory.steps.size();

        row.command(*this);

        EXPECT_EQ(dialog.asked, row.asked);
        EXPECT_EQ(boxes.boxes, row.boxes);
        EXPECT_EQ(scene().undoHistory.steps.size(), steps);
        // The save itself writes no line; listing the aliases anew names each.
        for (const std::string& line : infoLines())
            EXPECT_EQ(line.rfind("Effect::EffectService::registerAlias register alias [", 0), 0u) << line;
        const auto& aliases = registry->aliases();
        if (!row.written) {
            // Only what was there before.
            const std::filesystem::path folder =
                std::filesystem::path(System::toUtf8String(AliasFile::aliasPath(u"x", u"object")))
                    .parent_path();
            // The two entries are taken.object and the directory folder.object; a third would be a
            // file left by a cancelled or failed save.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
            // Nothing was written, so there are no bytes and no listed alias to look at.
            continue;
        }
        const std::string bytes = readAlias(row.written, row.extension);
        // The line end is part of the search, so "frame=10,19" does not match a longer list such
        // as "frame=10,19,30".
        for (const std::string& line : row.lines)
            EXPECT_NE(bytes.find(line + "\r\n"), std::string::npos) << line;
        for (const std::string& line : row.absent)
            EXPECT_EQ(bytes.find(line), std::string::npos) << line;
        // Building a u16string compares the characters; two plain pointers would be compared by
        // address. The getKey() test below does the same.
        const uint8_t type =
            row.extension == std::u16string(u"object") ? Effect::kObjectAlias : Effect::kEffectAlias;
        // Key and type are both needed, because an object alias and an effect alias may have the
        // same name.
        const auto saved = std::find_if(aliases.begin(), aliases.end(), [&](const auto& alias) {
            return alias->getKey() == std::u16string(row.written) && alias->getType() == type;
        });
        // Stops here when the alias is not listed, since the next line dereferences the iterator.
        ASSERT_NE(saved, aliases.end());
        EXPECT_EQ((*saved)->label, u"私の");
    }
}

} // namespace
