#pragma once

#include "../plugin/AviBuilder.h"
#include "core/Text.h"
#include "platform/image/ImageFile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestSupport {

// Small real media files for drop tests, read by the built-in readers.

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A grey picture of width x height.
inline void writePng(const std::filesystem::path& path, uint32_t width, uint32_t height) {
    std::vector<uint8_t> rows(size_t(width) * height * 4, 0x80);
    Platform::Image::WriteRequest picture;
    picture.rows = rows.data();
    picture.width = width;
    picture.height = height;
    picture.pitch = width * 4;
    Platform::Image::write(System::toWideString(path.string()), picture);
}

// 16-bit PCM of `samples` samples per channel at `rate`.
inline std::string wavBytes(uint32_t rate, uint32_t samples, uint16_t channels = 1) {
    Bytes b;
    const size_t riff = b.openList("RIFF", "WAVE");
    const size_t fmt = b.open("fmt ");
    b.u16(1);
    b.u16(channels);
    b.u32(rate);
    b.u32(rate * 2u * channels);
    b.u16(uint16_t(2 * channels));
    b.u16(16);
    b.close(fmt);
    b.chunk("data", std::string(size_t(samples) * 2 * channels, '\x10'));
    b.close(riff);
    return b.data;
}

inline void writeWav(const std::filesystem::path& path, uint32_t rate, uint32_t samples,
                     uint16_t channels = 1) {
    writeBytes(path, wavBytes(rate, samples, channels));
}

// An uncompressed movie of `frames` frames at `fps`, with stereo sound as long as the picture at
// `audioRate` (none when 0).
inline std::string aviBytes(int32_t frames, uint32_t width, uint32_t height, uint32_t fps,
                            uint32_t audioRate = 8000) {
    HandAvi avi;
    avi.frames = frames;
    avi.width = width;
    avi.height = height;
    avi.videoRate = fps;
    avi.audio = audioRate != 0;
    avi.sampleRate = audioRate;
    avi.audioRate = audioRate;
    avi.audioSamples = uint64_t(frames) * audioRate / fps;
    return avi.build();
}

inline void writeAvi(const std::filesystem::path& path, int32_t frames, uint32_t width, uint32_t height,
                     uint32_t fps, uint32_t audioRate = 8000) {
    writeBytes(path, aviBytes(frames, width, height, fps, audioRate));
}

// The movie of writeAvi cut after `keep` bytes, as a copy broken off midway leaves it.
inline void writeTruncatedAvi(const std::filesystem::path& path, size_t keep, int32_t frames = 45,
                              uint32_t width = 16, uint32_t height = 6, uint32_t fps = 30) {
    writeBytes(path, aviBytes(frames, width, height, fps).substr(0, keep));
}

} // namespace TestSupport
