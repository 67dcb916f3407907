/*
 * Checks how an object's effect list is built, changed, repaired and evaluated. Effects are looked
 * up by name in the registry and put into objects through the EM functions, and the resulting list
 * is compared by name and order. In the lists of media objects the input sits at index 0, its
 * output at index 1 and the filters after them, so the tests address effects by index. A refused
 * change arrives as a std::runtime_error, matched on part of its message. The last tests turn to
 * the numbers inside an effect: how many values an item holds and what it yields at a frame or
 * section boundary.
 */
#include "TimelineFixture.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using TestSupport::effectNames;
using TestSupport::effectOf;
namespace EM = Edit::EffectManager;

namespace {

class EffectManagerTest : public TestSupport::TimelineFixture {
protected:
    const Effect::EffectDefine& define(const char16_t* name) { return registry->findEffect(name); }

    // Gives the message of a std::runtime_error, or of a type derived from it, and an empty string
    // when f returns normally. Other exceptions pass through and fail the calling test. Success is
    // told apart only by the empty text, so callers match part of the message.
    static std::string failureOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }
};

// All 36 pairs of codes 0 to 5 are tried, so a media code left out of a row is asserted not to
// fit. Neither rule contains the other: object 0 takes only media 0 when adding but keeps 0 to 5,
// while object 1 takes 0 when adding and does not keep it.
TEST(EffectFitRules, TablesOfBothRules) {
    struct Row {
        uint8_t object;
        std::vector<uint8_t> adding;
        std::vector<uint8_t> keeping;
    };
    const std::vector<Row> rows = {
        {0, {0}, {0, 1, 2, 3, 4, 5}},    {1, {0, 1, 3}, {1, 3}}, {2, {0, 2, 3}, {2, 3}},
        {3, {0, 1, 2, 3, 5}, {1, 2, 3}}, {4, {0, 4}, {4}},       {5, {0, 5}, {3, 5}},
    };
    for (const Row& row : rows) {
        for (uint8_t media = 0; media <= 5; ++media) {
            const bool adds = std::find(row.adding.begin(), row.adding.end(), media) != row.adding.end();
            const bool keeps = std::find(row.keeping.begin(), row.keeping.end(), media) != row.keeping.end();
            // The casts to int make a failure print the codes as numbers; a uint8_t would be
            // streamed as a character.
            EXPECT_EQ(EM::fitsForAdding(row.object, media), adds) << int(row.object) << " " << int(media);
            EXPECT_EQ(EM::fitsForKeeping(row.object, media), keeps) << int(row.object) << " " << int(media);
        }
    }
}

// The objects are constructed directly instead of through make, so the second effect in each list
// comes from setInputEffect itself.
TEST_F(EffectManagerTest, InputGetsItsDefaultOutput) {
    Edit::Object video(0, 0, 9), audio(0, 0, 9), both(0, 0, 9);
    EM::setInputEffect(video, define(u"画像ファイル"));
    EM::setInputEffect(audio, define(u"音声ファイル"));
    EM::setInputEffect(both, define(u"動画ファイル"));
    EXPECT_EQ(effectNames(video), (std::vector<std::u16string>{u"画像ファイル", u"標準描画"}));
    EXPECT_EQ(effectNames(audio), (std::vector<std::u16string>{u"音声ファイル", u"音声再生"}));
    EXPECT_EQ(effectNames(both), (std::vector<std::u16string>{u"動画ファイル", u"映像再生"}));
}

// Stored defaults reach every new effect, also the output that the program adds for an input.
TEST_F(EffectManagerTest, EffectsTheProgramAddsTakeTheStoredDefaults) {
    // The path of the defaults file comes from the definition, then is made relative because
    // writeFile places its files below the test folder.
    const std::filesystem::path stored(System::toUtf8String(define(u"標準描画").getDefaultFilePath()));
    folder.writeFile(stored.lexically_relative(folder.path()).string(),
                     "[Effect.0]\r\neffect.name=標準描画\r\nX=50.000\r\n");
    // The object in this project has an input and no output, so loading has to supply the output.
    folder.writeFile("o.zep2", "[0]\r\nlayer=3\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\n");
    const auto bare = [] { return Edit::Object::create(0, 0, 9); };
    struct Row {
        const char* name;
        std::function<Edit::ObjectHandle()> made;
    };
    const std::vector<Row> rows = {
        {"a new object", [&] { return make(u"画像ファイル", 0, 0, 9); }},
        {"an input set alone",
         [&] {
             auto object = bare();
             EM::setInputEffect(*object, define(u"画像ファイル"));
             return object;
         }},
        {"a list without its output",
         [&] {
             auto object = bare();
             // Assigning the list directly goes around setInputEffect, which would have added the
             // output before validateEffectList could.
             object->effects = {EM::newInstance(define(u"画像ファイル"))};
             EM::validateEffectList(*object);
             return object;
         }},
        {"an object loaded without its output",
         [&] {
             edit->project.loadProjectFile(folder.wide("o.zep2"));
             return edit->project.findScene(0)->getLayer(3).objects.at(0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Edit::ObjectHandle object = row.made();
        // Stops here on a wrong list, since the next check reads index 1.
        ASSERT_EQ(effectNames(*object), (std::vector<std::u16string>{u"画像ファイル", u"標準描画"}));
        EXPECT_EQ(effectOf(*object, 1).x.toString(), "50.000");
    }
}

// A refused filter leaves the list at its two effects; an accepted one is appended at the end.
TEST_F(EffectManagerTest, FiltersMustFitTheInput) {
    auto audio = make(u"音声ファイル", 0, 0, 9);
    EXPECT_THAT(failureOf([&] { EM::setFilterEffect(*audio, define(u"ぼかし")); }),
                HasSubstr("different effect type."));
    EXPECT_EQ(audio->effects.size(), 2u);
    EM::setFilterEffect(*audio, define(u"反復"));
    EXPECT_EQ(effectNames(*audio).back(), u"反復");
}

// The output must fit the new input, not the present one: without any filter an image cannot become a
// sound, nor a sound an image.
TEST_F(EffectManagerTest, ANewInputMustSuitTheOutputAlready) {
    struct Row {
        const char16_t* from;
        const char16_t* to;
        bool fails;
    };
    const std::vector<Row> rows = {{u"画像ファイル", u"音声ファイル", true},
                                   {u"音声ファイル", u"画像ファイル", true},
                                   {u"画像ファイル", u"動画ファイル", false},
                                   {u"動画ファイル", u"画像ファイル", false}};
    for (const Row& row : rows) {
        auto object = make(row.from, 0, 0, 9);
        const std::string failure = failureOf([&] { EM::setInputEffect(*object, define(row.to)); });
        // A change that succeeds gives an empty message, in which find returns npos, so one
        // comparison covers both the refused and the accepted rows.
        EXPECT_EQ(failure.find("different filter effect type.") != std::string::npos, row.fails)
            << System::toUtf8String(row.from) << " -> " << System::toUtf8String(row.to);
        // A refused change must leave the old input in front.
        EXPECT_EQ(effectNames(*object).front(), row.fails ? row.from : row.to);
        // The next row makes its object on the same layer and frames, so the scene is emptied
        // first.
        scene().clearLayers();
    }
}

// Four effects become three: once the input is a sound, validation exchanges the image output for
// the sound output and drops u"ぼかし", while u"反復" fits both and stays.
TEST_F(EffectManagerTest, ChangingTheInputAndValidatingDropsWhatNoLongerFits) {
    auto object = make(u"画像ファイル", 0, 0, 9);
    EM::setFilterEffect(*object, define(u"ぼかし"));
    EM::setFilterEffect(*object, define(u"反復"));
    EXPECT_THAT(failureOf([&] { EM::setInputEffect(*object, define(u"音声ファイル")); }),
                HasSubstr("different filter effect type."));
    // Writing to index 0 directly bypasses the refusal just seen and leaves a mismatched list for
    // validation to repair.
    object->effects[0] = EM::newInstance(define(u"音声ファイル"));
    EM::validateEffectList(*object);
    EXPECT_EQ(effectNames(*object), (std::vector<std::u16string>{u"音声ファイル", u"音声再生", u"反復"}));

    // A filter that survives at index 1 stays: the output goes in before it.
    object->effects = {EM::newInstance(define(u"画像ファイル")), EM::newInstance(define(u"反復"))};
    EM::validateEffectList(*object);
    EXPECT_EQ(effectNames(*object), (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"反復"}));
}

TEST_F(EffectManagerTest, ControlEffects) {
    auto group = make(u"グループ制御", 0, 0, 9);
    EXPECT_TRUE(group->isControl);
    EXPECT_THAT(failureOf([&] { EM::setControlEffect(*group, define(u"カメラ制御")); }),
                HasSubstr("can not change control effect."));
    // Placed on layer 1 because the group control already covers frames 0 to 9 of layer 0.
    auto time = make(u"時間制御(オブジェクト)", 1, 0, 9);
    EXPECT_TRUE(time->isControl);
    EM::setControlEffect(*time, define(u"カメラ制御"));
    // A control effect stands alone: no output is added, and the new one replaces the old.
    EXPECT_EQ(effectNames(*time), std::vector<std::u16string>{u"カメラ制御"});
}

TEST_F(EffectManagerTest, MovingFilters) {
    auto object = make(u"画像ファイル", 0, 0, 9);
    EM::setFilterEffect(*object, define(u"ぼかし"));
    EM::setFilterEffect(*object, define(u"反復"));
    // Copies of the handles keep pointing at the same effects while the list is reordered. Names
    // would not do for comparing, as two filters named u"ぼかし" are present later.
    const auto first = object->effects[2];
    const auto last = object->effects[3];
    // The filters start at index 2, so moving the first one up would put it before the output; the
    // call changes nothing. Moving the last one down is ignored in the same way.
    EM::moveEffectUp(*object, *first);
    EXPECT_EQ(object->effects[2], first);
    EM::moveEffectDown(*object, *last);
    EXPECT_EQ(object->effects[3], last);
    EM::moveEffectDown(*object, *first);
    EXPECT_EQ(object->effects[3], first);

    EM::setFilterEffect(*object, define(u"ぼかし"));
    const auto pasted = object->effects.back();
    // The filters now run last, first, pasted. Moving pasted to last puts it directly behind, at
    // index 3, giving last, pasted, first. A null target then moves first to the front of the
    // filters, index 2, not to the front of the whole list.
    EM::moveEffectTo(*object, *pasted, last.get());
    EXPECT_EQ(object->effects[3], pasted);
    EM::moveEffectTo(*object, *first, nullptr);
    EXPECT_EQ(object->effects[2], first);
    EXPECT_EQ(EM::findEffect(object->effects, [](const auto&) { return false; }), -1);
}

TEST_F(EffectManagerTest, ResizeAsksEveryNumberItemForOneValuePerBoundary) {
    auto object = make(u"画像ファイル", 0, 0, 9);
    auto& x = effectOf(*object, 0).x;
    EXPECT_EQ(x.values.size(), 1u); // "移動無し" keeps one
    // The item needs a movement before it takes more than one value; the resize with 1 then gives
    // it two, a start and an end.
    x.setMovement(registry->findMovement(u"直線移動"));
    EM::resizeItemValues(*object->effects[0], 1);
    EXPECT_EQ(x.values.size(), 2u);
}

TEST_F(EffectManagerTest, CopyFindsEffectsByTheirUntranslatedName) {
    auto source = make(u"画像ファイル", 0, 0, 9);
    auto& file = effectOf(*source, 0).file;
    file.path = u"/media/clip.png";
    source->effects[1]->disabled = true;
    source->effects[1]->locked = true;
    Edit::Object copy(0, 0, 9);
    EM::copyEffectList(*source, copy);
    ASSERT_EQ(effectNames(copy), effectNames(*source));
    EXPECT_EQ(effectOf(copy, 0).file.path, u"/media/clip.png");
    EXPECT_TRUE(copy.effects[1]->disabled);
    // The disabled state travels with the copy, the lock does not.
    EXPECT_FALSE(copy.effects[1]->locked);
    // The copy must own separate instances, or editing it would change the source too.
    EXPECT_NE(copy.effects[0], source->effects[0]);
}

TEST_F(EffectManagerTest, ValuesAtAFrame) {
    auto object = make(u"画像ファイル", 0, 0, 100);
    auto& x = effectOf(*object, 0).x;
    x.setMovement(registry->findMovement(u"直線移動"));
    // Has to come after the movement is set and before storing, so that index 1 exists. From 0 to
    // 100 over frames 0 to 100, frame 25 then yields 25.
    EM::resizeItemValues(*object);
    x.storeValue(0.0, 0);
    x.storeValue(100.0, 1);
    const auto values = EM::getItemValues(*object, 25, false);
    EXPECT_DOUBLE_EQ(values.at(&x).value, 25.0);
    Effect::ValueOverrides given;
    // Overrides are keyed by the item's address, and a given value wins over the computed one: 7
    // instead of 25.
    given[&x] = {7.0, Effect::ValueOverride::kNoIndex};
    EXPECT_DOUBLE_EQ(EM::getItemValues(*object, 25, false, &given).at(&x).value, 7.0);

    // One division point makes two sections with three boundaries, so values 0 to 2 exist after
    // the resize.
    object->sections = {50};
    EM::resizeItemValues(*object);
    x.storeValue(30.0, 1);
    x.storeValue(60.0, 2);
    const auto boundary = EM::getSectionItemValues(*object, *object, 1);
    EXPECT_DOUBLE_EQ(boundary.at(&x).value, 30.0);
    // An index past the last boundary, here 5, yields the last value.
    EXPECT_DOUBLE_EQ(EM::getSectionItemValues(*object, *object, 5).at(&x).value, 60.0);
}

} // namespace
