/*
 * Orders two UTF-16 texts by what a reader sees: digit runs compare as numbers, while symbols,
 * case, character width and the hiragana or katakana form do not count. compareNatural walks each
 * text with its own Reader, which takes folded characters from readUnit, so the symbol and digit
 * tests also work on full-width forms. Different texts can therefore compare as 0, such as "a-01"
 * and "A1".
 */
#include "core/CaseFold.h"
#include "core/File.h"

namespace System {

namespace {

bool inRange(char16_t c, char16_t first, char16_t last) {
    return c >= first && c <= last;
}

// Half-width katakana U+FF66 to U+FF9D and their full-width forms.
constexpr char16_t halfWidthKana[] = {
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, // FF66
    0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, // FF70
    0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, // FF7A
    0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, // FF84
    0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, // FF8E
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3,                                 // FF98
};

constexpr char16_t halfWidthVoiced = 0xFF9E;
constexpr char16_t halfWidthSemiVoiced = 0xFF9F;

// A half-width kana followed by a half-width sound mark is one full-width kana.
char16_t combineSoundMark(char16_t kana, char16_t mark) {
    // From U+30CF the kana run in threes of plain, voiced and semi-voiced, so a multiple of three
    // picks the plain one: U+30CF with the semi-voiced mark gives U+30D1.
    const bool isHa = inRange(kana, 0x30CF, 0x30DD) && (kana - 0x30CF) % 3 == 0;
    if (mark == halfWidthSemiVoiced) {
        return isHa ? kana + 2 : 0;
    }
    if (mark != halfWidthVoiced) {
        return 0;
    }
    // The voiced form of U+30A6 is not its neighbour, so it needs its own case.
    if (kana == 0x30A6) {
        return 0x30F4;
    }
    if (inRange(kana, 0x30AB, 0x30C8) || isHa) {
        return kana + 1;
    }
    // 0 tells readUnit that the two do not join, and the kana then stands alone.
    return 0;
}

// length counts the UTF-16 units taken from the text: 2 for a half-width kana joined with its
// sound mark, otherwise 1.
struct Unit {
    char16_t value;
    size_t length;
};

// One comparable character: width, kana type and case folded away.
Unit readUnit(std::u16string_view text, size_t pos) {
    char16_t c = text[pos];
    size_t length = 1;
    if (inRange(c, 0xFF01, 0xFF5E)) {
        c = c - 0xFEE0;
    } else if (c == 0x3000) {
        c = u' ';
    } else if (inRange(c, 0xFF66, 0xFF9D)) {
        c = halfWidthKana[c - 0xFF66];
        if (pos + 1 < text.size()) {
            const char16_t combined = combineSoundMark(c, text[pos + 1]);
            if (combined != 0) {
                c = combined;
                length = 2;
            }
        }
    }
    // Runs after the width folding, so U+FF71, U+3042 and U+30A2 all end as U+30A2.
    if (inRange(c, 0x3041, 0x3096) || inRange(c, 0x309D, 0x309E)) {
        c = c + 0x60;
    }
    return {toLowerChar(c), length};
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Spaces, punctuation and symbols take no part in the order.
bool isSymbol(char16_t c) {
    if (c < 0x80) {
        return !(isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
    }
    if (inRange(c, 0x0080, 0x00BF)) {
        return c != 0x00AA && c != 0x00B5 && c != 0x00BA;
    }
    if (c == 0x00D7 || c == 0x00F7) {
        return true;
    }
    if (inRange(c, 0x3000, 0x303F)) {
        return !inRange(c, 0x3005, 0x3007);
    }
    // A half-width sound mark that joined no kana arrives here alone and is skipped.
    return inRange(c, 0x2000, 0x2BFF) || inRange(c, 0x309B, 0x309C) || c == 0x30FB ||
           inRange(c, 0xFE30, 0xFE6F) || inRange(c, 0xFF61, 0xFF65) || inRange(c, 0xFF9E, 0xFF9F) ||
           inRange(c, 0xFFE0, 0xFFFF);
}

// Holds a view, so the text must outlive it. peek and advance read at pos_ without a bounds check:
// call atEnd first and go on only when it returns false.
class Reader {
public:
    explicit Reader(std::u16string_view text) : text_(text) {}

    bool atEnd() {
        skipSymbols();
        return pos_ >= text_.size();
    }
    char16_t peek() const { return readUnit(text_, pos_).value; }
    void advance() { pos_ += readUnit(text_, pos_).length; }

    // The digits of a run without its leading zeros.
    std::u16string readNumber() {
        std::u16string digits;
        while (pos_ < text_.size()) {
            const Unit unit = readUnit(text_, pos_);
            if (!isDigit(unit.value)) {
                break;
            }
            // "007" gives "7" and "000" gives an empty string, which ranks below every other
            // number.
            if (!digits.empty() || unit.value != u'0') {
                digits.push_back(unit.value);
            }
            pos_ += unit.length;
        }
        return digits;
    }

private:
    void skipSymbols() {
        while (pos_ < text_.size() && isSymbol(peek())) {
            advance();
        }
    }

    std::u16string_view text_;
    size_t pos_ = 0;
};

int compareNumbers(const std::u16string& a, const std::u16string& b) {
    // Without leading zeros the longer run is the larger number, so "9" comes before "10".
    // Comparing digits as text also means that no run is too long to hold.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace

int compareNatural(std::u16string_view a, std::u16string_view b) {
    Reader ra(a);
    Reader rb(b);
    for (;;) {
        const bool endA = ra.atEnd();
        const bool endB = rb.atEnd();
        if (endA || endB) {
            // The text that runs out first goes first: "a" before "ab".
            return endA == endB ? 0 : (endA ? -1 : 1);
        }
        const char16_t ca = ra.peek();
        const char16_t cb = rb.peek();
        // Whole runs are compared, so "file2" precedes "file10". readNumber has already moved both
        // readers past their runs, hence no advance when they are equal. A symbol ends a run:
        // "1.10" is 1, then 10.
        if (isDigit(ca) && isDigit(cb)) {
            const int result = compareNumbers(ra.readNumber(), rb.readNumber());
            if (result != 0) {
                return result;
            }
            continue;
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ra.advance();
        rb.advance();
    }
}

} // namespace System
