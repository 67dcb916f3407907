#pragma once

#include "effect/EffectItem.h"
#include "effect/SectionPosition.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Edit {
struct ObjectFrame;
}

namespace Effect {

class EffectItemNumberGroup;
class MovementBase;
class MovementDefine;

// Flag bits of a number item.
enum NumberFlag : uint32_t {
    kFlagAcceleration = 1u << 0,   // "加速"
    kFlagDeceleration = 1u << 1,   // "減速"
    kFlagIgnoreSections = 1u << 2, // "中間点無視": the whole object is one section
};

// Anchor target meaning "every value the movement uses".
constexpr int32_t kAllSections = 100000000;

class EffectItemNumber;

// A value to use instead of the default when a section point is added or removed.
struct ValueOverride {
    static constexpr uint32_t kNoIndex = 0xFFFFFFFF;
    double value = 0.0;
    uint32_t index = kNoIndex;
};
using ValueOverrides = std::unordered_map<const EffectItemNumber*, ValueOverride>;

// A number that changes over an object's time: one value per section boundary, stored in step units
// (value x scale), turned into the value at a time by its movement. Written on the UI thread under the
// exclusive edit-model lock; the render threads only read it under the shared lock.
class EffectItemNumber : public EffectItem {
public:
    EffectItemNumber(ItemList& list, std::u16string name, double defaultValue, double minimum, double maximum,
                     double step, uint8_t code = kItemNumber);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;
    // The older movement field is rewritten in the current form first, unless `current` says the value
    // has that form already.
    void fromSboString(std::string_view value, std::u16string_view key, std::u16string_view effectName,
                       bool current) override;

    // For movements that fix the number of values.
    void setMovement(const MovementBase& newMovement);

    double getValue(const Edit::ObjectFrame& render) const;
    double getValueAtFrame(const Edit::ObjectFrame& render, int32_t frame) const;
    double getValueAtTime(const Edit::ObjectFrame& render, double time) const;
    // Section index plus the fraction of the section reached (the whole object with flag bit 2).
    double getSectionProgress(const Edit::ObjectFrame& render, double time) const;

    void storeValue(double value, int32_t index);
    bool addValue(double delta, int32_t index);
    int32_t clampValueIndex(int32_t index) const;
    // Value k in item units, with k clamped into the values.
    double valueAt(int32_t index) const;
    void resizeValues(int32_t wanted);
    void updateMovementFlags(int32_t sectionPointCount);
    const std::vector<double>& copyMovementParams();
    void insertValue(int32_t index, const ValueOverrides* overrides);
    void resetValue(int32_t index, const ValueOverrides* overrides);

    // Anchor drags: `section` names a boundary, or kAllSections for every used value.
    bool setSectionValue(int32_t section, int32_t sectionCount, double value);
    bool setCurrentValue(int32_t section, int32_t sectionCount, double delta);
    bool isSectionEditable(const Edit::ObjectFrame& render) const;
    // The same test for an item with `valueCount` values.
    static bool isSectionEditable(const Edit::ObjectFrame& render, size_t valueCount);

    // For a grouped item, the member `offset` places further on when it moves the same way; else itself.
    const EffectItemNumber& getGroupPartner(int offset) const;

    // First, where they fill the room after the base's fields.
    bool visible = true;
    uint32_t flags = 0;

    std::vector<int32_t> values;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
    int32_t scale;
    const MovementBase* movement;
    std::vector<double> timeCurve;
    std::vector<double> movementParams;
    EffectItemNumberGroup* group = nullptr;
    const char16_t* unit = nullptr;
    // Shown by the row instead of the value 0 ("既定値", "---"), or null.
    const char16_t* zeroText = nullptr;
    // Adds the movements this item's movement menu offers beyond the registered ones; set by the owner.
    std::function<void(std::vector<MovementDefine*>&)> extraMovements;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;

private:
    SectionPosition positionAt(const Edit::ObjectFrame& render, int32_t frame, double time) const;
    bool fixedCount() const;
    // Fails for a value whose stored units do not fit the value list.
    void checkStorable(double value) const;
    bool changeValue(int32_t index, double amount, bool isDelta);
    bool dragValues(int32_t section, int32_t sectionCount, double amount, bool isDelta);
};

} // namespace Effect
