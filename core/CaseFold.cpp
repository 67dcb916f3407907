/*
 * Maps single UTF-16 units between upper and lower case by range arithmetic, with a switch for the
 * irregular pairs, and builds whole-text conversion and name ordering on that. No locale is
 * consulted, and a text keeps its length because one unit gives one unit. The two directions are
 * not exact inverses, so a round trip can change a character.
 */
#include "core/CaseFold.h"

#include <algorithm>

namespace System {

namespace {

bool inRange(char16_t c, char16_t first, char16_t last) {
    return c >= first && c <= last;
}

// Latin Extended-A alternates upper and lower case; the alternation flips parity at U+0139 and U+0179.
bool isExtendedAUpper(char16_t c) {
    // The gaps leave out units without a neighbour as partner, such as 0x0130, 0x0131, 0x0138 and
    // 0x0149. 0x0100 is even and upper, with 0x0101 as its lower case; 0x0139 is odd and upper,
    // with 0x013A.
    if (inRange(c, 0x0100, 0x012F) || inRange(c, 0x0132, 0x0137) || inRange(c, 0x014A, 0x0177)) {
        return c % 2 == 0;
    }
    if (inRange(c, 0x0139, 0x0148) || inRange(c, 0x0179, 0x017E)) {
        return c % 2 == 1;
    }
    return false;
}

bool isExtendedALower(char16_t c) {
    if (inRange(c, 0x0101, 0x012F) || inRange(c, 0x0133, 0x0137) || inRange(c, 0x014B, 0x0177)) {
        return c % 2 == 1;
    }
    if (inRange(c, 0x013A, 0x0148) || inRange(c, 0x017A, 0x017E)) {
        return c % 2 == 0;
    }
    return false;
}

} // namespace

char16_t toLowerChar(char16_t c) {
    if (inRange(c, u'A', u'Z')) {
        return c + 0x20;
    }
    if (c < 0xC0) {
        return c;
    }
    // 0x00D7 is the multiplication sign, which sits among the letters.
    if (inRange(c, 0x00C0, 0x00DE) && c != 0x00D7) {
        return c + 0x20;
    }
    if (isExtendedAUpper(c)) {
        return c + 1;
    }
    switch (c) {
    case 0x0130:
        return u'i';
    case 0x0178:
        return 0x00FF;
    case 0x0386:
        return 0x03AC;
    case 0x038C:
        return 0x03CC;
    default:
        break;
    }
    // The accented Greek letters have offsets of their own: 0x0388 + 37 is 0x03AD, and below
    // 0x038E + 63 is 0x03CD.
    if (inRange(c, 0x0388, 0x038A)) {
        return c + 37;
    }
    if (inRange(c, 0x038E, 0x038F)) {
        return c + 63;
    }
    // 0x03A2 is unassigned; shifting it would give 0x03C2, the final sigma.
    if (inRange(c, 0x0391, 0x03A9) && c != 0x03A2) {
        return c + 0x20;
    }
    if (inRange(c, 0x0400, 0x040F)) {
        return c + 0x50;
    }
    if (inRange(c, 0x0410, 0x042F)) {
        return c + 0x20;
    }
    if (inRange(c, 0xFF21, 0xFF3A)) {
        return c + 0x20;
    }
    return c;
}

char16_t toUpperChar(char16_t c) {
    if (inRange(c, u'a', u'z')) {
        return c - 0x20;
    }
    // The bound is 0xB5 and not 0xC0 as in toLowerChar, because the micro sign 0x00B5 has an upper
    // case in the switch.
    if (c < 0xB5) {
        return c;
    }
    if (inRange(c, 0x00E0, 0x00FE) && c != 0x00F7) {
        return c - 0x20;
    }
    if (isExtendedALower(c)) {
        return c - 1;
    }
    // Some of these share an upper case with another letter: 0x03C2 and 0x03C3 both give 0x03A3,
    // and lowering that gives 0x03C3 alone.
    switch (c) {
    case 0x00B5:
        return 0x039C;
    case 0x00FF:
        return 0x0178;
    case 0x0131:
        return u'I';
    case 0x017F:
        return u'S';
    case 0x03AC:
        return 0x0386;
    case 0x03C2:
        return 0x03A3;
    case 0x03CC:
        return 0x038C;
    default:
        break;
    }
    if (inRange(c, 0x03AD, 0x03AF)) {
        return c - 37;
    }
    if (inRange(c, 0x03CD, 0x03CE)) {
        return c - 63;
    }
    // This range includes 0x03C2, which must be caught by the switch first; the shift would make
    // it the unassigned 0x03A2.
    if (inRange(c, 0x03B1, 0x03C9)) {
        return c - 0x20;
    }
    if (inRange(c, 0x0430, 0x044F)) {
        return c - 0x20;
    }
    if (inRange(c, 0x0450, 0x045F)) {
        return c - 0x50;
    }
    if (inRange(c, 0xFF41, 0xFF5A)) {
        return c - 0x20;
    }
    return c;
}

std::u16string toLowerText(std::u16string_view text) {
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), toLowerChar);
    return result;
}

std::u16string toUpperText(std::u16string_view text) {
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), toUpperChar);
    return result;
}

// Upper-casing decides where the signs between the two cases fall: "a" sorts before "_" because
// 0x41 is below 0x5F, while lower-casing would reverse them.
int compareNoCase(std::u16string_view a, std::u16string_view b) {
    const size_t count = std::min(a.size(), b.size());
    for (size_t i = 0; i < count; ++i) {
        const char16_t ua = toUpperChar(a[i]);
        const char16_t ub = toUpperChar(b[i]);
        if (ua != ub) {
            return ua < ub ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // Equal but for case, so the raw units decide: "A" comes before "a". The result is 0 only for
    // identical texts, which gives sorting a strict order.
    const int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace System
