/*
 * Checks that text formats, fonts, stroke styles, brushes and the resource holder turn the values
 * of a style.conf into the expected drawing data. StyleFixture writes that file to a temporary
 * folder, points the program's paths at it and only then makes the settings service, which the
 * formats and brushes read by key. The text format tests edit values in memory through fontValue,
 * and an edit counts only if it comes before the format's first use. StyleBrushes adds a small
 * render target for the brushes to be made on. The holder test builds on the GPU fixture instead,
 * so it does the same folder, path and settings steps itself.
 */
#include "MediaGpu.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "media/RenderTarget.h"
#include "media/ResourceHolder.h"
#include "media/StyleBrushes.h"
#include "media/TextFormat.h"
#include "media/TransitionList.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using Resource::TextFormatList;
using TestSupport::thrownText;

// Compared as a prefix, so whatever the thrown text adds after these words is not checked.
constexpr const char* floatMessage = "ini file parameter invalid format(float) or undefined.";

// A style.conf of the test's own beside the program, read by a settings service made per test.
class StyleFixture : public testing::Test {
protected:
    StyleFixture() {
        // The values cover the forms a key can take: a size alone, which falls back to
        // DefaultFamily, a size with its own family after a comma, a word where a number belongs,
        // a list of two colours, a colour with alpha, and one with too few digits.
        folder.writeFile("install/style.conf", "[Font]\n"
                                               "DefaultFamily=Default Family\n"
                                               "Control=20\n"
                                               "EditControl=12,Noto Sans Mono CJK JP\n"
                                               "Log=12\n"
                                               "TimeGauge=ten\n"
                                               "[Color]\n"
                                               "Two=ff0000,0000ff\n"
                                               "Half=00ff0080\n"
                                               "Bad=ff00\n");
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        // Made here and not in a member initialiser, because the file and the paths must be in
        // place first.
        settings = std::make_unique<Setting::SettingService>();
    }

    // Returns a reference into the loaded settings, so assigning to its text changes what later
    // readers see without touching the file.
    System::IniFile::VALUE& fontValue(const char* key) { return settings->font.getValue(key); }

    TestSupport::TempFolder folder;
    std::unique_ptr<Setting::SettingService> settings;
};

using TextFormats = StyleFixture;

TEST_F(TextFormats, ComeFromTheFontSectionOnFirstUse) {
    TextFormatList formats;
    // Changed before the first use, so the format sees it.
    fontValue("Control").text = "25";
    // Control is 25 by now and the small format takes four fifths of it: 25 * 0.8 = 20. Log and
    // EditControl keep their sizes from the file.
    const struct {
        size_t index;
        const char16_t* family;
        float size;
    } cases[] = {{TextFormatList::Log, u"Default Family", 12},
                 {TextFormatList::EditControl, u"Noto Sans Mono CJK JP", 12},
                 {TextFormatList::ControlSmall, u"Default Family", 20},
                 {TextFormatList::Control, u"Default Family", 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const Canvas::TextFont& font = formats[c.index].get()->font;
        EXPECT_EQ(font.family, c.family);
        EXPECT_EQ(font.size, c.size);
        EXPECT_EQ(font.weight, 400);
        EXPECT_EQ(formats[c.index].getName(), c.family);
    }
    // The Control format already exists, so this later edit must not reach it.
    fontValue("Control").text = "30";
    EXPECT_EQ(formats[TextFormatList::Control].get()->font.size, 25) << "made once, kept";
}

TEST_F(TextFormats, SmallControlTextFollowsTheControlFamily) {
    fontValue("Control").text = "20,Other Family";
    TextFormatList formats;
    const Canvas::TextFont& small = formats[TextFormatList::ControlSmall].get()->font;
    EXPECT_EQ(small.family, u"Other Family");
    // 20 * 0.8 = 16; the family after the comma carries over unscaled.
    EXPECT_EQ(small.size, 16.0f);
}

// A missing or broken key fails at first use, not when the list is made, and the next use tries again.
TEST_F(TextFormats, BadValuesFailOnFirstUseAndRetry) {
    TextFormatList formats;
    // Neither has a usable size: the file has no LayerObject key, and TimeGauge is the word "ten".
    for (size_t index : {size_t(TextFormatList::LayerObject), size_t(TextFormatList::TimeGauge)}) {
        SCOPED_TRACE(index);
        // rfind with position 0 can match only at the start, so a result of 0 means the text
        // begins with the message.
        EXPECT_EQ(thrownText([&] { formats[index].get(); }).rfind(floatMessage, 0), 0u);
        // The failed attempt must leave no resource behind, which is what lets the next get read
        // the corrected value.
        EXPECT_FALSE(formats[index].format.resource);
    }
    fontValue("TimeGauge").text = "10";
    EXPECT_EQ(formats[TextFormatList::TimeGauge].get()->font.size, 10.0f);
}

TEST_F(TextFormats, TrimmingTakesNoNegativeWidthAndKeepsOneSign) {
    TextFormatList formats;
    auto& format = formats[TextFormatList::Log];
    const auto sign = format.getTrimmingSign();
    EXPECT_EQ(format.getTrimmingSign(), sign);
    auto layout = Resource::TextLayout::create(format, u"text");
    // A new layout starts with this wide limit until setTrimming narrows it.
    EXPECT_EQ(layout->maxWidth, 65536.0f);
    // A width of -5 is raised to 0, and the sign is stored all the same.
    Resource::TextLayout::setTrimming(*layout, -5, sign);
    EXPECT_EQ(layout->maxWidth, 0.0f);
    EXPECT_EQ(layout->trimmingSign, sign);
}

TEST_F(TextFormats, ControlFontsTakeTheWholePixelSize) {
    fontValue("Control").text = "13.7,Control Family";
    Resource::GdiFontList fonts;
    // 13.7 is cut down to 13, not rounded to 14; the bold font differs from the normal one in
    // weight only.
    EXPECT_EQ(fonts.normal, (Canvas::TextFont{u"Control Family", 13, 400}));
    EXPECT_EQ(fonts.bold, (Canvas::TextFont{u"Control Family", 13, 700}));
}

TEST(StrokeStyles, AreTheFourOfTheStyle) {
    Resource::StrokeStyleList styles;
    // Anchor and Dash differ only in their dash lengths; Round and Bevel have an empty dash list.
    const struct {
        size_t index;
        Canvas::StrokeStyle expected;
    } cases[] = {
        {Resource::StrokeStyleList::Anchor, {Canvas::Cap::Flat, Canvas::Join::Miter, 10, {3, 3}}},
        {Resource::StrokeStyleList::Dash, {Canvas::Cap::Flat, Canvas::Join::Miter, 10, {2, 2}}},
        {Resource::StrokeStyleList::Round, {Canvas::Cap::Round, Canvas::Join::Round, 1, {}}},
        {Resource::StrokeStyleList::Bevel, {Canvas::Cap::Flat, Canvas::Join::Bevel, 1, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const Canvas::StrokeStyle& style = styles[c.index].createResource()->style;
        EXPECT_EQ(style.cap, c.expected.cap);
        EXPECT_EQ(style.join, c.expected.join);
        EXPECT_EQ(style.miterLimit, c.expected.miterLimit);
        EXPECT_EQ(style.dashes, c.expected.dashes);
    }
}

class StyleBrushes : public StyleFixture {
protected:
    Media::Direct2DService direct2d;
    Media::WindowPicture picture{4, 4};
    // Built from picture, so it must stay declared after it; members are made in declaration order
    // and destroyed in reverse.
    Media::RenderTarget window{picture};
};

TEST_F(StyleBrushes, ColourListsGiveTheColourAtTheIndexOrTheLast) {
    const Canvas::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const struct {
        size_t index;
        // Index 5 is past the end of the two colours and gives the last one, blue.
        Canvas::Color expected;
    } cases[] = {{0, red}, {1, blue}, {5, blue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // std::get throws if the brush holds something other than a plain colour, so this checks
        // the kind of brush as well.
        EXPECT_EQ(std::get<Canvas::Color>(Resource::ColorBrush::create(window, "Two", c.index)->brush),
                  c.expected);
    }
    // The fourth pair of digits is alpha: hex 80 is 128, giving 128 / 255.
    EXPECT_EQ(std::get<Canvas::Color>(Resource::ColorBrush::create(window, "Half")->brush),
              (Canvas::Color{0, 1, 0, 128 / 255.0f}));
}

TEST_F(StyleBrushes, GradientsRunOverTheListOrFadeInTheLastColour) {
    auto gradient = Resource::GradientBrush::createFromSetting(window, "Two");
    EXPECT_EQ(gradient->gradient().startColor, (Canvas::Color{1, 0, 0, 1}));
    EXPECT_EQ(gradient->gradient().endColor, (Canvas::Color{0, 0, 1, 1}));
    // With an opacity given, both ends use the last colour of the list, and the start's alpha is
    // multiplied by it: blue at 0 fading in to full blue.
    auto fading = Resource::GradientBrush::createFromSetting(window, "Two", 0.0f);
    EXPECT_EQ(fading->gradient().startColor, (Canvas::Color{0, 0, 1, 0}));
    EXPECT_EQ(fading->gradient().endColor, (Canvas::Color{0, 0, 1, 1}));
    auto half = Resource::GradientBrush::createFromSetting(window, "Half", 0.5f);
    // The factor scales the colour's own alpha and does not replace it: 128 / 255 * 0.5 = 64 /
    // 255.
    EXPECT_FLOAT_EQ(half->gradient().startColor.a, 64 / 255.0f);
}

TEST_F(StyleBrushes, BadOrMissingColoursFailWithTheSettingsMessage) {
    for (const char* key : {"Bad", "Missing"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(thrownText([&] {
                      Resource::ColorBrush::create(window, key);
                  }).rfind("ini file parameter invalid format(RGB) or undefined.", 0),
                  0u);
    }
}

class DrawingResources : public MediaGpu::Test {
protected:
    TestSupport::TempFolder folder;
};

// The holder's lists serve the pictures made while it lives; the ones before it come back after it.
TEST_F(DrawingResources, HolderRegistersItsListsWhileItLives) {
    // Control is the only key needed here, since the other text formats read theirs on first use.
    folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    Setting::SettingService settings;
    // A copy, not a reference, so it still holds the earlier pointers once the holder has put its
    // own in place.
    const Resource::SharedShaderLists before = Resource::sharedShaderLists();
    {
        Resource::ResourceHolder holder;
        EXPECT_EQ(&Resource::ResourceHolder::Get(), &holder);
        EXPECT_EQ(Resource::sharedShaderLists().shaderList, holder.shaders.get());
        EXPECT_EQ(Resource::sharedShaderLists().blendStates, &holder.blendStates);
        EXPECT_EQ(holder.gdiFonts.bold.size, 12.0f);
        // An assert, because the next line dereferences the pointer.
        ASSERT_TRUE(holder.transitions);
        EXPECT_EQ(holder.transitions->names().front(), u"ワイプ(円)");
        // Making the holder does not yet make this texture.
        EXPECT_FALSE(holder.shuffledRampTexture.onThisDevice().resource);
    }
    // The inner block has ended and destroyed the holder, so the earlier lists must be back and
    // the service lookup must find nothing.
    EXPECT_EQ(Resource::sharedShaderLists().shaderList, before.shaderList);
    EXPECT_EQ(Resource::sharedShaderLists().samplerStates, before.samplerStates);
    EXPECT_EQ(System::findService<Resource::ResourceHolder>(), nullptr);
}

} // namespace
