/*
 * Implements the concrete setting items of an effect: each stores a typed value, writes it with
 * toString, reads it back with fromString, and is copied and compared through the EffectItem
 * interface. assign and equals cast the other item by reference, so an item of an unrelated type
 * ends in std::bad_cast; the button alone ignores its argument. The fromSboString and
 * fromNumberString variants accept other spellings and fill the same fields. A text item can also
 * act as a difference record, which makeDifference produces and assign merges into a full text.
 * The number group owns no numbers: it holds pointers to items and enters itself in each one.
 */
#include "effect/EffectItems.h"

#include "core/FileName.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/EffectItemNumber.h"
#include "effect/FrameworkHost.h"
#include "effect/NumberText.h"
#include "media/YuvFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Effect {
namespace {

using Kind = Component::EffectItemControlKind;

constexpr const char* kInvalidRgb = "RGB argument is invalid.";

// Accepts both letter cases and gives -1 for anything else, which hexByte must test before it
// combines digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two hex digits as one byte; a pair that is no hex number fails like the standard conversion.
uint8_t hexByte(std::string_view pair) {
    // The pair must hold two characters, since indexing a string_view is unchecked; the callers
    // test the length of their text before they slice it.
    const int high = hexDigit(pair[0]);
    const int low = hexDigit(pair[1]);
    if (high < 0 || low < 0)
        throw std::invalid_argument("invalid stoi argument");
    return static_cast<uint8_t>(high * 16 + low);
}

// Four hex digits with the low byte first.
uint16_t hexWordLowFirst(std::string_view group) {
    // For example "4130" gives the bytes 0x41 and 0x30, joined as 0x3041.
    return static_cast<uint16_t>(hexByte(group.substr(0, 2)) | (hexByte(group.substr(2, 2)) << 8));
}

// Rounds first and clamps before the cast, because converting a double outside the range of
// uint8_t is undefined. 255.6 rounds to 256 and becomes 255; -3.2 becomes 0.
uint8_t channelFromYc(double value) {
    return static_cast<uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

} // namespace

// ---- integer ----

EffectItemInteger::EffectItemInteger(ItemList& list, std::u16string name, int32_t value, int32_t defaultValue,
                                     int32_t minimum, int32_t maximum, const char16_t* unit, bool visible,
                                     uint8_t code)
    : EffectItem(list, code, std::move(name)), value(value), defaultValue(defaultValue), minimum(minimum),
      maximum(maximum), unit(unit), visible(visible) {
}

// Takes over the limits and the default along with the value, while unit, visible and zeroText
// stay those of the receiving item. equals looks at the value alone, so items that differ only in
// their limits count as equal.
void EffectItemInteger::assign(const EffectItem& source) {
    const auto& other = dynamic_cast<const EffectItemInteger&>(source);
    value = other.value;
    defaultValue = other.defaultValue;
    minimum = other.minimum;
    maximum = other.maximum;
}

bool EffectItemInteger::equals(const EffectItem& other) const {
    return value == dynamic_cast<const EffectItemInteger&>(other).value;
}

std::unique_ptr<EffectItem> EffectItemInteger::clone() const {
    return std::make_unique<EffectItemInteger>(*this);
}

std::string EffectItemInteger::toString() const {
    return std::to_string(value);
}

// If parseInt throws, the assignment never happens and the old value stays.
void EffectItemInteger::fromString(std::string_view text) {
    value = parseInt(text);
}

std::optional<Kind> EffectItemInteger::controlKind() const {
    // Either condition suppresses the control: the flag of this item, or the type code of hidden
    // integers, whatever visible says.
    if (!visible || typeCode() == kItemHiddenInteger)
        return std::nullopt;
    return Kind::Integer;
}

EffectItemLayerRange::EffectItemLayerRange(ItemList& list, std::u16string name, int32_t value,
                                           int32_t defaultValue, int32_t minimum, int32_t maximum)
    : EffectItemInteger(list, std::move(name), value, defaultValue, minimum, maximum, nullptr, true,
                        kItemLayerRange) {
}

// Needs its own override: the inherited clone would build a plain EffectItemInteger and lose the
// layer-range behaviour. The check subclasses below override clone for the same reason.
std::unique_ptr<EffectItem> EffectItemLayerRange::clone() const {
    return std::make_unique<EffectItemLayerRange>(*this);
}

// Tests only visible, because the constructor fixes the type code to kItemLayerRange.
std::optional<Kind> EffectItemLayerRange::controlKind() const {
    if (!visible)
        return std::nullopt;
    return Kind::LayerRange;
}

// ---- check ----

EffectItemCheck::EffectItemCheck(ItemList& list, std::u16string name, bool value, bool visible, uint8_t code)
    : EffectItem(list, code, std::move(name)), value(value), visible(visible) {
}

// Copies the state only; visible stays as the receiving item has it.
void EffectItemCheck::assign(const EffectItem& source) {
    value = dynamic_cast<const EffectItemCheck&>(source).value;
}

bool EffectItemCheck::equals(const EffectItem& other) const {
    return value == dynamic_cast<const EffectItemCheck&>(other).value;
}

std::unique_ptr<EffectItem> EffectItemCheck::clone() const {
    return std::make_unique<EffectItemCheck>(*this);
}

std::string EffectItemCheck::toString() const {
    return value ? "1" : "0";
}

void EffectItemCheck::fromString(std::string_view text) {
    // Any number other than 0 means on, so "2" reads as true and is written back as "1".
    value = parseInt(text) != 0;
}

std::optional<Kind> EffectItemCheck::controlKind() const {
    if (!visible)
        return std::nullopt;
    return Kind::Check;
}

EffectItemCheckButton::EffectItemCheckButton(ItemList& list, std::u16string name, bool value, bool visible)
    : EffectItemCheck(list, std::move(name), value, visible, kItemCheckButton) {
}

std::unique_ptr<EffectItem> EffectItemCheckButton::clone() const {
    return std::make_unique<EffectItemCheckButton>(*this);
}

std::optional<Kind> EffectItemCheckButton::controlKind() const {
    return Kind::CheckButton;
}

EffectItemCheckInteger::EffectItemCheckInteger(ItemList& list, std::u16string name, bool value, bool visible)
    : EffectItemCheck(list, std::move(name), value, visible, kItemCheckInteger) {
}

// Control kind and text form come from EffectItemCheck; what sets this item apart is its type code
// and its class.
std::unique_ptr<EffectItem> EffectItemCheckInteger::clone() const {
    return std::make_unique<EffectItemCheckInteger>(*this);
}

// ---- text ----

EffectItemText::EffectItemText(ItemList& list, std::u16string name, std::u16string text)
    : EffectItem(list, kItemText, std::move(name)), text(std::move(text)) {
}

// Accepts either a whole text or a difference record made by makeDifference. A record replaces
// only the middle of the current text: with prefix 2, suffix 2 and text "cd", the current "abXYef"
// becomes "abcdef".
void EffectItemText::assign(const EffectItem& source) {
    const auto& record = dynamic_cast<const EffectItemText&>(source);
    // Two zero lengths mean the source holds its full text. That also fits a record whose texts
    // share neither start nor end, since nothing was cut from it.
    if (record.prefixLength == 0 && record.suffixLength == 0) {
        text = record.text;
        return;
    }
    // Both lengths are limited to the current text, the suffix to what the prefix leaves over.
    // Otherwise the kept parts could overlap, or text.size() - suffix could wrap around.
    const size_t prefix = std::min<size_t>(record.prefixLength, text.size());
    const size_t suffix = std::min<size_t>(record.suffixLength, text.size() - prefix);
    text = text.substr(0, prefix) + record.text + text.substr(text.size() - suffix);
}

bool EffectItemText::equals(const EffectItem& other) const {
    return text == dynamic_cast<const EffectItemText&>(other).text;
}

std::unique_ptr<EffectItem> EffectItemText::clone() const {
    return std::make_unique<EffectItemText>(*this);
}

// Puts the text on one line: CR LF, a lone CR and a lone LF all become backslash and n. Reading it
// back yields LF, so the original kind of line break is not kept.
std::string EffectItemText::toString() const {
    std::u16string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Doubling the backslash keeps a typed backslash followed by n distinct from an escaped
        // line break.
        if (c == u'\\') {
            escaped += u"\\\\";
        } else if (c == u'\r') {
            escaped += u"\\n";
            // Skips the LF of a CR LF pair, which would otherwise be written as a second line
            // break.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            escaped += u"\\n";
        } else {
            escaped += c;
        }
    }
    return System::toUtf8String(escaped);
}

// Undoes toString by consuming escapes in pairs from the left. Two backslashes followed by n
// therefore give one backslash and the letter n, not a line break. A backslash before any other
// character, or at the very end, is kept as it is.
void EffectItemText::fromString(std::string_view source) {
    const std::u16string wide = System::toWideString(source);
    text.clear();
    text.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (c == u'\\' && i + 1 < wide.size() && wide[i + 1] == u'\\') {
            text += u'\\';
            ++i;
        } else if (c == u'\\' && i + 1 < wide.size() && wide[i + 1] == u'n') {
            text += u'\n';
            ++i;
        } else {
            text += c;
        }
    }
}

void EffectItemText::fromSboString(std::string_view value, std::u16string_view key,
                                   std::u16string_view effectName, bool flag) {
    // Only the key "text" carries the hex form; values under other keys use the escaped form.
    if (key != u"text") {
        fromString(value);
        return;
    }
    // The older form: one UTF-16 unit per four hex digits, low byte first.
    std::u16string decoded;
    // One to three digits left over at the end are ignored. hexByte throws on a bad digit, and as
    // the result is built in a local, the old text then survives.
    for (size_t i = 0; i + 4 <= value.size(); i += 4)
        decoded += static_cast<char16_t>(hexWordLowFirst(value.substr(i, 4)));
    text = std::move(decoded);
}

// Cuts the common start and end from both items and notes their lengths. "abcd" and "abXd" share
// prefix 2 and suffix 1, leaving "c" and "X". Both items must hold full texts on entry; afterwards
// they are records to be applied with assign. Equal texts are left whole.
void EffectItemText::makeDifference(EffectItemText& a, EffectItemText& b) {
    if (a.text == b.text)
        return;
    const size_t shorter = std::min(a.text.size(), b.text.size());
    size_t prefix = 0;
    while (prefix < shorter && a.text[prefix] == b.text[prefix])
        ++prefix;
    size_t suffix = 0;
    // The limit shorter - prefix stops characters from being counted twice. For "aa" and "aaa" the
    // prefix is 2, so the suffix must stay 0; counting further would make the length computed
    // below wrap around.
    while (suffix < shorter - prefix &&
           a.text[a.text.size() - 1 - suffix] == b.text[b.text.size() - 1 - suffix])
        ++suffix;
    // Both records get the same lengths, so either can be applied to a text holding the other's
    // middle part, which allows stepping in both directions.
    for (EffectItemText* item : {&a, &b}) {
        item->text = item->text.substr(prefix, item->text.size() - prefix - suffix);
        item->prefixLength = static_cast<uint32_t>(prefix);
        item->suffixLength = static_cast<uint32_t>(suffix);
    }
}

std::optional<Kind> EffectItemText::controlKind() const {
    return Kind::Text;
}

// ---- string ----

EffectItemString::EffectItemString(ItemList& list, std::u16string name, std::u16string text, uint8_t code)
    : EffectItem(list, code, std::move(name)), text(std::move(text)) {
}

void EffectItemString::assign(const EffectItem& source) {
    text = dynamic_cast<const EffectItemString&>(source).text;
}

bool EffectItemString::equals(const EffectItem& other) const {
    return text == dynamic_cast<const EffectItemString&>(other).text;
}

std::unique_ptr<EffectItem> EffectItemString::clone() const {
    return std::make_unique<EffectItemString>(*this);
}

// Converts without the escapes of EffectItemText, so a backslash stays a single character here.
std::string EffectItemString::toString() const {
    return System::toUtf8String(text);
}

void EffectItemString::fromString(std::string_view source) {
    text = System::toWideString(source);
}

std::optional<Kind> EffectItemString::controlKind() const {
    return Kind::String;
}

// ---- file ----

EffectItemFile::EffectItemFile(ItemList& list, std::u16string name, const char16_t* filter,
                               std::u16string_view path)
    : EffectItem(list, kItemFile, std::move(name)), filter(filter) {
    // Goes through setFilePath so that an initial path is expanded just like one read from text.
    // During construction the virtual call resolves to this class's version.
    setFilePath(path);
}

// Copies the stored path as it stands, without expanding it again. filter, emptyText and
// controlWord stay with the receiving item.
void EffectItemFile::assign(const EffectItem& source) {
    path = dynamic_cast<const EffectItemFile&>(source).path;
}

bool EffectItemFile::equals(const EffectItem& other) const {
    return path == dynamic_cast<const EffectItemFile&>(other).path;
}

std::unique_ptr<EffectItem> EffectItemFile::clone() const {
    return std::make_unique<EffectItemFile>(*this);
}

std::string EffectItemFile::toString() const {
    return System::toUtf8String(path);
}

void EffectItemFile::fromString(std::string_view text) {
    setFilePath(System::toWideString(text));
}

void EffectItemFile::setFilePath(std::u16string_view newPath) {
    // Builds a separate string before assigning, so newPath may even be a view into path itself;
    // expand then works on the member in place.
    path = std::u16string(newPath);
    System::FileName::expand(path);
}

std::optional<Kind> EffectItemFile::controlKind() const {
    return Kind::File;
}

// ---- colour ----

EffectItemColor::EffectItemColor(ItemList& list, std::u16string name, uint8_t red, uint8_t green,
                                 uint8_t blue, bool unset, uint8_t code)
    : EffectItem(list, code, std::move(name)), red(unset ? 0 : red), green(unset ? 0 : green),
      blue(unset ? 0 : blue), unset(unset) {
}

void EffectItemColor::assign(const EffectItem& source) {
    const auto& other = dynamic_cast<const EffectItemColor&>(source);
    red = other.red;
    green = other.green;
    blue = other.blue;
    unset = other.unset;
}

bool EffectItemColor::equals(const EffectItem& other) const {
    const auto& o = dynamic_cast<const EffectItemColor&>(other);
    // The channels are compared even when both colours are unset. The constructor and an empty
    // text zero them in that state, so unset items from those two routes are equal.
    return red == o.red && green == o.green && blue == o.blue && unset == o.unset;
}

std::unique_ptr<EffectItem> EffectItemColor::clone() const {
    return std::make_unique<EffectItemColor>(*this);
}

// An unset colour is written as an empty text, which fromString reads back as unset. Otherwise
// 255, 128, 0 becomes "ff8000"; each byte takes exactly two digits, so six and the terminator fit
// the buffer.
std::string EffectItemColor::toString() const {
    if (unset)
        return {};
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", red, green, blue);
    return buffer;
}

void EffectItemColor::fromString(std::string_view text) {
    if (text.empty()) {
        red = green = blue = 0;
        unset = true;
        return;
    }
    // Only a truly empty text means unset; one made of spaces alone is an error. Spaces around the
    // digits are dropped.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        throw std::invalid_argument(kInvalidRgb);
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // Anything but six hex digits is refused, so that a bad text never leaves a half-set colour.
    if (text.size() != 6)
        throw std::invalid_argument(kInvalidRgb);
    // hexByte can throw, so all three bytes are read before any member is changed.
    const uint8_t r = hexByte(text.substr(0, 2));
    const uint8_t g = hexByte(text.substr(2, 2));
    const uint8_t b = hexByte(text.substr(4, 2));
    red = r;
    green = g;
    blue = b;
    unset = false;
}

// Reads red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; the top byte is ignored.
// 0xff8000 gives 255, 128, 0.
void EffectItemColor::setRgb(uint32_t rgb) {
    red = static_cast<uint8_t>(rgb >> 16);
    green = static_cast<uint8_t>(rgb >> 8);
    blue = static_cast<uint8_t>(rgb);
    unset = false;
}

// Tries a packed number first, so a text that parseInt accepts is never read as hex digits. The
// number 16744448 is 0xff8000 and gives 255, 128, 0. Only std::invalid_argument leads to
// fromString; any other exception passes to the caller.
void EffectItemColor::fromNumberString(std::string_view text) {
    int number = 0;
    try {
        number = parseInt(text);
    } catch (const std::invalid_argument&) {
        fromString(text);
        return;
    }
    setRgb(static_cast<uint32_t>(number));
}

void EffectItemColor::fromSboString(std::string_view value, std::u16string_view key,
                                    std::u16string_view effectName, bool flag) {
    // A "no_" key can only switch unset on; a value below 1 changes nothing. Since reading a
    // colour value clears unset, this key has to come after the colour to take effect.
    if (key.starts_with(u"no_")) {
        if (parseInt(value) >= 1)
            unset = true;
        return;
    }
    if (key.starts_with(u"color_yc")) {
        // A value of any other length is skipped without an error and leaves the colour alone.
        if (value.size() != 12)
            return;
        // The cast to int16_t restores the sign: "00f8" is 0xf800, which becomes -2048. Colour
        // differences need this, as they lie on both sides of zero.
        const double y = static_cast<int16_t>(hexWordLowFirst(value.substr(0, 4)));
        const double cb = static_cast<int16_t>(hexWordLowFirst(value.substr(4, 4)));
        const double cr = static_cast<int16_t>(hexWordLowFirst(value.substr(8, 4)));
        // Scales 4096 to 255. With cb and cr at 0, y = 2048 gives 127.5 in each channel, which
        // rounds to 128.
        const double f = 255.0 / 4096.0;
        red = channelFromYc((y + 1.402 * cr) * f);
        green = channelFromYc((y - 0.344 * cb - 0.714 * cr) * f);
        blue = channelFromYc((y + 1.772 * cb) * f);
        unset = false;
        return;
    }
    // With the flag set, the value is a packed number; without it, the text form that toString
    // writes.
    if (flag) {
        setRgb(static_cast<uint32_t>(parseInt(value)));
        return;
    }
    fromString(value);
}

namespace {
std::array<float, 4> toFloats(const std::array<uint8_t, 3>& rgb) {
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
}
} // namespace

// The unset state does not show in the result: with zeroed channels it comes out as opaque black,
// so a caller that must tell them apart has to read unset itself.
std::array<float, 4> EffectItemColor::getValue() const {
    return toFloats({red, green, blue});
}

std::array<float, 4> EffectItemColor::getValue(const Edit::ObjectFrame& frame, bool overridden) const {
    // The provider is looked up on each call and only when asked for. If none is found, the item's
    // own colour is used.
    const ColorOverride* override = overridden ? System::findService<ColorOverride>() : nullptr;
    if (!override)
        return getValue();
    return toFloats(override->overrideColor(frame, *this));
}

std::optional<Kind> EffectItemColor::controlKind() const {
    return Kind::Color;
}

// ---- YUV ----

EffectItemYUV::EffectItemYUV(ItemList& list, std::u16string name, int32_t matrix, int32_t range)
    : EffectItem(list, kItemYUV, std::move(name)), matrix(matrix), range(range) {
}

void EffectItemYUV::assign(const EffectItem& source) {
    const auto& other = dynamic_cast<const EffectItemYUV&>(source);
    matrix = other.matrix;
    range = other.range;
}

bool EffectItemYUV::equals(const EffectItem& other) const {
    const auto& o = dynamic_cast<const EffectItemYUV&>(other);
    return matrix == o.matrix && range == o.range;
}

std::unique_ptr<EffectItem> EffectItemYUV::clone() const {
    return std::make_unique<EffectItemYUV>(*this);
}

// Two zeros give an empty text, which fromString reads back as both automatic. The range is
// appended only when it is not 0, so matrix 0 with range 2 gives ",2".
std::string EffectItemYUV::toString() const {
    if (matrix == 0 && range == 0)
        return {};
    std::string text;
    const auto& entries = Media::YUVformat::yuvToRgb();
    // Matrix numbers count from 1, so matrix 1 takes entry 0. The test for at least 1 comes before
    // the cast to size_t, which would turn a negative number into a huge one; numbers outside the
    // list are written as the automatic word.
    if (matrix >= 1 && static_cast<size_t>(matrix) <= entries.size())
        text = System::toUtf8String(entries[matrix - 1].name);
    else if (matrix != 0)
        text = "自動";
    if (range != 0)
        text += "," + std::to_string(range);
    return text;
}

void EffectItemYUV::fromString(std::string_view text) {
    // Resets first, so that both early returns leave the item fully automatic.
    matrix = 0;
    range = 0;
    if (text.empty())
        return;
    const auto fields = System::String::splitComma(text);
    const int32_t newMatrix = Media::YUVformat::findYUV2RGB(System::toWideString(fields[0]));
    int32_t newRange = 0;
    if (fields.size() >= 2) {
        // std::logic_error covers both std::invalid_argument and std::out_of_range. A range that
        // cannot be read drops the matrix as well, because neither is stored until both are known;
        // a missing range simply stays 0.
        try {
            newRange = parseInt(fields[1]);
        } catch (const std::logic_error&) {
            return;
        }
    }
    matrix = newMatrix;
    range = newRange;
}

// ---- number group ----

EffectItemNumberGroup::EffectItemNumberGroup(ItemList& list, std::u16string name,
                                             std::vector<EffectItemNumber*> members)
    : EffectItem(list, kItemNumberGroup, std::move(name)), members(std::move(members)) {
    // Must use this->members: the parameter of the same name has been moved from and hides the
    // field. Each pointer has to be non-null, as the group is written into the item.
    for (EffectItemNumber* member : this->members)
        member->group = this;
}

// Only the switch is copied; the member list and the members' back pointers stay as they are.
void EffectItemNumberGroup::assign(const EffectItem& source) {
    grouped = dynamic_cast<const EffectItemNumberGroup&>(source).grouped;
}

bool EffectItemNumberGroup::equals(const EffectItem& other) const {
    return grouped == dynamic_cast<const EffectItemNumberGroup&>(other).grouped;
}

std::unique_ptr<EffectItem> EffectItemNumberGroup::clone() const {
    // The copy lists the same number items, whose group pointers keep their present target because
    // the copy constructor does not set them.
    return std::make_unique<EffectItemNumberGroup>(*this);
}

std::string EffectItemNumberGroup::toString() const {
    return grouped ? "1" : "0";
}

void EffectItemNumberGroup::fromString(std::string_view text) {
    grouped = parseInt(text) != 0;
}

std::u16string EffectItemNumberGroup::getMemberNameList() const {
    std::u16string label = u"[";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            label += u',';
        label += translateEffectName(members[i]->name().c_str());
    }
    return label + u"]";
}

// Members may have different value counts; with 2, 3 and 2 the test runs on 3. An empty group
// passes 0.
bool EffectItemNumberGroup::isSectionEditable(const Edit::ObjectFrame& render) const {
    size_t largest = 0;
    for (const EffectItemNumber* member : members)
        largest = std::max(largest, member->values.size());
    return EffectItemNumber::isSectionEditable(render, largest);
}

// ---- button ----

EffectItemButton::EffectItemButton(ItemList& list, std::u16string name, std::function<void()> action,
                                   uint32_t caption, uint32_t style)
    : EffectItem(list, kItemButton, std::move(name)), action(std::move(action)), caption(caption),
      style(style) {
}

// A button has no value to copy, so its action, caption and style stay untouched.
void EffectItemButton::assign(const EffectItem&) {
}

// Without a value there is nothing to differ in; the other item is not even cast, so its type does
// not matter.
bool EffectItemButton::equals(const EffectItem&) const {
    return true;
}

std::unique_ptr<EffectItem> EffectItemButton::clone() const {
    return std::make_unique<EffectItemButton>(*this);
}

std::string EffectItemButton::toString() const {
    return {};
}

void EffectItemButton::fromString(std::string_view) {
}

std::optional<Kind> EffectItemButton::controlKind() const {
    return Kind::Button;
}

} // namespace Effect
