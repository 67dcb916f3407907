#pragma once

#include "core/IniFile.h"
#include "core/MenuDefineBase.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Edit {
class Object;
}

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
    EffectBase& loadDefault() const;
    bool saveDefault(const EffectBase& effect);
    bool deleteDefault(const EffectBase& effect);

    const std::shared_ptr<EffectBase>& prototype() const { return prototype_; }

private:
    std::shared_ptr<EffectBase> prototype_;
    mutable bool defaultsLoaded = false; // a cache: reading the stored defaults changes no meaning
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
