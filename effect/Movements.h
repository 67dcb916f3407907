/*
 * Declares the built-in movements, which differ in how they turn an item's values and a position
 * into one number. Each constructor hands its name and options to the base, and getValue does the
 * work. The time-controlled pair shares a base that turns progress into a section and a fraction,
 * using section lengths that the derived class supplies.
 */
#pragma once

#include "effect/MovementBase.h"

#include <cstdint>
#include <string_view>

namespace Effect {

// "移動無し" and "再生範囲": the first value.
class NoMove : public MovementBase {
public:
    NoMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;

protected:
    // Lets a derived movement reuse getValue under its own name and options.
    NoMove(const char16_t* name, Options options);
};

class MovieRange : public NoMove {
public:
    MovieRange();
};

// Runs straight from value to value within the given section, with optional easing at the object's
// two ends.
class LinearMove : public MovementBase {
public:
    LinearMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;
};

// Base of the two time-controlled movements: the time curve runs over the whole object and the position
// is spread over the sections by their lengths.
class TimeControlledMove : public MovementBase {
public:
    // The fraction is measured within the section. It can be negative or exceed 1 when the speed
    // curve leaves its range, and the movements then extrapolate.
    struct Position {
        int32_t section = 0;
        double fraction = 0.0;
    };

    int32_t getSectionIndex(const EffectItemNumber& item, const SectionPosition& position) const override;
    std::vector<double> getSectionTimes(const EffectItemNumber& item,
                                        const ObjectFrames& object) const override;

protected:
    using MovementBase::MovementBase;
    // One length per stretch between neighbouring values, in any unit, since only the ratios
    // count. With fewer than two values the list is empty.
    virtual std::vector<double> sectionLengths(const EffectItemNumber& item) const = 0;
    Position timedPosition(const EffectItemNumber& item, const std::vector<double>& lengths,
                           double progress) const;
};

class LinearSpeed : public TimeControlledMove {
public:
    LinearSpeed();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;

protected:
    std::vector<double> sectionLengths(const EffectItemNumber& item) const override;
};

// A smooth curve through the points whose timing follows the section lengths in the object.
class InterpolationMove : public MovementBase {
public:
    InterpolationMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;
};

// A smooth curve through the points whose timing follows the distances between them.
class InterpolationSpeed : public TimeControlledMove {
public:
    InterpolationSpeed();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;

protected:
    std::vector<double> sectionLengths(const EffectItemNumber& item) const override;
};

// Wanders smoothly between the first two values. The course is computed from a seed, so any time
// can be asked for in any order with the same result.
class RandomMove : public MovementBase {
public:
    RandomMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;
    bool canDrawPath(const EffectItemNumber& item) const override;

    // The part of the generator's seed that comes from the item.
    static uint32_t hashSeed(const EffectItemNumber& item);
    // Random number in [0, 1) for step m of the sequence with seed s.
    static float random(int32_t seed, int64_t m);
};

// Jumps at each section boundary and holds the value in between.
class TeleportationMove : public MovementBase {
public:
    TeleportationMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;
    bool isValueUsed(const EffectItemNumber& item, int32_t index) const override;
};

// Starts at the first value and changes at the constant rate given by the second.
class SpeedMove : public MovementBase {
public:
    SpeedMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;
    bool isValueUsed(const EffectItemNumber& item, int32_t index) const override;
};

} // namespace Effect
