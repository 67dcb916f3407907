/*
 * Checks how alias files are read, placed on a layer and written, by calling LayerObjectManager,
 * AliasFile and Object directly, without the commands around them. Texts go through aliasFile()
 * into a document in memory, while the round trips save to the alias folder, read the file back
 * and load it into another place. Results are compared as layerText() strings or effect names, and
 * failures by the text of what is thrown. The last test needs no scene and covers how
 * askAliasName() repeats its question until a name is usable.
 */
#include "timeline/AliasFile.h"

#include "TimelineFixture.h"
#include "core/File.h"
#include "support/ThrownText.h"
#include "timeline/ObjectList.h"

#include <gtest/gtest.h>

using namespace Edit;
using TestSupport::effectNames;
using TestSupport::thrownText;

namespace {

// Keeps two documents apart: `memory` is replaced for each text, while `file` is filled from disk
// by the round trips, once per test.
class AliasFileTest : public TestSupport::TimelineFixture {
protected:
    // A fresh document for every text: loadMemory adds to what a document holds.
    System::IniFile& aliasFile(const std::string& text) {
        // Replacing the document ends the life of the previous one, so a reference from an earlier
        // call must not be used after this.
        memory = std::make_unique<System::IniFile>();
        memory->loadMemory(text);
        return *memory;
    }

    // The objects of a layer as "start-end" with their section offsets, after a relayout.
    std::string layerText(int32_t layer) {
        // Objects are made and loaded without the layer lists being brought up to date here, so
        // the relayout comes before they are read.
        scene().updateLayerObjects();
        std::string text;
        for (const ObjectHandle& object : scene().getLayer(layer).objects) {
            text += std::to_string(object->start) + "-" + std::to_string(object->end);
            // Offsets count from the object's start: 100-149 with a point at frame 120 reads
            // "100-149/20".
            for (const int32_t offset : object->sections)
                text += "/" + std::to_string(offset);
            // The space follows each object, the last one too, so expected strings end in a space
            // and an empty layer gives "".
            text += " ";
        }
        return text;
    }

    System::IniFile file;
    std::unique_ptr<System::IniFile> memory;
};

// A one-object alias saved from 100-149 with a point at 120.
constexpr const char* kPointAlias =
    "[Object]\r\nframe=100,120,149\r\n[Object.0]\r\neffect.name=画像ファイル\r\n";
constexpr const char* kPlainAlias = "[Object]\r\ncamera=0\r\n[Object.0]\r\neffect.name=画像ファイル\r\n";

// Loads each text at `frame` on layer 1 beside the objects in `present` and compares the whole
// layer. The rows show two policies: an alias with a frame list keeps its length and looks for a
// gap that is long enough, while one without a list takes the first room and is cut to it.
TEST_F(AliasFileTest, OneObjectAliasPlacement) {
    const struct {
        const char* what;
        const char* text;
        // Start and end frames of the objects already there. Ends are inclusive, so 300-380 and
        // 380-390 overlap by one frame.
        std::vector<std::pair<int32_t, int32_t>> present;
        int32_t frame;
        // Last frame for an alias without a frame list. Rows with a list pass 500 and still get
        // their own length, as 10-59 shows.
        int32_t defaultEnd;
        // Whether the object may move to a later frame when its place is taken. Without it an
        // overlap is an error.
        bool shift;
        const char* layer;   // layer 1 afterwards
        // Only a part is given, as the thrown text may hold more than this.
        const char* failure; // part of the failure's text, or empty
    } rows[] = {
        {"free layer", kPointAlias, {}, 10, 500, false, "10-59/20 ", ""},
        {"shift behind one", kPointAlias, {{0, 19}}, 10, 500, true, "0-19 20-69/20 ", ""},
        {"points keep the length",
         kPointAlias,
         {{0, 19}, {40, 50}},
         10,
         500,
         true,
         "0-19 40-50 51-100/20 ",
         ""},
        {"points fit before", kPointAlias, {{70, 80}}, 10, 500, true, "10-59/20 70-80 ", ""},
        {"no list is cut to the gap",
         kPlainAlias,
         {{0, 19}, {50, 60}},
         10,
         89,
         true,
         "0-19 20-49 50-60 ",
         ""},
        {"no list, default end", kPlainAlias, {}, 300, 380, false, "300-380 ", ""},
        {"two equal frames",
         "[Object]\r\nframe=100,100\r\n[Object.0]\r\neffect.name=画像ファイル\r\n",
         {},
         10,
         500,
         false,
         "10-11 ",
         ""},
        {"taken without shifting", kPointAlias, {{50, 60}}, 10, 500, false, "50-60 ", "object overlap"},
        {"taken edge without shifting",
         kPlainAlias,
         {{380, 390}},
         300,
         380,
         false,
         "380-390 ",
         "object overlap"},
        {"bad number",
         "[Object]\r\nframe=5,x\r\n[Object.0]\r\neffect.name=画像ファイル\r\n",
         {},
         10,
         500,
         false,
         "",
         "invalid frame number list."},
        {"point beyond the end",
         "[Object]\r\nframe=100,160,149\r\n[Object.0]\r\neffect.name=画像ファイル\r\n",
         {},
         10,
         500,
         false,
         "",
         "invalid frame number list."},
        {"points out of order",
         "[Object]\r\nframe=100,130,120,149\r\n[Object.0]\r\neffect.name=画像ファイル\r\n",
         {},
         10,
         500,
         false,
         "",
         "invalid frame number list."},
        {"default end before the frame", kPlainAlias, {}, 300, 200, false, "", "invalid frame number list."},
        {"no object section",
         "[Object.0]\r\neffect.name=画像ファイル\r\n",
         {},
         10,
         500,
         false,
         "",
         "no object section."},
        {"no effect", "[Object]\r\nframe=1,5\r\n", {}, 10, 500, false, "", "no effect defined."},
        {"unknown effect",
         "[Object]\r\n[Object.0]\r\neffect.name=無い\r\n",
         {},
         10,
         500,
         false,
         "",
         "not found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from an empty scene, or the objects of the row before would be in the
        // way.
        scene().clearLayers();
        for (const auto& [start, end] : row.present)
            make(u"画像ファイル", 1, start, end);
        const std::string failure = thrownText([&] {
            LayerObjectManager::loadObjectAliasFile(scene(), aliasFile(row.text), 1, row.frame,
                                                    row.defaultEnd, row.shift);
        });
        // An empty string in the table means that the load must succeed; thrownText() then gives
        // its own text for "nothing thrown".
        if (*row.failure)
            EXPECT_NE(failure.find(row.failure), std::string::npos) << failure;
        else
            EXPECT_EQ(failure, "(nothing thrown)");
        // Checked after failures as well: a load that throws must leave no half-made object on the
        // layer.
        EXPECT_EQ(layerText(1), row.layer);
    }
}

// The alias lists 標準描画 itself, and the object must end up with one of it, not with a second one
// added. Without a frame list the object takes 0-9 from the arguments.
TEST_F(AliasFileTest, OneObjectAliasTakesFlagsAndEffects) {
    const ObjectHandle object = LayerObjectManager::loadObjectAliasFile(
        scene(),
        aliasFile(
            "[Object]\r\ncamera=0\r\nclipping=1\r\n[Object.0]\r\neffect.name=画像ファイル\r\n"
            "[Object.1]\r\neffect.name=標準描画\r\n[Object.2]\r\neffect.name=ぼかし\r\neffect.disable=1\r\n"),
        4, 0, 9, false);
    EXPECT_FALSE(object->camera);
    EXPECT_TRUE(object->clipping);
    EXPECT_EQ(effectNames(*object), (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"ぼかし"}));
    EXPECT_TRUE(object->effects[2]->disabled);
}

TEST_F(AliasFileTest, ObjectAliasRoundTrip) {
    const ObjectHandle source = make(u"画像ファイル", 0, 100, 149);
    // createSection() takes a frame of the scene, 120, while the object stores the offset 20.
    source->createSection(120, nullptr);
    source->clipping = true;
    EffectManager::setFilterEffect(*source, registry->findEffect(u"ぼかし"));
    const std::u16string path = AliasFile::aliasPath(u"試し", u"object");
    EXPECT_EQ(path, folder.wide("install/data/Alias/試し.object"));
    // The last argument asks for the frame list. With true the scene frames 100,120,149 are
    // written as they are.
    AliasFile::saveObjectAlias(path, *source, true);
    const std::string text = folder.readFile("install/data/Alias/試し.object");
    // rfind() with position 0 matches only at the beginning, so this tests what the text starts
    // with and fixes the order of the keys.
    EXPECT_EQ(
        text.rfind(
            "[Object]\r\nframe=100,120,149\r\nclipping=1\r\n[Object.0]\r\neffect.name=画像ファイル\r\n", 0),
        0u);
    EXPECT_NE(text.find("[Object.2]\r\neffect.name=ぼかし\r\n"), std::string::npos);
    file.loadFile(path);
    // Loading at 10 moves all three numbers by the same distance: 100,120,149 becomes 10,30,59,
    // which layerText() shows as "10-59/20".
    const ObjectHandle placed = LayerObjectManager::loadObjectAliasFile(scene(), file, 3, 10, 500, false);
    EXPECT_EQ(layerText(3), "10-59/20 ");
    EXPECT_TRUE(placed->clipping);
    EXPECT_EQ(effectNames(*placed), effectNames(*source));

    // The setting pane's alias has no frame list.
    AliasFile::saveObjectAlias(path, *source, false);
    EXPECT_EQ(
        folder.readFile("install/data/Alias/試し.object").rfind("[Object]\r\nclipping=1\r\n[Object.0]", 0),
        0u);
}

// A bad entry in a list is dropped and counted while the others are still loaded, unlike a bad
// one-object alias, which throws.
TEST_F(AliasFileTest, ListAliasLeavesOutBadAndOverlappingObjects) {
    std::string text;
    const struct {
        const char* keys;
        bool kept;
    } rows[] = {
        {"layer=2\r\nframe=10,15,20\r\ngroup=1\r\n", true},
        {"layer=3\r\nframe=15,25\r\ngroup=1\r\ncamera=0\r\n", true},
        {"layer=2\r\nframe=18,30\r\n", false},      // overlaps the first
        {"layer=-1\r\nframe=40,50\r\n", false},     // no layer slot can take it
        {"layer=100000\r\nframe=40,50\r\n", false}, // beyond the last layer
        {"layer=4\r\nframe=5\r\n", false},          // one number only
        {"layer=4\r\nframe=9,3\r\n", false},        // backwards
        {"layer=4\r\nframe=-3,3\r\n", false},       // before the first frame
        {"layer=4\r\nframe=1,9,3\r\n", false},      // a point behind the end
        {"frame=1,3\r\n", false},                   // no layer
        {"layer=2\r\nframe=21,22\r\n", true},
    };
    // Writes one numbered section per row and its effect section. Each entry has a valid effect,
    // so only the layer or the frames can be the reason to drop it.
    for (size_t n = 0; n < std::size(rows); ++n) {
        text += "[" + std::to_string(n) + "]\r\n" + rows[n].keys;
        text += "[" + std::to_string(n) + ".0]\r\neffect.name=画像ファイル\r\n";
    }
    // Sections run from 0 to 10 here. Reading stops at the first number not found, 11, so this
    // entry is neither loaded nor counted.
    text += "[20]\r\nlayer=0\r\nframe=0,1\r\n"; // after the gap: never read
    ObjectList list;
    // The result is the number of objects left out: eleven entries less the three kept.
    EXPECT_EQ(LayerObjectManager::loadObjectAliasList(aliasFile(text), list), 8);
    ASSERT_EQ(list.objects.size(), 3u);
    EXPECT_EQ(list.objects[0]->layer, 2);
    // The middle number of 10,15,20 becomes an offset from the start, 15-10=5.
    EXPECT_EQ(list.objects[0]->sections, (std::vector<int32_t>{5}));
    EXPECT_FALSE(list.objects[1]->camera);
    ASSERT_TRUE(list.objects[0]->getGroup());
    // The same group number in two entries gives one shared Group, compared here by pointer. An
    // entry without the key gets none.
    EXPECT_EQ(list.objects[0]->getGroup(), list.objects[1]->getGroup());
    EXPECT_FALSE(list.objects[2]->getGroup());
    EXPECT_EQ(list.objects[2]->start, 21);
    // The entries name only 画像ファイル; 標準描画 is added on loading.
    for (const ObjectHandle& copy : list.objects)
        EXPECT_EQ(effectNames(*copy), (std::vector<std::u16string>{u"画像ファイル", u"標準描画"}));
}

TEST_F(AliasFileTest, ListAliasRoundTrip) {
    const ObjectHandle a = make(u"画像ファイル", 1, 0, 9);
    const ObjectHandle b = make(u"音声ファイル", 4, 5, 30);
    const ObjectHandle c = make(u"画像ファイル", 2, 40, 50);
    auto group = std::make_shared<Group>();
    a->setGroup(group);
    b->setGroup(group);
    const std::u16string path = AliasFile::aliasPath(u"list", u"object");
    // The objects are numbered in the order given, not by layer, so the one on layer 4 comes
    // before the one on layer 2.
    AliasFile::saveObjectListAlias(path, {a, b, c});
    const std::string text = folder.readFile("install/data/Alias/list.object");
    EXPECT_EQ(text.rfind("[0]\r\nlayer=1\r\nframe=0,9\r\ngroup=1\r\n[0.0]\r\n", 0), 0u);
    EXPECT_NE(text.find("[2]\r\nlayer=2\r\nframe=40,50\r\n[2.0]"), std::string::npos);
    EXPECT_EQ(text.find("scene="), std::string::npos);
    file.loadFile(path);
    ObjectList list;
    EXPECT_EQ(LayerObjectManager::loadObjectAliasList(file, list), 0);
    ASSERT_EQ(list.objects.size(), 3u);
    EXPECT_EQ(list.objects[1]->layer, 4);
    EXPECT_EQ(list.objects[1]->getGroup(), list.objects[0]->getGroup());
    // Group numbers only say who belongs together. Loading makes a new group, so the copies do not
    // join the group of the originals.
    EXPECT_NE(list.objects[0]->getGroup(), group);
}

// One kind of file serves two uses: its effects can make up a new object, or be put on an object
// that exists.
TEST_F(AliasFileTest, EffectAliasAsNewObjectAndOnAnObject) {
    const std::string blur = "[Effect.0]\r\neffect.name=ぼかし\r\neffect.disable=1\r\nX=1,2,直線移動,0\r\n";
    make(u"画像ファイル", 1, 0, 19);
    make(u"画像ファイル", 1, 50, 60);
    // Asks for 10-89 on a layer with 0-19 and 50-60, so the start moves to 20 and the end is cut
    // to 49.
    const ObjectHandle made = LayerObjectManager::loadObjectAliasFileEffect(
        scene(), aliasFile("[Effect.0]\r\neffect.name=画像ファイル\r\n[Effect.1]\r\neffect.name=ぼかし\r\n"),
        1, 10, 89);
    EXPECT_EQ(layerText(1), "0-19 20-49 50-60 ");
    EXPECT_EQ(effectNames(*made), (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"ぼかし"}));

    // Effects are read from [Effect.0] on. A file that begins with [Effect.1] therefore counts as
    // having none, and the layer must stay as it was.
    const std::string failure = thrownText([&] {
        LayerObjectManager::loadObjectAliasFileEffect(
            scene(), aliasFile("[Effect.1]\r\neffect.name=ぼかし\r\n"), 1, 70, 80);
    });
    EXPECT_NE(failure.find("no effect defined."), std::string::npos);
    EXPECT_EQ(layerText(1), "0-19 20-49 50-60 ");

    // With an anchor the new filter stands right behind it; without one it goes last.
    const ObjectHandle object = make(u"画像ファイル", 2, 0, 9);
    // The section point matters for the last check of this test, which counts the values of X.
    object->createSection(5, nullptr);
    EffectManager::setFilterEffect(*object, registry->findEffect(u"ぼかし"));
    EffectManager::setFilterEffect(*object, registry->findEffect(u"反復"));
    // Points at the effect itself, not at its slot in the vector, so it still names the same
    // effect after the insertion.
    const Effect::EffectBase* anchor = object->effects[2].get();
    object->loadEffectAliasFile(aliasFile(blur), anchor);
    // The order was blur at 2 and 反復 at 3. The new effect takes slot 3, recognised by its disabled
    // flag, and 反復 moves to 4.
    EXPECT_EQ(object->effects[2].get(), anchor);
    EXPECT_TRUE(object->effects[3]->disabled);
    EXPECT_EQ(std::u16string(object->effects[4]->name()), u"反復");
    object->loadEffectAliasFile(aliasFile(blur), nullptr);
    ASSERT_EQ(object->effects.size(), 6u);
    EXPECT_TRUE(object->effects[5]->disabled);
    // The alias gives X the two values 1 and 2, but an object with one section point needs three,
    // so loading has to fit the list to the object.
    EXPECT_EQ(TestSupport::effectOf(*object, 5).x.values.size(), 3u); // start, the point, end
}

TEST_F(AliasFileTest, EffectAliasRoundTrip) {
    const ObjectHandle object = make(u"画像ファイル", 0, 0, 9);
    EffectManager::setFilterEffect(*object, registry->findEffect(u"ぼかし"));
    object->effects[2]->disabled = true;
    const std::u16string path = AliasFile::aliasPath(u"blur", u"effect");
    // The effect is third on its object but is written as [Effect.0], because the file numbers its
    // own effects.
    AliasFile::saveEffectAlias(path, *object->effects[2]);
    EXPECT_EQ(
        folder.readFile("install/data/Alias/blur.effect").rfind("[Effect.0]\r\neffect.name=ぼかし\r\n", 0),
        0u);
    file.loadFile(path);
    const ObjectHandle other = make(u"画像ファイル", 1, 0, 9);
    other->loadEffectAliasFile(file, nullptr);
    ASSERT_EQ(other->effects.size(), 3u);
    // Compares definitions, not pointers: the loaded effect is a separate one of the same kind on
    // another object.
    EXPECT_TRUE(other->effects[2]->isSameDefinition(*object->effects[2]));
    EXPECT_TRUE(other->effects[2]->disabled);
}

// Answers the alias dialog from a script; an empty optional cancels.
class ScriptedAliasDialog : public AliasFile::AliasDialog {
public:
    std::optional<Answer> askAlias(const std::u16string&, const std::u16string& name,
                                   const std::vector<std::u16string>&,
                                   const std::u16string& problem) override {
        // Name and problem are stored before the end of the script is looked at, so both lists
        // have one entry per dialog, the cancelled one too.
        shown.push_back(name);
        problems.push_back(problem);
        // Running out of answers is the cancel; a script with no answers cancels the first dialog.
        if (next == answers.size())
            return std::nullopt;
        return Answer{answers[next++], u"ラベル"};
    }

    std::vector<std::u16string> answers;
    size_t next = 0;
    std::vector<std::u16string> shown;
    std::vector<std::u16string> problems;

private:
    // Registers this object as the dialog for as long as it lives. Being the last member, it is
    // created after the lists it leads to and destroyed before them.
    System::Provider<AliasFile::AliasDialog> provider_{*this};
};

// Refused are names with a slash or backslash, the empty name, "." and "..". A dot inside a name
// is allowed, as in 名前.旧.
TEST(AliasName, UnsafeNamesGoBackToTheDialog) {
    const struct {
        std::vector<std::u16string> answers;
        const char16_t* chosen; // null: cancelled
        // Counts the dialogs, refused and final ones alike: three refused names and the cancel
        // after them make 4.
        size_t asks;
    } rows[] = {
        {{u"fade"}, u"fade", 1},
        {{u"a/b", u"..", u"ok"}, u"ok", 3},
        {{u"a\\b", u"", u"."}, nullptr, 4},
        {{u"名前.旧"}, u"名前.旧", 1},
        {{}, nullptr, 1},
    };
    for (const auto& row : rows) {
        ScriptedAliasDialog dialog;
        dialog.answers = row.answers;
        const auto answer = AliasFile::askAliasName(u"題", u"最初", {});
        // Asserted first, because the code below reads the answer only when there is one.
        ASSERT_EQ(answer.has_value(), row.chosen != nullptr);
        if (answer) {
            EXPECT_EQ(answer->name, row.chosen);
            EXPECT_EQ(answer->label, u"ラベル");
        }
        // Guards the indexing below, which relies on as many recorded dialogs as expected.
        ASSERT_EQ(dialog.shown.size(), row.asks);
        EXPECT_EQ(dialog.shown.front(), u"最初");
        // The first dialog has nothing to complain about; each later one must say why the name was
        // refused.
        EXPECT_TRUE(dialog.problems.front().empty());
        for (size_t i = 1; i < row.asks; ++i) {
            EXPECT_EQ(dialog.shown[i], row.answers[i - 1]); // the refused name is shown again
            EXPECT_FALSE(dialog.problems[i].empty());
        }
    }
    // The dialogs of the loop are gone with their scope, so nobody is there to answer and the call
    // gives no name.
    EXPECT_FALSE(AliasFile::askAliasName(u"題", u"x", {})); // no dialog
}

} // namespace
