/*
 * Ties the owner's variables to keys in one section of a settings document. Parameters enlist
 * themselves in their group, and the group's load and save walk that list, each parameter
 * converting its own text. A Binding loads the group when built and saves it when destroyed; in
 * between it stands in a process-wide list, through which storeAll and reloadSection reach the
 * groups of a document.
 */
#include "core/Config.h"

#include "core/IniFile.h"
#include "core/Number.h"
#include "core/Text.h"

#include <vector>

namespace System {

Config::Parameter::Parameter(Config& group, const char* key) : key(key) {
    // The group keeps a plain pointer and never drops it, so the parameter must still exist at the
    // group's last load or save.
    group.parameters.push_back(this);
}

Config::Int::Int(Config& group, const char* key, int32_t* target, int32_t defaultValue)
    : Parameter(group, key), Value(target, defaultValue) {
}

// Text that gives no number sets the default and does not keep the member's previous value.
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

// Any stored text is accepted, so the default applies only when the key is missing.
void Config::String::load(const std::string& text) {
    *target = toWideString(text);
}

void Config::String::save(std::string& text) const {
    text = toUtf8String(*target);
}

void Config::String::reset() {
    *target = defaultValue;
}

namespace {

// The living bindings, in the order made. The list has its own lock because owners on other threads
// (readers and writers made by render workers) bind groups too.
struct BindingList {
    std::mutex mutex;
    std::vector<Config::Binding*> bindings;
};

BindingList& bindingList() {
    static BindingList list;
    return list;
}

} // namespace

Config::Binding::Binding(Config& group, IniFile& document, std::mutex* guard)
    : group(group), document(document), guard(guard) {
    // Loaded before it is listed; otherwise a storeAll on another thread could write members that
    // have no loaded values yet.
    group.load(document);
    BindingList& list = bindingList();
    std::lock_guard lock(list.mutex);
    list.bindings.push_back(this);
}

Config::Binding::~Binding() {
    {
        // Unlisted first, so that no walk on another thread can reach the group during the final
        // save or after it.
        BindingList& list = bindingList();
        std::lock_guard lock(list.mutex);
        std::erase(list.bindings, this);
    }
    group.save(document);
}

void Config::Binding::storeAll(IniFile& document) {
    BindingList& list = bindingList();
    // Held for the whole walk: a Binding being destroyed elsewhere waits here, so the listed
    // pointers stay valid.
    std::lock_guard lock(list.mutex);
    for (const Binding* binding : list.bindings) {
        if (&binding->document == &document) {
            binding->group.save(document);
        }
    }
}

void Config::Binding::reloadSection(IniFile& document, std::string_view section) {
    BindingList& list = bindingList();
    std::lock_guard lock(list.mutex);
    for (Binding* binding : list.bindings) {
        // The null test must come before the comparison, which reads the section as text.
        // Documents are matched by address, not by content.
        if (&binding->document != &document || !binding->group.section || binding->group.section != section) {
            continue;
        }
        // The list's lock is taken before the guard, so a thread that holds the guard must not
        // make or destroy a Binding, or the two could deadlock.
        if (binding->guard) {
            std::lock_guard guarded(*binding->guard);
            binding->group.load(document);
        } else {
            binding->group.load(document);
        }
    }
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
        // Resetting makes a reload forget the old value when its key has gone from the document.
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
        // `text` is a reference into the document, so the parameter writes its value in place.
        parameter->save(document.getValue(section, parameter->key).text);
    }
}

} // namespace System
