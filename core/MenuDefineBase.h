#pragma once

#include "core/Config.h"
#include "core/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Menu {

// One entry of a generated menu with the three options the user may change for it: the label (menu
// path, split at backslashes), the sort order and the hide flag. They are loaded from the section
// prefix + "." + key of zelto2.ini when the definition is made and stored there when it goes.
// UI thread only.
class MenuDefineBase {
public:
    MenuDefineBase(const char* prefix, std::u16string_view key, uint32_t order, std::u16string_view category,
                   bool visible);
    virtual ~MenuDefineBase();
    MenuDefineBase(const MenuDefineBase&) = delete;
    MenuDefineBase& operator=(const MenuDefineBase&) = delete;

    virtual const char16_t* getKey() const = 0;
    virtual std::u16string getName() const { return getKey(); }

private:
    // Declared before the options, which the group's parameters point at.
    std::string section;
    System::Config group;

public:
    std::u16string label;
    int32_t order = 0;
    int32_t hide = 0;

private:
    System::Config::String labelParameter;
    System::Config::Int orderParameter;
    System::Config::Int hideParameter;
    std::shared_ptr<System::IniFile> settings; // kept alive until the options are stored
    System::Config::Binding binding;           // last: stores the group while the parameters live
};

// Puts menu entries in their sort order; entries of the same order keep their places.
template <typename Define> void sortByOrder(std::vector<Define*>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Define* a, const Define* b) { return a->order < b->order; });
}

// The labels of the entries in entry order, each once; entries without a label add none.
template <typename Define>
std::vector<const std::u16string*> distinctLabels(const std::vector<Define*>& entries) {
    std::vector<const std::u16string*> labels;
    for (const Define* entry : entries) {
        if (entry->label.empty()) {
            continue;
        }
        const bool known = std::any_of(labels.begin(), labels.end(), [entry](const std::u16string* label) {
            return *label == entry->label;
        });
        if (!known) {
            labels.push_back(&entry->label);
        }
    }
    return labels;
}

} // namespace Menu
