// The UTF-16 printf of messages and log lines, with a format from outside. The arguments are eight
// doubles and then pointers to one text: on the machines the program runs on, every conversion of a
// format with at most twelve of them (each takes at most four argument slots) then reads memory that is
// there.

#include "Setup.h"
#include "core/Text.h"

#include <algorithm>
#include <cstdarg>

namespace {

constexpr size_t kMostConversions = 12;

int formatInto(char16_t* buffer, size_t count, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = System::formatWideV(buffer, count, format, args);
    va_end(args);
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string format(size / 2, u'\0');
    for (size_t i = 0; i < format.size(); ++i)
        format[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    format.erase(std::find(format.begin(), format.end(), u'\0'), format.end());
    if (static_cast<size_t>(std::count(format.begin(), format.end(), u'%')) > kMostConversions)
        return 0;
    // Readable as UTF-16 and as bytes, and writable, for %s, %hs and %n alike.
    static char16_t text[64] = u"テキスト";
    char16_t* const p = text;
    const double d = -1234.5678;
    for (const size_t count : {size_t(1), size_t(16), size_t(1024)}) {
        std::u16string buffer(count, u'\0');
        formatInto(buffer.data(), count, format.c_str(), d, d, d, d, d, d, d, d, p, p, p, p, p, p, p, p, p, p,
                   p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p,
                   p, p, p, p, p, p, p, p, p, p, p, p, p, p);
    }
    return 0;
}
