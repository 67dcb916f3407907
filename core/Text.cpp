/*
 * Converts text between UTF-8, UTF-16 and CP932, formats printf-style text into bounded buffers,
 * and splits, trims and replaces strings. The conversions read one code point at a time through
 * decoders that advance the caller's index, then append it in the target encoding. Wide formatting
 * parses each conversion into a Spec, takes its argument from the shared va_list and writes
 * through a WideWriter, which does the cutting; numbers go through the C library. Number
 * formatting switches the calling thread to the C locale for its duration, so the decimal point is
 * always '.'.
 */
#include "core/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <optional>

namespace System {

namespace {

constexpr char16_t Replacement = 0xFFFD;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one UTF-8 character at text[i]; returns the code point and advances i.
// An invalid sequence gives nothing and skips its maximal valid prefix (at least one byte).
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& i) {
    // Consumed whatever follows, so every call makes progress and the callers' loops end. The
    // caller must pass an index inside the text.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    // Range of the first continuation byte, narrowed below for some leads. After 0xE0 and 0xF0 it
    // shuts out overlong forms, after 0xED the surrogates, and after 0xF4 code points above
    // 0x10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F;
        lo = lead == 0xE0 ? 0xA0 : 0x80;
        hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // A stray continuation byte, 0xC0 and 0xC1, which could only start overlong forms, or a
        // lead above 0xF4.
        return std::nullopt;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size()) {
            return std::nullopt;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (k == 0 ? (c < lo || c > hi) : !isContinuation(c)) {
            // The byte that does not fit is left unread, so it starts the next character: after
            // 0xE3 0x41 the 'A' is kept.
            return std::nullopt;
        }
        // Each continuation byte adds six bits: 0xE3 0x81 0x82 goes from 3 to 0xC1 to 0x3042.
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    return cp;
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // Above 0xFFFF the remaining 20 bits are split over a surrogate pair: 0x1F600 leaves 0xF600,
    // which gives 0xD83D and 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads one code point of UTF-16; an unpaired surrogate gives `unpaired`.
char32_t decodeUtf16(std::u16string_view text, std::size_t& i, char32_t unpaired) {
    const char16_t c = text[i++];
    if (c < 0xD800 || c > 0xDFFF) {
        return c;
    }
    // A high surrogate without its low half consumes only itself, so the unit after it is still
    // read as a character of its own.
    if (c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        const char16_t low = text[i++];
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (low - 0xDC00);
    }
    return unpaired;
}

std::string utf16ToUtf8(std::u16string_view text, char32_t unpaired) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        appendUtf8(out, decodeUtf16(text, i, unpaired));
    }
    return out;
}

// One iconv conversion descriptor for the length of a call.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid()) {
            iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts one whole piece; false when it does not map.
    bool convert(const char* in, std::size_t inLength, std::string& out) {
        // Puts the descriptor back in its initial state, so that a piece that failed earlier
        // cannot affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Enough because the callers pass a single character at a time; a longer piece would fail
        // for lack of room.
        char buffer[16];
        char* src = const_cast<char*>(in);
        char* dst = buffer;
        std::size_t left = sizeof buffer;
        // Input left over counts as a failure too. Output is appended only after this check, so a
        // failed piece leaves out unchanged.
        if (iconv(cd_, &src, &inLength, &dst, &left) == static_cast<std::size_t>(-1) || inLength != 0) {
            return false;
        }
        out.append(buffer, dst);
        return true;
    }

private:
    iconv_t cd_;
};

// The gap from 0xA0 to 0xDF is left out because CP932 has its single-byte half-width katakana
// there.
bool isCp932Lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
bool isCp932Trail(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// The C locale for printf, whatever the process locale is.
locale_t cLocale() {
    // Made once at the first use and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Sets the C locale for the calling thread only, through uselocale, and puts the previous one back
// at the end of the scope, also when an exception leaves it.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

} // namespace

std::u16string toWideString(std::string_view utf8) {
    std::u16string out;
    // An upper bound: no UTF-8 sequence gives more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        appendUtf16(out, decodeUtf8(utf8, i).value_or(Replacement));
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!decodeUtf8(text, i)) {
            return false;
        }
    }
    return true;
}

std::string toUtf8String(std::u16string_view text) {
    return utf16ToUtf8(text, Replacement);
}

// The result is UTF-8 as well; it differs from toUtf8String only in that an unpaired surrogate
// becomes '?' instead of U+FFFD.
std::string toAnsiString(std::u16string_view text) {
    return utf16ToUtf8(text, U'?');
}

// Cuts the text into single characters and converts each alone, so that one bad character costs
// one '?' and not the rest of the text. Without a converter, ASCII still comes through and every
// other character becomes '?'.
std::u16string fromCp932(std::string_view text) {
    Iconv cd("UTF-16LE", "CP932");
    std::u16string out;
    std::string piece;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte without a trail byte stands alone, so a line end after it is kept.
        const bool pair =
            isCp932Lead(c) && i + 1 < text.size() && isCp932Trail(static_cast<unsigned char>(text[i + 1]));
        const std::size_t length = pair ? 2 : 1;
        piece.clear();
        // ASCII bytes bypass iconv and keep their value, so a backslash stays a backslash whatever
        // the system's CP932 table says.
        if (c < 0x80 || !cd.valid() || !cd.convert(text.data() + i, length, piece)) {
            out.push_back(c < 0x80 ? char16_t(c) : u'?');
        } else {
            // The converter's output is bytes, low byte first; each two make one unit.
            for (std::size_t k = 0; k + 1 < piece.size(); k += 2) {
                out.push_back(static_cast<char16_t>(static_cast<unsigned char>(piece[k]) |
                                                    (static_cast<unsigned char>(piece[k + 1]) << 8)));
            }
        }
        i += length;
    }
    return out;
}

std::string toCp932(std::u16string_view text) {
    Iconv cd("CP932", "UTF-16LE");
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t cp = decodeUtf16(text, i, Replacement);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // Room for a surrogate pair: the units from start to i, one or two, are written low byte
        // first to match UTF-16LE.
        char units[4];
        std::size_t bytes = 0;
        for (std::size_t k = start; k < i; ++k) {
            units[bytes++] = static_cast<char>(text[k] & 0xFF);
            units[bytes++] = static_cast<char>(text[k] >> 8);
        }
        // Unpaired surrogates were decoded to the replacement character, so they and a real U+FFFD
        // in the text both give '?'.
        if (cp == Replacement || !cd.valid() || !cd.convert(units, bytes, out)) {
            out.push_back('?');
        }
    }
    return out;
}

// Returns how many bytes to keep so that a cut text does not end inside a character. It steps back
// over continuation bytes to the lead and compares the length the lead promises with what is
// there. For 'a' 0xE3 0x81 the lead at index 1 needs 3 bytes, 1 + 3 exceeds 3, and 1 is returned.
// Text with no lead to be found keeps its full length.
std::size_t utf8CompleteLength(const char* text, std::size_t length) {
    std::size_t lead = length;
    while (lead > 0 && length - lead < 4 && isContinuation(static_cast<unsigned char>(text[lead - 1]))) {
        --lead;
    }
    if (lead == 0) {
        return length;
    }
    const auto c = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return (lead - 1) + need > length ? lead - 1 : length;
}

// Returns the length written, or -1 when the format fails or the text is cut. With a count above 0
// the buffer is terminated in each case, so the cut text can still be used.
int formatV(char* buffer, std::size_t count, const char* format, va_list args) {
    if (count == 0) {
        return -1;
    }
    int length;
    {
        CLocaleScope scope;
        length = std::vsnprintf(buffer, count, format, args);
    }
    if (length < 0) {
        buffer[0] = '\0';
        return -1;
    }
    if (static_cast<std::size_t>(length) >= count) {
        // vsnprintf may have cut a character in two; the end moves back to the last whole one.
        buffer[utf8CompleteLength(buffer, count - 1)] = '\0';
        return -1;
    }
    return length;
}

namespace {

// Writes UTF-16 units into a bounded buffer and remembers whether anything was cut.
class WideWriter {
public:
    // One unit is held back for the terminator, so count must be at least 1; formatWideV returns
    // before this for 0.
    WideWriter(char16_t* buffer, std::size_t count) : buffer_(buffer), capacity_(count - 1) {}

    void put(char16_t c) {
        if (length_ < capacity_) {
            buffer_[length_++] = c;
        } else {
            cut_ = true;
        }
    }
    void put(std::u16string_view text) {
        for (char16_t c : text) {
            put(c);
        }
    }
    void putAscii(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            put(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
        }
    }
    int finish() {
        // A high surrogate at the cut has lost its low half and is dropped with it.
        if (cut_ && length_ > 0 && buffer_[length_ - 1] >= 0xD800 && buffer_[length_ - 1] <= 0xDBFF) {
            --length_;
        }
        buffer_[length_] = u'\0';
        return cut_ ? -1 : static_cast<int>(length_);
    }

private:
    char16_t* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool cut_ = false;
};

// One parsed conversion. A width or precision of -1 means not given, which differs from a
// precision of 0.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length; // "", "h", "hh", "l", "ll", "L", "z", "j", "t", "I64", ...
    char conversion = 0;

    bool leftAlign() const { return flags.find('-') != std::string::npos; }
};

// Widths and precisions beyond any buffer of the formatter are cut to this.
constexpr int largestField = 4096;

// Reads digits and leaves p behind them; no digits give 0, so "%.f" means a precision of 0.
// Holding the value at the limit after each digit also keeps the next multiplication from
// overflowing.
int readNumber(const char16_t*& p) {
    int value = 0;
    while (*p >= u'0' && *p <= u'9') {
        value = value * 10 + (*p++ - u'0');
        if (value > largestField) {
            value = largestField;
        }
    }
    return value;
}

// Applied to '*' arguments before the sign is turned, since negating the smallest int would
// overflow.
int limitField(int value) {
    return std::clamp(value, -largestField, largestField);
}

// Parses a conversion after '%'; returns false on a malformed one.
bool parseSpec(const char16_t*& p, Spec& spec, va_list& args) {
    while (*p && std::u16string_view(u"-+ #0").find(*p) != std::u16string_view::npos) {
        spec.flags.push_back(static_cast<char>(*p++));
    }
    if (*p == u'*') {
        ++p;
        spec.width = limitField(va_arg(args, int));
        // As in printf, a negative '*' width means left alignment with the positive width. A
        // negative '*' precision stays negative and so counts as not given.
        if (spec.width < 0) {
            spec.flags.push_back('-');
            spec.width = -spec.width;
        }
    } else if (*p >= u'0' && *p <= u'9') {
        spec.width = readNumber(p);
    }
    if (*p == u'.') {
        ++p;
        if (*p == u'*') {
            ++p;
            spec.precision = limitField(va_arg(args, int));
        } else {
            spec.precision = readNumber(p);
        }
    }
    // Tried in order, so a longer prefix must stand before its own beginning: with "h" first, "hh"
    // would never match.
    static constexpr std::u16string_view lengths[] = {u"I64", u"I32", u"hh", u"ll", u"h", u"l",
                                                      u"L",   u"z",   u"j",  u"t",  u"I"};
    for (auto length : lengths) {
        if (std::u16string_view(p).starts_with(length)) {
            spec.length = toUtf8String(length);
            p += length.size();
            break;
        }
    }
    // The format ended inside the conversion, or the character would not fit the char it is stored
    // in.
    if (*p == u'\0' || *p > 0x7F) {
        return false;
    }
    spec.conversion = static_cast<char>(*p++);
    return true;
}

// Pads with spaces only and counts UTF-16 units, not columns on the screen. Text longer than the
// width is written whole.
void putPadded(WideWriter& out, std::u16string_view text, const Spec& spec) {
    const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    const std::size_t pad = width > text.size() ? width - text.size() : 0;
    if (!spec.leftAlign()) {
        out.put(std::u16string(pad, u' '));
    }
    out.put(text);
    if (spec.leftAlign()) {
        out.put(std::u16string(pad, u' '));
    }
}

// "%s" takes a UTF-16 string, while "%hs" and "%S" take a UTF-8 one. A null pointer prints
// "(null)", and the precision limits the UTF-16 units after the conversion.
void putString(WideWriter& out, const Spec& spec, va_list& args) {
    const bool narrow = spec.length == "h" || spec.conversion == 'S';
    std::u16string text;
    if (narrow) {
        const char* s = va_arg(args, const char*);
        text = s ? toWideString(s) : u"(null)";
    } else {
        const char16_t* s = va_arg(args, const char16_t*);
        text = s ? std::u16string(s) : u"(null)";
    }
    if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) {
        text.resize(spec.precision);
    }
    putPadded(out, text, spec);
}

// The conversions that putNumber formats.
constexpr std::string_view numberConversions = "diuxXoeEfFgGaAp";

// Formats one numeric conversion through the C library in the C locale.
void putNumber(WideWriter& out, const Spec& spec, va_list& args) {
    // The conversion is rebuilt as a narrow format from the parsed parts. Values given by '*' are
    // already plain numbers here, so the C library takes no further arguments for them.
    std::string narrow = "%" + spec.flags;
    if (spec.width >= 0) {
        narrow += std::to_string(spec.width);
    }
    if (spec.precision >= 0) {
        narrow += '.';
        narrow += std::to_string(spec.precision);
    }
    // Room for the widest field plus the longest number ("%f" of the largest double).
    char text[largestField + 512];
    int length = 0;
    CLocaleScope scope;
    const char c = spec.conversion;
    if (c == 'p') {
        // Always 16 upper-case digits; flags and width of the format do not apply.
        length =
            std::snprintf(text, sizeof text, "%016llX",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
    } else if (std::strchr("eEfFgGaA", c)) {
        if (spec.length == "L") {
            length = std::snprintf(text, sizeof text, (narrow + "L" + c).c_str(), va_arg(args, long double));
        } else {
            length = std::snprintf(text, sizeof text, (narrow + c).c_str(), va_arg(args, double));
        }
    } else {
        const bool isSigned = c == 'd' || c == 'i';
        // These lengths take a 64-bit argument, "l" included. "I32", "h", "hh" and no length take
        // an int, which is what smaller types are promoted to when passed.
        const bool wide = spec.length == "ll" || spec.length == "I64" || spec.length == "l" ||
                          spec.length == "z" || spec.length == "j" || spec.length == "t" ||
                          spec.length == "I";
        long long value;
        if (wide) {
            value = va_arg(args, long long);
        } else if (isSigned) {
            value = va_arg(args, int);
        } else {
            // Read as unsigned, so widening adds no sign bits: -1 under "%x" prints ffffffff.
            value = va_arg(args, unsigned int);
        }
        // Cuts the promoted argument back to the named type: 300 under "%hhd" prints 44.
        if (spec.length == "hh") {
            value = isSigned ? static_cast<signed char>(value) : static_cast<unsigned char>(value);
        } else if (spec.length == "h") {
            value = isSigned ? static_cast<short>(value) : static_cast<unsigned short>(value);
        }
        // The value is a long long by now whatever length the caller wrote, so "ll" is always the
        // right one.
        length = std::snprintf(text, sizeof text, (narrow + "ll" + c).c_str(), value);
    }
    if (length > 0) {
        // snprintf returns the length it needed, which can exceed the buffer, so only what was
        // stored is copied.
        out.putAscii(text, std::min<std::size_t>(length, sizeof text - 1));
    }
}

} // namespace

// Works as formatV does but on UTF-16: returns the length, or -1 for a cut text, an unknown
// conversion or a malformed one. After a failure the buffer holds, terminated, what was written
// before it.
int formatWideV(char16_t* buffer, std::size_t count, const char16_t* format, va_list args) {
    if (count == 0) {
        return -1;
    }
    WideWriter out(buffer, count);
    va_list list;
    // The helpers take the list by reference so that each continues where the last one stopped. A
    // local copy is needed for that, since va_list may be an array type that a parameter turns
    // into a pointer.
    va_copy(list, args);
    bool failed = false;
    for (const char16_t* p = format; *p && !failed;) {
        if (*p != u'%') {
            out.put(*p++);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.put(*p++);
            continue;
        }
        Spec spec;
        if (!parseSpec(p, spec, list)) {
            failed = true;
            break;
        }
        switch (spec.conversion) {
        case 's':
        case 'S':
            putString(out, spec, list);
            break;
        case 'c':
        case 'C':
            // The argument becomes a single UTF-16 unit, so a character above 0xFFFF cannot be
            // given this way.
            putPadded(out, std::u16string(1, static_cast<char16_t>(va_arg(list, int))), spec);
            break;
        default:
            if (numberConversions.find(spec.conversion) == std::string_view::npos) {
                failed = true;
                break;
            }
            putNumber(out, spec, list);
        }
    }
    va_end(list);
    const int length = out.finish();
    return failed ? -1 : length;
}

std::u16string toShortDecimalString(double value) {
    // Enough for the largest double under "%f": 309 digits, a sign, the point and 6 decimals.
    char text[512];
    {
        CLocaleScope scope;
        std::snprintf(text, sizeof text, "%f", value);
    }
    std::string s = text;
    // Relies on the C locale above: with a decimal comma no '.' would be found and the zeros would
    // stay.
    String::trimDecimalZeros(s);
    return toWideString(s);
}

namespace String {

namespace {

// Keeps empty pieces, so the result has one piece more than there are separators: "a,,b" gives
// three and an empty text gives one empty piece.
template <typename Char>
std::vector<std::basic_string<Char>> splitAt(std::basic_string_view<Char> text, Char separator) {
    std::vector<std::basic_string<Char>> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::basic_string_view<Char>::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// Finds the next "{name}" at or after `from` as the lazy pattern \{(.+?)\} would. When a "{" finds no
// "}" before the line ends, no "{" before that point can either, so the search goes on from there and
// reads every character once.
bool findPlaceholder(std::u16string_view text, std::size_t from, std::size_t& begin, std::size_t& end) {
    for (std::size_t i = text.find(u'{', from); i != std::u16string_view::npos;) {
        // A name needs at least one character and none may be a line end, so this "{" cannot
        // match.
        if (i + 1 < text.size() && isLineTerminator(text[i + 1])) {
            i = text.find(u'{', i + 1);
            continue;
        }
        // Starts behind the first character of the name, which may be any but a line end: "{}}" is
        // a placeholder named "}".
        std::size_t j = i + 2;
        while (j < text.size() && text[j] != u'}' && !isLineTerminator(text[j])) {
            ++j;
        }
        if (j < text.size() && text[j] == u'}') {
            begin = i;
            end = j + 1;
            return true;
        }
        i = text.find(u'{', j);
    }
    return false;
}

} // namespace

std::vector<std::string> splitComma(std::string_view text) {
    return splitAt(text, ',');
}

std::vector<std::string> split(std::string_view text, char separator) {
    return splitAt(text, separator);
}

std::vector<std::u16string> splitWide(std::u16string_view text, char16_t separator) {
    return splitAt(text, separator);
}

// Replaced text is not searched again, so a replacement that contains the searched text does not
// loop. An empty search text changes nothing.
void replaceAll(std::u16string& text, std::u16string_view find, std::u16string_view replacement) {
    if (find.empty()) {
        return;
    }
    std::size_t pos = text.find(find);
    if (pos == std::u16string::npos) {
        return;
    }
    // Built anew in one pass: replacing in place moves the rest of the text at every occurrence.
    std::u16string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (; pos != std::u16string::npos; pos = text.find(find, copied)) {
        result.append(text, copied, pos - copied);
        result.append(replacement);
        copied = pos + find.size();
    }
    result.append(text, copied);
    text = std::move(result);
}

void replacePlaceholders(std::u16string& text,
                         const std::function<std::u16string(std::u16string_view)>& callback) {
    // The search runs over this copy, so its positions stay valid while text changes length, and
    // braces brought in by a replacement are not taken for new placeholders.
    const std::u16string original = text;
    std::size_t begin = 0, end = 0;
    for (std::size_t from = 0; findPlaceholder(original, from, begin, end); from = end) {
        const std::u16string_view whole = std::u16string_view(original).substr(begin, end - begin);
        // The callback gets the name without its braces, and every occurrence is replaced at once.
        // A name that appears twice calls it twice.
        replaceAll(text, whole, callback(whole.substr(1, whole.size() - 2)));
    }
}

// Removes plain spaces only; tabs and line ends stay. The end is cut first, while the position
// found for the start still holds.
void trim(std::u16string& text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(u' ') + 1);
    text.erase(0, first);
}

// The result holds at most 1023 units. The return value of formatWideV is not needed, since a cut
// or failed text is still terminated.
std::u16string formatArgs(const char16_t* format, va_list args) {
    char16_t buffer[1024];
    formatWideV(buffer, 1024, format, args);
    return buffer;
}

std::u16string format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = formatArgs(format, args);
    va_end(args);
    return text;
}

namespace {

// NaN and infinity count as 0. The sign is taken off first, so the parts are never negative. For
// example, 3725.5 gives 01:02:05, or 01:02:05.50 with hundredths. Fractions are cut, not rounded,
// and hours grow past two digits when needed.
std::u16string formatClock(double seconds, bool centiseconds) {
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    const char16_t* sign = seconds < 0 ? u"-" : u"";
    // Beyond this the whole seconds would not fit the integer they are cut to.
    constexpr double largest = 1e15;
    const double magnitude = std::min(std::fabs(seconds), largest);
    const auto whole = static_cast<long long>(magnitude);
    const long long hours = whole / 3600, minutes = whole / 60 % 60, secs = whole % 60;
    if (!centiseconds) {
        return format(u"%s%02lld:%02lld:%02lld", sign, hours, minutes, secs);
    }
    const long long hundredths = static_cast<long long>(magnitude * 100) % 100;
    return format(u"%s%02lld:%02lld:%02lld.%02lld", sign, hours, minutes, secs, hundredths);
}

} // namespace

std::u16string formatTime(double seconds) {
    return formatClock(seconds, false);
}

std::u16string formatTimeCentiseconds(double seconds) {
    return formatClock(seconds, true);
}

// "1.500000" becomes "1.5", and "2.000000" loses its zeros and then the point. The check for a
// point keeps whole numbers such as "100" intact.
void trimDecimalZeros(std::string& text) {
    if (text.find('.') == std::string::npos) {
        return;
    }
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
}

} // namespace String
} // namespace System
