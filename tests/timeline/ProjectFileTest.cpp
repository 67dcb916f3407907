/*
 * Saves timeline projects to files, loads them back and compares the bytes, the project in memory,
 * the messages posted to the user and the log. A test either builds a project in code or writes
 * the ini text by hand, then goes through reload(), which empties the shared edit->project before
 * reading. Faults come at two levels here. A bad object, or a scene with unusable video settings,
 * is left out or given defaults, with a message posted through FakeEditDialogs while the rest
 * loads. A missing or unreadable key outside the objects, or a file with no project section at
 * all, ends the load with std::runtime_error.
 */
#include "TimelineFixture.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "support/LogCapture.h"
#include "timeline/EditTargets.h"
#include "timeline/GroupNumberTable.h"

#include <gtest/gtest.h>

using namespace Edit;
using TestSupport::effectOf;

namespace {

// Matches part of a line, so a test can give the fixed words of a message and leave out whatever
// the logger puts around them. An empty log gives false.
bool logged(const TestSupport::LogCapture& log, const std::string& text) {
    for (const auto& line : log.lines()) {
        if (line.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Stands for the dialogs: keeps the posted errors and answers the relink question as told.
class FakeEditDialogs : public EditDialogs {
public:
    void postError(const std::u16string& text) override { errors.push_back(text); }
    // Counts the question whether the answer is yes or no, so a test can tell "not asked" from
    // "asked and declined".
    bool confirmRelink(const std::u16string&) override {
        ++asked;
        return relink;
    }

    std::vector<std::u16string> errors;
    int asked = 0;
    bool relink = true;

private:
    // Declared after the fields above, so they are built before this object is offered as the
    // EditDialogs and destroyed after it is withdrawn.
    System::Provider<EditDialogs> provider_{*this};
};

// Adds to the timeline fixture a filled project, a way to load a file in its place, and the
// dialogs that record what the user would have been told.
class ProjectFileTest : public TestSupport::TimelineFixture {
protected:
    std::u16string file(const std::string& name) { return folder.wide(name); }

    // Two scenes with named layers, sections, groups, flags, a focus object and plug-in settings.
    void buildProject() {
        // Several tests share this project, and LoadedProjectHoldsWhatWasSaved checks its values
        // one by one: a change here needs the matching change there and in the texts the save
        // tests search for.
        Project& project = edit->project;
        project.path = file("project.zep2");
        Scene& root = scene();
        root.width = 1280;
        // The real line break "\r\n" becomes one space through setName, while the backslash
        // followed by n is ordinary text and stays. The load test expects both.
        root.setName(u"根\r\nの\\n場面");
        root.cursorFrame = 12;
        root.cameraView.values = {1, 2, 3, 4, 5, 6};
        auto a = make(u"画像ファイル", 0, 10, 30);
        // Cuts at 15 and 22 inside 10 to 30 are written as frame=10,15,22,30, in absolute frames.
        // In memory the sections count from the object's start: 15 - 10 = 5 and 22 - 10 = 12.
        a->createSection(15, nullptr);
        a->createSection(22, nullptr);
        auto& x = effectOf(*a, 0).x;
        // The movement is set and the value list resized before the value at index 1 is stored, so
        // that the list already matches the sections made above.
        x.setMovement(registry->findMovement(u"直線移動"));
        EffectManager::resizeItemValues(*a);
        x.storeValue(-12.5, 1);
        effectOf(*a, 0).text.text = u"一行目\n二行目\\終";
        effectOf(*a, 0).file.path = u"/media/clip.png";
        a->clipping = true;
        a->effects[1]->disabled = true;
        auto b = make(u"音声ファイル", 2, 0, 99);
        b->camera = false;
        // The audio object starts with two effects, the file and its playback; this one is the
        // third, which the load test counts.
        EffectManager::setFilterEffect(*b, registry->findEffect(u"反復"));
        // One group shared by a and b, while the object in the other scene gets its own. After a
        // load the first two must still be together and the third apart.
        auto group = std::make_shared<Group>();
        a->setGroup(group);
        b->setGroup(group);
        root.focusObject = b;
        root.reserveLayer(1).layer->setName(u"改行\nのある名前");
        root.getLayer(2).layer->lock = true;
        // Layer 5 lies past layer 2, the last one with an object in this scene. Its name is
        // expected to be absent from the file and empty after a load, unlike that of layer 1,
        // which lies before it.
        root.reserveLayer(5).layer->name = u"空";

        auto other = project.findOrCreateScene(2);
        other->name = u"シーン二";
        // Puts this scene ahead of the root scene, whose order is 0. It is therefore saved as
        // [scene.0] although its id is 2: the number in the header is a position, the scene key
        // holds the id.
        other->displayOrder = -1;
        auto c = LayerObjectManager::createObject(*other, u"グループ制御", 3, 5, 5);
        c->setGroup(std::make_shared<Group>());
        other->updateLayerObjects();
        project.getPluginSetting("tool")["key"] = "value";
        // The file uses plugin.name for the name of the settings block itself, so an entry with
        // this key must not be written, or it would collide with "tool".
        project.getPluginSetting("tool")["plugin.name"] = "ignored";
        // Asking for the settings creates an empty block; a block without entries must leave no
        // section in the file.
        project.getPluginSetting("empty");
    }

    // The current scene is let go before the project is cleared, and chosen again from the id the
    // file gave. If loadProjectFile throws, the last step is skipped and no current scene is set,
    // so tests that expect a refusal look at the exception and the posted errors, not at scene().
    void reload(const std::u16string& path) {
        edit->setCurrentScene(nullptr);
        edit->project.clear();
        edit->project.loadProjectFile(path);
        edit->setCurrentScene(edit->project.findOrCreateScene(edit->project.currentSceneId));
    }

    FakeEditDialogs dialogs;
    // A shorter name for the list inside dialogs, not a copy; it must stay declared after dialogs,
    // which it refers to.
    std::vector<std::u16string>& errors = dialogs.errors;
};

// The second save comes from what was read, so a value that is lost or altered on the way in shows
// up as a difference between the two files.
TEST_F(ProjectFileTest, SaveLoadSaveGivesTheSameBytes) {
    buildProject();
    edit->project.saveProjectFile(file("first.zep2"));
    reload(file("first.zep2"));
    edit->project.saveProjectFile(file("second.zep2"));
    const std::string first = folder.readFile("first.zep2");
    EXPECT_EQ(first, folder.readFile("second.zep2"));
    EXPECT_TRUE(errors.empty());
    // rfind with position 0 can match at the very start alone, which makes this a prefix test.
    EXPECT_EQ(first.rfind("[project]\r\nversion=2001801\r\n", 0), 0u);
    EXPECT_NE(first.find("[scene.0]\r\nscene=2\r\nname=シーン二\r\n"), std::string::npos);
    EXPECT_NE(first.find("frame=10,15,22,30\r\n"), std::string::npos);
    // These four must be absent: a byte-order mark, the entry under the reserved key, the empty
    // settings block and the name of the unused layer 5.
    EXPECT_EQ(first.find("\xEF\xBB\xBF"), std::string::npos);
    EXPECT_EQ(first.find("ignored"), std::string::npos);
    EXPECT_EQ(first.find("empty"), std::string::npos);
    EXPECT_EQ(first.find("空"), std::string::npos);
    // Each line feed must follow a carriage return. Reading at - 1 stays in range because the text
    // begins with "[project]", as checked above.
    for (size_t at = first.find('\n'); at != std::string::npos; at = first.find('\n', at + 1))
        ASSERT_EQ(first[at - 1], '\r');
}

// A text editor may put a byte-order mark before the first header: the project reads as without it.
TEST_F(ProjectFileTest, AByteOrderMarkBeforeTheProjectSectionIsSkipped) {
    buildProject();
    edit->project.saveProjectFile(file("first.zep2"));
    folder.writeFile("marked.zep2", "\xEF\xBB\xBF" + folder.readFile("first.zep2"));
    TestSupport::LogCapture log;
    reload(file("marked.zep2"));
    // Being skipped includes being skipped quietly: a mark taken as part of the first line could
    // still load but leave a warning.
    EXPECT_EQ(log.of(System::Log::Type::Warn), std::vector<std::string>{});
    edit->project.saveProjectFile(file("second.zep2"));
    EXPECT_EQ(folder.readFile("second.zep2"), folder.readFile("first.zep2"));
}

// Compares the whole file, so that a renamed key, a changed default or a different order fails
// here even when save and load still agree with each other.
TEST_F(ProjectFileTest, FileTextKeepsItsSectionsKeysAndOrder) {
    Project& project = edit->project;
    // The file key comes from this path, not from the name the project is saved under, which is
    // g.zep2 below.
    project.path = u"/p/a.zep2";
    auto a = make(u"画像ファイル", 0, 10, 30);
    a->createSection(15, nullptr);
    a->clipping = true;
    a->camera = false;
    a->setGroup(std::make_shared<Group>());
    scene().focusObject = a;
    Layer& layer = *scene().getLayer(0).layer;
    layer.name = u"名";
    layer.lock = true;
    layer.hide = true;
    auto other = project.findOrCreateScene(1);
    LayerObjectManager::createObject(*other, u"音声ファイル", 0, 0, 9);
    other->updateLayerObjects();
    project.getPluginSetting("tool")["k"] = "v";
    project.saveProjectFile(file("g.zep2"));
    // Objects are numbered through the whole file: [0] belongs to scene 0 and [1] to scene 1, and
    // effects add a second number, as in [0.1]. The scene key is written for the object in scene 1
    // and left out for scene 0. Keys such as focus, camera, clipping and group appear for the
    // first object, where they were set, and not for the second.
    const std::string expected =
        "[project]\r\nversion=2001801\r\nfile=/p/a.zep2\r\ndisplay.scene=0\r\n"
        "[scene.0]\r\nscene=0\r\n"
        "video.width=1920\r\nvideo.height=1080\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\n"
        "cursor.frame=0\r\ndisplay.frame=0\r\ndisplay.layer=0\r\ndisplay.zoom=10000\r\n"
        "display.order=0\r\n"
        "display.camera=\r\ndisplay.grid.x=16,-16\r\ndisplay.grid.y=16,-16\r\ndisplay.grid.width=200\r\n"
        "display.grid.height=200\r\ndisplay.grid.step=200.000000\r\ndisplay.grid.range=10000.000000\r\n"
        "display.tempo.bpm=120.000000\r\ndisplay.tempo.beat=4\r\ndisplay.tempo.offset=0.000000\r\n"
        "[layer.0]\r\nlayer=0\r\nname=名\r\nlock=1\r\nhide=1\r\n"
        "[0]\r\nlayer=0\r\nfocus=1\r\nframe=10,15,30\r\ncamera=0\r\nclipping=1\r\ngroup=1\r\n"
        "[0.0]\r\neffect.name=画像ファイル\r\n"
        "X=0.000\r\nテキスト=\r\nファイル=\r\n対象レイヤー数=0\r\n"
        "[0.1]\r\neffect.name=標準描画\r\n"
        "X=0.000\r\nテキスト=\r\nファイル=\r\n対象レイヤー数=0\r\n"
        "[scene.1]\r\nscene=1\r\n"
        "video.width=1920\r\nvideo.height=1080\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\n"
        "cursor.frame=0\r\ndisplay.frame=0\r\ndisplay.layer=0\r\ndisplay.zoom=10000\r\n"
        "display.order=1\r\n"
        "display.camera=\r\ndisplay.grid.x=16,-16\r\ndisplay.grid.y=16,-16\r\ndisplay.grid.width=200\r\n"
        "display.grid.height=200\r\ndisplay.grid.step=200.000000\r\ndisplay.grid.range=10000.000000\r\n"
        "display.tempo.bpm=120.000000\r\ndisplay.tempo.beat=4\r\ndisplay.tempo.offset=0.000000\r\n"
        "[1]\r\nlayer=0\r\nscene=1\r\nframe=0,9\r\n"
        "[1.0]\r\neffect.name=音声ファイル\r\n"
        "X=0.000\r\nテキスト=\r\nファイル=\r\n対象レイヤー数=0\r\n"
        "[1.1]\r\neffect.name=音声再生\r\n"
        "X=0.000\r\nテキスト=\r\nファイル=\r\n対象レイヤー数=0\r\n"
        "[plugin.0]\r\nplugin.name=tool\r\nk=v\r\n";
    EXPECT_EQ(folder.readFile("g.zep2"), expected);
}

TEST_F(ProjectFileTest, LoadedProjectHoldsWhatWasSaved) {
    buildProject();
    edit->project.saveProjectFile(file("p.zep2"));
    reload(file("p.zep2"));
    Scene& root = scene();
    EXPECT_EQ(root.width, 1280);
    EXPECT_EQ(root.name, u"根 の\\n場面");
    EXPECT_EQ(root.cursorFrame, 12);
    EXPECT_EQ(root.getLayer(1).layer->name, u"改行 のある名前");
    EXPECT_TRUE(root.getLayer(2).layer->lock);
    EXPECT_TRUE(root.getLayer(5).layer->name.empty());
    const auto& a = root.getLayer(0).objects.at(0);
    const auto& b = root.getLayer(2).objects.at(0);
    // Relative to the start at frame 10, so 5 and 12 stand for frames 15 and 22.
    EXPECT_EQ(a->sections, (std::vector<int32_t>{5, 12}));
    // Unlike names, an effect's text keeps its line break and its backslash through the file.
    EXPECT_EQ(effectOf(*a, 0).text.text, u"一行目\n二行目\\終");
    EXPECT_DOUBLE_EQ(effectOf(*a, 0).x.valueAt(1), -12.5);
    EXPECT_TRUE(a->clipping);
    EXPECT_TRUE(a->effects[1]->disabled);
    EXPECT_FALSE(b->camera);
    EXPECT_EQ(b->effects.size(), 3u);
    EXPECT_EQ(root.focusObject, b);
    // The assertion on a comes first: without it, two objects that had both lost their group would
    // compare as equal.
    ASSERT_TRUE(a->getGroup());
    EXPECT_EQ(a->getGroup(), b->getGroup());
    auto other = edit->project.findScene(2);
    ASSERT_TRUE(other);
    const auto& c = other->getLayer(3).objects.at(0);
    EXPECT_TRUE(c->isControl);
    EXPECT_NE(c->getGroup(), a->getGroup());
    // The control object must be entered in the layer's list of controls too, not just in its
    // objects.
    EXPECT_EQ(other->getLayer(3).controls.size(), 1u);
    EXPECT_EQ(edit->project.pluginSettings.at("tool").at("key"), "value");
}

// Older files hold names as plain text: a backslash is no escape, and what a file holds comes back.
TEST_F(ProjectFileTest, NamesReadBackExactlyAsStored) {
    // Each sample would change under a reader that undoes escapes: C:\new would gain a line break
    // and a\\b would lose a backslash. The last one holds characters that an ini reader might take
    // for separators or a comment.
    const std::vector<std::string> stored = {"C:\\new", "a\\\\b", "x\\ry", "末尾\\", "=|;"};
    for (const std::string& name : stored) {
        SCOPED_TRACE(name);
        folder.writeFile("n.zep2", "[scene.0]\r\nscene=0\r\nname=" + name +
                                       "\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\n"
                                       "video.scale=1\r\n[layer.0]\r\nlayer=0\r\nname=" +
                                       name + "\r\n");
        reload(file("n.zep2"));
        EXPECT_EQ(scene().name, System::toWideString(name));
        EXPECT_EQ(scene().getLayer(0).layer->name, System::toWideString(name));
        edit->project.saveProjectFile(file("m.zep2"));
        const std::string saved = folder.readFile("m.zep2");
        // The search text runs from the line before the name to the line end after it, so extra
        // characters on either side of the name would fail.
        EXPECT_NE(saved.find("\r\nscene=0\r\nname=" + name + "\r\n"), std::string::npos);
        EXPECT_NE(saved.find("[layer.0]\r\nlayer=0\r\nname=" + name + "\r\n"), std::string::npos);
    }
}

// A name holding a line break (a plug-in, a script or an undo step may give one) comes back as it was;
// the plain name key still holds it on one line.
TEST_F(ProjectFileTest, NamesWithLineBreaksReadBackUnchanged) {
    // The second column is the one-line form: "\r\n" counts as one break and gives one space,
    // while "\n\n" gives two, as in the third row.
    const struct {
        std::u16string name;
        std::string line;
    } rows[] = {
        {u"a\nb", "name=a b\r\n"},
        {u"根\r\nの\\n場面", "name=根 の\\n場面\r\n"},
        {u"\rC:\\new\n\n", "name= C:\\new  \r\n"},
        {u"末尾\\\r", "name=末尾\\ \r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(System::toUtf8String(row.name));
        // Assigned directly, because setName would replace the breaks and leave nothing to test.
        scene().name = row.name;
        scene().getLayer(0).layer->name = row.name;
        edit->project.saveProjectFile(file("n.zep2"));
        const std::string saved = folder.readFile("n.zep2");
        EXPECT_NE(saved.find("\r\nscene=0\r\n" + row.line), std::string::npos);
        EXPECT_NE(saved.find("[layer.0]\r\nlayer=0\r\n" + row.line), std::string::npos);
        reload(file("n.zep2"));
        // The name line holds spaces, so an equal name here proves that the file carries the
        // original breaks besides that line.
        EXPECT_EQ(scene().name, row.name);
        EXPECT_EQ(scene().getLayer(0).layer->name, row.name);
        edit->project.saveProjectFile(file("m.zep2"));
        EXPECT_EQ(folder.readFile("m.zep2"), saved);
    }
}

TEST(Names, LineBreaksBecomeSpacesWhenSet) {
    // A pair "\r\n" becomes one space and a lone "\r" or "\n" one each, so "\r\n\r" gives two. An
    // empty name and a backslash followed by n pass through as they are.
    const struct {
        std::u16string typed;
        std::u16string kept;
    } rows[] = {
        {u"一行", u"一行"},   {u"a\nb", u"a b"},  {u"a\r\nb", u"a b"},      {u"a\rb", u"a b"},
        {u"a\n\nb", u"a  b"}, {u"\r\n\r", u"  "}, {u"C:\\new", u"C:\\new"}, {u"", u""},
    };
    Scene named(1, 1);
    named.setName(u"Scene1");
    EXPECT_TRUE(named.name.empty()); // the default name is never kept
    for (const auto& row : rows) {
        Scene scene(1, 1);
        scene.setName(row.typed);
        EXPECT_EQ(scene.name, row.kept);
        Layer layer(0);
        layer.setName(row.typed);
        EXPECT_EQ(layer.name, row.kept);
    }
}

// A default-named scene keeps no name: it shows translated while a language is in force, and no file
// holds the translation.
TEST_F(ProjectFileTest, DefaultSceneNamesAreNeverStored) {
    folder.writeFile("install/data/Language/en.zel2", "[Name]\nRoot=Top\nScene=Part\n");
    std::shared_ptr<System::IniFile> settings = Setting::getSettingDocument();
    // The settings document is shared with the translation service, which picks its language from
    // here in loadLanguage(). It must be set before that call.
    settings->getValue("Translate", "Language").text = "en";
    edit->project.findOrCreateScene(4);
    {
        // Lives for this block alone, so the translation is gone before the file is read back
        // below.
        Translate::TranslateService translation;
        translation.loadLanguage();
        ASSERT_TRUE(Translate::isEnabled());
        EXPECT_EQ(edit->getSceneName(0), u"Top");
        // The translated word for Scene is followed by the id: "Part" and 4. Scene 0 has a word of
        // its own, "Top" for Root.
        EXPECT_EQ(edit->getSceneName(4), u"Part4");
        // Typing the default name as shown keeps the scene default-named.
        edit->project.findScene(4)->setName(u"Part4");
        EXPECT_TRUE(edit->project.findScene(4)->name.empty());
        EXPECT_EQ(scene().getInformationText().rfind(u"Top\n", 0), 0u);
        edit->project.saveProjectFile(file("t.zep2"));
    }
    // Back to no language, so that the names checked after the reload are the built-in ones.
    settings->getValue("Translate", "Language").text = "Default";
    Translate::TranslateService off;
    off.loadLanguage();
    // This plain search works because the test makes no object and no plug-in settings:
    // "effect.name=" and "plugin.name=" would match it as well.
    EXPECT_EQ(folder.readFile("t.zep2").find("name="), std::string::npos);
    reload(file("t.zep2"));
    EXPECT_TRUE(scene().name.empty());
    EXPECT_EQ(edit->getSceneName(0), u"Root");
    EXPECT_EQ(edit->getSceneName(4), u"Scene4");
}

// Covers what a thin file leaves open. The missing audio.rate reads as 48000, though a new scene
// is written with 44100, and the zoom of 333 is replaced by 10000.
TEST_F(ProjectFileTest, SceneSectionDefaults) {
    folder.writeFile("d.zep2",
                     "[scene.0]\r\nscene=0\r\nvideo.width=640\r\nvideo.height=480\r\nvideo.rate=24\r\n"
                     "video.scale=1\r\ndisplay.zoom=333\r\n[scene.2]\r\nscene=5\r\nvideo.width=1\r\n"
                     "video.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\nscene=2\r\n"
                     "frame=0,0\r\n[0.0]\r\neffect.name=画像ファイル\r\n");
    reload(file("d.zep2"));
    EXPECT_EQ(scene().audioRate, 48000);
    EXPECT_EQ(scene().zoom.value, 10000);
    EXPECT_TRUE(scene().name.empty());
    EXPECT_EQ(scene().displayName(), u"Root");
    EXPECT_EQ(scene().displayOrder, 0);
    // The file goes from [scene.0] to [scene.2]. Reading stops at the gap, so the section that
    // describes scene 5 is not reached.
    EXPECT_FALSE(edit->project.findScene(5));
    // The object's scene=2 means the id, not the section [scene.2]. No section that was read
    // describes that id, so the scene is made with default settings, hence the width of 1920.
    auto two = edit->project.findScene(2);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->width, 1920);
    EXPECT_EQ(two->getLayer(0).objects.size(), 1u);
}

TEST_F(ProjectFileTest, GridListsReadBackAsWritten) {
    const std::string sizes = "video.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n";
    folder.writeFile("g.zep2", "[scene.0]\r\nscene=0\r\n" + sizes +
                                   "display.grid.x=\r\ndisplay.grid.y=x,4\r\n[scene.1]\r\nscene=1\r\n" +
                                   sizes);
    reload(file("g.zep2"));
    // An empty list stays empty; only a missing key takes the settings' list.
    EXPECT_TRUE(scene().gridX.empty());
    // One entry that is no number empties the whole list: "x,4" does not become a list holding
    // just 4.
    EXPECT_TRUE(scene().gridY.empty());
    EXPECT_EQ(edit->project.findScene(1)->gridX, (std::vector<int32_t>{16, -16}));
    edit->project.saveProjectFile(file("g1.zep2"));
    reload(file("g1.zep2"));
    EXPECT_TRUE(scene().gridX.empty());
    edit->project.saveProjectFile(file("g2.zep2"));
    EXPECT_EQ(folder.readFile("g1.zep2"), folder.readFile("g2.zep2"));
}

// Frames 0,5,9 make three points but X lists two numbers before the name of its movement. The load
// fills the list up to three, and the third reads 2.0 like the last one stored.
TEST_F(ProjectFileTest, LoadedParametersGetOneValuePerPoint) {
    folder.writeFile("v.zep2", "[0]\r\nlayer=0\r\nframe=0,5,9\r\n[0.0]\r\neffect.name=画像ファイル\r\n"
                               "X=1.000,2.000,直線移動,0\r\n");
    reload(file("v.zep2"));
    ASSERT_EQ(scene().getLayer(0).objects.size(), 1u);
    const auto& x = effectOf(*scene().getLayer(0).objects.front(), 0).x;
    EXPECT_EQ(x.values.size(), 3u);
    EXPECT_DOUBLE_EQ(x.valueAt(2), 2.0);
}

// One row of the table below. The name also becomes the test's name, so it must be unique once its
// spaces are replaced.
struct BrokenCase {
    const char* name;
    std::string object; // the section "1" and its effects
    std::string error;  // expected in the log, with the summary message posted
};

// ProjectFileTest is a GoogleTest fixture already, so the parameter is mixed in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BrokenProjectTest : public ProjectFileTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenProjectTest, BadObjectIsLeftOutAndTheRestLoads) {
    // A good object stands before the bad one, on layer 0 at frames 10 to 30, and another after it
    // on layer 1. Both must load, which shows that reading goes on past the failure.
    const std::string head =
        "[project]\r\nversion=2001801\r\nfile=\r\ndisplay.scene=0\r\n"
        "[scene.0]\r\nscene=0\r\nvideo.width=1920\r\nvideo.height=1080\r\nvideo.rate=30\r\n"
        "video.scale=1\r\n"
        "[0]\r\nlayer=0\r\nframe=10,30\r\n[0.0]\r\neffect.name=画像ファイル\r\n";
    const std::string tail = "[2]\r\nlayer=1\r\nframe=0,9\r\n[2.0]\r\neffect.name=音声ファイル\r\n";
    folder.writeFile("broken.zep2", head + GetParam().object + tail);
    TestSupport::LogCapture log;
    reload(file("broken.zep2"));
    // The user gets one general message; the exact reason goes to the log, where the next line
    // looks for it.
    EXPECT_EQ(errors, std::vector<std::u16string>{u"一部のオブジェクトの読み込みに失敗しました"});
    EXPECT_TRUE(logged(log, GetParam().error)) << GetParam().name;
    size_t count = 0;
    // Walks all layers, so the bad object is noticed wherever it might have ended up. The cases
    // name several layers.
    for (int32_t i = 0; i < scene().layerCount(); ++i) {
        for (const auto& object : scene().getLayer(i).objects) {
            EXPECT_EQ(object->layer, i);
            ++count;
        }
    }
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
    EXPECT_EQ(scene().getLayer(1).objects.size(), 1u);
}

// A valid effect for the rows that test something else, so that the object's own keys are the one
// thing that can fail.
const std::string kEffect = "[1.0]\r\neffect.name=画像ファイル\r\n";

// Each row breaks a single rule. In "10,35,30" the point 35 lies past the end 30. "30,40" overlaps
// because end frames are inclusive and the first object already holds frame 30. The negative scene
// row uses frames 50 to 59, clear of that object, so the scene id is what gets refused. In the
// last row the first effect is fine and the second is of another type.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenProjectTest,
    ::testing::Values(
        BrokenCase{"unknown effect", "[1]\r\nlayer=3\r\nframe=0,9\r\n[1.0]\r\neffect.name=無い効果\r\n",
                   "not found effect."},
        BrokenCase{"no effect", "[1]\r\nlayer=3\r\nframe=0,9\r\n", "no effect defined."},
        BrokenCase{"one frame number", "[1]\r\nlayer=3\r\nframe=10\r\n" + kEffect,
                   "not enough frame number list."},
        BrokenCase{"start after end", "[1]\r\nlayer=3\r\nframe=10,35,30\r\n" + kEffect,
                   "invalid frame number list."},
        BrokenCase{"negative start", "[1]\r\nlayer=3\r\nframe=-5,9\r\n" + kEffect,
                   "invalid frame number list."},
        BrokenCase{"point before start", "[1]\r\nlayer=3\r\nframe=10,5,30\r\n" + kEffect,
                   "invalid frame number list."},
        BrokenCase{"points out of order", "[1]\r\nlayer=3\r\nframe=10,20,15,30\r\n" + kEffect,
                   "invalid frame number list."},
        BrokenCase{"not a number", "[1]\r\nlayer=3\r\nframe=10,x\r\n" + kEffect,
                   "invalid frame number list."},
        BrokenCase{"overlap", "[1]\r\nlayer=0\r\nframe=30,40\r\n" + kEffect,
                   "object overlaps another object."},
        BrokenCase{"negative layer", "[1]\r\nlayer=-1\r\nframe=0,9\r\n" + kEffect, "invalid layer number."},
        BrokenCase{"huge layer", "[1]\r\nlayer=2000000000\r\nframe=0,9\r\n" + kEffect,
                   "invalid layer number."},
        BrokenCase{"layer text", "[1]\r\nlayer=abc\r\nframe=0,9\r\n" + kEffect,
                   "ini file parameter invalid format(int) or undefined."},
        BrokenCase{"no layer", "[1]\r\nframe=0,9\r\n" + kEffect, "ini file parameter undefined."},
        BrokenCase{"negative scene", "[1]\r\nscene=-4\r\nlayer=0\r\nframe=50,59\r\n" + kEffect,
                   "invalid scene id."},
        BrokenCase{"effect that does not fit",
                   "[1]\r\nlayer=3\r\nframe=0,9\r\n" + kEffect + "[1.1]\r\neffect.name=音量調整\r\n",
                   "different effect type."}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts letters, digits and underscores in these names, so "no effect"
        // becomes "no_effect".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Layers must be stored by use, not by number. Storing them all would cost about 100000 slots for
// each of the 12 scenes from a file of a few kilobytes.
TEST_F(ProjectFileTest, FarSceneAndLayerNumbersCostNoMoreThanNearOnes) {
    // A file of about 3 KB whose every scene names a layer near the largest number.
    std::string text = "[project]\r\nversion=2001801\r\nfile=\r\ndisplay.scene=0\r\n";
    constexpr int kScenes = 12;
    for (int s = 0; s < kScenes; ++s) {
        // The ids run down from 99999 to 99988; the layer and object sections below use the same
        // formula and must stay in step with it.
        text += "[scene." + std::to_string(s) + "]\r\nscene=" + std::to_string(99999 - s) +
                "\r\nvideo.width=1920\r\nvideo.height=1080\r\nvideo.rate=30\r\nvideo.scale=1\r\n";
    }
    for (int s = 0; s < kScenes; ++s) {
        text += "[layer." + std::to_string(s) + "]\r\nscene=" + std::to_string(99999 - s) +
                "\r\nlayer=99999\r\nname=遠\r\n";
    }
    for (int s = 0; s < kScenes; ++s) {
        const std::string k = std::to_string(s);
        text += "[" + k + "]\r\nlayer=" + std::to_string(99998 - s) +
                "\r\nscene=" + std::to_string(99999 - s) + "\r\nframe=0,9\r\n[" + k +
                ".0]\r\neffect.name=画像ファイル\r\n";
    }
    ASSERT_LT(text.size(), 4096u);
    folder.writeFile("far.zep2", text);
    reload(file("far.zep2"));
    EXPECT_TRUE(errors.empty());

    size_t slots = 0;
    for (int s = 0; s < kScenes; ++s) {
        const SceneHandle far = edit->project.findScene(99999 - s);
        ASSERT_TRUE(far);
        // The count follows the highest layer named, 99999, plus one, while lastUsedLayer below
        // follows the object, one or more layers lower.
        EXPECT_EQ(far->layerCount(), 100000);
        EXPECT_EQ(far->getLayer(99999).layer->name, u"遠");
        EXPECT_EQ(far->getLayer(99998 - s).objects.size(), 1u);
        EXPECT_EQ(far->lastUsedLayer, 99998 - s);
        slots += far->layerSlots().size();
    }
    // Layer 0 of each scene, its named layer and the layer of its object.
    EXPECT_LE(slots, 3u * kScenes);

    // The first save is compared with a second one, not with the text above, which leaves out keys
    // that a save writes.
    edit->project.saveProjectFile(file("far1.zep2"));
    reload(file("far1.zep2"));
    edit->project.saveProjectFile(file("far2.zep2"));
    EXPECT_EQ(folder.readFile("far1.zep2"), folder.readFile("far2.zep2"));
}

TEST_F(ProjectFileTest, ObjectsThatMeetAnEarlierOneAreLeftOutInAnyOrder) {
    // Frames as listed in the file; the first of two that meet is kept.
    const struct {
        int32_t start;
        int32_t end;
        bool kept;
    } listed[] = {
        {10, 20, true}, {15, 25, false}, {21, 30, true}, {0, 9, true},   {5, 5, false},
        {31, 31, true}, {30, 40, false}, {9, 10, false}, {32, 50, true}, {0, 100, false},
    };
    std::string text;
    int k = 0;
    // Numbers the sections in the order of the calls, which is the order that decides between two
    // objects that meet.
    const auto add = [&](int32_t start, int32_t end) {
        const std::string name = std::to_string(k++);
        text += "[" + name + "]\r\nlayer=0\r\nframe=" + std::to_string(start) + "," + std::to_string(end) +
                "\r\n[" + name + ".0]\r\neffect.name=画像ファイル\r\n";
    };
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (const auto& object : listed) {
        add(object.start, object.end);
        if (object.kept)
            expected.emplace_back(object.start, object.end);
    }
    // Many more after them, from the last frame back to the first.
    for (int32_t i = 2000; i > 0; --i) {
        add(i * 100, i * 100 + 49);
        add(i * 100 + 40, i * 100 + 59);
    }
    for (int32_t i = 1; i <= 2000; ++i)
        expected.emplace_back(i * 100, i * 100 + 49);
    // The layer holds its objects by start frame whatever their order in the file, so the expected
    // pairs are sorted and the loaded ones are compared as they come.
    std::sort(expected.begin(), expected.end());
    folder.writeFile("meet.zep2", text);
    reload(file("meet.zep2"));
    // One message for the whole load, though 2005 objects are left out.
    EXPECT_EQ(errors, std::vector<std::u16string>{u"一部のオブジェクトの読み込みに失敗しました"});
    std::vector<std::pair<int32_t, int32_t>> loaded;
    for (const auto& object : scene().getLayer(0).objects)
        loaded.emplace_back(object->start, object->end);
    EXPECT_EQ(loaded, expected);
}

// Calls the object reader directly on a scene in use. Here the frames already taken come from
// objects in memory as well as from those read before.
TEST_F(ProjectFileTest, ObjectsReadIntoASceneMeetTheObjectsAlreadyThere) {
    make(u"画像ファイル", 1, 10, 20);
    auto leaving = make(u"画像ファイル", 2, 50, 60);
    LayerObjectManager::moveObjectToLayer(scene(), leaving, 3); // its old layer learns at the relayout
    System::IniFile file;
    // On layer 1, 20 to 25 shares frame 20 with the existing 10 to 20, while 21 to 25 fits. On
    // layer 2, 55 to 56 is free because the object that held 50 to 60 has moved. On layer 3, 60 to
    // 70 meets that moved object at frame 60.
    file.loadMemory("[0]\nlayer=1\nframe=20,25\n[0.0]\neffect.name=画像ファイル\n"
                    "[1]\nlayer=1\nframe=21,25\n[1.0]\neffect.name=画像ファイル\n"
                    "[2]\nlayer=2\nframe=55,56\n[2.0]\neffect.name=画像ファイル\n"
                    "[3]\nlayer=3\nframe=60,70\n[3.0]\neffect.name=画像ファイル\n");
    GroupNumberTable groups;
    // Handed to all four reads, so that what one read learns about taken frames serves the next.
    LayerObjectManager::Occupancy taken;
    // Turns a refusal into false. An exception of another type is not caught and fails the test.
    const auto read = [&](const char* section) {
        try {
            LayerObjectManager::loadObjectIniFile(scene(), file, section, groups, taken);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    EXPECT_FALSE(read("0"));
    EXPECT_TRUE(read("1"));
    EXPECT_TRUE(read("2"));
    EXPECT_FALSE(read("3"));
    // The layers' lists are rebuilt here; until then they need not show the moved object or the
    // new ones.
    scene().updateLayerObjects();
    // Layer 1 has its old object and the second section, layer 2 the third section alone, and
    // layer 3 the moved object alone.
    EXPECT_EQ(scene().getLayer(1).objects.size(), 2u);
    EXPECT_EQ(scene().getLayer(2).objects.size(), 1u);
    EXPECT_EQ(scene().getLayer(3).objects.size(), 1u);
}

TEST_F(ProjectFileTest, BadSceneSettingsAreRefusedAndTheRestLoads) {
    folder.writeFile("s.zep2",
                     "[scene.0]\r\nscene=0\r\nvideo.width=0\r\nvideo.height=1080\r\nvideo.rate=30\r\n"
                     "video.scale=1\r\n[scene.1]\r\nscene=1\r\nvideo.width=100\r\nvideo.height=100\r\n"
                     "video.rate=-30\r\nvideo.scale=1\r\n[layer.0]\r\nlayer=-3\r\nname=x\r\n"
                     "[layer.1]\r\nlayer=2\r\nname=ok\r\n"
                     "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\n");
    reload(file("s.zep2"));
    // One message for each of the two scenes, for the width of 0 and the rate of -30. The layer
    // numbered -3 adds none, and the layer section after it is still read.
    EXPECT_EQ(errors.size(), 2u);
    // A refused scene stays in the project with the default settings, so its layers and objects
    // have somewhere to go.
    EXPECT_EQ(scene().width, 1920);
    EXPECT_EQ(edit->project.findScene(1)->videoRate, 30);
    EXPECT_EQ(scene().getLayer(2).layer->name, u"ok");
    EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
}

// A scene whose frame no picture can hold is refused as one of size 0 is, whichever side is too large.
TEST_F(ProjectFileTest, SceneSidesLargerThanAPictureAreRefused) {
    // Each side may be 16384 at most: 16385 is refused even beside a side of 100, and 16384 by
    // 16384 loads. The third row uses the largest 32-bit number, where arithmetic on the size
    // could overflow.
    const struct {
        const char* width;
        const char* height;
        int32_t loaded; // the scene's width afterwards
    } rows[] = {{"100000", "100", 1920},
                {"100", "16385", 1920},
                {"2147483647", "1", 1920},
                {"16384", "16384", 16384}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.width) + " x " + row.height);
        // The dialogs live through all rows, so the messages of the row before must go first.
        errors.clear();
        folder.writeFile("big.zep2", std::string("[scene.0]\r\nscene=0\r\nvideo.width=") + row.width +
                                         "\r\nvideo.height=" + row.height +
                                         "\r\nvideo.rate=30\r\nvideo.scale=1\r\n");
        reload(file("big.zep2"));
        EXPECT_EQ(scene().width, row.loaded);
        // The default width of 1920 marks a refused row, so no accepted row may use that width.
        EXPECT_EQ(errors.size(), row.loaded == 1920 ? 1u : 0u);
    }
}

// A tempo that is no positive number would give beats of no length.
TEST_F(ProjectFileTest, ATempoThatIsNoPositiveNumberReadsAsTheSettingsTempo) {
    const std::string sizes = "video.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n";
    // A nan is neither below nor above 0, so a check for "bpm <= 0" would let it through, and inf
    // passes a check for "above 0". An empty value counts as not given and takes the settings'
    // tempo without a warning.
    const struct {
        const char* bpm;
        float read;
        bool warned;
    } rows[] = {
        {"0", 120.0f, true},   {"-90", 120.0f, true}, {"nan", 120.0f, true},
        {"inf", 120.0f, true}, {"", 120.0f, false},   {"90.5", 90.5f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bpm);
        folder.writeFile("t.zep2",
                         "[scene.0]\r\nscene=0\r\n" + sizes + "display.tempo.bpm=" + row.bpm + "\r\n");
        TestSupport::LogCapture log;
        reload(file("t.zep2"));
        EXPECT_EQ(scene().tempoBeatPerMinute, row.read);
        EXPECT_EQ(logged(log, "invalid tempo replaced."), row.warned);
        EXPECT_TRUE(errors.empty());
    }
}

// What the ini reader makes of a damaged or foreign file holds no section of a project.
TEST_F(ProjectFileTest, AFileWithoutProjectSectionsIsRefused) {
    // A fixed sequence, so the bytes are the same in each run. As 73 is odd, the 200 values are
    // all different.
    std::string noise;
    for (int i = 0; i < 200; ++i)
        noise += char((i * 73 + 41) % 256);
    // A single project, scene or plug-in section is enough to be taken as a project, even when it
    // is empty. A well-formed ini file without one is refused like noise.
    const struct {
        const char* name;
        std::string text;
        bool refused;
    } rows[] = {
        {"random bytes", noise, true},
        {"empty file", "", true},
        {"foreign ini file", "[Window]\r\nwidth=3\r\n", true},
        {"project section alone", "[project]\r\n", false},
        {"scene without project section",
         "[scene.0]\r\nscene=0\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n",
         false},
        {"plug-in settings alone", "[plugin.0]\r\nplugin.name=tool\r\nkey=value\r\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        folder.writeFile("x.zep2", row.text);
        try {
            reload(file("x.zep2"));
            // Reached when the load did not throw, so a row that should be refused fails here; the
            // handler below checks the opposite case.
            EXPECT_FALSE(row.refused);
        } catch (const std::runtime_error& failure) {
            EXPECT_TRUE(row.refused);
            EXPECT_NE(std::string(failure.what()).find("not a project file."), std::string::npos)
                << failure.what();
        }
    }
}

// Objects can be left out one at a time, but a scene or layer section without a readable number
// gives the rest of the file nothing to hang on. The same kind of error that is logged for an
// object is thrown here.
TEST_F(ProjectFileTest, MissingOrUnreadableKeysOutsideObjectsEndTheLoad) {
    // A good object follows each broken section, so the throw cannot come from the object part.
    const std::string object = "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\n";
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"no width", "[scene.0]\r\nscene=0\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n",
         "ini file parameter undefined."},
        {"no scene id", "[scene.0]\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n",
         "ini file parameter undefined."},
        {"bad zoom",
         "[scene.0]\r\nscene=0\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\n"
         "video.scale=1\r\ndisplay.zoom=x\r\n",
         "ini file parameter invalid format(int)."},
        {"layer without number", "[layer.0]\r\nname=x\r\n", "ini file parameter undefined."},
        {"layer text", "[layer.0]\r\nlayer=one\r\n", "ini file parameter invalid format(int) or undefined."},
    };
    for (const auto& c : cases) {
        folder.writeFile("m.zep2", c.text + object);
        TestSupport::LogCapture log;
        try {
            reload(file("m.zep2"));
            ADD_FAILURE() << c.name << " loaded";
        } catch (const std::runtime_error& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.error), std::string::npos)
                << c.name << ": " << failure.what();
        }
        // The caller learns of the failure from the exception, so nothing may be posted to the
        // dialogs as well.
        EXPECT_TRUE(errors.empty()) << c.name;
    }
}

TEST_F(ProjectFileTest, GarbageNeverCrashes) {
    // Either outcome is accepted, a load or a std::runtime_error. Anything else, such as an
    // exception of another type or a crash, fails the test.
    for (const std::string& text :
         {std::string("\xFF\xFE garbage\r\n[[[\r\n=\r\n"), std::string("[0]\r\nlayer=0\r\n"),
          std::string("[scene.0]\r\nscene=0\r\n"), std::string()}) {
        folder.writeFile("g.zep2", text);
        try {
            reload(file("g.zep2"));
        } catch (const std::runtime_error&) {
        }
    }
    SUCCEED();
}

// An item that cannot be written.
class BrokenItem : public Effect::EffectItem {
public:
    using EffectItem::EffectItem;
    void assign(const EffectItem&) override {}
    bool equals(const EffectItem&) const override { return true; }
    std::unique_ptr<EffectItem> clone() const override { return nullptr; }
    // The one member that matters: writing the project asks the item for its text, and the throw
    // breaks off the save partway.
    std::string toString() const override { throw std::runtime_error("cannot write"); }
    void fromString(std::string_view) override {}
};

class BrokenEffect : public Effect::EffectBase {
public:
    BrokenEffect() : EffectBase(u"壊れた効果", 0x0103, 1, u"") {}
    // Builds a new effect instead of copying, since the item's own clone gives null.
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<BrokenEffect>(); }
    // Handed the list of the base class, which is already built at this point because bases come
    // before members. Through that list the save reaches the item.
    BrokenItem item{itemList(), Effect::kItemString, u"item"};
};

TEST_F(ProjectFileTest, FailedSaveLeavesThePreviousFile) {
    buildProject();
    edit->project.saveProjectFile(file("keep.zep2"));
    const std::string before = folder.readFile("keep.zep2");
    // Added after the object's working effects, so the save fails with part of the project already
    // gone through.
    scene().getLayer(0).objects.front()->effects.push_back(std::make_shared<BrokenEffect>());
    EXPECT_THROW(edit->project.saveProjectFile(file("keep.zep2")), std::runtime_error);
    EXPECT_EQ(folder.readFile("keep.zep2"), before);
    // The search text ends in a dot, so keep.zep2 itself does not match, while a leftover file
    // named after it with a further ending does.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find("keep.zep2."), std::string::npos) << entry.path();
    // Taken out again so that the next save can fail for one reason alone, the folder that does
    // not exist.
    scene().getLayer(0).objects.front()->effects.pop_back();
    try {
        edit->project.saveProjectFile(file("missing/folder/x.zep2"));
        ADD_FAILURE();
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("failed to open file."), std::string::npos)
            << failure.what();
    }
}

// Moves a project from folder A to folder B. The path stored in the project names the old folder
// and the argument the new one.
TEST_F(ProjectFileTest, RelinkMovesMissingFilesCaseInsensitively) {
    folder.writeFile("B/img/x.png", "png");
    folder.writeFile("B/img/here.png", "png");
    edit->project.path = file("A/p.zep2");
    auto a = make(u"画像ファイル", 0, 0, 9);
    auto b = make(u"画像ファイル", 1, 0, 9);
    auto c = make(u"画像ファイル", 2, 0, 9);
    auto d = make(u"画像ファイル", 3, 0, 9);
    // Four cases: a file missing under A but present under B, the same with the folder in another
    // case, one that already exists under B, and one outside A. The first two must move, the last
    // two stay.
    effectOf(*a, 0).file.path = file("A/img/x.png");
    effectOf(*b, 0).file.path = file("a/img/x.png");
    effectOf(*c, 0).file.path = file("B/img/here.png");
    effectOf(*d, 0).file.path = u"/elsewhere/y.png";
    int& asked = dialogs.asked;
    TestSupport::LogCapture log;
    edit->project.updateEffectItemFilePath(file("B/p.zep2"));
    // One question covers both files that move.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(effectOf(*a, 0).file.path, file("B/img/x.png"));
    EXPECT_EQ(effectOf(*b, 0).file.path, file("B/img/x.png"));
    EXPECT_EQ(effectOf(*c, 0).file.path, file("B/img/here.png"));
    EXPECT_EQ(effectOf(*d, 0).file.path, u"/elsewhere/y.png");
    EXPECT_TRUE(logged(log, "update file path"));

    // With all separators turned to backslashes the old folder must still be recognised. Just that
    // part is replaced, so the rest keeps its own separator: B/img\x.png.
    std::u16string written = file("A/img/x.png");
    std::replace(written.begin(), written.end(), u'/', u'\\');
    effectOf(*a, 0).file.path = written;
    edit->project.path = file("A/p.zep2");
    edit->project.updateEffectItemFilePath(file("B/p.zep2"));
    EXPECT_EQ(effectOf(*a, 0).file.path, file("B/img\\x.png"));

    // A project without a stored path has no old folder: nothing is moved and nobody is asked.
    asked = 0;
    effectOf(*a, 0).file.path = file("A/img/x.png");
    edit->project.path.clear();
    edit->project.updateEffectItemFilePath(file("B/p.zep2"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(effectOf(*a, 0).file.path, file("A/img/x.png"));

    // Same files and folders as the first move, but the answer is now no: the path must stay as it
    // was.
    edit->project.path = file("A/p.zep2");
    dialogs.relink = false;
    edit->project.updateEffectItemFilePath(file("B/p.zep2"));
    EXPECT_EQ(effectOf(*a, 0).file.path, file("A/img/x.png"));
}

} // namespace
