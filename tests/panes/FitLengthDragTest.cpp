#include "DropFiles.h"
#include "RowFixture.h"
#include "core/SettingValue.h"
#include "media/FontManager.h"
#include "objects/MovieLoad.h"
#include "objects/TextInput.h"
#include "panes/NumberRow.h"
#include "plugin/InputPluginService.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace TestSupport;

// Inputs that fit their object's length to an edit, on the test fonts and the built-in readers, edited
// through the sliders of their number rows: each slider moves a whole one per pixel.
class FitLengthDragTest : public RowFixture {
protected:
    void SetUp() override {
        RowFixture::SetUp();
        setSliderOption("SliderMoveMode", 0);
        Setting::DefaultFamily = u"Zelto Test";
        inputs = std::make_unique<Plugin::InputPluginService>(inputSettings);
        // 1.5 seconds at 30 frames a second.
        writeAvi(folder.path() / "clip.avi", 45, 16, 6, 30);
    }
    void TearDown() override {
        inputs.reset();
        RowFixture::TearDown();
    }

    // Five characters at two a second on frames 100 to 109: fitted, the object lasts 2.5 seconds.
    std::shared_ptr<Effect::TextInput> showText(int32_t layer, bool autoLength) {
        object = make(u"画像ファイル", layer, 100, 109);
        auto text = std::make_shared<Effect::TextInput>();
        text->text.text = u"ABCDE";
        text->size.storeValue(40, 0);
        text->displaySpeed.storeValue(2, 0);
        text->autoLength.value = autoLength;
        object->effects.front() = text;
        return text;
    }
    // The movie on frames 100 to 199: fitted, the object lasts as long as the file at its speed. Looping
    // keeps the length.
    std::shared_ptr<Effect::MovieLoad> showMovie(int32_t layer, bool loop) {
        object = make(u"画像ファイル", layer, 100, 199);
        auto movie = std::make_shared<Effect::MovieLoad>();
        movie->position.resizeValues(2);
        movie->file.setFilePath(folder.wide("clip.avi"));
        movie->loop.value = loop;
        object->effects.front() = movie;
        return movie;
    }

    // Drags the item's slider `dx` pixels to the right in two moves.
    void drag(Effect::EffectItemNumber& item, int32_t dx) {
        Component::EffectItemNumberControl row(*block, object->effects.front(), item, object, *pane,
                                               *formats);
        place(row);
        const Window::Point from = centre(row.startSlider());
        press(from);
        moveTo({from.x + dx / 2, from.y});
        moveTo({from.x + dx, from.y});
        release({from.x + dx, from.y});
    }

    std::unique_ptr<Media::FontManager> fonts = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
    System::IniFile inputSettings;
    std::unique_ptr<Plugin::InputPluginService> inputs;
    Edit::ObjectHandle object;
};

// One drag is one undo step that gives back every value and the object's length, whether the input
// fits its length to the dragged item or not.
TEST_F(FitLengthDragTest, ADragIsOneStepThatUndoesTheValuesAndTheFittedLength) {
    struct Case {
        const char* name;
        std::function<Effect::EffectItemNumber&(int32_t layer)> show;
        int32_t dx;
        int32_t fittedFrames; // the object's length after the drag; 0: unchanged
    };
    const Case cases[] = {
        // The size asks for no fitting, whatever the automatic length.
        {"text size, automatic length on",
         [this](int32_t layer) -> Effect::EffectItemNumber& { return showText(layer, true)->size; }, 20, 0},
        {"text size, automatic length off",
         [this](int32_t layer) -> Effect::EffectItemNumber& { return showText(layer, false)->size; }, 20, 0},
        // Ten characters a second: the last appears after half a second.
        {"text speed, automatic length on",
         [this](int32_t layer) -> Effect::EffectItemNumber& { return showText(layer, true)->displaySpeed; },
         8, 15},
        {"text speed, automatic length off",
         [this](int32_t layer) -> Effect::EffectItemNumber& { return showText(layer, false)->displaySpeed; },
         8, 0},
        // 150 %: the file lasts one second.
        {"movie speed",
         [this](int32_t layer) -> Effect::EffectItemNumber& { return showMovie(layer, false)->speed; }, 50,
         30},
        {"movie speed while looping",
         [this](int32_t layer) -> Effect::EffectItemNumber& { return showMovie(layer, true)->speed; }, 50, 0},
    };
    int32_t layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::EffectItemNumber& item = c.show(layer++);
        const auto length = [this] { return object->end - object->start + 1; };
        const int32_t start = object->start;
        const int32_t frames = length();
        const int32_t value = item.values.at(0);
        const size_t stepsBefore = steps();
        drag(item, c.dx);
        const int32_t dragged = value + c.dx * item.scale; // a whole one per pixel
        EXPECT_EQ(item.values.at(0), dragged);
        EXPECT_EQ(length(), c.fittedFrames ? c.fittedFrames : frames);
        EXPECT_EQ(steps(), stepsBefore + 1);
        undo->undo();
        EXPECT_EQ(item.values.at(0), value);
        EXPECT_EQ(length(), frames);
        EXPECT_EQ(object->start, start);
        undo->redo();
        EXPECT_EQ(item.values.at(0), dragged);
        EXPECT_EQ(length(), c.fittedFrames ? c.fittedFrames : frames);
    }
}

} // namespace
