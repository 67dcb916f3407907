#include "panes/ObjectDrop.h"

#include "../effect/FakeResourceLists.h"
#include "../timeline/ProjectDoubles.h"
#include "../timeline/ProjectText.h"
#include "DropFiles.h"
#include "MenuScript.h"
#include "SettingBlocksFixture.h"
#include "TimelinePaneFixture.h"
#include "controls/ToolTips.h"
#include "core/Log.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "objects/BuiltinEffects.h"
#include "plugin/InputPluginService.h"
#include "support/LogCapture.h"
#include "support/YuvTables.h"
#include "timeline/AliasFile.h"
#include "timeline/CommandSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;

// An input of pictures whose reading of a file fails outright.
class FailingInput : public TimelineEffect {
public:
    explicit FailingInput(const char16_t* name = u"壊れた入力") : TimelineEffect(name, 0x0101, 1) {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<FailingInput>(name()); }
    bool handleEvent(Effect::EffectEventRecord& record) override {
        if (record.kind == Effect::EffectEventRecord::kFileSet)
            throw std::runtime_error("reader failed");
        return false;
    }
};

// The failing model input comes first and so stands in for the built-in one.
void registerEffects(Effect::EffectService& service) {
    service.registerEffect("FailingModel", [] { return std::make_shared<FailingInput>(u"モデルファイル"); });
    service.registerEffect("FailingInput", [] { return std::make_shared<FailingInput>(); });
    Effect::registerBuiltinEffects(service);
}

// The timeline pane on the built-in effects and the built-in readers, with files of every kind in the
// temporary folder: the object area is 330 x 90 from (60, 20), frame f at column f, layer L from row 20 L.
class ObjectDropTest : public TimelinePaneTest {
protected:
    void SetUp() override {
        TimelinePaneTest::SetUp();
        loadYuvTables();
        Effect::EffectItemFontSelect::resetFontList();
        Effect::EffectItemFigureSelect::resetFigureList();
        Effect::OptionList::resetTransitions();
        registry.reset();
        registry = std::make_unique<Effect::EffectService>(registerEffects);
        inputs = std::make_unique<Plugin::InputPluginService>(inputSettings);
        makePane();
        writeFiles();
    }
    void TearDown() override {
        TimelinePaneTest::TearDown();
        inputs.reset();
    }

    void writeFiles() {
        const std::filesystem::path& at = folder.path();
        writeDropFiles(folder);
        writeAvi(at / "mute.avi", 12, 32, 24, 24, 0);
        writeTruncatedAvi(at / "cut.avi", aviBytes(45, 16, 6, 30).size() / 2);
        folder.writeFile("garbage.object", "[Other]\nx=1\n");
        writeAlias();
    }

    // An alias of a text object with its frames.
    void writeAlias() {
        Edit::ObjectHandle object = make(u"テキスト", 0, 0, 19);
        Edit::AliasFile::saveObjectAlias(folder.wide("saved.object"), *object, true);
        Edit::CommandSupport::dropObject(scene(), object);
        scene().updateLayerObjects();
        scene().focusObject.reset();
    }

    // Drops the files at (x, y) of the object area; whether the area took them.
    bool drop(const std::vector<std::string>& names, int32_t x, int32_t y,
              MessageKind kind = MessageKind::Drop) {
        Window::DropRecord record;
        for (const std::string& name : names)
            record.files.push_back(folder.wide(name));
        record.point = {60 + x, 20 + y};
        Message message;
        message.kind = kind;
        message.drop = &record;
        router.handleMessage(&window, message);
        return record.accepted;
    }

    // Every object as "layer:start-end name".
    std::string describe() {
        std::ostringstream out;
        for (const auto& [index, slot] : scene().layerSlots()) {
            for (const Edit::ObjectHandle& object : slot->objects)
                out << (out.tellp() > 0 ? " " : "") << object->layer << ":" << object->start << "-"
                    << object->end << " " << System::toUtf8String(object->effects.front()->name());
        }
        return out.str();
    }

    std::string text() { return projectWithoutCursor(*edit, folder); }

    size_t steps() { return scene().undoHistory.steps.size(); }

    System::IniFile inputSettings;
    std::unique_ptr<Plugin::InputPluginService> inputs;
    FigureFiles figures{u".obj"}; // models go to the failing input below
    FakeResourceLists lists;
    ScriptedBoxes boxes;
};

// Each drop as it lands on a new project with the cursor at frame 100: the objects, the boxes, the undo
// steps; undoing them gives the old project back.
TEST_F(ObjectDropTest, DroppedFilesBecomeObjectsOnConsecutiveLayers) {
    struct Row {
        std::vector<std::string> files;
        int32_t x, y;
        bool accepted;
        std::string objects;
        std::vector<std::string> boxes;
    };
    const std::vector<Row> rows = {
        {{"still.png"}, 40, 25, true, "1:40-120 画像ファイル", {}},
        {{"still.png"}, 104, 5, true, "0:100-180 画像ファイル", {}}, // snapped to the cursor
        {{"tone.wav"}, 40, 5, true, "0:40-99 音声ファイル", {}},
        {{"clip.avi"}, 40, 5, true, "0:40-84 動画ファイル", {}},
        {{"note.txt"}, 40, 5, true, "0:40-120 テキスト", {}},
        {{"star.svg"}, 40, 5, true, "0:40-120 図形", {}},
        {{"saved.object"}, 40, 45, true, "2:40-59 テキスト", {}},
        {{"still.png", "tone.wav", "clip.avi"},
         40,
         25,
         true,
         "1:40-120 画像ファイル 2:40-99 音声ファイル 3:40-84 動画ファイル",
         {}},
        // A broken alias leaves its layer empty and the drop goes on.
        {{"garbage.object", "still.png"},
         40,
         5,
         true,
         "1:40-120 画像ファイル",
         {"posted:エイリアスの読み込みに失敗しました"}},
        {{"notes.xyz"}, 40, 5, false, "", {"posted:このファイルには対応していません"}},
        {{"garbage.png"}, 40, 5, false, "", {"posted:このファイルには対応していません"}},
        {{"short.avi"}, 40, 5, false, "", {"posted:このファイルには対応していません"}},
        {{"cut.avi"}, 40, 5, true, "0:40-46 動画ファイル", {}}, // the frames before the cut
        {{"a.txt"}, 40, 5, false, "", {"posted:ファイルの読み込みに失敗しました"}},
        {{"still.png", "garbage.png", "tone.wav"},
         40,
         5,
         false,
         "0:40-120 画像ファイル",
         {"posted:このファイルには対応していません"}},
    };
    const std::string before = text();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files.front() + " at " + std::to_string(row.x));
        scene().cursorFrame = 100;
        boxes.boxes.clear();
        EXPECT_EQ(drop(row.files, row.x, row.y), row.accepted);
        EXPECT_EQ(describe(), row.objects);
        EXPECT_EQ(boxes.boxes, row.boxes);
        const size_t made = steps();
        EXPECT_EQ(made, size_t(std::count(row.objects.begin(), row.objects.end(), ':')));
        for (size_t i = 0; i < made; ++i)
            undo->undo();
        EXPECT_EQ(text(), before);
        scene().undoHistory.steps.clear();
        scene().undoHistory.undone = 0;
    }
}

// A movie's sound goes onto an object of its own with "SeparateVideoAudio"; both are undone.
TEST_F(ObjectDropTest, AMovieDroppedWithSeparationSplitsOffItsSound) {
    const std::string before = text();
    pane->options.separateVideoAudio = 1;
    EXPECT_TRUE(drop({"clip.avi", "still.png"}, 40, 5));
    EXPECT_EQ(describe(), "0:40-84 動画ファイル 1:40-84 動画ファイル 1:85-165 画像ファイル");
    EXPECT_EQ(scene().getLayer(1).objects.front()->effects.back()->name(), std::u16string(u"音声再生"));
    EXPECT_EQ(steps(), 3u);
    for (int i = 0; i < 3; ++i)
        undo->undo();
    EXPECT_EQ(text(), before);
}

// Both keys on an empty scene at 60 frames a second: the scene takes the movie's 30 first, so its 45
// frames span 45 scene frames, picture on layer 2 and sound on layer 3. Undo takes both objects back
// and keeps the scene's new settings.
TEST_F(ObjectDropTest, AMovieSetsTheSceneAndSplitsOffItsSound) {
    edit->options.adjustSceneByDropFile = 1;
    pane->options.separateVideoAudio = 1;
    scene().videoRate = 60;
    EXPECT_TRUE(drop({"clip.avi"}, 40, 45));
    EXPECT_EQ(describe(), "2:40-84 動画ファイル 3:40-84 動画ファイル");
    EXPECT_EQ(scene().getLayer(3).objects.front()->effects.back()->name(), std::u16string(u"音声再生"));
    EXPECT_EQ(scene().width, 16);
    EXPECT_EQ(scene().height, 6);
    EXPECT_EQ(scene().videoRate, 30);
    EXPECT_EQ(scene().audioRate, 8000);
    EXPECT_EQ(steps(), 2u);
    undo->undo();
    undo->undo();
    EXPECT_EQ(describe(), "");
    EXPECT_EQ(scene().videoRate, 30);
}

// The bar menu offers a movie's sound its own object; a picture has none to give.
TEST_F(ObjectDropTest, TheBarMenuSeparatesAMoviesSound) {
    ASSERT_TRUE(drop({"clip.avi"}, 40, 5));
    ASSERT_TRUE(drop({"still.png"}, 40, 45));
    const std::vector<std::pair<int32_t, bool>> bars = {{45, false}, {5, true}};
    for (const auto& [y, offered] : bars) {
        SCOPED_TRACE(y);
        scene().clearSelection();
        MenuScript script(u"音声を分離");
        send(MessageKind::ContextMenu, 60 + 60, 20 + y);
        const auto at = std::find(script.shown.begin(), script.shown.end(), "音声を分離");
        ASSERT_EQ(at != script.shown.end(), offered);
    }
    scene().clearSelection();
    EXPECT_EQ(describe(), "0:40-84 動画ファイル 1:40-84 動画ファイル 2:40-120 画像ファイル");
    EXPECT_EQ(steps(), 3u);
}

// "AdjustSceneByDropFile" gives an empty scene the size and rates of one dropped movie, before the object
// is made, as no undo step: the scene listeners hear of it. A movie without sound keeps the audio rate;
// two files, a scene that holds something or a still keep the scene as it is.
TEST_F(ObjectDropTest, OneMovieOnAnEmptySceneSetsTheScene) {
    struct Row {
        std::vector<std::string> files;
        bool occupied;
        int32_t width, height, rate, audioRate;
    };
    const Row rows[] = {
        {{"clip.avi"}, false, 16, 6, 30, 8000},
        {{"mute.avi"}, false, 32, 24, 24, 44100},
        {{"clip.avi", "still.png"}, false, 1920, 1080, 60, 44100},
        {{"clip.avi"}, true, 1920, 1080, 60, 44100},
        {{"still.png"}, false, 1920, 1080, 60, 44100},
    };
    edit->options.adjustSceneByDropFile = 1;
    std::vector<int> told;
    events->sceneListeners.add(this, [&told](int id) { told.push_back(id); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files.front() + (row.occupied ? " occupied " : " ") +
                     std::to_string(row.files.size()));
        scene().width = 1920;
        scene().height = 1080;
        scene().videoRate = 60;
        scene().audioRate = 44100;
        if (row.occupied) {
            ASSERT_TRUE(drop({"still.png"}, 0, 45));
        }
        told.clear();
        const size_t before = steps();
        EXPECT_TRUE(drop(row.files, 40, 5));
        EXPECT_EQ(scene().width, row.width);
        EXPECT_EQ(scene().height, row.height);
        EXPECT_EQ(scene().videoRate, row.rate);
        EXPECT_EQ(scene().videoScale, 1);
        EXPECT_EQ(scene().audioRate, row.audioRate);
        const bool adjusted = row.width != 1920;
        EXPECT_EQ(told, adjusted ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(steps() - before, row.files.size()) << "one step per object, none for the scene";
        while (undo->canUndo())
            undo->undo();
        EXPECT_EQ(scene().width, row.width) << "undo keeps the scene's size";
        scene().undoHistory.steps.clear();
        scene().undoHistory.undone = 0;
    }
    events->removeListeners(this);
}

// The drop frame snaps to the cursor within 80000 / zoom frames, whatever "LayerObjectMoveSnap" says.
TEST_F(ObjectDropTest, TheDropFrameSnapsWithinTheZoomsReach) {
    struct Row {
        int32_t zoom, x, snap, start;
    };
    const Row rows[] = {
        {10000, 108, 0, 100}, {10000, 109, 0, 109}, {10000, 92, 1, 100}, {10000, 91, 1, 91},
        {20000, 208, 0, 100}, {20000, 210, 1, 105}, {5000, 58, 0, 100},  {5000, 59, 0, 118},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.zoom) + " at " + std::to_string(row.x));
        scene().zoom.value = row.zoom;
        scene().cursorFrame = 100;
        edit->options.layerObjectMoveSnap = row.snap;
        ASSERT_TRUE(drop({"still.png"}, row.x, 5));
        ASSERT_EQ(scene().getLayer(0).objects.size(), 1u);
        EXPECT_EQ(scene().getLayer(0).objects.front()->start, row.start);
        undo->undo();
    }
}

TEST_F(ObjectDropTest, FilesPastTheLastLayerAreLeftOut) {
    LogCapture log;
    scene().displayLayer = Edit::LayerObjectManager::kMaxLayer - 1;
    EXPECT_TRUE(drop({"still.png", "tone.wav", "clip.avi"}, 40, 5));
    EXPECT_EQ(describe(), "99998:40-120 画像ファイル 99999:40-99 音声ファイル");
    EXPECT_EQ(log.of(System::Log::Type::Warn),
              std::vector<std::string>{
                  "Component::EditLayerObjectControl::onDrop: 1 files past the last layer are left out"});
}

// An input that fails on its file leaves neither the object nor an undo step, and the failure goes on.
TEST_F(ObjectDropTest, AnInputFailingOnItsFileLeavesNothing) {
    const std::string before = text();
    EXPECT_THROW(Component::createFileObject(u"壊れた入力", folder.wide("still.png"), 0, 0),
                 std::runtime_error);
    EXPECT_EQ(describe(), "");
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(text(), before);
    EXPECT_EQ(scene().focusObject, nullptr);
}

// An input failing outright in the middle of a drop: the files before it stay, it leaves nothing, the
// drop ends and the failure travels on to the window's handler.
TEST_F(ObjectDropTest, AnInputFailingMidDropKeepsTheEarlierFiles) {
    folder.writeFile("model.obj", "v 0 0 0\n");
    const std::string before = text();
    EXPECT_THROW(drop({"still.png", "model.obj", "tone.wav"}, 40, 5), std::runtime_error);
    EXPECT_EQ(describe(), "0:40-120 画像ファイル");
    EXPECT_EQ(steps(), 1u);
    undo->undo();
    EXPECT_EQ(text(), before);
}

// Dragging over shows the guide at the snapped frame and the hint below the pointer; leaving puts the
// picture back. Files no input takes are refused without either.
TEST_F(ObjectDropTest, DraggingShowsTheGuideAndTheHint) {
    Window::ToolTips tips{[] { return std::make_unique<QuietTip>(); }};
    scene().cursorFrame = 100;
    pane->procPaint();
    const Canvas::Color cursor = pixel(160, 30), beside = pixel(164, 30);
    ASSERT_NE(cursor, rgb(0xe0e000));
    EXPECT_FALSE(drop({"notes.xyz", "still.png"}, 104, 5, MessageKind::DragOver));
    EXPECT_FALSE(tips.shown());
    for (const char* file : {"still.png", "saved.object"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(drop({file, "notes.xyz"}, 104, 5, MessageKind::DragOver));
        EXPECT_EQ(pixel(160, 30), rgb(0xe0e000)) << "the guide stands at the cursor";
        EXPECT_EQ(pixel(164, 30), beside);
        EXPECT_TRUE(tips.shown());
        EXPECT_EQ(tips.text(), u"レイヤーに追加");
        EXPECT_EQ(tips.hideMode(), 0);
        Message leave;
        leave.kind = MessageKind::DragLeave;
        router.handleMessage(&window, leave);
        EXPECT_EQ(pixel(160, 30), cursor);
        EXPECT_FALSE(tips.shown());
    }
}

} // namespace
