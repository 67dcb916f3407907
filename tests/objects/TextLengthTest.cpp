/*
 * Checks how a text object sets its own length from the time its last character takes to appear.
 * Each case puts a new object on frames 100 to 109, gives it a TextInput with the automatic length
 * on, and sends one event that carries an open update section. The handler reports through its
 * return value and the section's layoutObjects flag, and the edges are read once the section has
 * ended.
 */
#include "../timeline/TimelineFixture.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "effect/MovementLookup.h"
#include "media/FontManager.h"
#include "objects/TextInput.h"
#include "timeline/Object.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

using namespace Effect;

// Measuring a text needs the fonts, not the device.
class TextLengthTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        Setting::DefaultFamily = u"Zelto Test";
    }

    // Both members are built before SetUp runs, in this order, and the font collection stays held
    // until the test is over.
    std::shared_ptr<System::IniFile> document = Setting::getSettingDocument();
    std::unique_ptr<Media::FontManager> fonts = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
};

// Five characters at two a second: the last appears after 2.5 s, 75 frames at 30 fps.
TEST_F(TextLengthTest, TheObjectLastsUntilTheLastCharacterAppears) {
    struct Case {
        const char* name;
        int32_t kind;
        std::function<void(TextInput&, Edit::Object&)> setUp;
        // Expected both as the return value and as the layout flag of the section.
        bool fitted;
        int32_t start, end;
    };
    const auto none = [](TextInput&, Edit::Object&) {};
    // The end frame belongs to the object: from 100, 75 frames end at 100 + 75 - 1 = 174. With the
    // end kept at 109, the start becomes 109 - 75 + 1 = 35.
    const Case cases[] = {
        {"editing the text keeps the start", EffectEventRecord::kItemChanged, none, true, 100, 174},
        {"moving the start edge keeps the end", 4, none, true, 35, 109},
        {"moving the end edge keeps the start", 5, none, true, 100, 174},
        {"off without the check", EffectEventRecord::kItemChanged,
         [](TextInput& input, Edit::Object&) { input.autoLength.value = false; }, false, 100, 109},
        {"off while the speed moves", EffectEventRecord::kItemChanged,
         [](TextInput& input, Edit::Object&) {
             input.displaySpeed.setMovement(MovementLookup::current().findMovement(u"直線移動"));
         },
         false, 100, 109},
        {"off with section points", EffectEventRecord::kItemChanged,
         [](TextInput&, Edit::Object& object) { object.sections = {104}; }, false, 100, 109},
        {"off when everything shows at once", EffectEventRecord::kItemChanged,
         [](TextInput& input, Edit::Object&) { input.displaySpeed.storeValue(0, 0); }, false, 100, 109},
        {"other events leave it", EffectEventRecord::kSplit, none, false, 100, 109},
        // More frames than a length holds: as long as an object can be, not a wrapped length.
        {"a wait of ages", EffectEventRecord::kItemChanged,
         [](TextInput& input, Edit::Object&) { input.text.text = u"<w99999999999>A"; }, true, 100,
         std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Edit::ObjectHandle object = make(u"画像ファイル", 0, 100, 109);
        auto input = std::make_shared<TextInput>();
        object->effects.front() = input;
        input->autoLength.value = true;
        input->displaySpeed.storeValue(2, 0);
        input->text.text = u"ABCDE";
        // Runs after the common settings, so a case can override them.
        c.setUp(*input, *object);
        Edit::UpdateSection scope = edit->beginUpdate();
        EffectEventRecord record;
        record.kind = c.kind;
        record.scope = &scope;
        record.object = object;
        record.item = &input->text;
        EXPECT_EQ(input->handleEvent(record), c.fitted);
        EXPECT_EQ(scope.layoutObjects, c.fitted);
        scope.end();
        EXPECT_EQ(object->start, c.start);
        EXPECT_EQ(object->end, c.end);
        // Layer 0 is emptied, since the next case places its object on the same frames.
        Edit::UpdateSection cleanup = edit->beginUpdate();
        Edit::LayerObjectManager::removeObject(scene().getLayer(0), object);
        cleanup.end();
    }
}

} // namespace
