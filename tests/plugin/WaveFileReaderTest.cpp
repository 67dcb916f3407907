// WAV files written here: which formats open, the samples of every block compared exactly, mixed-down
// channels, extensible formats, odd chunks and the faults of broken headers.

#include "plugin/WaveFileReader.h"

#include "media/AudioBuffer.h"
#include "media/CacheBuffers.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

using Plugin::MediaInfo;
using Plugin::WaveFileReader;

// Low byte first, as RIFF stores numbers. Higher bits are dropped, so a negative sample cast to
// unsigned keeps its two's complement form: -10000 goes out as F0 D8.
void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// The size field counts the body without its pad byte: the body "odd" gives size 3 but a chunk of
// 12 bytes.
std::string chunk(const char* id, const std::string& body) {
    std::string out(id, 4);
    put32(out, uint32_t(body.size()));
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

// The default rate of 8 keeps files tiny: a block of audio holds one second, so it is eight
// samples long and can be compared sample by sample.
struct WavSpec {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 8;
    uint16_t bits = 16;
    bool extensible = false; // tag then names the sub-format
};

// Gives the 16 bytes of a plain format, or 40 for an extensible one. Several tests cut or patch
// the result at fixed offsets, so the order and widths of the fields matter to them.
std::string fmtBody(const WavSpec& spec) {
    std::string body;
    // Bytes in one sample frame, rounded down: one channel of 4 bits gives 0, which is how the IMA
    // ADPCM case comes to have no block size.
    const uint16_t align = uint16_t(spec.channels * spec.bits / 8);
    put16(body, spec.extensible ? 0xFFFE : spec.tag);
    put16(body, spec.channels);
    put32(body, spec.rate);
    put32(body, spec.rate * align);
    put16(body, align);
    put16(body, spec.bits);
    if (!spec.extensible)
        return body;
    // The 22 bytes that follow this field: 2 for the valid bits, 4 for the channel mask and 16 for
    // the sub-format GUID.
    put16(body, 22);
    put16(body, spec.bits);
    put32(body, 0);
    put16(body, spec.tag);
    // These 14 bytes complete the GUID whose first two are the tag. The explicit length is needed
    // because the literal starts with a zero and would otherwise end there.
    body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return body;
}

// The RIFF size counts from "WAVE" on. Without a chunk in `before`, the form type lies at offset
// 8, the fmt header at 12 and its body at 20; the tests that damage headers rely on these places.
std::string wavFile(const std::string& fmt, const std::string& data, const std::string& before = {}) {
    std::string body = "WAVE" + before + chunk("fmt ", fmt) + chunk("data", data);
    return "RIFF" + [&] {
        std::string size;
        put32(size, uint32_t(body.size()));
        return size;
    }() + body;
}

// The sample of channel c in frame i, different in every place, as the file stores it and as a float.
int32_t sampleValue(uint32_t i, uint32_t c) {
    // For the small indices used here the result lies between -10000 and 9999, so it fits 16 bits.
    // Frame 1 of channel 1 gives 997 + 131 - 10000 = -8872.
    return int32_t(i * 997 + c * 131) % 20000 - 10000;
}
std::string pcmData(const WavSpec& spec, uint32_t frames) {
    std::string data;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < spec.channels; ++c) {
            const int32_t v = sampleValue(i, c);
            if (spec.tag == 3) {
                // Dividing by a power of two loses nothing, so the float can be compared for
                // equality after reading.
                const float f = float(v) / 16384.0f;
                data.append(reinterpret_cast<const char*>(&f), 4);
            } else if (spec.bits == 16) {
                put16(data, uint32_t(v));
            } else if (spec.bits == 24) {
                // The 7 fills the lowest byte, so a reader that kept just the upper 16 bits would
                // give a different sample.
                const uint32_t word = uint32_t(v * 256 + 7);
                data += char(word & 0xFF);
                data += char(word >> 8 & 0xFF);
                data += char(word >> 16 & 0xFF);
            } else {
                data.append(std::string(spec.bits / 8, char(v)));
            }
        }
    }
    return data;
}
// Must mirror pcmData case by case. The results are exact floats, which lets the tests compare
// with plain equality.
float expected(const WavSpec& spec, uint32_t i, uint32_t c) {
    const int32_t v = sampleValue(i, c);
    if (spec.tag == 3)
        return float(v) / 16384.0f;
    if (spec.bits == 16)
        return float(int16_t(v)) / 32768.0f;
    // The 24-bit value moves to the top of a 32-bit word and is scaled by 2^31, the same as
    // dividing it by 2^23. It has at most 23 significant bits, so the float holds it exactly.
    return float((v * 256 + 7) * 256) / 2147483648.0f;
}

class WaveFileReaderTest : public testing::Test {
protected:
    // Writes the bytes to disk because the reader takes a path, and gives null when the file is
    // refused. The next call uses the same name, so a test finishes with one file before opening
    // another.
    std::shared_ptr<Plugin::InputFile> open(const std::string& bytes) {
        folder.writeFile("t.wav", bytes);
        return reader.open(folder.wide("t.wav"), 0);
    }

    TestSupport::TempFolder folder;
    WaveFileReader reader;
};

TEST_F(WaveFileReaderTest, IntegerFloatAndDecodableFilesOpen) {
    const struct {
        WavSpec spec;
        bool opens;
    } cases[] = {
        {{1, 1, 8, 8}, false},
        {{1, 2, 8, 16}, true},
        {{1, 2, 8, 24}, true},
        {{1, 2, 8, 32}, false},
        {{3, 2, 8, 32}, true},
        {{3, 2, 8, 64}, false},
        {{0x11, 1, 8, 4}, false}, // IMA ADPCM without a block
                                  // size
        {{7, 1, 8, 8}, true},     // mu-law, decoded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.spec.tag << " bits " << c.spec.bits);
        // The 64 data bytes make at least one whole frame in each format that should open, so the
        // outcome rests on the format and not on missing samples.
        EXPECT_EQ(open(wavFile(fmtBody(c.spec), std::string(64, '\x01'))) != nullptr, c.opens);
    }
}

TEST_F(WaveFileReaderTest, BlocksHoldTheFileSamplesExactly) {
    const WavSpec specs[] = {
        {1, 1, 8, 16}, {1, 2, 8, 16}, {1, 1, 8, 24},       {1, 2, 8, 24},
        {3, 1, 8, 32}, {3, 2, 8, 32}, {1, 2, 8, 16, true}, {3, 2, 8, 32, true},
    };
    for (const WavSpec& spec : specs) {
        SCOPED_TRACE(testing::Message() << "tag " << spec.tag << " bits " << spec.bits << " channels "
                                        << spec.channels << (spec.extensible ? " extensible" : ""));
        // At rate 8 this is 19 frames: block 2 has three samples followed by five of silence.
        const uint32_t frames = spec.rate * 2 + 3; // two whole blocks and part of a third
        // The LIST chunk ahead of fmt has an odd size, so the reader finds "fmt " only if it skips
        // the pad byte.
        const auto file = open(wavFile(fmtBody(spec), pcmData(spec, frames), chunk("LIST", "odd")));
        ASSERT_TRUE(file);
        const MediaInfo& info = file->mediaInfo();
        EXPECT_EQ(info.flags, MediaInfo::kHasAudio);
        EXPECT_EQ(info.audioSamples, frames);
        // Holds for the extensible files too: the tag reported is that of the sub-format, not
        // 0xFFFE.
        EXPECT_EQ(info.audioFormat, spec.tag);
        EXPECT_EQ(info.bitsPerSample, spec.bits);
        EXPECT_EQ(info.sampleRate, int32_t(spec.rate));
        // Block 3 starts at frame 24, wholly past the end, and must still come back as a full
        // block of zeros.
        for (int32_t b = 0; b < 4; ++b) {
            const auto block = file->readAudio(b);
            ASSERT_TRUE(block);
            ASSERT_EQ(block->samples(), spec.rate);
            for (uint32_t s = 0; s < spec.rate; ++s) {
                const uint32_t i = uint32_t(b) * spec.rate + s;
                for (uint32_t c = 0; c < block->channels(); ++c) {
                    // A mono file may come back in a block of more channels; each must then repeat
                    // the file's single one.
                    const float want = i < frames ? expected(spec, i, spec.channels == 1 ? 0 : c) : 0.0f;
                    ASSERT_EQ(block->getChannel(c)[s], want)
                        << "block " << b << " sample " << s << " channel " << c;
                }
            }
        }
    }
}

TEST_F(WaveFileReaderTest, SixChannelsAreMixedDownToFloatStereo) {
    const WavSpec spec{1, 6, 4, 16};
    const auto file = open(wavFile(fmtBody(spec), pcmData(spec, 4)));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mediaInfo().channels, 2);
    // Tag 3 is float: the mix is reported in the format it is delivered in, not the file's 16-bit
    // integers.
    EXPECT_EQ(file->mediaInfo().audioFormat, 3);
    const auto block = file->readAudio(0);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->channels(), 2u);
    // Front sides whole, centre to both at -3 dB, low frequency dropped, back sides at -3 dB.
    const float k = 0.70710678f;
    for (uint32_t i = 0; i < 4; ++i) {
        const auto v = [&](uint32_t c) { return expected(spec, i, c); };
        // Channel 3, the low frequency one, is in neither sum. The comparison allows a few units
        // in the last place, as the additions may round differently in another order.
        EXPECT_FLOAT_EQ(block->getChannel(0)[i], v(0) + k * v(2) + k * v(4)) << i;
        EXPECT_FLOAT_EQ(block->getChannel(1)[i], v(1) + k * v(2) + k * v(5)) << i;
    }
}

// Each refusal logs what was wrong: the chunk, the format or the size.
TEST_F(WaveFileReaderTest, BrokenHeadersFailTheOpenSayingWhy) {
    const WavSpec spec{1, 2, 8, 16};
    // Fourteen bytes end just before the bits per sample.
    std::string shortFmt = fmtBody(spec).substr(0, 14);
    std::string noWave = wavFile(fmtBody(spec), pcmData(spec, 8));
    noWave.replace(8, 4, "AVI ");
    std::string noRiff = wavFile(fmtBody(spec), pcmData(spec, 8));
    noRiff.replace(0, 4, "RIFX");
    // The two hand-written headers carry their true sizes, so that just the missing chunk is
    // wrong: 0x1c is 4 for "WAVE" plus a 24-byte fmt chunk, 0x14 is 4 plus a 16-byte data chunk.
    // The truncated file stops at byte 30, ten bytes into the fmt body.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"fmt under 16 bytes", wavFile(shortFmt, pcmData(spec, 8)), "invalid wav fmt chunk. size=14"},
        {"no WAVE form", noWave, "WAVE chunk not found."},
        {"no RIFF", noRiff, "invalid RIFF file."},
        {"no data chunk", "RIFF\x1c\0\0\0WAVE"s + chunk("fmt ", fmtBody(spec)), "data chunk not found."},
        {"no fmt chunk", "RIFF\x14\0\0\0WAVE"s + chunk("data", pcmData(spec, 2)), "fmt chunk not found."},
        {"empty data", wavFile(fmtBody(spec), ""), "no samples in wav data. data size=0"},
        {"less than a frame", wavFile(fmtBody(spec), "\1\2\3"), "no samples in wav data. data size=3"},
        {"no channels", wavFile(fmtBody({1, 0, 8, 16}), pcmData(spec, 8)),
         "unsupported wav format. tag=0x0001 channels=0 rate=8 bits=16"},
        {"rate 0", wavFile(fmtBody({1, 2, 0, 16}), pcmData(spec, 8)),
         "unsupported wav format. tag=0x0001 channels=2 rate=0 bits=16"},
        {"8-bit samples", wavFile(fmtBody({1, 1, 8, 8}), pcmData(spec, 8)),
         "unsupported wav format. tag=0x0001 channels=1 rate=8 bits=8"},
        {"no codec of the tag", wavFile(fmtBody({0x1234, 1, 8, 8}), pcmData(spec, 8)),
         "no decoder for wav format. tag=0x1234"},
        {"fmt of 64 KiB", wavFile(fmtBody(spec) + std::string(65536 - 16, '\0'), pcmData(spec, 8)),
         "invalid wav fmt size."},
        {"truncated", wavFile(fmtBody(spec), pcmData(spec, 8)).substr(0, 30),
         "invalid wav fmt chunk. size=16 file size=30"},
        {"empty file", "", "invalid RIFF file."},
    };
    for (const auto& c : cases) {
        // A capture for each case keeps a line logged by one from satisfying the next.
        TestSupport::LogCapture log;
        EXPECT_FALSE(open(c.bytes)) << c.what;
        const auto lines = log.lines();
        // The reason may be part of a line and other lines may surround it, so this pins the
        // wording of the reason but not its prefix.
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(),
                        [&](const auto& line) { return line.message.find(c.reason) != std::string::npos; }))
            << c.what << ": no line says \"" << c.reason << "\"";
    }
}

// An extensible format whose sub-format names no wave format tag, or whose block is too short to hold
// one, is refused by name; the tag 0xFFFE itself names no codec.
TEST_F(WaveFileReaderTest, ExtensibleFormatsOfNoKnownSubFormatAreRefused) {
    const WavSpec spec{1, 2, 8, 16, true};
    std::string otherGuid = fmtBody(spec);
    // The last byte of the GUID goes from 71 to 72, while the tag at its start still names PCM.
    otherGuid.back() = '\x72';
    // Eighteen bytes end right after the size of the extension, at offset 16, which is then set to
    // 0 to agree with the cut. The 38-byte case keeps its 22 there although two bytes of the GUID
    // are gone.
    std::string shortBlock = fmtBody(spec).substr(0, 18);
    shortBlock.replace(16, 2, "\0\0"s);
    const struct {
        const char* what;
        std::string fmt;
        const char* reason;
    } cases[] = {
        {"another GUID", otherGuid, "unknown wav sub format. {00000001-0000-0010-8000-00AA00389B72}"},
        {"no room for the sub-format", shortBlock, "invalid wav extensible format. fmt size=18 cbSize=0"},
        {"sub-format cut short", fmtBody(spec).substr(0, 38),
         "invalid wav extensible format. fmt size=38 cbSize=22"},
    };
    for (const auto& c : cases) {
        TestSupport::LogCapture log;
        EXPECT_FALSE(open(wavFile(c.fmt, pcmData(spec, 16)))) << c.what;
        // Stricter than the test of broken headers: the whole line must match, and it must be the
        // one Info line.
        EXPECT_EQ(
            log.of(System::Log::Type::Info),
            std::vector<std::string>{"Plugin::WaveFileReader::WavFileInput::FileParse::open: "s + c.reason})
            << c.what;
    }
}

// Data that ends inside a sample frame gives only the whole frames; the part after them is silent.
TEST_F(WaveFileReaderTest, APartOfASampleFrameAtTheEndIsNoSample) {
    for (const WavSpec& spec : {WavSpec{1, 2, 8, 16}, WavSpec{1, 1, 8, 24}, WavSpec{3, 2, 8, 32}}) {
        const uint32_t frameBytes = spec.channels * spec.bits / 8;
        // Tries each incomplete length: 1 to 3 bytes for 16-bit stereo, 1 and 2 for 24-bit mono, 1
        // to 7 for float stereo.
        for (uint32_t part = 1; part < frameBytes; ++part) {
            SCOPED_TRACE(testing::Message() << "bits " << spec.bits << " channels " << spec.channels
                                            << ", part of " << part << " bytes");
            // The stray bytes are not zero, so if they leaked into sample 5 the check for silence
            // would notice.
            const auto file = open(wavFile(fmtBody(spec), pcmData(spec, 5) + std::string(part, '\x7F')));
            ASSERT_TRUE(file);
            EXPECT_EQ(file->mediaInfo().audioSamples, 5u);
            const auto block = file->readAudio(0);
            ASSERT_TRUE(block);
            for (uint32_t c = 0; c < block->channels(); ++c) {
                EXPECT_EQ(block->getChannel(c)[4], expected(spec, 4, spec.channels == 1 ? 0 : c))
                    << "channel " << c;
                EXPECT_EQ(block->getChannel(c)[5], 0.0f) << "channel " << c;
            }
        }
    }
}

TEST_F(WaveFileReaderTest, DataPastTheFileEndIsClampedAndReadsAsSilence) {
    const WavSpec spec{1, 1, 8, 16};
    // Ten mono 16-bit frames take 20 bytes without padding, so the data size field starts 24 bytes
    // before the end of the file.
    std::string bytes = wavFile(fmtBody(spec), pcmData(spec, 10));
    // The data chunk claims a million bytes; the file holds ten frames.
    bytes.replace(bytes.size() - 20 - 4, 4, "\x40\x42\x0f\x00"s);
    const auto file = open(bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mediaInfo().audioSamples, 10u);
    const auto block = file->readAudio(1);
    ASSERT_TRUE(block);
    // Block 1 starts at frame 8, so sample 1 is the last frame held and sample 2 the first past
    // the end.
    EXPECT_EQ(block->getChannel(0)[1], expected(spec, 9, 0));
    EXPECT_EQ(block->getChannel(0)[2], 0.0f);
    // Frame 40000 lies within the 500000 frames the header claims but far past those the file
    // holds.
    const auto past = file->readAudio(5000);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->getChannel(0)[0], 0.0f);
    // A negative block number still gives a block and not null; its samples are not checked.
    EXPECT_TRUE(file->readAudio(-1));
}

} // namespace
