#include "core/Config.h"

#include "core/IniFile.h"
#include "core/Number.h"
#include "core/Text.h"

namespace System {

Config::Parameter::Parameter(Config& group, const char* key) : key(key) {
    group.parameters.push_back(this);
}

Config::Int::Int(Config& group, const char* key, int32_t* target, int32_t defaultValue)
    : Parameter(group, key), Value(target, defaultValue) {
}

void Config::Int::load(const std::string& text) {
    *target = Number::parseInt(text).value_or(defaultValue);
}

void Config::Int::save(std::string& text) const {
    text = std::to_string(*target);
}

void Config::Int::reset() {
    *target = defaultValue;
}

Config::Float::Float(Config& group, const char* key, float* target, float defaultValue)
    : Parameter(group, key), Value(target, defaultValue) {
}

void Config::Float::load(const std::string& text) {
    *target = Number::parseFloat(text).value_or(defaultValue);
}

void Config::Float::save(std::string& text) const {
    text = Number::formatFixed(*target);
}

void Config::Float::reset() {
    *target = defaultValue;
}

Config::String::String(Config& group, const char* key, std::u16string* target,
                       std::u16string_view defaultValue)
    : Parameter(group, key), Value(target, std::u16string(defaultValue)) {
}

void Config::String::load(const std::string& text) {
    *target = toWideString(text);
}

void Config::String::save(std::string& text) const {
    text = toUtf8String(*target);
}

void Config::String::reset() {
    *target = defaultValue;
}

Config::Binding::Binding(Config& group, IniFile& document) : group(group), document(document) {
    group.load(document);
}

Config::Binding::~Binding() {
    group.save(document);
}

Config::Config(const char* section) : section(section) {
}

void Config::load(const IniFile& document) {
    if (!section) {
        return;
    }
    const IniFile::Section& stored = *document.findSection(section).section;
    for (Parameter* parameter : parameters) {
        const auto found = stored.find(std::string_view(parameter->key));
        if (found == stored.end()) {
            parameter->reset();
            continue;
        }
        parameter->load(found->second.text);
    }
}

void Config::save(IniFile& document) const {
    if (!section) {
        return;
    }
    document.getSection(section);
    for (const Parameter* parameter : parameters) {
        parameter->save(document.getValue(section, parameter->key).text);
    }
}

} // namespace System
