/*
 * Turns colours, given directly or read from the settings by key, into solid and two-stop gradient
 * brushes. The overloads taking a key read its whole colour list through styleColors, pick the
 * entries they need and pass them to the overload taking colours, which makes the brush. The
 * setting is read again on each such call.
 */
#include "media/StyleBrushes.h"

#include "core/SettingService.h"
#include "media/Color.h"

#include <algorithm>
#include <vector>

namespace Resource {

namespace {

// The colours of a [Color] key; a value that does not convert fails with the settings' message.
std::vector<Canvas::Color> styleColors(const char* key) {
    const System::IniFile::VALUE& value = System::service<Setting::SettingService>().color.getValue(key);
    std::vector<Canvas::Color> colors;
    // Every field is converted, so one bad colour fails the call even when another index was asked
    // for.
    for (const System::IniFile::VALUE& field : value.split(",")) {
        const Media::Color color = Media::toRGBA(field);
        colors.push_back({color.r, color.g, color.b, color.a});
    }
    return colors;
}

} // namespace

std::shared_ptr<Media::SolidColorBrush> ColorBrush::create(Media::RenderTarget&, Canvas::Color color) {
    return std::make_shared<Media::SolidColorBrush>(color);
}

std::shared_ptr<Media::SolidColorBrush> ColorBrush::create(Media::RenderTarget& target, const char* key) {
    return create(target, key, 0);
}

std::shared_ptr<Media::SolidColorBrush> ColorBrush::create(Media::RenderTarget& target, const char* key,
                                                           size_t index) {
    const std::vector<Canvas::Color> colors = styleColors(key);
    // With two colours, index 5 becomes 1 and gives the last. The list must hold at least one
    // colour, or the subtraction wraps around.
    return create(target, colors[std::min(index, colors.size() - 1)]);
}

std::shared_ptr<Media::LinearGradientBrush> GradientBrush::create(Media::RenderTarget&, Canvas::Color start,
                                                                  Canvas::Color end) {
    return std::make_shared<Media::LinearGradientBrush>(start, end);
}

std::shared_ptr<Media::LinearGradientBrush> GradientBrush::createFromSetting(Media::RenderTarget& target,
                                                                             const char* key) {
    const std::vector<Canvas::Color> colors = styleColors(key);
    // A single colour is both first and last, which gives an even fill.
    return create(target, colors.front(), colors.back());
}

std::shared_ptr<Media::LinearGradientBrush>
GradientBrush::createFromSetting(Media::RenderTarget& target, const char* key, float startOpacity) {
    const Canvas::Color end = styleColors(key).back();
    Canvas::Color start = end;
    // An alpha of 0.8 with a start opacity of 0.5 starts at 0.4 and ends at 0.8.
    start.a *= startOpacity;
    return create(target, start, end);
}

} // namespace Resource
