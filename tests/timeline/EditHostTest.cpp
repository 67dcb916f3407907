/*
 * Runs the editor's file drop, effect menu, scene menu, history menu and clipboard operations
 * against doubles and checks what they leave behind. The fixture builds an EffectCommandHost on
 * edit, adds a media double that decides from the path what a file holds, and scripted dialogs
 * that take answers from queues and record what was shown. A test fills the queues first, runs its
 * operations, then compares scenes, dialogs, log lines or undo steps. Where table rows change the
 * same scene, the loop resets it before each call.
 */
#include "CommandFixture.h"
#include "ProjectDoubles.h"
#include "core/Clipboard.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "effect/FrameworkHost.h"
#include "effect/MenuDefine.h"
#include "timeline/EffectCommandHost.h"
#include "timeline/ProjectTargets.h"

#include <gtest/gtest.h>

using namespace Edit;
using TestSupport::MediaEffect;

namespace {

// Media files told apart by their extension: mp4 is a movie with sound, wav sound only, png a picture;
// "mute" files open but the reader tells nothing of them.
class FakeMedia : public Effect::MediaInput, public MediaFormats {
public:
    bool isMediaExtension(std::u16string_view) const override { return true; }
    // The extension is what follows the last dot, so a.b.png counts as png. With no dot, npos + 1
    // is 0 and the whole path is the extension. On false, info stays untouched.
    bool openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const override {
        const std::u16string extension = path.substr(path.rfind(u'.') + 1);
        if (extension == u"mp4")
            info = {Effect::MediaFileInfo::kHasVideo | Effect::MediaFileInfo::kHasAudio, 300};
        else if (extension == u"wav")
            info = {Effect::MediaFileInfo::kHasAudio, 0};
        else if (extension == u"png")
            info = {Effect::MediaFileInfo::kHasVideo, 1};
        else
            return false;
        return true;
    }
    const char16_t* fileFilter(Effect::MediaKind) const override { return nullptr; }
    std::optional<MediaFormat> mediaFormat(const std::u16string& path) override {
        // The marks are searched in the whole path, folders included, and before the file is
        // opened: mute.mp4 opens as a movie with openMediaFile yet has no format here, and
        // broken.mp4 throws.
        if (path.find(u"mute") != std::u16string::npos)
            return std::nullopt;
        if (path.find(u"broken") != std::u16string::npos)
            throw std::runtime_error("reader failed");
        Effect::MediaFileInfo info;
        if (!openMediaFile(path, info))
            return std::nullopt;
        MediaFormat format;
        if (info.flags & Effect::MediaFileInfo::kHasVideo)
            format = {true, 640, 360, 24000, 1001};
        // Sides as large as a picture can be, or larger.
        if (path.find(u"edge") != std::u16string::npos)
            format.width = format.height = 16384;
        // One side is enough to be too large: huge.mp4 reports 100000x360.
        if (path.find(u"huge") != std::u16string::npos)
            format.width = 100000;
        if (info.flags & Effect::MediaFileInfo::kHasAudio) {
            format.hasAudio = true;
            format.audioRate = 22050;
        }
        return format;
    }

private:
    System::Provider<Effect::MediaInput> input_{*this};
    System::Provider<MediaFormats> formats_{*this};
};

class EditHostTest : public TestSupport::CommandFixture {
protected:
    // The base comes first because host is built on *edit and the zoom goes to the current scene;
    // TearDown runs the other way round.
    void SetUp() override {
        CommandFixture::SetUp();
        host = std::make_unique<EffectCommandHost>(*edit);
        scene().zoom.value = 10000;
    }
    void TearDown() override {
        host.reset();
        CommandFixture::TearDown();
    }

    // "width x height rate/scale audio".
    template <typename Values> static std::string settingsText(const Values& values) {
        return std::to_string(values.width) + "x" + std::to_string(values.height) + " " +
               std::to_string(values.videoRate) + "/" + std::to_string(values.videoScale) + " " +
               std::to_string(values.audioRate);
    }

    std::unique_ptr<EffectCommandHost> host;
    TestSupport::ScriptedBoxes boxes;
    FakeMedia media;
};

// A scene made for a dropped file: its name and settings, the object in it and the event its input got.
TEST_F(EditHostTest, ADroppedFileBecomesASceneHoldingItsObject) {
    struct Row {
        const char* file;
        bool accept; // the scene dialog's answer
        bool result;
        std::vector<std::string> boxes;
        std::string shown; // the values the scene dialog was given
        std::string objects;
    };
    // voice.wav has no picture, so the dialog gets 32x32 and 1/1 with the file's 22050. a.b.png
    // has no sound and gets the 44100 that the current scene is given below; only its last
    // extension is cut from the name. notes.xyz fails to open and mute.mp4 has no format: both end
    // in the posted message, before a scene dialog.
    const std::vector<Row> rows = {
        {"clip.mp4", true, true, {"scene:シーンを作成|clip"}, "640x360 24000/1001 22050", "0:0-80*"},
        {"voice.wav", true, true, {"scene:シーンを作成|voice"}, "32x32 1/1 22050", "0:0-80*"},
        {"a.b.png", true, true, {"scene:シーンを作成|a.b"}, "640x360 24000/1001 44100", "0:0-80*"},
        {"clip.mp4", false, false, {"scene:シーンを作成|clip"}, "640x360 24000/1001 22050", ""},
        {"notes.xyz", true, false, {"posted:このファイルには対応していません"}, "", ""},
        {"mute.mp4", true, false, {"posted:このファイルには対応していません"}, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        edit->clearProject();
        scene().audioRate = 44100;
        boxes.boxes.clear();
        boxes.shownSettings = {};
        MediaEffect::events().clear();
        // A row refused before its dialog leaves its answer in the queue; cleared here, it cannot
        // reach the next row.
        boxes.scenes.clear();
        boxes.scenes.push_back(row.accept ? std::optional<SceneSettings>(SceneSettings{}) : std::nullopt);
        const std::u16string path = folder.wide(row.file);
        const size_t scenesBefore = edit->project.scenes.size();
        EXPECT_EQ(EditCommand::createObjectFromFile(path), row.result);
        EXPECT_EQ(boxes.boxes, row.boxes);
        if (!row.shown.empty()) {
            EXPECT_EQ(settingsText(boxes.shownSettings), row.shown);
        }
        EXPECT_EQ(edit->project.scenes.size(), scenesBefore + (row.result ? 1 : 0));
        if (!row.result) {
            EXPECT_EQ(scene().id, 0);
            continue;
        }
        EXPECT_NE(scene().id, 0);
        EXPECT_EQ(describe(), row.objects);
        EXPECT_EQ(MediaEffect::events(), std::vector<std::string>{"2 0:0-80 " + System::toUtf8String(path)});
    }
}

// Unlike a file without a format, a throwing reader does not end in a message box: the exception
// reaches the caller before a scene is added.
TEST_F(EditHostTest, AReaderThatFailsOnADroppedFilePassesItsError) {
    EXPECT_THROW(EditCommand::createObjectFromFile(folder.wide("broken.mp4")), std::runtime_error);
    EXPECT_EQ(edit->project.scenes.size(), 1u);
}

// The scene takes the size and rates of a dropped movie, without an undo step; other files change nothing,
// nor does a movie larger than a picture can be.
TEST_F(EditHostTest, ADroppedMovieSetsTheSceneWithoutUndo) {
    struct Row {
        const char* file;
        std::string settings;
        bool told;
    };
    // still.png reports a 640x360 picture but is no movie, so the scene stays. broken.mp4 throws
    // in the reader, and here the exception must not get out, unlike in createObjectFromFile.
    // 16384 is accepted for both sides, 100000 for one is not.
    const std::vector<Row> rows = {
        {"clip.mp4", "640x360 24000/1001 22050", true}, {"voice.wav", "1920x1080 30/1 44100", false},
        {"still.png", "1920x1080 30/1 44100", false},   {"mute.mp4", "1920x1080 30/1 44100", false},
        {"broken.mp4", "1920x1080 30/1 44100", false},  {"edge.mp4", "16384x16384 24000/1001 22050", true},
        {"huge.mp4", "1920x1080 30/1 44100", false},
    };
    std::vector<int> told;
    // The listener is filed under this and writes to a local vector, so it is removed at the end
    // of the test, while told still exists.
    events->sceneListeners.add(this, [&told](int id) { told.push_back(id); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // An accepted movie changes the scene, so every row starts again from 1920x1080 30/1
        // 44100.
        scene().width = 1920;
        scene().height = 1080;
        scene().videoRate = 30;
        scene().videoScale = 1;
        scene().audioRate = 44100;
        told.clear();
        infoLines().clear();
        edit->updateSceneSetting(folder.wide(row.file));
        EXPECT_EQ(settingsText(scene()), row.settings);
        EXPECT_EQ(told, row.told ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(infoLines(), row.told
                                   ? std::vector<std::string>{"Edit::EditService::updateSceneSetting update "
                                                              "scnene setting"}
                                   : std::vector<std::string>{});
        EXPECT_TRUE(scene().undoHistory.steps.empty());
    }
    events->removeListeners(this);
}

// Effects and objects picked from the effect menus: one log line and one undo step each.
TEST_F(EditHostTest, MenuDefinitionsRunTheEditCommands) {
    const ObjectHandle object = make(u"画像ファイル", 0, 0, 99);
    // A new picture object has two effects, 画像ファイル and 標準描画, so the blur lands at index 2. It is
    // added before the text is taken and so belongs to the state the undos return to.
    object->setEffectByName(u"ぼかし", nullptr);
    scene().focusObject = object;
    const std::string before = text();
    infoLines().clear();
    // With false the new effect is put in behind the given one: 反復 follows the blur at index 2.
    registry->findEffect(u"反復").setEffect(object, object->effects[2].get(), false);
    EXPECT_EQ(TestSupport::effectNames(*object),
              (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"ぼかし", u"反復"}));
    const Effect::EffectBase* oldBlur = object->effects[2].get();
    // With true the given effect is replaced. A blur for a blur leaves the names as they were, so
    // the pointer shows the exchange.
    registry->findEffect(u"ぼかし").setEffect(object, object->effects[2].get(), true);
    EXPECT_EQ(TestSupport::effectNames(*object),
              (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"ぼかし", u"反復"}));
    EXPECT_NE(object->effects[2].get(), oldBlur);
    registry->findEffect(u"音声ファイル").createObject(3, 5);
    EXPECT_EQ(describe(), "0:0-99 3:5-85*");
    EXPECT_EQ(infoLines(), (std::vector<std::string>{
                               "Edit::EditCommand::setEffect set effect [反復] layer=0 frame=0",
                               "Edit::EditCommand::setEffect set effect [ぼかし] layer=0 frame=0",
                               "Edit::EditCommand::createObject create object [音声ファイル] layer=3 frame=5",
                           }));
    ASSERT_EQ(scene().undoHistory.steps.size(), 3u);
    undo->undo();
    undo->undo();
    undo->undo();
    EXPECT_EQ(text(), before);
    EXPECT_THROW(registry->findEffect(u"ぼかし").setEffect(make(u"音声ファイル", 5, 0, 9), nullptr, false),
                 std::exception);
}

// Items keep scenes by the names files hold: untranslated, whatever language the names show in.
TEST_F(EditHostTest, ScenesAreNamedAsStoredAndFoundByEitherName) {
    // With this file the root shows as Top and an unnamed scene 4 as Part4. It has to be written
    // before loadLanguage reads it.
    folder.writeFile("install/data/Language/en.zel2", "[Name]\nRoot=Top\nScene=Part\n");
    Setting::getSettingDocument()->getValue("Translate", "Language").text = "en";
    Translate::TranslateService translation;
    translation.loadLanguage();
    ASSERT_TRUE(Translate::isEnabled());
    edit->project.findOrCreateScene(4);
    edit->project.findOrCreateScene(5)->setName(u"Intro");
    // Scene 4 was never named and gets its default name, 5 has its own, and 9 does not exist,
    // which gives an empty name.
    const struct {
        int32_t id;
        const char16_t* stored;
    } names[] = {{0, u"Root"}, {4, u"Scene4"}, {5, u"Intro"}, {9, u""}};
    for (const auto& row : names)
        EXPECT_EQ(Effect::sceneName(row.id), row.stored);
    // Default names are found in stored and in translated form. Scene9 has the form of a default
    // name, but there is no such scene, hence -1.
    const struct {
        const char16_t* name;
        int32_t id;
    } lookups[] = {{u"Scene4", 4}, {u"Part4", 4}, {u"Root", 0}, {u"Top", 0}, {u"Intro", 5}, {u"Scene9", -1}};
    for (const auto& row : lookups)
        EXPECT_EQ(System::findService<Effect::SceneNames>()->findSceneId(row.name), row.id);
    Setting::getSettingDocument()->getValue("Translate", "Language").text = "Default";
}

TEST_F(EditHostTest, SceneChoicesLeaveOutTheRootAndTheCurrentScene) {
    // The orders differ from the ids: with 3 current, scenes 1 and 2 are left, and their orders 3
    // and 1 make the list 2, 1.
    for (const auto& [id, order] : std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 1}, {3, 2}})
        edit->project.findOrCreateScene(id)->displayOrder = order;
    {
        UpdateSection scope = edit->beginUpdate();
        edit->switchScene(3);
    }
    std::vector<int32_t> ids;
    for (const SceneHandle& choice : edit->sceneChoices())
        ids.push_back(choice->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 1}));
}

std::vector<std::string> menuText(const MenuItems& items) {
    std::vector<std::string> texts;
    for (const MenuItem& item : items)
        texts.push_back(System::toUtf8String(item.text) + (item.enabled ? "" : " (greyed)"));
    return texts;
}

TEST_F(EditHostTest, SceneMenuEntriesAreGreyedWhenTheyWouldChangeNothing) {
    edit->project.findOrCreateScene(2)->setName(u"Two");
    // The root cannot be deleted. For 7, which is no scene, only the entry that needs no scene
    // stays enabled.
    const struct {
        int32_t id;
        std::vector<std::string> menu;
    } rows[] = {
        {0, {"シーンを新規作成", "シーンを複製", "シーンの設定", "シーン名を変更", "シーンを削除 (greyed)"}},
        {2, {"シーンを新規作成", "シーンを複製", "シーンの設定", "シーン名を変更", "シーンを削除"}},
        {7,
         {"シーンを新規作成", "シーンを複製 (greyed)", "シーンの設定 (greyed)", "シーン名を変更 (greyed)",
          "シーンを削除 (greyed)"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(menuText(edit->sceneMenu(row.id)), row.menu) << row.id;

    // Each entry runs its operation on the chosen scene; the dialogs are cancelled.
    const MenuItems menu = edit->sceneMenu(2);
    // No answers are queued, so the dialogs of the first four entries count as cancelled. Deletion
    // comes last, when the others have used scene 2.
    for (const MenuItem& item : menu)
        item.action();
    EXPECT_EQ(boxes.boxes, (std::vector<std::string>{"scene:シーンを作成|Scene1", "input:シーンを複製|",
                                                     "scene:シーンの設定|Two", "input:シーン名を変更|Two"}));
    EXPECT_EQ(edit->project.findScene(2), nullptr); // deleted without a question: it holds nothing
}

TEST_F(EditHostTest, HistoryMenusOpenTheirFiles) {
    const std::u16string saved = folder.wide("saved.zep2");
    edit->project.saveProjectFile(saved);
    const std::u16string gone = folder.wide("gone.zep2");
    // The file added last comes first in the menu, so gone.zep2 ends up at index 1 and saved.zep2
    // at 0.
    edit->projectHistory.addFile(gone);
    edit->projectHistory.addFile(saved);
    edit->backupHistory.list = {folder.wide("AutoBackup_x.zep2")};
    EXPECT_EQ(menuText(edit->recentProjectMenu()),
              (std::vector<std::string>{System::toUtf8String(saved), System::toUtf8String(gone)}));
    EXPECT_EQ(menuText(edit->backupMenu()),
              std::vector<std::string>{System::toUtf8String(folder.wide("AutoBackup_x.zep2"))});
    // A missing file gives an error box and leaves saved.zep2 at index 0 of the menu fetched for
    // the next click.
    edit->recentProjectMenu()[1].action();
    EXPECT_EQ(boxes.boxes,
              std::vector<std::string>{"error:指定のファイルが存在しません\n" + System::toUtf8String(gone)});
    edit->recentProjectMenu()[0].action();
    EXPECT_EQ(edit->project.path, saved);
}

// A picture that the clipboard turns into a bitmap: two pixels.
class TwoPixels : public System::ClipboardImage {
public:
    std::uint32_t width() const override { return 2; }
    std::uint32_t height() const override { return 1; }
    std::uint32_t format() const override { return 87; }
    // The caller must give room for 8 bytes, two pixels of four bytes each.
    void convertToDIB(const System::BitmapInfoHeader&, std::byte* destination) const override {
        std::fill(destination, destination + 8, std::byte{7});
    }
};

// Plays both ends of a frame copy: the source that is asked for a frame and the clipboard that
// receives it. A request is not answered at once; its callback waits in pending, so the test
// chooses when a picture arrives and whether there is one.
class FakeClipboard : public System::DesktopClipboard, public ClipboardFrames {
public:
    bool isAvailable() const override { return true; }
    std::optional<std::u16string> text() const override { return std::nullopt; }
    void setText(std::u16string_view) override {}
    void setDib(std::span<const std::byte> dib) override { dibSize = dib.size(); }
    void requestClipboardFrame(int32_t frame, uint32_t format, Done done) override {
        requests.push_back(std::to_string(frame) + " " + std::to_string(format));
        pending = std::move(done);
    }

    size_t dibSize = 0;
    std::vector<std::string> requests;
    Done pending;

private:
    System::Provider<System::DesktopClipboard> desktop_{*this};
    System::Provider<ClipboardFrames> frames_{*this};
};

TEST_F(EditHostTest, TheFrameAtTheCursorGoesToTheClipboard) {
    FakeClipboard clipboard;
    make(u"画像ファイル", 0, 0, 99);
    edit->setCurrentFrame(42);
    edit->copyFrameToClipboard(ClipboardFrames::kWithoutAlpha);
    // The frame number comes from the cursor; the two alpha modes differ in the format that is
    // asked for, 88 without and 87 with alpha.
    EXPECT_EQ(clipboard.requests, std::vector<std::string>{"42 88"});
    clipboard.pending(nullptr); // not rendered: the clipboard keeps what it holds
    EXPECT_EQ(clipboard.dibSize, 0u);
    edit->copyFrameToClipboard(ClipboardFrames::kWithAlpha);
    EXPECT_EQ(clipboard.requests.back(), "42 87");
    clipboard.pending(std::make_shared<TwoPixels>());
    // The header plus 2 x 1 pixels of four bytes.
    EXPECT_EQ(clipboard.dibSize, sizeof(System::BitmapInfoHeader) + 8);
}

} // namespace
