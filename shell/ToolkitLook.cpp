/*
 * Passes the style's colours and the interface language on to the toolkit. Both functions read
 * their service at the moment of the call and keep nothing, so a later change of style or language
 * reaches the toolkit when the matching function runs again.
 */
#include "shell/ToolkitLook.h"

#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "media/Color.h"
#include "platform/ui/ToolkitLook.h"

#include <cmath>
#include <optional>

namespace Window {

namespace {

using Platform::Ui::Rgb;

// Clamps before scaling, which keeps the cast within 0 to 255: 0.5 gives 127.5 and rounds to 128,
// while 1.2 is cut to 1 and gives 255.
uint8_t byteOf(float channel) {
    return uint8_t(std::lround(std::fmin(std::fmax(channel, 0.0f), 1.0f) * 255.0f));
}

// A colour that is missing or unreadable leaves the toolkit's own; the program's brushes report it.
std::optional<Rgb> styleColour(const Setting::SettingService& settings, const char* key) {
    try {
        const Media::Color colour = Media::toRGBA(settings.color.getValue(key));
        return Rgb{byteOf(colour.r), byteOf(colour.g), byteOf(colour.b)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void applyStyleToToolkit() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    if (!settings)
        return;
    Platform::Ui::ToolkitColours colours;
    colours.window = styleColour(*settings, "Background");
    colours.text = styleColour(*settings, "Text");
    colours.disabledText = styleColour(*settings, "TextDisable");
    colours.base = styleColour(*settings, "Grouping");
    colours.button = styleColour(*settings, "ButtonBody");
    colours.highlight = styleColour(*settings, "ButtonBodySelect");
    colours.highlightedText = styleColour(*settings, "TextSelect");
    Platform::Ui::setToolkitColours(colours);
}

void applyLanguageToToolkit() {
    const Translate::TranslateService* translation = Translate::TranslateService::instance();
    // A missing service counts as built-in texts, which also keeps the null pointer from being
    // followed on the next line.
    const bool builtIn = !Translate::isEnabled() || !translation;
    Platform::Ui::setToolkitLanguage(builtIn ? u"ja" : translation->language());
}

} // namespace Window
