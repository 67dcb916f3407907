#pragma once

#include "effect/SectionPosition.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Edit {
struct ObjectFrame;
}

namespace Effect {

class EffectItemNumber;

// Turns a number item's per-section values into the value at a time. One instance per movement lives in
// the registry and is shared by every item that uses it; movements hold no per-item state, so the render
// threads call them concurrently under the shared edit-model lock.
class MovementBase {
public:
    static constexpr int32_t kValuePerBoundary = -1;

    struct Options {
        int32_t valueCount = kValuePerBoundary;
        int32_t acceleration = -1; // -1 not offered, 0 offered and off, 1 offered and on
        int32_t deceleration = -1;
        int32_t twoPoint = 0; // >= 1: "中間点無視" on by default; 2: always exactly two values
        bool anchorBetween = true;
        bool inMenu = true;
        bool timeControl = false;
        std::vector<double> defaultParams;
        std::vector<double> defaultTimeCurve;
    };

    MovementBase(const char16_t* name, Options options);
    virtual ~MovementBase() = default;
    MovementBase(const MovementBase&) = delete;
    MovementBase& operator=(const MovementBase&) = delete;

    virtual double getValue(const EffectItemNumber& item, const SectionPosition& position,
                            const Edit::ObjectFrame& render) const;
    // The section a time-controlled position falls into; -1 for movements without time control.
    virtual int32_t getSectionIndex(const EffectItemNumber& item, const SectionPosition& position) const;
    // The section boundaries as fractions of the object's length.
    virtual std::vector<double> getSectionTimes(const EffectItemNumber& item,
                                                const ObjectFrames& object) const;
    // Whether a value is a position that anchors show and drag.
    virtual bool isValueUsed(const EffectItemNumber& item, int32_t index) const;
    virtual bool canDrawPath(const EffectItemNumber& item) const;

    // Time 0..1 mapped through the item's time curve.
    double applySpeedCurve(const EffectItemNumber& item, double time) const;

    const char16_t* name() const { return name_; }
    const Options& options() const { return options_; }
    int32_t valueCount() const { return options_.valueCount; }
    bool fixesValueCount() const { return options_.valueCount != kValuePerBoundary; }
    bool hasTimeControl() const { return options_.timeControl; }

protected:
    Options options_;

private:
    const char16_t* name_;
};

} // namespace Effect
