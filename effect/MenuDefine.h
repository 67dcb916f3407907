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
    EffectBase& loadDefault();
    bool saveDefault(const EffectBase& effect);
    bool deleteDefault(const EffectBase& effect);

    const std::shared_ptr<EffectBase>& prototype() const { return prototype_; }

private:
    std::shared_ptr<EffectBase> prototype_;
    bool defaultsLoaded = false;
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
