#pragma once

#include "../plugin/AviBuilder.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"
#include "media/SvgDocument.h"
#include "platform/image/ImageFile.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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

// Files of every kind a drop meets, in the folder:
// still.png   an 8 x 4 picture
// tone.wav    two seconds of sound at 8000 Hz
// clip.avi    45 frames of 16 x 6 at 30 fps with sound; short.avi its first 200 bytes
// note.txt, star.svg, notes.xyz (no input reads it), garbage.png (text), a.txt (a folder)
inline void writeDropFiles(const TempFolder& folder) {
    const std::filesystem::path& at = folder.path();
    writePng(at / "still.png", 8, 4);
    writeWav(at / "tone.wav", 8000, 16000);
    writeAvi(at / "clip.avi", 45, 16, 6, 30);
    writeTruncatedAvi(at / "short.avi", 200);
    folder.writeFile("note.txt", "こんにちは");
    folder.writeFile("star.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                 "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>");
    folder.writeFile("notes.xyz", "?");
    folder.writeFile("garbage.png", "not a picture at all");
    folder.makeFolder("a.txt");
}

// Svg files load as figures when the figure reader reads them; files of the model suffix (none when
// empty) load as models.
class FigureFiles : public Effect::ShapeFiles {
public:
    explicit FigureFiles(std::u16string modelSuffix = {}) : modelSuffix_(std::move(modelSuffix)) {}
    bool loadsAsSvg(const std::u16string& path) const override { return Media::SvgDocument::canLoad(path); }
    bool loadsAsModel(const std::u16string& path) const override {
        return !modelSuffix_.empty() && path.ends_with(modelSuffix_);
    }

private:
    std::u16string modelSuffix_;
    System::Provider<Effect::ShapeFiles> provider_{*this};
};

} // namespace TestSupport
