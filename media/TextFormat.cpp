/*
 * Turns font settings into text formats made on demand, and lays out and measures texts in them. A
 * format's font comes from its creator through get(); the line height and the trimming sign are
 * kept beside it once they have been asked for. A layout takes its own copy of the font and text,
 * so measuring and trimming work from the layout alone. Every measurement goes through shownText,
 * which decides between the full and the shortened text.
 */
#include "media/TextFormat.h"

#include "core/IniFile.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"

#include <cmath>

namespace Resource {

namespace {

struct FontSetting {
    float size;
    std::u16string family;
};

// "size[,family]" of a [Font] key; a missing key reads as empty and fails the size conversion.
FontSetting readFontSetting(const char* key) {
    const System::IniFile::VALUE& value = System::service<Setting::SettingService>().font.getValue(key);
    const std::vector<System::IniFile::VALUE> fields = value.split(",");
    FontSetting setting{fields[0].toFloat(), {}};
    // "14" gives size 14 in the default family, "14,X" gives family X, and fields after the second
    // are ignored.
    setting.family = fields.size() >= 2 ? fields[1].toString() : Setting::DefaultFamily;
    return setting;
}

} // namespace

std::shared_ptr<Media::WriteTextFormat> TextFormat::create(std::u16string family, float size) {
    return std::make_shared<Media::WriteTextFormat>(Media::WriteTextFormat{{std::move(family), size, 400}});
}

void TextFormat::createFromSetting(const char* key, std::shared_ptr<Media::WriteTextFormat>& result) {
    FontSetting setting = readFontSetting(key);
    result = create(std::move(setting.family), setting.size);
}

std::u16string TextFormat::getName() {
    return get()->font.family;
}

const std::shared_ptr<Media::TrimmingSign>& TextFormat::getTrimmingSign() {
    if (!trimmingSign)
        trimmingSign = std::make_shared<Media::TrimmingSign>();
    return trimmingSign;
}

float TextFormat::getLineHeight() {
    // Zero stands for "not measured yet", so a font that measures 0 high is measured again on each
    // call.
    if (lineHeight == 0.0f)
        lineHeight = TextLayout::getMetrics(*TextLayout::create(*this, u"")).height;
    return lineHeight;
}

namespace {

TextFormat::Creator fromSetting(const char* key) {
    return [key](std::shared_ptr<Media::WriteTextFormat>& result) {
        TextFormat::createFromSetting(key, result);
    };
}

} // namespace

// The entries must stand in the order of Index, because the list is read by position.
TextFormatList::TextFormatList()
    : formats{TextFormat(fromSetting("Control")),
              TextFormat([this](std::shared_ptr<Media::WriteTextFormat>& result) {
                  // The captured this ties the creator to this list's address, which is why the
                  // list can't be copied. Reading Control through its getters makes that format
                  // first if need be; a Control size of 20 gives 16 here.
                  TextFormat& control = formats[Control];
                  const float size = control.get()->font.size * 0.8f;
                  result = TextFormat::create(control.getName(), size);
              }),
              TextFormat(fromSetting("EditControl")),
              TextFormat(fromSetting("LayerObject")),
              TextFormat(fromSetting("PreviewTime")),
              TextFormat(fromSetting("TimeGauge")),
              TextFormat(fromSetting("LevelMeter")),
              TextFormat(fromSetting("Footer")),
              TextFormat(fromSetting("TextEdit")),
              TextFormat(fromSetting("Log"))} {
}

std::shared_ptr<Media::WriteTextLayout> TextLayout::create(TextFormat& format, std::u16string_view text) {
    auto layout = std::make_shared<Media::WriteTextLayout>();
    // A copy, so the layout keeps its font whatever happens to the format later.
    layout->font = format.get()->font;
    layout->text = std::u16string(text);
    return layout;
}

Canvas::TextMetrics TextLayout::getMetrics(const Media::WriteTextLayout& layout) {
    // A trimmed layout reports the size of its shortened text, not of the full one.
    return Canvas::measureText(layout.font, shownText(layout));
}

int32_t TextLayout::getSize(TextFormat& format, std::u16string_view text) {
    // The fresh layout has no sign, so the full text is measured; a width of 10.2 gives 11.
    return int32_t(std::ceil(getMetrics(*create(format, text)).width));
}

void TextLayout::setTrimming(Media::WriteTextLayout& layout, int32_t maxWidth,
                             const std::shared_ptr<Media::TrimmingSign>& sign) {
    // An empty sign switches trimming off: shownText then returns the text without looking at
    // maxWidth.
    layout.trimmingSign = sign;
    layout.maxWidth = float(std::max(maxWidth, 0));
}

std::u16string TextLayout::shownText(const Media::WriteTextLayout& layout) {
    if (!layout.trimmingSign)
        return layout.text;
    return Canvas::elideText(layout.font, layout.text, layout.maxWidth);
}

GdiFontList::GdiFontList() {
    const FontSetting setting = readFontSetting("Control");
    // The fraction is cut off, not rounded: 13.8 becomes 13. The two fonts differ in weight only.
    const float size = std::trunc(setting.size);
    normal = {setting.family, size, 400};
    bold = {setting.family, size, 700};
}

} // namespace Resource
