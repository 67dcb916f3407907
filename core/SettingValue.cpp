#include "core/SettingValue.h"

#include "core/Log.h"
#include "core/Number.h"
#include "core/SettingService.h"

#include <algorithm>
#include <vector>

namespace Setting {

namespace {

namespace Log = System::Log;

std::vector<SettingValue::Refresh>& registry() {
    static std::vector<SettingValue::Refresh> entries;
    return entries;
}

constexpr const char* place = "Setting::SettingValue::refreshAll";

// Every layout value is a size in pixels that the panes add to and multiply; held here once, so that no
// later sum can overflow and no division meets a zero.
constexpr int32_t kSmallestSize = 1;
constexpr int32_t kLargestSize = 1024;

// A value of the "Layout" section. A missing or empty value gives the default; a value that is not
// a number gives it too, with a warning, since a broken option file must not stop the start. Keys
// without a default of their own in the program are expected in the installed style.conf and warn
// when they are missing. A number outside the sizes a layout can use is held at the nearest one, with a
// warning.
int32_t readLayoutInt(const SettingService& service, const char* key, int32_t defaultValue, bool expected) {
    const System::IniFile::SectionRef section = service.layout.find();
    const System::IniFile::VALUE& value = section.findValue(key);
    if (value.empty()) {
        if (expected) {
            Log::warn(place, u"ini file parameter invalid format(int) or undefined. section=%hs key=%hs",
                      service.layout.name, key);
        }
        return defaultValue;
    }
    const auto number = System::Number::parseInt(value.text);
    if (!number) {
        Log::warn(place, u"ini file parameter invalid format(int). %s", value.getErrorNote().c_str());
        return defaultValue;
    }
    const int32_t size = std::clamp(*number, kSmallestSize, kLargestSize);
    if (size != *number) {
        Log::warn(place, u"ini file parameter out of range(int), %d used. %s", size,
                  value.getErrorNote().c_str());
    }
    return size;
}

} // namespace

SettingValue::SettingValue(Refresh refresh) {
    registry().push_back(refresh);
}

void SettingValue::refreshAll(const SettingService& service) {
    for (const Refresh refresh : registry()) {
        refresh(service);
    }
}

std::u16string DefaultFamily;
int32_t FooterHeight = 0;
int32_t WindowSeparatorSize = 0;
int32_t ScrollBarSize = 0;
int32_t TitleHeaderHeight = 0;
int32_t SettingItemHeight = 0;
int32_t SettingItemRowHeight = 0;
int32_t ExplorerHeaderHeight = 0;
int32_t ListItemHeight = 0;

namespace {

const SettingValue defaultFamily([](const SettingService& service) {
    DefaultFamily = service.font.find().findValue("DefaultFamily").toStringOr(u"Noto Sans CJK JP");
});
const SettingValue footerHeight([](const SettingService& service) {
    FooterHeight = readLayoutInt(service, "FooterHeight", 24, false);
});
const SettingValue windowSeparatorSize([](const SettingService& service) {
    WindowSeparatorSize = readLayoutInt(service, "WindowSeparatorSize", 5, false);
});
const SettingValue scrollBarSize([](const SettingService& service) {
    ScrollBarSize = readLayoutInt(service, "ScrollBarSize", 20, false);
});
const SettingValue titleHeaderHeight([](const SettingService& service) {
    TitleHeaderHeight = readLayoutInt(service, "TitleHeaderHeight", 22, false);
});
const SettingValue settingItemHeight([](const SettingService& service) {
    SettingItemHeight = readLayoutInt(service, "SettingItemHeight", 20, true);
    SettingItemRowHeight = SettingItemHeight + 2;
});
const SettingValue explorerHeaderHeight([](const SettingService& service) {
    ExplorerHeaderHeight = readLayoutInt(service, "ExplorerHeaderHeight", 24, true);
});
const SettingValue listItemHeight([](const SettingService& service) {
    ListItemHeight = readLayoutInt(service, "ListItemHeight", 20, true);
});

} // namespace

} // namespace Setting
