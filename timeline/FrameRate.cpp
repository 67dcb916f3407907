/*
 * Turns frames per second into an integer rate and scale and back, and turns typed time texts into
 * frame counts. Both directions walk the same kind of table, whose keys are decimal fps and whose
 * values are pairs, so a rate set from an entry can read back as that entry's key rather than as a
 * rounded quotient. The overloads without a table use the one from the settings service, or plain
 * arithmetic when there is none.
 */
#include "timeline/FrameRate.h"

#include "core/SettingService.h"
#include "core/TextScan.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace Edit {

namespace {

std::optional<double> parseDecimal(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters count as a failure, so "30x" gives nothing instead of a partial 30.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int32_t> parseInt(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "rate/scale", or "rate" alone with the scale 1.
std::optional<FrameRate> parsePair(std::string_view text) {
    const size_t slash = text.find('/');
    const std::optional<int32_t> rate = parseInt(text.substr(0, slash));
    const std::optional<int32_t> scale =
        slash == std::string_view::npos ? 1 : parseInt(text.substr(slash + 1));
    if (!rate || !scale)
        return std::nullopt;
    return FrameRate{*rate, *scale};
}

const System::IniFile::Section* systemTable() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    return settings ? settings->system.frameRate.find().section : nullptr;
}

constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

} // namespace

bool FrameRate::setFps(double fps, const System::IniFile::Section* table) {
    // Written as a negation so that NaN, for which fps > 0.0 is false, is turned away too.
    if (!(fps > 0.0))
        return false;
    if (table) {
        for (const auto& [key, value] : *table) {
            const std::optional<double> entryFps = parseDecimal(key);
            const std::optional<FrameRate> pair = parsePair(value.text);
            // An entry that does not parse is passed over, so it does not stop the search.
            if (!entryFps || !pair || *entryFps != fps)
                continue;
            *this = *pair;
            return true;
        }
    }
    const double millionths = std::round(fps * 1000000.0);
    if (millionths > kInt32Max)
        return false;
    int32_t newRate = static_cast<int32_t>(millionths);
    int32_t newScale = 1000000;
    // An fps below half a millionth rounds to 0, which is no usable rate.
    if (newRate == 0)
        return false;
    // 29.97 starts as 29970000/1000000 and ends as 2997/100, where the digit 7 stops the loop; 30
    // runs down to 30/1.
    while (newScale > 1 && newRate % 10 == 0) {
        newRate /= 10;
        newScale /= 10;
    }
    rate = newRate;
    scale = newScale;
    return true;
}

double FrameRate::getFps(const System::IniFile::Section* table) const {
    if (table) {
        for (const auto& [key, value] : *table) {
            const std::optional<double> entryFps = parseDecimal(key);
            const std::optional<FrameRate> pair = parsePair(value.text);
            if (entryFps && pair && pair->rate == rate && pair->scale == scale)
                return *entryFps;
        }
    }
    return static_cast<double>(rate) / scale;
}

bool FrameRate::setFps(double fps) {
    return setFps(fps, systemTable());
}

double FrameRate::getFps() const {
    return getFps(systemTable());
}

std::optional<int32_t> parseTimeText(std::string_view text, int32_t rate, int32_t scale) {
    // Digits, then "f" for frames or an optional fraction for seconds.
    System::TextScan::Reader reader(text);
    if (reader.digits().empty())
        return std::nullopt;
    // Once the reader is at the end, "f" is the last character, so cutting one character leaves
    // just the digits.
    if (reader.skip("f"))
        return reader.atEnd() ? parseInt(text.substr(0, text.size() - 1)) : std::nullopt;
    if (reader.skip(".") && reader.digits().empty())
        return std::nullopt;
    if (!reader.atEnd())
        return std::nullopt;
    const std::optional<double> seconds = parseDecimal(text);
    if (!seconds || scale <= 0)
        return std::nullopt;
    // 1.5 seconds at 30000/1001 is about 44.96 frames, rounded to 45.
    const double frames = std::round(*seconds * rate / scale);
    if (!(frames <= kInt32Max))
        return std::nullopt;
    return static_cast<int32_t>(frames);
}

} // namespace Edit
