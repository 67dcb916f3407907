#pragma once

#include <cstdint>
#include <string>

namespace Setting {

class SettingService;

// A refresh entry of the setting-value registry: stores one setting into one global variable.
// Entries are registered during static initialisation by the code that owns each global and run in
// registration order at the end of the settings service's construction. UI thread only.
class SettingValue {
public:
    using Refresh = void (*)(const SettingService& service);

    explicit SettingValue(Refresh refresh);
    SettingValue(const SettingValue&) = delete;
    SettingValue& operator=(const SettingValue&) = delete;

    static void refreshAll(const SettingService& service);
};

// Often-used style values, read from style.conf.
extern std::u16string DefaultFamily;
extern int32_t FooterHeight;
extern int32_t WindowSeparatorSize;
extern int32_t ScrollBarSize;
extern int32_t TitleHeaderHeight;
extern int32_t SettingItemHeight;
extern int32_t SettingItemRowHeight; // SettingItemHeight + 2
extern int32_t ExplorerHeaderHeight;
extern int32_t ListItemHeight;

} // namespace Setting
