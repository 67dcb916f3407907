#pragma once

#include "../plugin/AviBuilder.h"
#include "core/Provider.h"
#include "effect/EffectService.h"
#include "media/SvgDocument.h"
#include "platform/image/ImageFile.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PaneTest {

// Svg files load as figures when the figure reader reads them.
class SvgFigureFiles : public Effect::ShapeFiles {
public:
    bool loadsAsSvg(const std::u16string& path) const override { return Media::SvgDocument::canLoad(path); }
    bool loadsAsModel(const std::u16string&) const override { return false; }

private:
    System::Provider<Effect::ShapeFiles> provider_{*this};
};

// A mono 16-bit PCM sound of the samples given.
inline std::string pcmWave(uint32_t rate, uint32_t samples) {
    TestSupport::Bytes b;
    const size_t riff = b.openList("RIFF", "WAVE");
    const size_t fmt = b.open("fmt ");
    b.u16(1);
    b.u16(1);
    b.u32(rate);
    b.u32(rate * 2);
    b.u16(2);
    b.u16(16);
    b.close(fmt);
    b.chunk("data", std::string(size_t(samples) * 2, '\x10'));
    b.close(riff);
    return b.data;
}

// Files of every kind a drop meets, in the folder:
// still.png   an 8 x 4 picture
// tone.wav    two seconds of sound at 8000 Hz
// clip.avi    45 frames of 16 x 6 at 30 fps with a second of sound; short.avi its first 200 bytes
// note.txt, star.svg, notes.xyz (no input reads it), garbage.png (text), a.txt (a folder)
inline void writeDropFiles(const TestSupport::TempFolder& folder) {
    std::vector<uint8_t> rows(8 * 4 * 4, 0x80);
    Platform::Image::WriteRequest picture;
    picture.rows = rows.data();
    picture.width = 8;
    picture.height = 4;
    picture.pitch = 32;
    Platform::Image::write(folder.wide("still.png"), picture);
    folder.writeFile("tone.wav", pcmWave(8000, 16000));
    TestSupport::HandAvi avi;
    avi.frames = 45;
    avi.audioSamples = 8000;
    const std::string movie = avi.build();
    folder.writeFile("clip.avi", movie);
    folder.writeFile("short.avi", movie.substr(0, 200));
    folder.writeFile("note.txt", "こんにちは");
    folder.writeFile("star.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                 "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>");
    folder.writeFile("notes.xyz", "?");
    folder.writeFile("garbage.png", "not a picture at all");
    folder.makeFolder("a.txt");
}

} // namespace PaneTest
