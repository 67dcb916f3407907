/*
 * Builds the settings service and the helpers that load, scale and write its values. The nested
 * System part is constructed first: it loads system.conf, takes the desktop's values and loads the
 * settings document. The service then loads the style and effect options, scales the style for a
 * high-DPI screen and last runs the registered refreshes, so that these see the scaled sizes. The
 * settings document is shared through a weak pointer and lives only while someone holds it.
 */
#include "core/SettingService.h"

#include "core/Desktop.h"
#include "core/Error.h"
#include "core/Number.h"
#include "core/SettingValue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unistd.h>

namespace Setting {

namespace {

constexpr int32_t baseDpi = 96;
constexpr int32_t unknownMemorySize = 16384; // MB

// Nanoseconds of the steady clock, which changes to the system time do not move; the
// counterFrequency of 1'000'000'000 a second goes with this unit.
int64_t readCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int32_t readMemorySize() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        (void)System::Error::fromLastError("sysconf", "Setting::SettingService::System::System");
        return unknownMemorySize;
    }
    // Widened to 64 bits before the product. For example, 4194304 pages of 4096 bytes make
    // 16777216 KB, and the shift by 10 gives 16384 MB.
    const int64_t kilobytes = static_cast<int64_t>(pages) * pageSize / 1024;
    return static_cast<int32_t>(std::min<int64_t>(kilobytes >> 10, INT32_MAX));
}

// Without a Desktop service the result is empty, and the callers then keep their defaults.
std::optional<DesktopValues> queryDesktopValues() {
    const Desktop* desktop = System::findService<Desktop>();
    return desktop ? desktop->queryDesktopValues() : std::nullopt;
}

} // namespace

std::shared_ptr<System::IniFile> getSettingDocument() {
    // Weak, so this function keeps nothing alive: after the last holder lets go, the next call
    // starts a new document. No lock guards it.
    static std::weak_ptr<System::IniFile> document;
    std::shared_ptr<System::IniFile> held = document.lock();
    if (!held) {
        held = std::make_shared<System::IniFile>();
        document = held;
    }
    return held;
}

void writeSettingDocument() {
    const std::shared_ptr<System::IniFile> document = getSettingDocument();
    if (document->path().empty()) {
        return;
    }
    // Must come before the save, or the file would miss values changed since the groups were last
    // stored.
    System::Config::Binding::storeAll(*document);
    document->saveFile(document->path());
}

void loadOptionFile(System::IniFile& document, std::u16string_view name) {
    document.loadFile(u"%AppData%/" + std::u16string(name));
    document.loadFile(u"%AppInstall%/" + std::u16string(name), true);
}

std::string scaleLayoutValue(const std::string& text, double scale) {
    const std::optional<int32_t> number = System::Number::parseInt(text);
    if (!number) {
        return text;
    }
    // Hairlines of one pixel (and less) stay one pixel wide.
    if (*number <= 1) {
        return "1";
    }
    // At a scale of 1.5, 5 becomes 7.5 and rounds to 8. The lower bound matters for scales below
    // 1, where a size could round to 0.
    const double scaled = std::round(*number * scale);
    return std::to_string(static_cast<int64_t>(std::max(1.0, scaled)));
}

// At a scale of 1.5, "9,400,x" becomes "14,400": 13.5 rounds to 14, the second piece is copied as
// it is and the third is dropped.
std::string scaleFontValue(const std::string& text, double scale) {
    const size_t comma = text.find(',');
    const std::string size = text.substr(0, comma);
    if (!System::Number::parseInt(size)) {
        return text;
    }
    std::string scaled = scaleLayoutValue(size, scale);
    if (comma != std::string::npos) {
        const size_t next = text.find(',', comma + 1);
        scaled +=
            "," + text.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
    }
    return scaled;
}

SettingService::System::System() {
    loadOptionFile(systemConf, u"system.conf");
    settings = getSettingDocument();

    counterFrequency = 1'000'000'000;
    counterStart = readCounter();
    if (const std::optional<DesktopValues> desktop = queryDesktopValues()) {
        keyRepeatInterval = std::max(1, desktop->keyRepeatInterval);
        // A caret that does not blink keeps the default: the controls run their blink timer with it.
        if (desktop->caretBlinkTime > 0) {
            caretBlinkTime = desktop->caretBlinkTime;
        }
        dragDistanceX = std::max(1, desktop->dragDistance);
        dragDistanceY = std::max(1, desktop->dragDistance);
        doubleClickTime = desktop->doubleClickTime;
        screenWidth = std::max(1, desktop->screenWidth);
        screenHeight = std::max(1, desktop->screenHeight);
    }
    memorySize = readMemorySize();

    settings->loadFile(u"%AppData%/zelto2.ini");
    settings->saveOnDestroy = true;
}

SettingService::SettingService() {
    loadOptionFiles();
    editBinding_ = std::make_unique<::System::Config::Binding>(editConfig, *system.settings);
    // Before refreshAll, which copies layout sizes into globals; in the other order they would
    // hold unscaled sizes.
    applyHighDpiScale();
    SettingValue::refreshAll(*this);
}

SettingService::~SettingService() = default;

void SettingService::loadOptionFiles() {
    loadOptionFile(styleConf, u"style.conf");
    loadOptionFile(effectConf, u"effect.conf");
}

// Does nothing when HighDpiMode is missing, 0 or not a number, or when the desktop reports no
// usable dpi. A dpi of 144 gives 144 / 96 = 1.5. The values are replaced in place, so a second run
// on the same styleConf would scale them twice.
void SettingService::applyHighDpiScale() {
    // The Direct3D service owns the key; it is read here before that service exists.
    const std::string& mode = system.settings->findSection("Direct3D").findValue("HighDpiMode").text;
    if (::System::Number::parseInt(mode).value_or(0) == 0) {
        return;
    }
    const std::optional<DesktopValues> desktop = queryDesktopValues();
    if (!desktop || desktop->dpi <= 0 || desktop->dpi == baseDpi) {
        return;
    }
    const double scale = static_cast<double>(desktop->dpi) / baseDpi;
    system.highDpiScale = static_cast<float>(scale);
    for (auto& [key, value] : styleConf.getSection("Layout")) {
        value.text = scaleLayoutValue(value.text, scale);
    }
    for (auto& [key, value] : styleConf.getSection("Font")) {
        value.text = scaleFontValue(value.text, scale);
    }
}

} // namespace Setting
