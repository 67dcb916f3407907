#pragma once

#include "core/IniFile.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Edit {

// A video rate as the pair {rate, scale}: rate ÷ scale frames per second.
struct FrameRate {
    int32_t rate = 30;
    int32_t scale = 1;

    // The first entry of the table whose key equals fps gives "rate/scale"; otherwise fps in millionths,
    // reduced by tens. False, and the pair unchanged, for fps ≤ 0, NaN or a rate beyond 32 bits.
    bool setFps(double fps, const System::IniFile::Section* table);
    // The key of the first entry naming this pair, else rate ÷ scale.
    double getFps(const System::IniFile::Section* table) const;
    // The same with the "FrameRate" section of system.conf, when the settings service has it.
    bool setFps(double fps);
    double getFps() const;
};

// The frame count of a cursor-move text at a rate: "5f" is five frames, "1.5" one and a half seconds.
// Empty for a text that does not parse or a count beyond 32 bits.
std::optional<int32_t> parseTimeText(std::string_view text, int32_t rate, int32_t scale);

} // namespace Edit
