#include "panes/PreviewDrop.h"

#include "../timeline/ProjectDoubles.h"
#include "../timeline/TimelineFixture.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "effect/FrameworkHost.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Component::PreviewDropKind;

// Reads the files the test names: a picture is one frame, a sound has audio only, anything else fails.
class FakeMediaInput : public Effect::MediaInput {
public:
    bool isMediaExtension(std::u16string_view extension) const override {
        return extension == u"png" || extension == u"wav" || extension == u"avi";
    }
    bool openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const override {
        const auto found = readable.find(path);
        if (found == readable.end())
            return false;
        info = found->second;
        return true;
    }
    const char16_t* fileFilter(Effect::MediaKind) const override { return u""; }

    std::map<std::u16string, Effect::MediaFileInfo> readable;

private:
    System::Provider<Effect::MediaInput> provider_{*this};
};

// An input that takes the file handed to it, except "refused.png", which it refuses with its reader's
// message, and "throwing.png", whose reading fails outright.
class FileInput : public TestSupport::TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<FileInput>(name(), typeWord(), usage());
    }
    bool handleEvent(Effect::EffectEventRecord& record) override {
        if (record.kind != Effect::EffectEventRecord::kFileSet)
            return false;
        if (record.path == u"throwing.png")
            throw std::runtime_error("reader failed");
        if (record.path != u"refused.png")
            return true;
        if (auto* dialogs = System::findService<Edit::EditDialogs>())
            dialogs->postError(u"ファイルの読み込みに失敗しました");
        return false;
    }
};

class PreviewDropTest : public TestSupport::TimelineFixture {
protected:
    PreviewDropTest()
        : TimelineFixture(
              [](const TestSupport::EffectRow& row) -> std::shared_ptr<TestSupport::TimelineEffect> {
                  return std::make_shared<FileInput>(row.name, row.type, row.usage);
              }) {}

    void SetUp() override {
        TimelineFixture::SetUp();
        Effect::MediaFileInfo picture;
        picture.flags = Effect::MediaFileInfo::kHasVideo;
        picture.videoFrames = 1;
        Effect::MediaFileInfo sound;
        sound.flags = Effect::MediaFileInfo::kHasAudio;
        media.readable = {{u"a.png", picture},
                          {u"b.png", picture},
                          {u"c.wav", sound},
                          {u"refused.png", picture},
                          {u"throwing.png", picture}};
    }

    std::string savedProject() {
        const std::u16string path = folder.wide("state.zsp");
        EXPECT_TRUE(edit->saveProject(path, true));
        return folder.readFile("state.zsp");
    }

    // Layer, start and effect of every object, top layer first.
    std::vector<std::string> objects() {
        std::vector<std::string> found;
        for (const auto& [index, slot] : scene().layerSlots())
            for (const Edit::ObjectHandle& object : slot->objects)
                found.push_back(std::to_string(index) + "@" + std::to_string(object->start) + " " +
                                System::toUtf8String(object->effects.front()->name()));
        return found;
    }

    FakeMediaInput media;
    TestSupport::ScriptedBoxes boxes;
};

TEST_F(PreviewDropTest, TheFirstMatchingRowOfTheTableDecides) {
    struct Case {
        std::vector<std::u16string> files;
        PreviewDropKind kind;
        const char16_t* tip;
    };
    const Case cases[] = {
        {{u"ja.zel2"}, PreviewDropKind::Language, u"言語ファイルを設定"},
        {{u"C:\\lang\\JA.ZEL2"}, PreviewDropKind::Language, u"言語ファイルを設定"},
        // Two language files are no language drop: nothing reads them.
        {{u"a.zel2", u"b.zel2"}, PreviewDropKind::Refused, nullptr},
        {{u"x.zei2", u"y.anm2"}, PreviewDropKind::Install, u"プラグイン・スクリプトのインストール"},
        // A mixed list installs nothing, and its first file is no media.
        {{u"x.zei2", u"a.png"}, PreviewDropKind::Refused, nullptr},
        {{u"p.zep2", u"a.png"}, PreviewDropKind::Project, u"プロジェクトを開く"},
        {{u"s.OBJECT", u"p.zep2"}, PreviewDropKind::AddFiles, u"レイヤーに追加"},
        {{u"a.png", u"x.zel2"}, PreviewDropKind::AddFiles, u"レイヤーに追加"},
        {{u"note.txt"}, PreviewDropKind::AddFiles, u"レイヤーに追加"},
        {{u"a.xyz"}, PreviewDropKind::Refused, nullptr},
        // The dot belongs to a folder: the file has no extension.
        {{u"d.png\\file"}, PreviewDropKind::Refused, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.files.front()));
        EXPECT_EQ(Component::classifyPreviewDrop(c.files), c.kind);
        const char16_t* tip = Component::previewDropTip(c.kind);
        EXPECT_EQ(tip ? std::u16string(tip) : std::u16string(),
                  c.tip ? std::u16string(c.tip) : std::u16string());
    }
}

TEST_F(PreviewDropTest, FilesGoBelowTheBusyTopLayersOneLayerEachAndUndoOneByOne) {
    make(u"画像ファイル", 1, 0, 20);
    make(u"画像ファイル", 2, 5, 10);
    make(u"画像ファイル", 4, 8, 30);
    make(u"画像ファイル", 3, 30, 40);
    scene().displayLayer = 1;
    scene().cursorFrame = 8;
    EXPECT_EQ(Component::previewDropLayer(scene()), 3);
    const std::string before = savedProject();
    const size_t steps = scene().undoHistory.steps.size();

    EXPECT_TRUE(Component::dropOnPreview({u"a.png", u"c.wav"}));

    // Layer 4 is busy at the cursor: the sound starts after the object there.
    const std::vector<std::string> expected = {"1@0 画像ファイル",  "2@5 画像ファイル", "3@8 画像ファイル",
                                               "3@30 画像ファイル", "4@8 画像ファイル", "4@31 音声ファイル"};
    EXPECT_EQ(objects(), expected);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 2);
    EXPECT_TRUE(boxes.boxes.empty());
    undo->undo();
    undo->undo();
    EXPECT_EQ(savedProject(), before);
}

TEST_F(PreviewDropTest, AnUnreadableFileEndsTheDropAndKeepsTheEarlierObjects) {
    constexpr char unsupported[] = "posted:このファイルには対応していません";
    struct Case {
        const char* what;
        std::vector<std::u16string> files;
        std::vector<std::string> objects;
        const char* box;
    };
    const Case cases[] = {
        {"garbage picture in the middle",
         {u"a.png", u"broken.png", u"b.png"},
         {"0@0 画像ファイル"},
         unsupported},
        {"unknown extension first", {u"a.xyz", u"a.png"}, {}, unsupported},
        {"folder named like a picture", {u"a.png", u"dir.png\\"}, {"0@0 画像ファイル"}, unsupported},
        // The input refuses the file it was handed: its object goes, and with it the undo step.
        {"file the input refuses in the middle",
         {u"a.png", u"refused.png", u"b.png"},
         {"0@0 画像ファイル"},
         "posted:ファイルの読み込みに失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit->clearProject();
        boxes.boxes.clear();
        const std::string before = savedProject();
        EXPECT_FALSE(Component::dropOnPreview(c.files));
        EXPECT_EQ(objects(), c.objects);
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{c.box});
        ASSERT_EQ(scene().undoHistory.steps.size(), c.objects.size());
        for (size_t i = 0; i < c.objects.size(); ++i)
            undo->undo();
        EXPECT_EQ(savedProject(), before);
    }
}

TEST_F(PreviewDropTest, AnInputThatFailsOnItsFileLeavesNoObjectAndPassesTheFailureOn) {
    const std::string before = savedProject();
    EXPECT_THROW(Component::dropOnPreview({u"a.png", u"throwing.png", u"b.png"}), std::runtime_error);
    EXPECT_EQ(objects(), std::vector<std::string>{"0@0 画像ファイル"});
    ASSERT_EQ(scene().undoHistory.steps.size(), 1u);
    undo->undo();
    EXPECT_EQ(savedProject(), before);
}

TEST_F(PreviewDropTest, FilesPastTheLastLayerAreLeftOut) {
    scene().displayLayer = Edit::LayerObjectManager::kMaxLayer;
    EXPECT_TRUE(Component::dropOnPreview({u"a.png", u"b.png"}));
    EXPECT_EQ(objects(), std::vector<std::string>{"99999@0 画像ファイル"});
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PreviewDropTest, AProjectDropOpensTheProject) {
    make(u"画像ファイル", 0, 0, 20);
    const std::u16string path = folder.wide("dropped.zep2");
    ASSERT_TRUE(edit->saveProject(path, false));
    edit->clearProject();
    ASSERT_TRUE(objects().empty());
    EXPECT_TRUE(Component::dropOnPreview({path, u"a.png"}));
    EXPECT_EQ(objects(), std::vector<std::string>{"0@0 画像ファイル"});
    EXPECT_FALSE(Component::dropOnPreview({folder.wide("missing.zep2")}));
}

} // namespace
