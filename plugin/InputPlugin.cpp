/*
 * Keeps what input plugins have in common: their descriptive texts and flags, and two stored
 * settings, a priority and a list of extensions. The settings exist only once bindSettings has
 * run, and their accessors assert that. An empty extension setting stands for the extensions of
 * the file filter: getExtList falls back to them, and setExtSetting turns a text equal to them
 * back into an empty one.
 */
#include "plugin/InputPlugin.h"

#include "core/CaseFold.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/Text.h"

#include <cassert>

namespace Plugin {

// The group is declared before its members and parameters, the binding last, so the binding stores the
// group while the parameters still exist.
struct InputPlugin::Settings {
    Settings(const std::u16string& name, System::IniFile& document, int32_t defaultPriority)
        : section("Input." + System::toUtf8String(name)), config(section.c_str()),
          priorityParameter(config, "priority", &priority, defaultPriority),
          extParameter(config, "ext", &ext, u""), binding(config, document) {}

    // Comes before config, whose constructor is given these characters.
    const std::string section;
    System::Config config;
    int32_t priority = 0;
    std::u16string ext;
    System::Config::Int priorityParameter;
    System::Config::String extParameter;
    System::Config::Binding binding;
};

InputPlugin::InputPlugin(std::u16string name, std::u16string fileFilter, std::u16string information,
                         uint32_t flags)
    : name_(std::move(name)), fileFilter_(std::move(fileFilter)), information_(std::move(information)),
      flags_(flags) {
}

InputPlugin::~InputPlugin() = default;

// A plugin with a settings dialog has to override this, as the base version throws.
void InputPlugin::showSetting(void*) {
    throw System::Error::withNote("Plugin::InputPlugin::showSetting", "not implement.");
}

void InputPlugin::bindSettings(System::IniFile& document, int32_t defaultPriority) {
    settings_ = std::make_unique<Settings>(name_, document, defaultPriority);
}

int32_t InputPlugin::priority() const {
    assert(settings_);
    return settings_->priority;
}

void InputPlugin::setPriority(int32_t priority) {
    assert(settings_);
    settings_->priority = priority;
}

const std::u16string& InputPlugin::extSetting() const {
    assert(settings_);
    return settings_->ext;
}

// A setting of " PNG, ,jpg" gives "png" and "jpg". A setting of just "," is not empty, so it gives
// an empty list rather than the filter's extensions.
std::vector<std::u16string> InputPlugin::getExtList() const {
    if (extSetting().empty())
        return System::FileName::getFilterExtensions(fileFilter_.c_str());
    std::vector<std::u16string> list;
    for (std::u16string entry : System::String::splitWide(extSetting(), u',')) {
        System::String::trim(entry);
        if (!entry.empty())
            list.push_back(System::toLowerText(entry));
    }
    return list;
}

std::u16string InputPlugin::defaultExtText() const {
    std::u16string text;
    for (const std::u16string& extension : System::FileName::getFilterExtensions(fileFilter_.c_str())) {
        if (!text.empty())
            text += u',';
        text += extension;
    }
    return text;
}

void InputPlugin::setExtSetting(const std::u16string& text) {
    assert(settings_);
    // The comparison is exact, so another order, case or spacing is stored as typed. Storing empty
    // for the default lets the list follow the filter if that changes.
    settings_->ext = text == defaultExtText() ? std::u16string() : text;
}

} // namespace Plugin
