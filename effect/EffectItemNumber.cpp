/*
 * Implements the number item, whose values are integers in units of 1 / scale and whose movement
 * turns them into one value for a given frame or time. Reads work out a section position and pass
 * it to the movement, while edits go through storeValue or addValue, which round to units and
 * clamp to the item's range. The movement and the flags together decide how many values there are,
 * so both have to be set before resizeValues runs. The text form carries values, movement, flags,
 * parameters and curve, and is parsed completely before the item changes.
 */
#include "effect/EffectItemNumber.h"

#include "core/Error.h"
#include "core/Text.h"
#include "effect/EffectItems.h"
#include "effect/EffectSection.h"
#include "effect/MovementBase.h"
#include "effect/MovementLookup.h"
#include "effect/NumberText.h"
#include "effect/ObjectFrame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace Effect {
namespace {

// Kept as doubles, which hold both limits exactly, so that values can be clamped before they are
// cast.
constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

// Nearest integer (halves away from zero), held inside the 32-bit range.
int32_t saturatedUnits(double value) {
    if (std::isnan(value))
        return 0;
    // The clamp has to come before the cast, because casting a double outside the integer range is
    // undefined.
    return static_cast<int32_t>(std::clamp(std::round(value), kInt32Min, kInt32Max));
}

// A step that is not a positive finite number (which script headers can give) counts as 1.
double usableStep(double step) {
    return std::isfinite(step) && step > 0.0 ? step : 1.0;
}

// Decides whether units can be written as plain decimals: 100 goes to 10 and then 1 and passes,
// while 20 stops at 2 and fails.
bool isPowerOfTen(int32_t scale) {
    while (scale >= 10 && scale % 10 == 0)
        scale /= 10;
    return scale == 1;
}

int32_t decimalDigits(int32_t scale) {
    int32_t digits = 0;
    for (; scale >= 10; scale /= 10)
        ++digits;
    return digits;
}

// Value text of v step units.
std::string valueText(int32_t value, int32_t scale) {
    if (!isPowerOfTen(scale)) {
        // Shortest text that reads back to the same double, and so to the same units.
        char buffer[64];
        // The quotient of two 32-bit integers fits the buffer with room to spare in shortest fixed
        // form, so error is not looked at.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer,
                                                static_cast<double>(value) / scale, std::chars_format::fixed);
        return std::string(buffer, end);
    }
    // Works on the digits alone, without floating point. For -5 at scale 100 there are 2 decimals:
    // "5" is padded to "005", becomes "0.05" and then "-0.05".
    const int32_t digits = decimalDigits(scale);
    // Widened first, since the magnitude of the smallest 32-bit integer does not fit in 32 bits.
    std::string text = std::to_string(std::llabs(static_cast<long long>(value)));
    if (text.size() < static_cast<size_t>(digits) + 1)
        text.insert(0, digits + 1 - text.size(), '0');
    if (digits > 0)
        text.insert(text.size() - digits, 1, '.');
    if (value < 0)
        text.insert(0, 1, '-');
    return text;
}

// A time that scripts pass, held to what frame numbers can count; no time at all is the object's start.
double countableTime(double time, const ObjectFrames& object) {
    if (std::isnan(time))
        return object.start;
    return std::clamp(time, kInt32Min, kInt32Max);
}

// The text before the next separator; the rest keeps what follows it. Read on an empty rest after a
// trailing separator, it gives the empty last piece.
std::string_view takePiece(std::string_view& rest, char separator) {
    const size_t end = rest.find(separator);
    const std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return piece;
}

// The item's entry among the overrides, or null.
const ValueOverride* findOverride(const ValueOverrides* overrides, const EffectItemNumber& item) {
    if (!overrides)
        return nullptr;
    const auto found = overrides->find(&item);
    return found == overrides->end() ? nullptr : &found->second;
}

// The stored value of an added or reset point: the override's value, else the default.
int32_t newPointValue(const EffectItemNumber& item, const ValueOverride* entry) {
    if (!entry)
        return item.defaultValue;
    return std::clamp(saturatedUnits(entry->value * item.scale), item.minimum, item.maximum);
}

std::vector<double> parseNumbers(std::string_view text) {
    std::vector<double> numbers;
    numbers.reserve(std::count(text.begin(), text.end(), ',') + 1);
    for (std::string_view rest = text;;) {
        // Asked before the piece is taken, because afterwards the rest is empty both for "1" and
        // for "1,". The second form still has an empty last piece to hand to the parser.
        const bool last = rest.find(',') == std::string_view::npos;
        numbers.push_back(parseFiniteDouble(takePiece(rest, ',')));
        if (last)
            return numbers;
    }
}

} // namespace

EffectItemNumber::EffectItemNumber(ItemList& list, std::u16string name, double defaultValue, double minimum,
                                   double maximum, double step, uint8_t code)
    : EffectItem(list, code, std::move(name)) {
    step = usableStep(step);
    // A step of 0.01 gives scale 100. A step of 5 would round to 0, so the scale is held to at
    // least 1 and stays usable as a divisor.
    scale = std::max(1, saturatedUnits(1.0 / step));
    // Values are held in units of 1 / scale. A step that is no whole fraction of 1 (5, 0.3, which script
    // headers can give) is no such unit, so its range and default are scaled like every stored value.
    const bool stepIsUnit = std::abs(scale * step - 1.0) < 1e-6;
    // With step 0.3 the scale is 3, and 3 * 0.3 = 0.9 is not 1, so 6 is stored as 6 * 3 = 18 and
    // reads back as 6. Dividing by the step would store 20 and read back as 6.67.
    const auto toUnits = [&](double value) {
        return saturatedUnits(stepIsUnit ? value / step : value * scale);
    };
    this->defaultValue = toUnits(defaultValue);
    this->minimum = toUnits(minimum);
    this->maximum = toUnits(maximum);
    // A range given upside down (script headers can) is turned round, so that clamping stays defined.
    if (this->minimum > this->maximum)
        std::swap(this->minimum, this->maximum);
    movement = &MovementLookup::current().defaultMovement();
    // Holds at least one value even if the movement asks for none, because clampValueIndex throws
    // on an empty list.
    values.assign(std::max(1, movement->valueCount()), this->defaultValue);
}

void EffectItemNumber::assign(const EffectItem& source) {
    // The reference cast throws for an item of another class, before anything is copied. Name,
    // visibility and group are not carried over.
    const auto& other = dynamic_cast<const EffectItemNumber&>(source);
    values = other.values;
    defaultValue = other.defaultValue;
    minimum = other.minimum;
    maximum = other.maximum;
    scale = other.scale;
    movement = other.movement;
    timeCurve = other.timeCurve;
    movementParams = other.movementParams;
    flags = other.flags;
}

bool EffectItemNumber::equals(const EffectItem& other) const {
    const auto& o = dynamic_cast<const EffectItemNumber&>(other);
    return values == o.values && defaultValue == o.defaultValue && minimum == o.minimum &&
           maximum == o.maximum && scale == o.scale && movement == o.movement && timeCurve == o.timeCurve &&
           movementParams == o.movementParams && flags == o.flags;
}

std::unique_ptr<EffectItem> EffectItemNumber::clone() const {
    return std::make_unique<EffectItemNumber>(*this);
}

std::string EffectItemNumber::toString() const {
    // The default movement is saved as its first value alone, without a comma, which is how
    // fromString recognises the plain form.
    if (movement == &MovementLookup::current().defaultMovement())
        return valueText(values[clampValueIndex(0)], scale);
    std::string text;
    // Every value is followed by a comma, so the movement name can come straight after. Values 100
    // and 250 at scale 100 with flags 0 give "1.00,2.50,name,0".
    for (const int32_t value : values)
        text += valueText(value, scale) + ",";
    text += System::toUtf8String(movement->name());
    // Written as the signed number the reader takes, so that every flag word reads back.
    text += "," + std::to_string(static_cast<int32_t>(flags));
    if (!movementParams.empty())
        text += "|" + formatShortDecimals(movementParams);
    // Six decimals would merge curve points that lie closer together.
    if (!timeCurve.empty())
        text += "|" + formatExactDecimals(timeCurve);
    return text;
}

// Tests only that the units fit in 32 bits. The item's own minimum and maximum raise no error
// here, as storeValue clamps to them.
void EffectItemNumber::checkStorable(double value) const {
    const double units = std::round(value * scale);
    if (units < kInt32Min || units > kInt32Max)
        throw std::out_of_range("stod argument out of range");
}

void EffectItemNumber::fromString(std::string_view text) {
    // Without a comma before the first "|" the text is one plain value, and nothing needs splitting.
    if (text.substr(0, text.find('|')).find(',') == std::string_view::npos) {
        const double value = parseFiniteDouble(text);
        // Both steps that can reject the text come before the first change, so a bad plain value
        // leaves the item untouched.
        checkStorable(value);
        movement = &MovementLookup::current().defaultMovement();
        timeCurve.clear();
        flags = 0;
        // The single slot must exist before storeValue runs, since that ignores an index outside
        // the list.
        values.assign(1, defaultValue);
        storeValue(value, 0);
        return;
    }
    // "v0,v1,...,movement,flags" then "|params" and "|curve" when the movement takes them; pieces are read
    // in place.
    std::string_view parts = text;
    std::string_view fields = takePiece(parts, '|');
    // The last two fields are the movement and the flags: "1.00,2.50,name,0" has 3 commas, so 4
    // fields and 2 values. Fewer than one value is an error.
    const auto count = static_cast<int32_t>(std::count(fields.begin(), fields.end(), ',') + 1) - 2;
    if (count < 1)
        throw System::Error::withNote("Effect::EffectItemNumber::fromString", "invalid effect parameter.");
    // Everything is read before anything changes, so a bad text leaves the item as it was.
    std::vector<double> numbers;
    numbers.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        numbers.push_back(parseFiniteDouble(takePiece(fields, ',')));
        checkStorable(numbers.back());
    }
    const MovementBase& newMovement =
        MovementLookup::current().findMovement(System::toWideString(takePiece(fields, ',')));
    const auto newFlags = static_cast<uint32_t>(parseInt(fields));
    std::vector<double> params, curve;
    bool partLeft = text.find('|') != std::string_view::npos;
    if (partLeft && !newMovement.options().defaultParams.empty()) {
        // Looks for a second "|" before the parameters are taken. In "|5|0.1" the curve part
        // remains, and in "|5" nothing does. For a movement without parameters the first part is
        // already the curve.
        partLeft = parts.find('|') != std::string_view::npos;
        params = parseNumbers(takePiece(parts, '|'));
    }
    if (partLeft && newMovement.hasTimeControl())
        curve = parseNumbers(takePiece(parts, '|'));

    movement = &newMovement;
    movementParams = std::move(params);
    timeCurve = std::move(curve);
    flags = newFlags;
    // Needs the new movement and flags, which decide the real count. If that is lower than the
    // number of values in the text, storeValue drops the surplus.
    resizeValues(count);
    for (int32_t i = 0; i < count; ++i)
        storeValue(numbers[i], i);
}

void EffectItemNumber::fromSboString(std::string_view value, std::u16string_view, std::u16string_view,
                                     bool current) {
    // Text not marked as current passes through convertTrackMode before it is parsed.
    fromString(current ? std::string(value) : convertTrackMode(value));
}

// Changes only the movement and, where that fixes the count, the list length. Flags, curve and
// parameters still belong to the previous movement until updateMovementFlags is called.
void EffectItemNumber::setMovement(const MovementBase& newMovement) {
    movement = &newMovement;
    if (newMovement.fixesValueCount())
        values.resize(std::max(1, newMovement.valueCount()), defaultValue);
}

SectionPosition EffectItemNumber::positionAt(const Edit::ObjectFrame& render, int32_t frame,
                                             double time) const {
    if (flags & kFlagIgnoreSections)
        return wholeObjectPosition(render.objectFrames, time);
    SectionPosition position;
    getSectionPosition(position, render.objectFrames, frame, time);
    return position;
}

double EffectItemNumber::getValue(const Edit::ObjectFrame& render) const {
    // Uses the section already held in render. Only an item that ignores sections needs a position
    // over the whole object worked out.
    if (flags & kFlagIgnoreSections)
        return movement->getValue(*this, wholeObjectPosition(render.objectFrames, render.time), render);
    return movement->getValue(*this, render.section, render);
}

double EffectItemNumber::getValueAtFrame(const Edit::ObjectFrame& render, int32_t frame) const {
    return movement->getValue(*this, positionAt(render, frame, frame), render);
}

double EffectItemNumber::getValueAtTime(const Edit::ObjectFrame& render, double time) const {
    // Has to precede the cast to a frame number, which is undefined for NaN or a time beyond 32
    // bits.
    time = countableTime(time, render.objectFrames);
    return movement->getValue(*this, positionAt(render, static_cast<int32_t>(time), time), render);
}

double EffectItemNumber::getSectionProgress(const Edit::ObjectFrame& render, double time) const {
    time = countableTime(time, render.objectFrames);
    const SectionPosition position = positionAt(render, static_cast<int32_t>(time), time);
    if (flags & kFlagIgnoreSections)
        return position.progress;
    // The whole part is the section and the fraction is the way through it: index 1 with local
    // time 15 of length 30 gives 1.5. An item that ignores sections gives its progress over the
    // whole object instead.
    return position.index + position.localTime / position.length;
}

void EffectItemNumber::storeValue(double value, int32_t index) {
    // A bad index or NaN is dropped silently, and callers such as fromString count on that for
    // surplus values.
    if (index < 0 || index >= static_cast<int32_t>(values.size()) || std::isnan(value))
        return;
    // Clamped as a double, before the cast, so a huge input lands on a limit: at scale 100, 1.234
    // is stored as 123.
    values[index] =
        static_cast<int32_t>(std::clamp(std::round(value * scale), double(minimum), double(maximum)));
}

bool EffectItemNumber::addValue(double delta, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(values.size()) || std::isnan(delta))
        return false;
    // The delta is rounded to units by itself, so 0.004 at scale 100 moves nothing and returns
    // false. The sum is a double and cannot overflow before it is clamped.
    const double moved = values[index] + std::round(delta * scale);
    const auto result = static_cast<int32_t>(std::clamp(moved, double(minimum), double(maximum)));
    const bool changed = result != values[index];
    values[index] = result;
    return changed;
}

int32_t EffectItemNumber::clampValueIndex(int32_t index) const {
    // Without a value there is no valid index, and clamp would get an upper bound below the lower
    // one, which is undefined.
    if (values.empty())
        throw System::Error::withNote("Effect::EffectItemNumber::clampValueIndex",
                                      "item value index out of range.");
    return std::clamp(index, 0, static_cast<int32_t>(values.size()) - 1);
}

double EffectItemNumber::valueAt(int32_t index) const {
    return static_cast<double>(values[clampValueIndex(index)]) / scale;
}

void EffectItemNumber::resizeValues(int32_t wanted) {
    int32_t count = wanted;
    if (movement->fixesValueCount())
        count = movement->valueCount();
    else if (flags & kFlagIgnoreSections)
        count = 2;
    // The list never becomes empty: every read needs a value.
    count = std::max(count, 1);
    const auto size = static_cast<int32_t>(values.size());
    if (count < size) {
        // Shrinking keeps the end value and drops those before it: {10, 20, 30} cut to 2 becomes
        // {10, 30}.
        const int32_t last = values.back();
        values.resize(count);
        values.back() = last;
    } else if (count > size) {
        // Growing repeats the end value: {10, 30} extended to 4 becomes {10, 30, 30, 30}.
        values.resize(count, values.empty() ? defaultValue : values.back());
    }
}

void EffectItemNumber::updateMovementFlags(int32_t sectionPointCount) {
    const auto& options = movement->options();
    uint32_t wanted = 0;
    if (options.acceleration == 1)
        wanted |= kFlagAcceleration;
    if (options.deceleration == 1)
        wanted |= kFlagDeceleration;
    if (options.twoPoint >= 1)
        wanted |= kFlagIgnoreSections;
    const bool changed = wanted != flags;
    // Set before the resize, because resizeValues reads the flag that ignores sections.
    flags = wanted;
    if (changed)
        resizeValues(sectionPointCount + 2);
    // Curve and parameters go back to the movement's defaults on every call, even when the flags
    // stay the same, so custom ones are lost.
    timeCurve = options.defaultTimeCurve;
    movementParams = options.defaultParams;
}

const std::vector<double>& EffectItemNumber::copyMovementParams() {
    const auto& defaults = movement->options().defaultParams;
    // Parameters whose number does not match the movement are replaced as a whole by its defaults.
    // The result refers to the item's own list, so later changes to that list show through it.
    if (movementParams.size() != defaults.size())
        movementParams = defaults;
    return movementParams;
}

bool EffectItemNumber::fixedCount() const {
    return movement->fixesValueCount() || (flags & kFlagIgnoreSections);
}

void EffectItemNumber::insertValue(int32_t index, const ValueOverrides* overrides) {
    if (fixedCount())
        return;
    const auto size = static_cast<int32_t>(values.size());
    const ValueOverride* entry = findOverride(overrides, *this);
    // The new point goes after index: inserting 5 at index 0 of {10, 20, 30} gives {10, 5, 20,
    // 30}. An index of -1 puts it in front.
    int32_t position = std::clamp(index + 1, 0, size);
    if (entry && entry->index != ValueOverride::kNoIndex)
        position = static_cast<int32_t>(std::clamp<int64_t>(int64_t(entry->index) + 1, 0, size));
    values.insert(values.begin() + position, newPointValue(*this, entry));
}

void EffectItemNumber::resetValue(int32_t index, const ValueOverrides* overrides) {
    if (fixedCount())
        return;
    values[clampValueIndex(index)] = newPointValue(*this, findOverride(overrides, *this));
}

bool EffectItemNumber::changeValue(int32_t index, double amount, bool isDelta) {
    if (!movement->isValueUsed(*this, index))
        return false;
    if (isDelta)
        return addValue(amount, index);
    // Compares stored units, so a value that rounds or clamps to the present one reports no
    // change.
    const int32_t before = values[index];
    storeValue(amount, index);
    return values[index] != before;
}

bool EffectItemNumber::dragValues(int32_t section, int32_t sectionCount, double amount, bool isDelta) {
    const auto size = static_cast<int32_t>(values.size());
    if (section == kAllSections) {
        bool changed = false;
        for (int32_t i = 0; i < size; ++i)
            changed |= changeValue(i, amount, isDelta);
        return changed;
    }
    if (size < 2 || section <= 0)
        return changeValue(0, amount, isDelta);
    if (section >= sectionCount)
        return changeValue(size - 1, amount, isDelta);
    // Inner boundaries map to values only when each has its own: 3 sections need 4 values, and
    // section 2 then edits value 2. With another count, such as just a start and an end, an inner
    // section changes nothing.
    if (size == sectionCount + 1)
        return changeValue(section, amount, isDelta);
    return false;
}

bool EffectItemNumber::setSectionValue(int32_t section, int32_t sectionCount, double value) {
    return dragValues(section, sectionCount, value, false);
}

bool EffectItemNumber::setCurrentValue(int32_t section, int32_t sectionCount, double delta) {
    return dragValues(section, sectionCount, delta, true);
}

bool EffectItemNumber::isSectionEditable(const Edit::ObjectFrame& render, size_t valueCount) {
    const ObjectFrames& object = render.objectFrames;
    const int32_t count = object.sectionCount();
    int32_t boundary = 0;
    // The last frame counts as the closing boundary, which is numbered one past the last section.
    if (render.frame == object.end) {
        boundary = count;
    } else {
        SectionPosition position;
        getSectionPosition(position, object, render.frame, render.frame);
        // Between boundaries no point lies on this frame, so only an item with a single value can
        // be edited.
        if (render.frame != object.start + object.sectionBegin(position.index))
            return valueCount == 1;
        boundary = position.index;
    }
    // The object's two ends are editable with any number of values. An inner boundary needs one
    // value for each boundary, or a single value for the whole object.
    return boundary == 0 || boundary >= count || valueCount == static_cast<size_t>(count) + 1 ||
           valueCount == 1;
}

bool EffectItemNumber::isSectionEditable(const Edit::ObjectFrame& render) const {
    return isSectionEditable(render, values.size());
}

const EffectItemNumber& EffectItemNumber::getGroupPartner(int offset) const {
    if (!group || !group->grouped || group->members.empty())
        return *this;
    const auto& members = group->members;
    const auto found = std::find(members.begin(), members.end(), this);
    if (found == members.end())
        return *this;
    const auto count = static_cast<int>(members.size());
    const int position = static_cast<int>(found - members.begin());
    // The second remainder keeps negative offsets in range: with 3 members, position 0 and offset
    // -1 give (-1 + 3) % 3 = 2.
    const EffectItemNumber* partner = members[((position + offset) % count + count) % count];
    // A partner counts only while it moves the same way. Otherwise the item stands in for itself,
    // so callers always get a usable reference.
    if (partner->movement != movement || partner->flags != flags)
        return *this;
    return *partner;
}

std::optional<Component::EffectItemControlKind> EffectItemNumber::controlKind() const {
    // A hidden item names no control kind, and createControl then makes no row for it.
    if (!visible)
        return std::nullopt;
    return Component::EffectItemControlKind::Number;
}

} // namespace Effect
