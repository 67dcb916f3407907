#pragma once

#include "core/Config.h"
#include "core/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Edit {
class Object;
}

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

namespace Effect {

class EffectBase;

// Kinds that only the menus know: aliases.
enum : uint8_t {
    kObjectAlias = 100,
    kEffectAlias = 101,
};

// Base of the entries that put an effect on the timeline: effects and aliases.
class EffectMenuDefine : public Menu::MenuDefineBase {
public:
    using MenuDefineBase::MenuDefineBase;

    virtual uint8_t getType() const = 0;
    virtual uint8_t getMediaType() const = 0;
    virtual uint8_t getUsage() const = 0;
    virtual void createObject(int32_t layer, int32_t frame) const = 0;
    virtual void setEffect(const std::shared_ptr<Edit::Object>& object, EffectBase* target,
                           bool replace) const = 0;
    virtual bool isDefineOf(const EffectBase& effect) const { return false; }
};

// The registry's entry of one effect: its prototype and the stored default values.
class EffectDefine : public EffectMenuDefine {
public:
    EffectDefine(std::shared_ptr<EffectBase> prototype, uint32_t order);

    const char16_t* getKey() const override;
    std::u16string getName() const override;
    uint8_t getType() const override;
    uint8_t getMediaType() const override;
    uint8_t getUsage() const override;
    void createObject(int32_t layer, int32_t frame) const override;
    void setEffect(const std::shared_ptr<Edit::Object>& object, EffectBase* target,
                   bool replace) const override;
    bool isDefineOf(const EffectBase& effect) const override;

    // "%Default%/" + name + ".effect", expanded.
    std::u16string getDefaultFilePath() const;
    // The prototype, with the stored defaults read into it the first time.
    EffectBase& loadDefault();
    bool saveDefault(const EffectBase& effect);
    bool deleteDefault(const EffectBase& effect);

    const std::shared_ptr<EffectBase>& prototype() const { return prototype_; }

private:
    std::shared_ptr<EffectBase> prototype_;
    bool defaultsLoaded = false;
};

// The registry's entry of one alias file: "%Alias%/" + name + "." + extension. Made again whenever an
// alias is saved; the media and usage of an effect alias are read from its file when first asked for.
class AliasDefine : public EffectMenuDefine {
public:
    AliasDefine(std::u16string name, std::u16string extension, uint8_t aliasType, uint32_t order);

    const char16_t* getKey() const override { return name_.c_str(); }
    std::u16string getName() const override { return name_; }
    uint8_t getType() const override { return aliasType_; }
    uint8_t getMediaType() const override;
    uint8_t getUsage() const override;
    // The alias commands of the timeline place the file's objects or add its effects.
    void createObject(int32_t layer, int32_t frame) const override;
    void setEffect(const std::shared_ptr<Edit::Object>& object, EffectBase* target,
                   bool replace) const override;

    std::u16string getFilePath() const;

private:
    // Reads the effect named in Effect.0; any failure leaves media at 0, so that the next call tries again.
    void readMedia() const;

    std::u16string name_;
    std::u16string extension_;
    uint8_t aliasType_;
    mutable uint8_t media_ = 0;
    mutable uint8_t usage_ = 0;
};

class MovementBase;

// The registry's entry of one movement.
class MovementDefine : public Menu::MenuDefineBase {
public:
    MovementDefine(std::shared_ptr<const MovementBase> prototype, uint32_t order);

    const char16_t* getKey() const override;
    std::u16string getName() const override;

    const std::shared_ptr<const MovementBase>& prototype() const { return prototype_; }

private:
    std::shared_ptr<const MovementBase> prototype_;
};

} // namespace Effect
