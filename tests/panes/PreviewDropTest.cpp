#include "panes/PreviewDrop.h"

#include "../effect/FakeResourceLists.h"
#include "../timeline/ProjectDoubles.h"
#include "../timeline/ProjectText.h"
#include "../timeline/TimelineFixture.h"
#include "DropFiles.h"
#include "PreviewFixture.h"
#include "SettingBlocksFixture.h"
#include "controls/ToolTips.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/TranslateService.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "objects/BuiltinEffects.h"
#include "platform/ui/TrustDialog.h"
#include "plugin/InputPluginService.h"
#include "plugin/ModuleService.h"
#include "support/LogCapture.h"
#include "support/YuvTables.h"
#include "timeline/AliasFile.h"
#include "timeline/CommandSupport.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Platform::Ui::MessageKind;

// Every object as "layer:start-end name", top layer first.
std::string describe(Edit::Scene& scene) {
    std::ostringstream out;
    for (const auto& [index, slot] : scene.layerSlots()) {
        for (const Edit::ObjectHandle& object : slot->objects)
            out << (out.tellp() > 0 ? " " : "") << object->layer << ":" << object->start << "-" << object->end
                << " " << System::toUtf8String(object->effects.front()->name());
    }
    return out.str();
}

// Records what a language change shows.
class RecordingLanguageShell : public Translate::LanguageShell {
public:
    void rebuildTranslatedTexts() override { ++rebuilds; }
    void showInformation(const std::u16string& text) override { shown.push_back(text); }
    int rebuilds = 0;
    std::vector<std::u16string> shown;

private:
    System::Provider<Translate::LanguageShell> provider_{*this};
};

// Answers the install question for every file and keeps the files asked about.
class TrustAnswers {
public:
    TrustAnswers() {
        previous_ =
            Platform::Ui::setTrustDialogRunner([this](const Platform::Ui::TrustDialogRequest& request) {
                files.push_back(request.file);
                return true;
            });
    }
    ~TrustAnswers() { Platform::Ui::setTrustDialogRunner(previous_); }
    TrustAnswers(const TrustAnswers&) = delete;
    TrustAnswers& operator=(const TrustAnswers&) = delete;

    std::vector<std::u16string> files;

private:
    Platform::Ui::TrustDialogRunner previous_;
};

// The preview pane over the built-in effects and the built-in readers, with undo and files of every kind
// in the temporary folder; drops and drags go through the router onto the pane.
class PreviewDropTest : public PaneTest::PreviewFixture {
protected:
    PreviewDropTest() {
        TestSupport::loadYuvTables();
        Effect::EffectItemFontSelect::resetFontList();
        Effect::EffectItemFigureSelect::resetFigureList();
        Effect::OptionList::resetTransitions();
        registry = std::make_unique<Effect::EffectService>(Effect::registerBuiltinEffects);
        inputs = std::make_unique<Plugin::InputPluginService>(inputSettings);
        // The scene came before the undo service, which follows it from its next switch on.
        undo.history = &scene().undoHistory;
        TestSupport::writeDropFiles(folder);
        writeAlias();
        makePane();
        devices.pointer = {300, 400};
        // The filters that need the GPU's buffers complain at registration; no drop here uses them.
        boxes.boxes.clear();
    }
    ~PreviewDropTest() override {
        preview.reset();
        edit.reset();
        inputs.reset();
    }

    // An alias of a text object of 20 frames.
    void writeAlias() {
        Edit::ObjectHandle object = make(u"テキスト", 0, 0, 19);
        Edit::AliasFile::saveObjectAlias(folder.wide("saved.object"), *object, true);
        Edit::CommandSupport::dropObject(scene(), object);
        scene().updateLayerObjects();
        scene().focusObject.reset();
    }

    Edit::ObjectHandle make(const char16_t* effect, int32_t layer, int32_t start, int32_t end) {
        Edit::ObjectHandle object =
            Edit::LayerObjectManager::createObject(scene(), effect, layer, start, end);
        scene().updateLayerObjects();
        return object;
    }

    // The paths of the files in the folder; a name starting with '=' is taken as it stands.
    std::vector<std::u16string> paths(const std::vector<std::string>& names) const {
        std::vector<std::u16string> files;
        for (const std::string& name : names)
            files.push_back(name.front() == '=' ? System::toWideString(name.substr(1)) : folder.wide(name));
        return files;
    }

    // Drops or drags the files onto the preview; whether the pane took them.
    bool drop(const std::vector<std::string>& names, MessageKind kind = MessageKind::Drop) {
        Window::DropRecord record;
        record.files = paths(names);
        record.point = {50, 40};
        Platform::Ui::Message message;
        message.kind = kind;
        message.drop = &record;
        router.handleMessage(&window, message);
        return record.accepted;
    }
    void leave() {
        Platform::Ui::Message message;
        message.kind = MessageKind::DragLeave;
        router.handleMessage(&window, message);
    }

    std::string describe() { return ::describe(scene()); }
    // The objects other than texts.
    std::string describeMedia() {
        std::istringstream in(describe());
        std::string kept, layer, name;
        while (in >> layer >> name) {
            if (name != "テキスト")
                kept += (kept.empty() ? "" : " ") + layer + " " + name;
        }
        return kept;
    }
    std::string text() { return TestSupport::projectWithoutCursor(*edit, folder); }
    size_t steps() { return scene().undoHistory.steps.size(); }
    void undoAll() {
        const size_t made = steps();
        for (size_t i = 0; i < made; ++i)
            undo.undo();
        scene().undoHistory.steps.clear();
        scene().undoHistory.undone = 0;
    }

    void setEditOption(const char* key, int32_t value) {
        System::Config group("Edit");
        int32_t stored = value;
        System::Config::Int parameter(group, key, &stored, value);
        group.save(*Setting::getSettingDocument());
    }

    TestSupport::FakeResourceLists lists;
    TestSupport::FigureFiles figures;
    std::unique_ptr<Effect::EffectService> registry;
    System::IniFile inputSettings;
    std::unique_ptr<Plugin::InputPluginService> inputs;
    Undo::UndoService undo;
    TestSupport::ScriptedBoxes boxes;
};

// Dragging over shows the hint of the first row of the drop table that matches, one cursor height under
// the pointer; a drag no row takes is refused and shows nothing.
TEST_F(PreviewDropTest, DraggingShowsTheHintOfTheFirstMatchingRow) {
    Window::ToolTips tips{[] { return std::make_unique<TestSupport::QuietTip>(); }};
    struct Row {
        std::vector<std::string> files;
        const char16_t* tip; // null: refused
    };
    const Row rows[] = {
        {{"ja.zel2"}, u"言語ファイルを設定"},
        {{"=C:\\lang\\JA.ZEL2"}, u"言語ファイルを設定"},
        // Two language files are no language drop, and no input reads them.
        {{"a.zel2", "b.zel2"}, nullptr},
        {{"x.zei2", "y.anm2"}, u"プラグイン・スクリプトのインストール"},
        // A mixed list installs nothing, and its first file is no media.
        {{"x.zei2", "still.png"}, nullptr},
        {{"p.zep2", "still.png"}, u"プロジェクトを開く"},
        {{"s.OBJECT", "p.zep2"}, u"レイヤーに追加"},
        {{"still.png", "ja.zel2"}, u"レイヤーに追加"},
        {{"clip.avi"}, u"レイヤーに追加"},
        {{"tone.wav"}, u"レイヤーに追加"},
        {{"note.txt"}, u"レイヤーに追加"},
        {{"star.svg"}, u"レイヤーに追加"},
        // The hint goes by the name: what the file holds shows on the drop.
        {{"garbage.png"}, u"レイヤーに追加"},
        {{"notes.xyz", "still.png"}, nullptr},
        // The dot belongs to a folder: the file has no extension.
        {{"=d.png\\file"}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files.front());
        EXPECT_EQ(drop(row.files, MessageKind::DragOver), row.tip != nullptr);
        EXPECT_EQ(tips.shown(), row.tip != nullptr);
        if (row.tip) {
            EXPECT_EQ(tips.text(), row.tip);
            EXPECT_EQ(tips.position().x, 300);
            EXPECT_EQ(tips.position().y, 420);
        }
        leave();
        EXPECT_FALSE(tips.shown());
    }
    EXPECT_EQ(describe(), "");
}

// Each drop as it lands on a new project with the cursor at frame 100: the objects from the top displayed
// layer down, the boxes, one undo step per object; undoing them gives the old project back.
TEST_F(PreviewDropTest, DroppedFilesBecomeObjectsFromTheTopDisplayedLayerDown) {
    constexpr char unsupported[] = "posted:このファイルには対応していません";
    struct Row {
        std::vector<std::string> files;
        bool accepted;
        std::string objects;
        std::vector<std::string> boxes;
    };
    const std::vector<Row> rows = {
        {{"still.png"}, true, "0:100-180 画像ファイル", {}},
        {{"tone.wav"}, true, "0:100-159 音声ファイル", {}},
        {{"clip.avi"}, true, "0:100-144 動画ファイル", {}},
        {{"note.txt"}, true, "0:100-180 テキスト", {}},
        {{"star.svg"}, true, "0:100-180 図形", {}},
        {{"saved.object"}, true, "0:100-119 テキスト", {}},
        {{"still.png", "tone.wav", "clip.avi"},
         true,
         "0:100-180 画像ファイル 1:100-159 音声ファイル 2:100-144 動画ファイル",
         {}},
        {{"saved.object", "still.png"}, true, "0:100-119 テキスト 1:100-180 画像ファイル", {}},
        // An alias that does not load says so; the drop goes on one layer lower.
        {{"garbage.object", "still.png"},
         true,
         "1:100-180 画像ファイル",
         {"posted:エイリアスの読み込みに失敗しました"}},
        // Two language files are media to the drop, and nothing reads them.
        {{"a.zel2", "b.zel2"}, false, "", {unsupported}},
        {{"notes.xyz"}, false, "", {unsupported}},
        {{"notes.xyz", "still.png"}, false, "", {unsupported}},
        {{"garbage.png"}, false, "", {unsupported}},
        {{"short.avi"}, false, "", {unsupported}},
        // The text input refuses a folder with its reader's message and leaves no object.
        {{"a.txt"}, false, "", {"posted:ファイルの読み込みに失敗しました"}},
        {{"still.png", "garbage.png", "tone.wav"}, false, "0:100-180 画像ファイル", {unsupported}},
        {{"clip.avi", "short.avi", "tone.wav"}, false, "0:100-144 動画ファイル", {unsupported}},
        {{"still.png", "a.txt", "tone.wav"},
         false,
         "0:100-180 画像ファイル",
         {"posted:ファイルの読み込みに失敗しました"}},
    };
    folder.writeFile("a.zel2", "[Menu]\n");
    folder.writeFile("b.zel2", "[Menu]\n");
    folder.writeFile("garbage.object", "\x01\x02 no alias");
    const std::string before = text();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files.front() + " +" + std::to_string(row.files.size() - 1));
        scene().cursorFrame = 100;
        boxes.boxes.clear();
        EXPECT_EQ(drop(row.files), row.accepted);
        EXPECT_EQ(describe(), row.objects);
        EXPECT_EQ(boxes.boxes, row.boxes);
        EXPECT_EQ(steps(), size_t(std::count(row.objects.begin(), row.objects.end(), ':')));
        undoAll();
        EXPECT_EQ(text(), before);
    }
}

// The first file goes to the first layer from "display.layer" down that is free at the cursor frame,
// never past the layer after the last used one; each next file to the next layer, free or not.
TEST_F(PreviewDropTest, FilesGoBelowTheBusyTopLayersOneLayerEach) {
    struct Row {
        const char* what;
        int32_t displayLayer;
        std::vector<std::string> files;
        std::string added;
    };
    // At the cursor frame 100 every layer from 0 to 5 holds an object but layer 2.
    const Row rows[] = {
        {"from the top", 0, {"still.png"}, "2:100-180 画像ファイル"},
        {"the displayed top is free", 2, {"still.png"}, "2:100-180 画像ファイル"},
        {"the next layer busy",
         1,
         {"still.png", "tone.wav"},
         "2:100-180 画像ファイル 3:131-190 音声ファイル"},
        {"busy down to the last used layer",
         3,
         {"still.png", "tone.wav"},
         "6:100-180 画像ファイル 7:100-159 音声ファイル"},
        {"below every used layer", 9, {"tone.wav"}, "9:100-159 音声ファイル"},
    };
    make(u"テキスト", 0, 0, 200);
    make(u"テキスト", 1, 90, 110);
    make(u"テキスト", 2, 0, 99);
    make(u"テキスト", 3, 100, 130);
    make(u"テキスト", 4, 50, 100);
    make(u"テキスト", 5, 90, 300);
    const std::string existing = describe();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        scene().displayLayer = row.displayLayer;
        scene().cursorFrame = 100;
        const std::string before = text();
        EXPECT_TRUE(drop(row.files));
        EXPECT_EQ(describeMedia(), row.added);
        EXPECT_EQ(steps(), row.files.size());
        undoAll();
        EXPECT_EQ(text(), before);
        EXPECT_EQ(describe(), existing);
    }
}

// With "AdjustSceneByDropFile" one movie dropped on an empty scene gives the scene its size and rate
// before its object is made; two files, a scene holding something or a still picture leave the scene.
TEST_F(PreviewDropTest, OneMovieOnAnEmptySceneSetsTheScene) {
    struct Row {
        std::vector<std::string> files;
        bool occupied;
        bool adjusted;
        bool accepted = true;
    };
    const Row rows[] = {
        {{"clip.avi"}, false, true},
        {{"clip.avi", "still.png"}, false, false},
        {{"clip.avi"}, true, false},
        {{"still.png"}, false, false},
        // A movie that does not read leaves the scene and posts the drop's message alone.
        {{"short.avi"}, false, false, false},
    };
    edit->options.adjustSceneByDropFile = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files.size() * 10 + row.occupied);
        scene().width = 1920;
        scene().height = 1080;
        scene().videoRate = 60;
        scene().lastFrame = 0;
        scene().cursorFrame = 0;
        if (row.occupied) {
            ASSERT_TRUE(drop({"saved.object"}));
        }
        boxes.boxes.clear();
        EXPECT_EQ(drop(row.files), row.accepted);
        EXPECT_EQ(boxes.boxes.size(), row.accepted ? 0u : 1u);
        EXPECT_EQ(scene().width, row.adjusted ? 16 : 1920);
        EXPECT_EQ(scene().height, row.adjusted ? 6 : 1080);
        EXPECT_EQ(scene().videoRate, row.adjusted ? 30 : 60);
        EXPECT_EQ(scene().getLayer(row.occupied ? 1 : 0).objects.size(), row.accepted ? 1u : 0u);
        undoAll();
    }
    edit->options.adjustSceneByDropFile = 0;
    scene().lastFrame = 0;
    EXPECT_TRUE(drop({"clip.avi"}));
    EXPECT_EQ(scene().width, 1920);
}

// A movie's sound goes onto an object of its own when the timeline separates them; each is a step.
TEST_F(PreviewDropTest, AMovieDroppedWithSeparationSplitsOffItsSound) {
    scene().cursorFrame = 100;
    const std::string before = text();
    setEditOption("SeparateVideoAudio", 1);
    EXPECT_TRUE(drop({"clip.avi", "still.png"}));
    EXPECT_EQ(describe(), "0:100-144 動画ファイル 1:100-144 動画ファイル 1:145-225 画像ファイル");
    EXPECT_EQ(scene().getLayer(1).objects.front()->effects.back()->name(), std::u16string(u"音声再生"));
    EXPECT_EQ(steps(), 3u);
    undoAll();
    EXPECT_EQ(text(), before);
    // A picture has no sound to split.
    EXPECT_TRUE(drop({"still.png"}));
    EXPECT_EQ(steps(), 1u);
}

TEST_F(PreviewDropTest, FilesPastTheLastLayerAreLeftOut) {
    TestSupport::LogCapture log;
    scene().displayLayer = Edit::LayerObjectManager::kMaxLayer - 1;
    scene().cursorFrame = 100;
    EXPECT_TRUE(drop({"still.png", "tone.wav", "clip.avi"}));
    EXPECT_EQ(describe(), "99998:100-180 画像ファイル 99999:100-159 音声ファイル");
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(log.of(System::Log::Type::Warn),
              std::vector<std::string>{
                  "Component::EditLayerObjectControl::onDrop: 1 files past the last layer are left out"});
}

// One language file is copied to the language folder and becomes the language; nothing else changes.
TEST_F(PreviewDropTest, OneLanguageFileSetsTheLanguage) {
    RecordingLanguageShell shell;
    Translate::TranslateService translate;
    folder.writeFile("drop/ja-kansai.zel2", "[Message]\n言語ファイルを設定しました=設定したで\n");
    const std::string before = text();
    EXPECT_TRUE(drop({"drop/ja-kansai.zel2"}));
    EXPECT_EQ(translate.language(), u"ja-kansai");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "install/data/Language/ja-kansai.zel2"));
    EXPECT_EQ(shell.rebuilds, 1);
    EXPECT_EQ(shell.shown, std::vector<std::u16string>{u"設定したで"});
    EXPECT_EQ(text(), before);
    EXPECT_EQ(steps(), 0u);
}

// A list of plug-ins and scripts asks about each, then restarts to install them.
TEST_F(PreviewDropTest, AnInstallableListInstallsAfterARestart) {
    TrustAnswers answers;
    folder.writeFile("drop/p.zef2", "new plug-in");
    folder.writeFile("drop/s.anm2", "new script");
    int restarts = 0;
    {
        Plugin::ModuleService modules;
        modules.loadTrustList();
        modules.setRestartHooks({[](const std::u16string&) {}, [&restarts] { ++restarts; }});
        EXPECT_TRUE(drop({"drop/p.zef2", "drop/s.anm2"}));
        EXPECT_EQ(answers.files, (std::vector<std::u16string>{u"p.zef2", u"s.anm2"}));
        EXPECT_EQ(restarts, 1);
    }
    EXPECT_EQ(folder.readFile("install/data/Plugin/p.zef2"), "new plug-in");
    EXPECT_EQ(folder.readFile("install/data/Script/s.anm2"), "new script");
    EXPECT_EQ(describe(), "");
}

// A project drop opens the project, asking first when the current one has changes.
TEST_F(PreviewDropTest, AProjectDropOpensTheProjectAfterAsking) {
    make(u"テキスト", 0, 0, 20);
    const std::u16string path = folder.wide("dropped.zep2");
    ASSERT_TRUE(edit->saveProject(path, false));
    edit->clearProject();
    make(u"テキスト", 3, 0, 20);
    undo.modified = true;

    EXPECT_FALSE(drop({"dropped.zep2", "still.png"}));
    EXPECT_EQ(boxes.boxes,
              std::vector<std::string>{"confirm:現在の編集データは破棄されますがよろしいですか？"});
    EXPECT_EQ(describe(), "3:0-20 テキスト");

    boxes.boxes.clear();
    boxes.confirms = {true};
    EXPECT_TRUE(drop({"dropped.zep2", "still.png"}));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(describe(), "0:0-20 テキスト");
    EXPECT_EQ(edit->project.path, path);

    boxes.boxes.clear();
    EXPECT_FALSE(drop({"missing.zep2"}));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"error:指定のファイルが存在しません\n" +
                                                    System::toUtf8String(folder.wide("missing.zep2"))});
    EXPECT_EQ(describe(), "0:0-20 テキスト");
}

// An input that takes real files, except one named "throwing.png", whose reading fails outright.
class ThrowingPictureInput : public TestSupport::TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<ThrowingPictureInput>(name(), typeWord(), usage());
    }
    bool handleEvent(Effect::EffectEventRecord& record) override {
        if (record.kind != Effect::EffectEventRecord::kFileSet)
            return false;
        if (System::FileName::getName(record.path) == u"throwing.png")
            throw std::runtime_error("reader failed");
        return true;
    }
};

class PreviewDropFailureTest : public TestSupport::TimelineFixture {
protected:
    PreviewDropFailureTest()
        : TimelineFixture(
              [](const TestSupport::EffectRow& row) -> std::shared_ptr<TestSupport::TimelineEffect> {
                  return std::make_shared<ThrowingPictureInput>(row.name, row.type, row.usage);
              }) {}
    void SetUp() override {
        TimelineFixture::SetUp();
        inputs = std::make_unique<Plugin::InputPluginService>(inputSettings);
        TestSupport::writeDropFiles(folder);
        std::filesystem::copy_file(folder.path() / "still.png", folder.path() / "throwing.png");
    }
    void TearDown() override {
        TimelineFixture::TearDown();
        inputs.reset();
    }

    // The picture reader decodes through the image service.
    Media::Direct2DService direct2d;
    Media::ImageService images;
    System::IniFile inputSettings;
    std::unique_ptr<Plugin::InputPluginService> inputs;
    TestSupport::ScriptedBoxes boxes;
};

// The failure passes on; the object of the failing file is gone, the earlier one and its step stay.
TEST_F(PreviewDropFailureTest, AnInputThatFailsOnItsFileLeavesNoObject) {
    const std::string before = TestSupport::projectWithoutCursor(*edit, folder);
    EXPECT_THROW(Component::dropOnPreview(
                     {folder.wide("still.png"), folder.wide("throwing.png"), folder.wide("tone.wav")}),
                 std::runtime_error);
    EXPECT_EQ(describe(scene()), "0:0-80 画像ファイル");
    ASSERT_EQ(scene().undoHistory.steps.size(), 1u);
    undo->undo();
    EXPECT_EQ(TestSupport::projectWithoutCursor(*edit, folder), before);
}

} // namespace
