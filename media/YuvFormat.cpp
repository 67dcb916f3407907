/*
 * Builds and serves the matrices that convert between YUV and RGB. InitializeColorTable reads two
 * option sections into two static lists, turning each setting into an entry with a limited-range,
 * a full-range and a YC48 transform. It has to run before choose, which needs a list with entries.
 * The find functions return positions counted from 1, with 0 for an empty or unknown name, and
 * choose accepts the same numbers, selecting by height for anything below 1.
 */
#include "media/YuvFormat.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/Text.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace Media {

namespace {

constexpr const char* initializePlace = "Media::YUVformat::InitializeColorTable";

YUVformat::List& yuvToRgbList() {
    static YUVformat::List list;
    return list;
}

YUVformat::List& rgbToYuvList() {
    static YUVformat::List list;
    return list;
}

int32_t findByName(const YUVformat::List& list, std::u16string_view name) {
    if (name.empty())
        return 0;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.name == name; });
    return found == list.end() ? 0 : int32_t(found - list.begin()) + 1;
}

// Rows 1-3 from `rows`, the fourth passes alpha through.
ColorTransform makeTransform(const double rows[3][3], const double offset[3]) {
    ColorTransform set{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            set.transform[r][c] = float(rows[r][c]);
        set.offset[r] = float(offset[r]);
    }
    set.transform[3][3] = 1;
    return set;
}

// Input columns reordered from (Y, Cb, Cr) to (Cb, Y, Cr) and scaled by (cb, y, cr).
ColorTransform decodeSet(const double (&m)[3][3], double yScale, double cScale, const double offset[3]) {
    double rows[3][3];
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = m[r][1] * cScale;
        rows[r][1] = m[r][0] * yScale;
        rows[r][2] = m[r][2] * cScale;
    }
    return makeTransform(rows, offset);
}

// Here the rows are the outputs, Y first and then the two chroma values, so the scale depends on
// the row; decodeSet scales columns because there YUV is the input.
ColorTransform encodeSet(const double (&n)[3][3], double yScale, double cScale, const double offset[3]) {
    double rows[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] = n[r][c] * (r == 0 ? yScale : cScale);
    return makeTransform(rows, offset);
}

// Keys run from 0 without gaps: with 0, 1 and 3 present, reading ends at the missing 2 and the
// list has two entries. Clearing first makes a second reading replace the list, so references
// obtained from choose do not outlive it.
template <typename Make>
void readSection(const System::IniFile& options, const char* section, Make make, YUVformat::List& list) {
    list.clear();
    const auto found = options.findSection(section);
    for (int i = 0; i < YUVformat::maxEntries; ++i) {
        const auto& value = found.findValue(std::to_string(i));
        if (value.empty())
            return;
        list.push_back(make(YUVformat::ColorValues(value)));
        System::Log::info(initializePlace, u"[%s] %d: %s", System::toWideString(section).c_str(), i,
                          list.back().name.c_str());
    }
}

} // namespace

YUVformat::ColorValues::ColorValues(const System::IniFile::VALUE& value) {
    const auto fields = value.split(",");
    if (fields.size() != 11)
        throw System::Error::withNoteFormat("Media::YUVformat::ColorValues::ColorValues",
                                            "yuv color setting invalid", u"%s", value.getErrorNote().c_str());
    name = fields[0].toString();
    height = fields[1].toInt();
    // The nine numbers fill the matrix row by row: i = 5 takes field 7 into row 1, column 2.
    for (int i = 0; i < 9; ++i)
        coefficients[i / 3][i % 3] = fields[2 + i].toDouble();
}

YUVformat::Entry YUVformat::fromYUV2RGB(const ColorValues& values) {
    const auto& m = values.coefficients;
    // In the input order (Cb, Y, Cr), and sized to be added before the matrix: limited white
    // 235/255 less 16/255 is 219/255, which the scale 255/219 brings to 1.
    const double limitedOffset[3] = {-128.0 / 255, -16.0 / 255, -128.0 / 255};
    const double fullOffset[3] = {-128.0 / 255, 0, -128.0 / 255};
    const double none[3] = {0, 0, 0};
    Entry entry{values.name,
                decodeSet(m, 255.0 / 219, 255.0 / 224, limitedOffset),
                decodeSet(m, 1, 1, fullOffset),
                {},
                values.height};
    // YC48 arrives as (Y, Cb, Cr), read through the signed format's 1/32767.
    double rows[3][3];
    // A YC48 luma of 4096 is read as 4096/32767, and this factor makes it 1. The columns keep
    // their order because the samples already arrive as (Y, Cb, Cr).
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] = m[r][c] * 32767 / 4096;
    entry.yc48 = makeTransform(rows, none);
    return entry;
}

YUVformat::Entry YUVformat::fromRGB2YUV(const ColorValues& values) {
    const auto& n = values.coefficients;
    // In the output order and meant for after the matrix: a Y of 1 is scaled to 219/255, and
    // adding 16/255 gives 235/255.
    const double limitedOffset[3] = {16.0 / 255, 128.0 / 255, 128.0 / 255};
    const double fullOffset[3] = {0, 128.0 / 255, 128.0 / 255};
    const double none[3] = {0, 0, 0};
    const double yc48Scale = 4096.0 / 32767;
    return {values.name, encodeSet(n, 219.0 / 255, 224.0 / 255, limitedOffset),
            encodeSet(n, 1, 1, fullOffset), encodeSet(n, yc48Scale, yc48Scale, none), values.height};
}

void YUVformat::InitializeColorTable(const System::IniFile& options) {
    readSection(options, "YUV2RGB", fromYUV2RGB, yuvToRgbList());
    readSection(options, "RGB2YUV", fromRGB2YUV, rgbToYuvList());
    // Both directions need at least one entry, because choose falls back to an existing entry and
    // has none to give from an empty list.
    if (yuvToRgbList().empty() || rgbToYuvList().empty())
        throw System::Error::withNote(initializePlace, "no yuv color setting");
}

const YUVformat::List& YUVformat::yuvToRgb() {
    return yuvToRgbList();
}

const YUVformat::List& YUVformat::rgbToYuv() {
    return rgbToYuvList();
}

int32_t YUVformat::findYUV2RGB(std::u16string_view name) {
    return findByName(yuvToRgbList(), name);
}

int32_t YUVformat::findRGB2YUV(std::u16string_view name) {
    return findByName(rgbToYuvList(), name);
}

// The latest entry whose threshold the height reaches, never below the first entry's threshold.
size_t YUVformat::selectByHeight(const List& list, int32_t height) {
    // With thresholds 0, 720 and 2160, a height of 1080 gives index 1. Of equal thresholds the
    // later entry wins, and index 0 remains the answer when no other entry qualifies.
    size_t choice = 0;
    for (size_t p = 1; p < list.size(); ++p)
        if (list[p].height <= height && list[p].height >= list[choice].height)
            choice = p;
    return choice;
}

const YUVformat::Entry& YUVformat::choose(const List& list, int32_t colorSpace, int32_t height) {
    assert(!list.empty() && "the YUV tables are read before any conversion");
    // A number past the end gives the last entry: colorSpace 5 in a list of three becomes position
    // 4, limited to 2.
    const size_t position = colorSpace >= 1 ? size_t(colorSpace - 1) : selectByHeight(list, height);
    return list[std::min(position, list.size() - 1)];
}

} // namespace Media
