/*
 * Writes small ini-style scene texts as CP932 files, imports them through
 * ProjectConvert::importSboScene and compares the current scene, the posted messages and the log
 * with what is expected. The fixture puts the effect number table on disk before it creates the
 * setting service, and collects posted errors in a vector in place of the dialogs. A bad header
 * fails the import and leaves the project as it was, while a bad object costs that object and adds
 * to one shared message. An import does not empty the error list, so the loops clear it before
 * each row. One test also calls the effect name conversion directly on ini text in memory.
 */
#include "TimelineFixture.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"
#include "timeline/EditTargets.h"
#include "timeline/ProjectConvert.h"

#include <gtest/gtest.h>

using namespace Edit;
using TestSupport::effectNames;
using TestSupport::effectOf;

namespace {

// Stands for the dialogs: keeps the posted errors.
class PostedErrors : public EditDialogs {
public:
    void postError(const std::u16string& text) override { errors.push_back(text); }
    // Agrees at once, so a question about relinking cannot hold up a test.
    bool confirmRelink(const std::u16string&) override { return true; }

    // In posting order. Declared before provider_, so the list exists for as long as this object
    // is registered as the dialogs.
    std::vector<std::u16string> errors;

private:
    System::Provider<EditDialogs> provider_{*this};
};

// Leaves out audio_rate, which then becomes 48000 as the first test shows. Scale has no such
// default: a header without it is refused.
constexpr const char* kHeader = "[sablo]\r\nwidth=640\r\nheight=480\r\nrate=30\r\nscale=1\r\n";
// Posted once by an import that succeeds but had to drop objects.
constexpr const char16_t* kSomeFailed = u"一部のオブジェクトの読み込みに失敗しました";
// Posted when the header cannot make a scene and the import returns false.
constexpr const char16_t* kImportFailed = u"シーンの読み込みに失敗しました";

class SboImportTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        // Each section maps the numbers of old files to names: trackmode 1 is the movement 直線移動,
        // and type=3 under アニメーション効果 is ぼかし. カスタムオブジェクト has no section, and a row of the effect
        // name test depends on that.
        folder.writeFile("install/effect.conf", "[OldScript.trackmode]\n1=直線移動\n"
                                                "[OldScript.アニメーション効果]\n3=ぼかし\n"
                                                "[OldScript.カメラ効果]\n1=反復\n");
        // Created after the file is written, so the table is in place whenever the service reads
        // it.
        settingService = std::make_unique<Setting::SettingService>();
    }
    void TearDown() override {
        // Released before the base fixture takes down its own state, the reverse of the order in
        // SetUp.
        settingService.reset();
        TimelineFixture::TearDown();
    }

    // The text (written here in UTF-8) as an older program wrote it: CP932 bytes.
    std::u16string writeSbo(const std::string& name, const std::string& text) {
        folder.writeFile(name, System::toCp932(System::toWideString(text)));
        return folder.wide(name);
    }

    bool import(const std::string& text) {
        // Every call overwrites the same t.sbo, so a loop can import row after row without
        // leftovers from the row before.
        return ProjectConvert::importSboScene(*edit, writeSbo("t.sbo", text));
    }

    // "layer:start-end" of every object of the current scene, by layer.
    std::string objects() {
        std::string text;
        for (const auto& [index, slot] : scene().layerSlots()) {
            // Prints the object's own layer field, not the slot's key, and a space after each
            // object, so one object gives "0:0-29 " with the space at the end.
            for (const ObjectHandle& object : slot->objects)
                text += std::to_string(object->layer) + ":" + std::to_string(object->start) + "-" +
                        std::to_string(object->end) + " ";
        }
        return text;
    }

    // A pointer, because the service has to start after SetUp has written the table and end before
    // the base TearDown.
    std::unique_ptr<Setting::SettingService> settingService;
    PostedErrors dialogs;
    std::vector<std::u16string>& errors = dialogs.errors;
};

// Layers and frames count from one in the file and from zero in the scene: layer=1, start=1,
// end=30 becomes layer 0, frames 0 to 29. The scene takes its name from the file name without the
// extension.
TEST_F(SboImportTest, HeaderAndNumbersCountedFromOne) {
    // Hand-made CP932 bytes: the effect name 画像ファイル.
    const std::string bytes = "[sablo]\r\nwidth=1280\r\nheight=720\r\nrate=30000\r\nscale=1001\r\n"
                              "[0]\r\nlayer=1\r\nstart=1\r\nend=30\r\n[0.0]\r\n_name="
                              "\x89\xe6\x91\x9c\x83\x74\x83\x40\x83\x43\x83\x8b"
                              "\r\n";
    // Written directly and not through writeSbo, so the decoding is checked against bytes that
    // toCp932 had no part in.
    folder.writeFile("場面.sbo", bytes);
    TestSupport::LogCapture log;
    ASSERT_TRUE(ProjectConvert::importSboScene(*edit, folder.wide("場面.sbo")));
    Scene& imported = scene();
    // The project already holds scene 0, so the imported scene gets id 1 and becomes the current
    // one.
    EXPECT_EQ(imported.id, 1);
    EXPECT_EQ(edit->project.currentSceneId, 1);
    EXPECT_EQ(imported.name, u"場面");
    EXPECT_EQ(imported.width, 1280);
    EXPECT_EQ(imported.height, 720);
    EXPECT_EQ(imported.videoRate, 30000);
    EXPECT_EQ(imported.videoScale, 1001);
    EXPECT_EQ(imported.audioRate, 48000);
    EXPECT_EQ(objects(), "0:0-29 ");
    // The file lists one effect; the import adds 標準描画 after it.
    EXPECT_EQ(effectNames(*imported.getLayer(0).objects[0]),
              (std::vector<std::u16string>{u"画像ファイル", u"標準描画"}));
    EXPECT_TRUE(errors.empty());
    // Stops the test here if nothing was logged, since back() on an empty list is undefined.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().place, "Edit::EditService::updateScene");
    EXPECT_EQ(log.lines().back().message, "set current scnene [場面](1)");
}

// Absent, zero, negative and non-numeric values each refuse the whole file. audio_rate may be
// missing but, once given, may not be 0.
TEST_F(SboImportTest, AHeaderThatCannotMakeASceneFailsTheImport) {
    // A valid object follows each header, so the header alone can be the reason for the failure.
    const std::string object = "[0]\r\nlayer=1\r\nstart=1\r\nend=5\r\n[0.0]\r\n_name=画像ファイル\r\n";
    const char* headers[] = {
        "",
        "[sablo]\r\n",
        "[sablo]\r\nwidth=0\r\nheight=480\r\nrate=30\r\nscale=1\r\n",
        "[sablo]\r\nwidth=640\r\nheight=-480\r\nrate=30\r\nscale=1\r\n",
        "[sablo]\r\nwidth=640\r\nheight=480\r\nrate=0\r\nscale=1\r\n",
        "[sablo]\r\nwidth=640\r\nheight=480\r\nrate=30\r\nscale=-1\r\n",
        "[sablo]\r\nwidth=640\r\nheight=480\r\nrate=30\r\n",
        "[sablo]\r\nwidth=640\r\nheight=480\r\nrate=30\r\nscale=1\r\naudio_rate=0\r\n",
        "[sablo]\r\nwidth=x\r\nheight=480\r\nrate=30\r\nscale=1\r\n",
    };
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        errors.clear();
        EXPECT_FALSE(import(header + object));
        EXPECT_EQ(errors, std::vector<std::u16string>{kImportFailed});
        // A refused header leaves no half-made scene behind and does not switch the current scene.
        EXPECT_EQ(edit->project.scenes.size(), 1u);
        EXPECT_EQ(edit->project.currentSceneId, 0);
    }
    EXPECT_FALSE(ProjectConvert::importSboScene(*edit, folder.wide("missing.sbo")));
    EXPECT_EQ(edit->project.scenes.size(), 1u);
}

TEST_F(SboImportTest, AnObjectThatFailsIsLeftOutAndTheRestLoads) {
    // What stays when section 1 is dropped: section 0 (layer 2, frames 1-10) and section 2 (layer
    // 9, frames 1-2), both counted from zero.
    const std::string left = "1:0-9 8:0-1 ";
    // Several rows sit on a limit. Layer 100000 is the last one accepted and becomes 99999. In
    // "overlap", start=10 becomes frame 9, which section 0 still covers, while "plain" starts one
    // frame later and fits.
    const struct {
        const char* what;
        const char* object; // section 1 and its effects
        std::string placed; // every object afterwards
    } rows[] = {
        {"plain", "[1]\r\nlayer=2\r\nstart=11\r\nend=20\r\n[1.0]\r\n_name=画像ファイル\r\n",
         "1:0-9 1:10-19 8:0-1 "},
        {"last layer", "[1]\r\nlayer=100000\r\nstart=11\r\nend=20\r\n[1.0]\r\n_name=画像ファイル\r\n",
         "1:0-9 8:0-1 99999:10-19 "},
        {"overlay filter", "[1]\r\nlayer=3\r\nstart=1\r\nend=5\r\noverlay=1\r\n[1.0]\r\n_name=ぼかし\r\n",
         "1:0-9 2:0-4 8:0-1 "},
        {"layer 0", "[1]\r\nlayer=0\r\nstart=11\r\nend=20\r\n[1.0]\r\n_name=画像ファイル\r\n", left},
        {"layer too far", "[1]\r\nlayer=100001\r\nstart=11\r\nend=20\r\n[1.0]\r\n_name=画像ファイル\r\n",
         left},
        {"frame 0", "[1]\r\nlayer=3\r\nstart=0\r\nend=20\r\n[1.0]\r\n_name=画像ファイル\r\n", left},
        {"backwards", "[1]\r\nlayer=3\r\nstart=21\r\nend=20\r\n[1.0]\r\n_name=画像ファイル\r\n", left},
        {"overlap", "[1]\r\nlayer=2\r\nstart=10\r\nend=20\r\n[1.0]\r\n_name=画像ファイル\r\n", left},
        {"no end", "[1]\r\nlayer=3\r\nstart=1\r\n[1.0]\r\n_name=画像ファイル\r\n", left},
        {"no effect", "[1]\r\nlayer=3\r\nstart=1\r\nend=5\r\n", left},
        {"unknown effect", "[1]\r\nlayer=3\r\nstart=1\r\nend=5\r\n[1.0]\r\n_name=無い\r\n", left},
        {"filter object", "[1]\r\nlayer=3\r\nstart=1\r\nend=5\r\n[1.0]\r\n_name=ぼかし\r\n", left},
        {"unknown second effect",
         "[1]\r\nlayer=3\r\nstart=1\r\nend=5\r\n[1.0]\r\n_name=画像ファイル\r\n[1.1]\r\n_name=無い\r\n",
         left},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        errors.clear();
        // The row's object stands between two good ones, so section 2 shows that reading goes on
        // after a failure.
        ASSERT_TRUE(import(
            std::string(kHeader) + "[0]\r\nlayer=2\r\nstart=1\r\nend=10\r\n[0.0]\r\n_name=画像ファイル\r\n" +
            row.object + "[2]\r\nlayer=9\r\nstart=1\r\nend=2\r\n[2.0]\r\n_name=画像ファイル\r\n"));
        EXPECT_EQ(objects(), row.placed);
        // A row expecting just the two good objects is one whose object failed, so it must also
        // post the message.
        if (row.placed == left)
            EXPECT_EQ(errors, std::vector<std::u16string>{kSomeFailed});
        else
            EXPECT_TRUE(errors.empty());
    }
}

// Section 0 has layer 0, section 1 ends before it starts, and section 3 overlaps section 2;
// together they post a single message.
TEST_F(SboImportTest, SeveralFailuresGiveOneMessage) {
    ASSERT_TRUE(import(std::string(kHeader) +
                       "[0]\r\nlayer=0\r\nstart=1\r\nend=2\r\n[0.0]\r\n_name=画像ファイル\r\n" +
                       "[1]\r\nlayer=1\r\nstart=5\r\nend=2\r\n[1.0]\r\n_name=画像ファイル\r\n" +
                       "[2]\r\nlayer=1\r\nstart=1\r\nend=2\r\n[2.0]\r\n_name=画像ファイル\r\n" +
                       "[3]\r\nlayer=1\r\nstart=1\r\nend=4\r\n[3.0]\r\n_name=画像ファイル\r\n" +
                       "[5]\r\nlayer=1\r\nstart=7\r\nend=9\r\n[5.0]\r\n_name=画像ファイル\r\n"));
    // Section 4 is absent and reading stops there, so the valid section 5 is not loaded and counts
    // as no failure.
    EXPECT_EQ(objects(), "0:0-1 "); // section 5 lies after the gap
    EXPECT_EQ(errors, std::vector<std::u16string>{kSomeFailed});
}

// Objects marked as a chain become further sections of the object before them.
TEST_F(SboImportTest, ChainsJoinTheObjectBefore) {
    TestSupport::LogCapture log;
    ASSERT_TRUE(import(std::string(kHeader) +
                       "[0]\r\nlayer=1\r\nstart=1\r\nend=30\r\n[0.0]\r\n_name=画像ファイル\r\nX=0,10,1\r\n"
                       "[1]\r\nlayer=1\r\nstart=31\r\nend=60\r\nchain=1\r\n[1.0]\r\n_name=画像ファイル\r\n"
                       "X=20,50,1\r\n"
                       "[2]\r\nlayer=1\r\nstart=61\r\nend=90\r\nchain=1\r\n[2.0]\r\n_name=画像ファイル\r\n"
                       "X=60,70,1\r\n"
                       // on another layer, and not directly after: separate objects
                       "[3]\r\nlayer=2\r\nstart=91\r\nend=95\r\nchain=1\r\n[3.0]\r\n_name=画像ファイル\r\n"
                       "[4]\r\nlayer=2\r\nstart=97\r\nend=99\r\nchain=1\r\n[4.0]\r\n_name=画像ファイル\r\n"
                       // an unmapped movement fails its item alone
                       "[5]\r\nlayer=3\r\nstart=1\r\nend=9\r\n[5.0]\r\n_name=画像ファイル\r\nX=3,4,7\r\n"));
    // Sections 0 to 2 touch on one layer and merge into frames 0-89. Section 3 follows an object
    // on another layer, and section 4 leaves frame 96 free after section 3, so both stay separate
    // despite chain=1.
    EXPECT_EQ(objects(), "0:0-89 1:90-94 1:96-98 2:0-8 ");
    EXPECT_TRUE(errors.empty());
    const Object& joined = *scene().getLayer(0).objects.at(0);
    // The inner points are the first frames of the joined objects: 31 and 61 in the file, 30 and
    // 60 from zero.
    EXPECT_EQ(joined.sections, (std::vector<int32_t>{30, 60}));
    // The joined object keeps each earlier end value at the new points and ends with the last object's.
    EXPECT_EQ(effectOf(joined, 0).x.toString(), "0.000,10.000,50.000,70.000,直線移動,0");
    // Movement 7 is not in the table, so X keeps 0.000 and not the 3 from the file. That gives one
    // warning in the log and no posted error.
    EXPECT_EQ(effectOf(*scene().getLayer(2).objects.at(0), 0).x.toString(), "0.000");
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
}

// A name= that is not empty wins over type=. Otherwise the number is looked up in the table
// section of that effect kind, and a number or kind the table lacks gives an empty name.
TEST_F(SboImportTest, EffectNamesOfTheOlderScripts) {
    const struct {
        const char* section;
        const char16_t* name;
    } rows[] = {
        {"_name=ぼかし", u"ぼかし"},
        {"_name=アニメーション効果\nname=揺れ\ntype=3", u"揺れ"},
        {"_name=アニメーション効果\ntype=3", u"ぼかし"},
        {"_name=アニメーション効果\nname=\ntype=3", u"ぼかし"},
        {"_name=カスタムオブジェクト\ntype=3", u""}, // no table for the kind
        {"_name=カメラ効果\ntype=1", u"反復"},
        {"_name=カメラ効果\ntype=2", u""}, // a number the table lacks
        {"_name=カメラ効果\nname=揺れ", u"揺れ"},
    };
    for (const auto& row : rows) {
        System::IniFile file;
        // A new IniFile for each row, since all rows use the same section name 0.0.
        file.loadMemory(std::string("[0.0]\n") + row.section + "\n");
        EXPECT_EQ(ProjectConvert::convertEffectName(file.findSection("0.0")), row.name) << row.section;
    }
    // No name and no type, no _name, and a type that is no number throw instead of giving an empty
    // name.
    for (const char* section : {"_name=カメラ効果", "type=1", "_name=アニメーション効果\ntype=x"}) {
        System::IniFile file;
        file.loadMemory(std::string("[0.0]\n") + section + "\n");
        EXPECT_THROW(ProjectConvert::convertEffectName(file.findSection("0.0")), std::runtime_error)
            << section;
    }
    // In an import the script's effect is found through the table.
    ASSERT_TRUE(
        import(std::string(kHeader) +
               "[0]\r\nlayer=1\r\nstart=1\r\nend=9\r\ncamera=0\r\n[0.0]\r\n"
               "_name=画像ファイル\r\n[0.1]\r\n_name=アニメーション効果\r\ntype=3\r\n_disable=1\r\n"));
    const Object& object = *scene().getLayer(0).objects.at(0);
    EXPECT_EQ(effectNames(object), (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"ぼかし"}));
    // Section 0.1 ends up at index 2, because 標準描画 was put in after the first effect.
    EXPECT_TRUE(object.effects[2]->disabled);
    EXPECT_FALSE(object.camera);
}

} // namespace
