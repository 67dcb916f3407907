/*
 * Opens AVI files made in four ways and checks what the reader gives back: files assembled by
 * HandAvi, muxed by libav, saved by the program's own writer, and one built chunk by chunk with a
 * part beyond 4 GB. A test writes its file into a temporary folder, opens it and compares media
 * info, pictures and sound. Picture bytes depend on the frame number and the sound is a known
 * tone, so a read from the wrong place shows as a wrong value. Damaged headers, indexes and sizes
 * are covered too, where an open or a read may answer null.
 */
#include "plugin/AviFileReader.h"

#include "AviBuilder.h"
#include "AviSources.h"
#include "LibavReader.h"
#include "media/CacheBuffers.h"
#include "media/Dxgi.h"
#include "plugin/AviFileSave.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using TestSupport::HandAvi;
using TestSupport::PatternSource;

namespace {

std::shared_ptr<Plugin::InputFile> openFile(const TestSupport::TempFolder& folder, const std::string& name) {
    return Plugin::AviFileReader::openFile(folder.wide(name), 0);
}

// Reuses the one name in.avi, so a test that opens several files in turn works on a single path.
std::shared_ptr<Plugin::InputFile> openBytes(const TestSupport::TempFolder& folder,
                                             const std::string& bytes) {
    folder.writeFile("in.avi", bytes);
    return openFile(folder, "in.avi");
}

// Frame numbers in the order sequential, backward and random reads ask for them.
std::vector<int32_t> readOrder(int32_t frames) {
    std::vector<int32_t> order;
    for (int32_t f = 0; f < frames; ++f)
        order.push_back(f);
    for (int32_t f = frames - 1; f >= 0; --f)
        order.push_back(f);
    // Both passes together are shuffled, so for 3 frames the order is 0 1 2 2 1 0 and then those
    // six again in mixed order. The turn also reads the last frame twice running, and the fixed
    // seed repeats the same mix in every run.
    std::vector<int32_t> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    return order;
}

// Every frame of an RGB file shows its own number, whatever the order of the reads.
void expectOwnFrames(Plugin::InputFile& file) {
    for (const int32_t f : readOrder(file.mediaInfo().frameCount)) {
        const auto image = file.readVideo(f);
        // A failed ASSERT leaves only this helper, not the calling test; here it keeps a null
        // image from being read.
        ASSERT_TRUE(image) << "frame " << f;
        EXPECT_EQ(TestSupport::frameShown(*image), f);
    }
}

// Samples of the tone from `first` on in a read block; past `total` the block is silent.
void expectTone(const Media::AudioBlockBuffer& block, uint64_t first, uint64_t total) {
    ASSERT_EQ(block.channels(), 2u);
    for (uint32_t c = 0; c < 2; ++c) {
        const float* samples = block.getChannel(c);
        for (uint64_t i = 0; i < block.samples(); ++i) {
            // A 16-bit value over 32768 is exact in a float, 16384 giving 0.5, so the samples are
            // compared for equality. With a total of 0 the whole block has to be silent.
            const float wanted = first + i < total ? TestSupport::toneSample(first + i, c) / 32768.0f : 0.0f;
            ASSERT_EQ(samples[i], wanted) << "sample " << first + i << " channel " << c;
        }
    }
}

struct LayoutCase {
    const char* name;
    // None leaves out idx1, so the reader has to find the frames by walking movi.
    HandAvi::Index index;
    uint16_t bits;
    bool topDown;
    uint16_t audioBits = 16;
};

class AviReaderLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(AviReaderLayout, EveryFrameAndBlockReadsBackInAnyOrder) {
    TestSupport::TempFolder folder;
    HandAvi avi;
    avi.index = GetParam().index;
    avi.bits = GetParam().bits;
    avi.topDown = GetParam().topDown;
    // The 24-bit samples are the 16-bit tone with a zero low byte, so they come out as the same
    // floats.
    avi.audioBits = GetParam().audioBits;
    const auto file = openBytes(folder, avi.build());
    ASSERT_TRUE(file);
    const Plugin::MediaInfo& info = file->mediaInfo();
    EXPECT_EQ(info.flags, Plugin::MediaInfo::kHasVideo | Plugin::MediaInfo::kHasAudio);
    EXPECT_EQ(info.frameCount, avi.frames);
    // 24-bit rows come back widened to four bytes a pixel, which frameShown relies on; the X8
    // format says that the fourth holds no alpha.
    EXPECT_EQ(info.videoFormat, avi.bits == 32 ? Media::Dxgi::B8G8R8A8_UNORM : Media::Dxgi::B8G8R8X8_UNORM);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 6);
    EXPECT_EQ(info.audioSamples, avi.audioSamples);
    EXPECT_EQ(info.sampleRate, 8000);
    EXPECT_EQ(info.bitsPerSample, avi.audioBits);
    expectOwnFrames(*file);
    // 12000 samples at 8000 to a block: block 1 is tone up to its sample 4000 and then silent,
    // block 2 is silent throughout. The order also steps back and forward and comes to block 1
    // twice.
    for (const int32_t b : {1, 0, 2, 1}) {
        const auto block = file->readAudio(b);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->samples(), 8000u);
        expectTone(*block, uint64_t(b) * 8000, avi.audioSamples);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AviReaderLayout,
                         testing::Values(LayoutCase{"RelativeIdx1", HandAvi::Index::Relative, 24, false},
                                         LayoutCase{"AbsoluteIdx1", HandAvi::Index::Absolute, 24, false},
                                         LayoutCase{"MoviScan", HandAvi::Index::None, 24, false},
                                         LayoutCase{"TopDown", HandAvi::Index::Relative, 24, true},
                                         LayoutCase{"Rgb32", HandAvi::Index::Absolute, 32, false},
                                         LayoutCase{"Rgb32TopDownScan", HandAvi::Index::None, 32, true},
                                         LayoutCase{"Pcm24", HandAvi::Index::Relative, 24, false, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

// Header faults: the file fails its open, or one stream is dropped and the other kept.
struct HeaderFault {
    const char* name;
    void (*spoil)(HandAvi&);
    uint32_t flags; // what stays open; 0: the open fails
};

constexpr uint32_t kVideo = Plugin::MediaInfo::kHasVideo;
constexpr uint32_t kAudio = Plugin::MediaInfo::kHasAudio;

class AviReaderHeaderFault : public testing::TestWithParam<HeaderFault> {};

// The fault may cost only its own stream: what is left must still read properly, not just be
// listed in the flags.
TEST_P(AviReaderHeaderFault, DropsTheStreamOrFailsTheOpen) {
    TestSupport::TempFolder folder;
    HandAvi avi;
    GetParam().spoil(avi);
    const auto file = openBytes(folder, avi.build());
    if (GetParam().flags == 0) {
        EXPECT_FALSE(file);
        return;
    }
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mediaInfo().flags, GetParam().flags);
    if (file->mediaInfo().flags & kVideo) {
        EXPECT_EQ(TestSupport::frameShown(*file->readVideo(1)), 1);
    }
    if (file->mediaInfo().flags & kAudio)
        expectTone(*file->readAudio(0), 0, avi.audioSamples);
}

// Apart from the row without audio, each spoils one field and leaves the rest at HandAvi's
// defaults. 39 is one byte short of the 40-byte format header, and 16385 is one above the limit in
// its row's name. The wrong bit count of the last row is the default 24, while the YUY2 files
// further down use 16.
INSTANTIATE_TEST_SUITE_P(
    Faults, AviReaderHeaderFault,
    testing::Values(HeaderFault{"ShortVideoFormat", [](HandAvi& a) { a.videoStrfSize = 39; }, kAudio},
                    HeaderFault{"ShortVideoFormatAlone",
                                [](HandAvi& a) {
                                    a.videoStrfSize = 20;
                                    a.audio = false;
                                },
                                0},
                    HeaderFault{"WidthZero", [](HandAvi& a) { a.width = 0; }, kAudio},
                    HeaderFault{"WidthOver16384", [](HandAvi& a) { a.width = 16385; }, kAudio},
                    HeaderFault{"HeightZero", [](HandAvi& a) { a.height = 0; }, kAudio},
                    HeaderFault{"VideoRateZero", [](HandAvi& a) { a.videoRate = 0; }, kAudio},
                    HeaderFault{"VideoScaleZero", [](HandAvi& a) { a.videoScale = 0; }, kAudio},
                    HeaderFault{"AudioScaleZero", [](HandAvi& a) { a.audioScale = 0; }, kVideo},
                    HeaderFault{"AudioRateZero", [](HandAvi& a) { a.audioRate = 0; }, kVideo},
                    HeaderFault{"SampleRateZero", [](HandAvi& a) { a.sampleRate = 0; }, kVideo},
                    HeaderFault{"VariableBitRateAudio", [](HandAvi& a) { a.sampleSize = 0; }, kVideo},
                    HeaderFault{"EightBitAudio", [](HandAvi& a) { a.audioBits = 8; }, kVideo},
                    HeaderFault{"CompressedAudio", [](HandAvi& a) { a.audioTag = 0x7777; }, kVideo},
                    HeaderFault{"EightBitVideo", [](HandAvi& a) { a.bits = 8; }, kAudio},
                    HeaderFault{"CompressedVideo", [](HandAvi& a) { a.compression = 0x5A5A5A5A; }, kAudio},
                    HeaderFault{"Yuy2OfWrongBitCount", [](HandAvi& a) { a.compression = 0x32595559; },
                                kAudio}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AviReader, BrokenFilesFailTheirOpen) {
    TestSupport::TempFolder folder;
    const std::string good = HandAvi().build();
    // Overwrites four characters in a copy, so everything behind them keeps its position.
    auto replaced = [&](size_t at, const char* code) { return std::string(good).replace(at, 4, code); };
    const size_t hdrl = good.find("hdrl");
    // Also right for the file built without an index below, because idx1 is written after movi and
    // leaves its place unchanged.
    const size_t movi = good.find("movi");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The form type stands at 8, behind the id and the size, and the 11 bytes of the last case end
    // one short of the full 12-byte opening.
    const Case cases[] = {
        {"empty", ""},
        {"not RIFF", replaced(0, "RIFX")},
        {"another form", replaced(8, "WAVE")},
        {"no hdrl", replaced(hdrl, "hdrX")},
        {"no movi and no index", HandAvi{.index = HandAvi::Index::None}.build().replace(movi, 4, "movX")},
        {"header cut", good.substr(0, 11)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(openBytes(folder, c.bytes)) << c.name;
    EXPECT_FALSE(Plugin::AviFileReader::openFile(folder.wide("missing.avi"), 0));
}

TEST(AviReader, HeaderLengthAboveTheIndexIsCutToIt) {
    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    HandAvi avi;
    avi.videoLength = 50;
    avi.audioSamples = 12000;
    std::string bytes = avi.build();
    // The audio header claims three seconds.
    const size_t auds = bytes.find("auds");
    const uint32_t claimed = 24000;
    // The stream length lies 32 bytes after the start of the type: type and handler take 8, three
    // zero fields 12, scale, rate and start another 12.
    std::memcpy(bytes.data() + auds + 32, &claimed, 4);
    const auto file = openBytes(folder, bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mediaInfo().frameCount, avi.frames);
    EXPECT_EQ(file->mediaInfo().audioSamples, 12000u);
    const auto infos = log.of(System::Log::Type::Info);
    EXPECT_NE(
        std::find_if(infos.begin(), infos.end(),
                     [](const std::string& l) { return l.find("invalid video frame num info.") != l.npos; }),
        infos.end());
    EXPECT_NE(
        std::find_if(infos.begin(), infos.end(),
                     [](const std::string& l) { return l.find("invalid audio sample num info.") != l.npos; }),
        infos.end());
}

// Without nBlockAlign a block is one frame of samples: 65535 channels of 65535 bits make one wider than
// the field could state, and the header is refused before anything multiplies with it.
TEST(AviReader, ASampleFrameWiderThanABlockAlignCanStateIsNoAudio) {
    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    std::string bytes = HandAvi().build();
    // The search starts at auds because the video stream has a strf chunk of its own before it;
    // the 8 skips chunk id and size.
    const size_t format = bytes.find("strf", bytes.find("auds")) + 8;
    const uint16_t widest = 65535, none = 0;
    // 65535 x 65535 / 8 is over 536 million bytes a frame, where a block align of 16 bits ends at
    // 65535.
    std::memcpy(bytes.data() + format + 2, &widest, 2);  // channels
    std::memcpy(bytes.data() + format + 12, &none, 2);   // nBlockAlign
    std::memcpy(bytes.data() + format + 14, &widest, 2); // bits per sample
    const auto file = openBytes(folder, bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mediaInfo().flags, kVideo);
    const auto infos = log.of(System::Log::Type::Info);
    EXPECT_NE(
        std::find_if(infos.begin(), infos.end(),
                     [](const std::string& l) { return l.find("invalid audio stream header.") != l.npos; }),
        infos.end());
}

TEST(AviReader, AnEntryPastTheFileFailsOnlyItsFrame) {
    TestSupport::TempFolder folder;
    HandAvi avi;
    avi.strayFrame = 3;
    // Counted from the movi type at 322, this offset is far past the end; summed in 32 bits it
    // would come round to 66 and land inside the headers.
    avi.strayOffset = 0xFFFFFF00u;
    const auto file = openBytes(folder, avi.build());
    ASSERT_TRUE(file);
    for (int32_t f = 0; f < avi.frames; ++f) {
        const auto image = file->readVideo(f);
        if (f == 3) {
            EXPECT_FALSE(image);
        } else {
            ASSERT_TRUE(image);
            EXPECT_EQ(TestSupport::frameShown(*image), f);
        }
    }
}

TEST(AviReader, ASizeThatWrapsThePositionEndsTheScan) {
    TestSupport::TempFolder folder;
    HandAvi avi;
    // Without an index the scan of movi is the only source of frames, so it meets the planted
    // chunk.
    avi.index = HandAvi::Index::None;
    avi.wrapAfter = 2;
    const auto file = openBytes(folder, avi.build());
    ASSERT_TRUE(file);
    // The two frames ahead of the JUNK chunk remain. In 32 bits its end would be the start of movi
    // again, and a scan that followed it would find the same frames without end.
    EXPECT_EQ(file->mediaInfo().frameCount, 2);
    expectOwnFrames(*file);
}

// Audio block b starts at sample b x dwRate / dwScale, rounded down once, so no pair drifts; a far
// block lies past the end and is silent, not wrapped back into the file.
TEST(AviReader, AudioBlocksStartWhereRateAndScaleSay) {
    TestSupport::TempFolder folder;
    struct Pair {
        uint32_t rate, scale;
    };
    // The first three pairs all mean 8000 samples a block, the third with products beyond 32 bits
    // (2 x 4000000000). The last means 8000.5: block 1 starts at 8000 and block 2 at 16001, where
    // doubling a rounded 8000 would give 16000.
    for (const Pair pair : {Pair{8000, 1}, Pair{32000, 4}, Pair{4000000000u, 500000}, Pair{16001, 2}}) {
        HandAvi avi;
        avi.audioRate = pair.rate;
        avi.audioScale = pair.scale;
        avi.audioSamples = 20000;
        const auto file = openBytes(folder, avi.build());
        ASSERT_TRUE(file) << pair.rate;
        for (const int32_t b : {2, 0, 1})
            expectTone(*file->readAudio(b), uint64_t(b) * pair.rate / pair.scale, avi.audioSamples);
        expectTone(*file->readAudio(2147483647), 0, 0);
        EXPECT_FALSE(file->readAudio(-1));
    }
}

TEST(AviReader, TimeToFrameRoundsAndClamps) {
    TestSupport::TempFolder folder;
    const auto file = openBytes(folder, HandAvi().build());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->timeToFrame(0.0), 0);
    // About 2.03 frames, which rounds to 2; the added millisecond keeps the product from falling
    // just under 2.
    EXPECT_EQ(file->timeToFrame(2.0 / 30 + 0.001), 2);
    EXPECT_EQ(file->timeToFrame(10.0), 5);
    EXPECT_EQ(file->timeToFrame(-1.0), 0);
    EXPECT_EQ(file->timeToFrame(std::nan("")), 0);
    // Times 30 this is far beyond an int32_t, so the limit has to apply before the conversion; a
    // NaN, which no comparison can order, gives 0.
    EXPECT_EQ(file->timeToFrame(1e300), 5);
}

// Cut and bit-flipped copies open or not, and every read returns.
TEST(AviReader, DamagedCopiesNeverCrash) {
    TestSupport::TempFolder folder;
    HandAvi avi;
    avi.frames = 3;
    avi.audioSamples = 3000;
    const std::string good = avi.build();
    auto readAll = [&](const std::string& bytes) {
        const auto file = openBytes(folder, bytes);
        if (!file)
            return;
        // Runs from one before the first frame to one past the last, whatever count the damaged
        // header led to.
        for (int32_t f = -1; f <= file->mediaInfo().frameCount; ++f)
            file->readVideo(f);
        for (int32_t b = 0; b < 3; ++b)
            file->readAudio(b);
    };
    // The step is a little over a 97th of the file, so at most 97 lengths are tried, beginning
    // with the empty file.
    for (size_t size = 0; size < good.size(); size += good.size() / 97 + 1)
        readAll(good.substr(0, size));
    std::mt19937 random(11);
    for (int i = 0; i < 150; ++i) {
        std::string bytes = good;
        // Flips one bit among the first 512 bytes, which take in all the headers (the movi type is
        // at 322) and the beginning of the first frame. The fixed seed repeats the same 150 files
        // in every run.
        bytes[random() % 512] ^= char(1 << (random() % 8));
        readAll(bytes);
    }
}

} // namespace

namespace {

// An AVI written by the system's muxer: raw frames of one pixel format and 16-bit stereo PCM at
// 8000 Hz, 25 frames per second. Its muxer adds OpenDML super and standard indexes beside idx1.
struct LibavAvi {
    AVPixelFormat pixels;
    uint32_t tag;
    uint16_t bits;
    uint32_t width = 16, height = 6;
    int32_t frames = 10;
    // The default is set for 10 frames: 0.4 s or 3200 samples. It does not follow a changed frame
    // count.
    uint64_t samples = 8000 * 10 / 25;
    // A first video stream of other pictures, which the reader passes over for the last one.
    bool decoyFirst = false;

    // The packet of frame f: DIB rows for RGB (the muxer stores them top-down), else YUY2 rows
    // whose luma carries the bars.
    std::string frame(int32_t f) const {
        if (pixels == AV_PIX_FMT_BGR24)
            return TestSupport::dibFrame(f, width, height, bits, true);
        std::string rows(size_t(width) * height * 2, '\0');
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Byte 0 of each pixel is luma with the bars, byte 1 chroma with the row number
                // times 16, so both a wrong frame and a shifted row show.
                rows[(y * width + x) * 2] = char(TestSupport::barBlue(f, x, width));
                rows[(y * width + x) * 2 + 1] = char(y * 16);
            }
        }
        return rows;
    }

    // Takes the muxer through its fixed order: context, streams, file, header, packets, trailer.
    // It gives false when one of the checked steps fails.
    bool write(const std::string& path) const {
        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "avi", path.c_str()) < 0)
            return false;
        // Frees the context and its streams on every way out; the file behind pb is closed
        // separately.
        std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(context, avformat_free_context);
        for (int i = 0; i < (decoyFirst ? 2 : 1); ++i) {
            AVStream* video = avformat_new_stream(context, nullptr);
            // In units of 1/25 s a packet's time is simply its frame number.
            video->time_base = {1, 25};
            video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
            video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
            video->codecpar->codec_tag = tag;
            video->codecpar->format = pixels;
            video->codecpar->width = int(width);
            video->codecpar->height = int(height);
            video->codecpar->bits_per_coded_sample = bits;
        }
        AVStream* audio = avformat_new_stream(context, nullptr);
        audio->time_base = {1, 8000};
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = 8000;
        av_channel_layout_default(&audio->codecpar->ch_layout, 2);
        audio->codecpar->block_align = 4;
        audio->codecpar->bit_rate = 8000 * 4 * 8;
        audio->codecpar->bits_per_coded_sample = 16;
        if (avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return false;
        // Carries the first failure: once false, later packets and the trailer are skipped, but
        // the packet is still freed and the file closed.
        bool written = avformat_write_header(context, nullptr) >= 0;
        AVPacket* packet = av_packet_alloc();
        auto send = [&](int stream, int64_t time, const std::string& bytes) {
            written = written && av_new_packet(packet, int(bytes.size())) == 0;
            if (!written)
                return;
            std::memcpy(packet->data, bytes.data(), bytes.size());
            packet->stream_index = stream;
            packet->pts = packet->dts = time;
            packet->flags = AV_PKT_FLAG_KEY;
            // Takes over the packet's buffer and leaves the packet blank, ready for the next
            // av_new_packet.
            written = av_interleaved_write_frame(context, packet) == 0;
        };
        const HandAvi tone;
        // Streams are numbered as they were added: with a decoy the pictures are 1 and the sound
        // 2, else 0 and 1.
        const int videoStream = decoyFirst ? 1 : 0;
        for (int32_t f = 0; f < frames; ++f) {
            // Adding 32 sets a bit that no real frame below 10 has, so a picture from the wrong
            // stream cannot pass.
            if (decoyFirst)
                send(0, f, frame(f + 32));
            send(videoStream, f, frame(f));
            // Start and end come from the same formula, so blocks join without gap or overlap: the
            // sound of frame 3 starts at 3200 x 3 / 10 = 960 and takes 320 samples, up to 1280.
            const uint64_t first = samples * f / frames;
            send(videoStream + 1, int64_t(first),
                 tone.audioBytes(first, uint32_t(samples * (f + 1) / frames - first)));
        }
        av_packet_free(&packet);
        written = written && av_write_trailer(context) == 0;
        avio_closep(&context->pb);
        return written;
    }
};

class AviReaderLibav : public testing::TestWithParam<LibavAvi> {};

TEST_P(AviReaderLibav, ReadsTheMuxersFile) {
    TestSupport::TempFolder folder;
    const LibavAvi& avi = GetParam();
    const std::string path = (folder.path() / "libav.avi").string();
    ASSERT_TRUE(avi.write(path));
    const auto file = openFile(folder, "libav.avi");
    ASSERT_TRUE(file);
    const Plugin::MediaInfo& info = file->mediaInfo();
    EXPECT_EQ(info.flags, kVideo | kAudio);
    EXPECT_EQ(info.frameCount, avi.frames);
    EXPECT_EQ(info.videoRate * 1.0 / info.videoScale, 25.0);
    EXPECT_EQ(info.audioSamples, avi.samples);
    for (const int32_t f : readOrder(avi.frames)) {
        const auto image = file->readVideo(f);
        ASSERT_TRUE(image);
        if (avi.pixels == AV_PIX_FMT_BGR24) {
            EXPECT_EQ(info.videoFormat, Media::Dxgi::B8G8R8X8_UNORM);
            EXPECT_EQ(TestSupport::frameShown(*image), f);
        } else {
            EXPECT_EQ(info.videoFormat, Media::Dxgi::YUY2);
            const std::string rows = avi.frame(f);
            // Row by row, because the image may pad its rows while the packet has no padding.
            for (uint32_t y = 0; y < avi.height; ++y)
                ASSERT_EQ(std::memcmp(image->row(y), rows.data() + y * avi.width * 2, avi.width * 2), 0) << f;
        }
    }
    expectTone(*file->readAudio(0), 0, avi.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AviReaderLibav,
    testing::Values(LibavAvi{AV_PIX_FMT_BGR24, 0, 24},
                    LibavAvi{AV_PIX_FMT_YUYV422, MKTAG('Y', 'U', 'Y', '2'), 16},
                    LibavAvi{.pixels = AV_PIX_FMT_BGR24, .tag = 0, .bits = 24, .decoyFirst = true}),
    [](const auto& info) {
        return std::string(info.param.bits == 24 ? "Rgb" : "Yuy2") +
               (info.param.decoyFirst ? "LastOfTwoVideoStreams" : "");
    });

} // namespace

namespace {

// An AVI written by our own writer from the pattern source, 64 x 48 at 30 frames per second with
// 48000 Hz stereo.
struct WriterCase {
    const char* name;
    const char16_t* videoType;
    const char16_t* audioType;
    uint32_t format;
    // A small value makes the writer split a short film over several RIFF parts.
    uint64_t riffLimit;
};

class AviReaderWriterFile : public testing::TestWithParam<WriterCase> {};

// The picture bytes the pattern source gave the writer; RGB 24 keeps three of each four.
void expectPattern(const Media::ImageBuffer& image, int32_t frame, const PatternSource& source) {
    const uint32_t bytes = PatternSource::bytesPerPixel(image.format);
    // The fourth byte of a pixel never reaches a 24-bit file, so it is not compared: at x = 7,
    // byte 3 of pixel 1 is skipped.
    const uint32_t kept = image.format == Media::Dxgi::B8G8R8X8_UNORM ? 3 : bytes;
    for (uint32_t y = 0; y < source.scene.height; ++y) {
        for (uint32_t x = 0; x < source.scene.width * bytes; ++x) {
            if (x % bytes >= kept)
                continue;
            ASSERT_EQ(image.row(y)[x], TestSupport::patternByte(frame, x / bytes, y, x % bytes))
                << "frame " << frame << " at " << x << "," << y;
        }
    }
}

TEST_P(AviReaderWriterFile, ReadsEveryFrameAndTheTone) {
    const WriterCase& c = GetParam();
    TestSupport::TempFolder folder;
    PatternSource source({64, 48, 30, 1, 48000});
    source.missing = {4};
    // 45 frames at 30 per second last 1.5 s, so block 1 is half tone and half silence.
    const int32_t frames = 45;
    Plugin::AviFileSave writer;
    writer.videoType = c.videoType;
    writer.audioType = c.audioType;
    auto job = writer.makeFile(folder.wide("out.avi"), source.scene, source, 0, frames);
    job->setRiffLimit(c.riffLimit);
    job->save();

    const auto file = openFile(folder, "out.avi");
    ASSERT_TRUE(file);
    const Plugin::MediaInfo& info = file->mediaInfo();
    EXPECT_EQ(info.flags, kVideo | kAudio);
    EXPECT_EQ(info.frameCount, frames);
    EXPECT_EQ(info.videoFormat, c.format);
    EXPECT_EQ(info.audioSamples, source.sampleAt(frames));
    for (const int32_t f : readOrder(frames)) {
        const auto image = file->readVideo(f);
        ASSERT_TRUE(image) << f;
        // The frame that did not render repeats the one before it.
        expectPattern(*image, f == 4 ? 3 : f, source);
    }
    // Format 3 is IEEE float. It only marks the failure message: 16-bit PCM and float hold the
    // tone equally exactly, so the wanted values are the same.
    const bool floats = info.audioFormat == 3;
    for (const int32_t b : {1, 0}) {
        const auto block = file->readAudio(b);
        ASSERT_TRUE(block);
        for (uint32_t ch = 0; ch < 2; ++ch) {
            for (uint32_t i = 0; i < block->samples(); ++i) {
                const uint64_t at = uint64_t(b) * 48000 + i;
                const float wanted =
                    at < source.sampleAt(frames) ? TestSupport::toneSample(at, ch) / 32768.0f : 0;
                ASSERT_EQ(block->getChannel(ch)[i], wanted) << "sample " << at << (floats ? " float" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, AviReaderWriterFile,
    testing::Values(
        WriterCase{"Rgb24", u"RGB24bit", u"PCM16bit", Media::Dxgi::B8G8R8X8_UNORM,
                   Plugin::AviFileSaveFile::kRiffLimit},
        WriterCase{"Rgba32", u"RGBA32bit", u"PCM(float)32bit", Media::Dxgi::B8G8R8A8_UNORM,
                   Plugin::AviFileSaveFile::kRiffLimit},
        WriterCase{"Yuy2", u"YUY2", u"PCM16bit", Media::Dxgi::YUY2, Plugin::AviFileSaveFile::kRiffLimit},
        WriterCase{"Pa64", u"RGBA64bit(PA64)", u"PCM16bit", Media::Dxgi::R16G16B16A16_UNORM,
                   Plugin::AviFileSaveFile::kRiffLimit},
        WriterCase{"Hf64", u"RGBA64bit(HF64)", u"PCM16bit", Media::Dxgi::R16G16B16A16_FLOAT,
                   Plugin::AviFileSaveFile::kRiffLimit},
        // About seven frames to a RIFF: the later frames and blocks come through the OpenDML indexes.
        WriterCase{"PastTheFirstRiff", u"RGB24bit", u"PCM16bit", Media::Dxgi::B8G8R8X8_UNORM, 64 * 1024},
        WriterCase{"Yuy2PastTheFirstRiff", u"YUY2", u"PCM(float)32bit", Media::Dxgi::YUY2, 64 * 1024}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A standard index of 24-bit frames at data positions measured from `base`; odd frames are delta
// frames.
void standardIndex(TestSupport::Bytes& b, uint64_t base,
                   const std::vector<std::pair<uint64_t, int32_t>>& frames, uint32_t frameBytes) {
    // The header takes 24 bytes: 2 longs per entry, index type 1 for chunks, entry count, chunk
    // id, 64-bit base and a reserved field. Entries of 8 bytes follow.
    const size_t ix = b.open("ix00");
    b.u16(2);
    b.data.push_back(0);
    b.data.push_back(1);
    b.u32(uint32_t(frames.size()));
    b.id("00db");
    b.u64(base);
    b.u32(0);
    for (const auto& [position, frame] : frames) {
        // Only 32 bits wide, which is why a far index needs a base near its frames.
        b.u32(uint32_t(position - base));
        // The top bit of the size marks a delta frame; the reader has to take it off, or frame 1
        // would seem over 2 GB long.
        b.u32(frameBytes | (frame % 2 ? 0x80000000u : 0));
    }
    b.close(ix);
}

// Frames in a movi list; returns their data positions (file positions when `base` is where the bytes go).
std::vector<std::pair<uint64_t, int32_t>> moviFrames(TestSupport::Bytes& b, uint64_t base, int32_t first,
                                                     int32_t count) {
    std::vector<std::pair<uint64_t, int32_t>> frames;
    for (int32_t f = first; f < first + count; ++f) {
        // Taken before the chunk is added; the 8 skips its id and size, so the position is that of
        // the pixels.
        frames.push_back({base + b.data.size() + 8, f});
        b.chunk("00db", TestSupport::dibFrame(f, 16, 6, 24, false));
    }
    return frames;
}

TEST(AviReader, OpenDmlIndexesReachAnAvixPartPastFourGigabytes) {
    // 5 GB, more than 32 bits can address, so a truncated position would miss the second part.
    constexpr uint64_t kFar = 5ull << 30;
    const uint32_t frameBytes = Media::dibStride(24, 16) * 6;
    TestSupport::Bytes head;
    const size_t riff = head.openList("RIFF", "AVI ");
    const size_t hdrl = head.openList("LIST", "hdrl");
    head.chunk("avih", std::string(56, '\0'));
    const size_t strl = head.openList("LIST", "strl");
    {
        TestSupport::Bytes strh;
        strh.id("vids");
        strh.data.append(16, '\0');
        strh.u32(1);  // scale
        strh.u32(30); // rate
        strh.u32(0);
        strh.u32(6); // length
        strh.data.append(20, '\0');
        head.chunk("strh", strh.data);
        TestSupport::Bytes strf;
        for (const uint32_t v : {40u, 16u, 6u})
            strf.u32(v);
        strf.u16(1);
        strf.u16(24);
        strf.data.append(24, '\0');
        head.chunk("strf", strf.data);
    }
    const size_t indx = head.open("indx");
    // The super index has 4 longs per entry, where the standard index has 2, and its entries point
    // at standard indexes instead of frames.
    head.u16(4);
    head.u16(0);
    head.u32(2);
    head.id("00db");
    head.data.append(12, '\0');
    const size_t superEntries = head.data.size();
    // Room for two entries of 16 bytes. They are filled in at the end, when both index positions
    // are known, without shifting anything that follows.
    head.data.append(32, '\0');
    head.close(indx);
    head.close(strl);
    const size_t odml = head.openList("LIST", "odml");
    head.chunk("dmlh", std::string(4, '\0'));
    head.close(odml);
    head.close(hdrl);
    const size_t movi = head.openList("LIST", "movi");
    const auto nearFrames = moviFrames(head, 0, 0, 3);
    const uint64_t nearIndex = head.data.size();
    standardIndex(head, 0, nearFrames, frameBytes);
    head.close(movi);
    head.close(riff);

    TestSupport::Bytes tail;
    const size_t avix = tail.openList("RIFF", "AVIX");
    const size_t farMovi = tail.openList("LIST", "movi");
    const auto farFrames = moviFrames(tail, kFar, 3, 3);
    // Positions in tail count from its own start, so kFar turns them into file positions.
    const uint64_t farIndex = kFar + tail.data.size();
    standardIndex(tail, kFar, farFrames, frameBytes);
    tail.close(farMovi);
    tail.close(avix);

    const uint64_t entries[] = {nearIndex, uint64_t(24 + 8 * 3) << 32 | 3, farIndex,
                                uint64_t(24 + 8 * 3) << 32 | 3};
    std::memcpy(head.data.data() + superEntries, entries, sizeof entries);

    TestSupport::TempFolder folder;
    {
        std::ofstream out(folder.path() / "far.avi", std::ios::binary);
        out << head.data;
        // Seeking past the end leaves a gap that file systems with sparse files need not store.
        out.seekp(std::streamoff(kFar));
        out << tail.data;
        ASSERT_TRUE(out.good());
    }
    const auto file = openFile(folder, "far.avi");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mediaInfo().flags, kVideo);
    EXPECT_EQ(file->mediaInfo().frameCount, 6);
    expectOwnFrames(*file);
}

} // namespace

namespace {

// One thread reads pictures while another reads sound from the same open file: each has its own
// handle, so neither moves the other's position.
TEST(AviReader, PicturesAndSoundReadAtOnce) {
    TestSupport::TempFolder folder;
    HandAvi avi;
    avi.frames = 30;
    avi.audioSamples = 30000;
    const auto file = openBytes(folder, avi.build());
    ASSERT_TRUE(file);
    // Filled by the pictures thread alone and checked only after the join, so it needs no lock.
    std::vector<int32_t> shown;
    std::thread pictures([&] {
        for (int round = 0; round < 20; ++round) {
            for (int32_t f = 0; f < avi.frames; ++f)
                shown.push_back(TestSupport::frameShown(*file->readVideo(f)));
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Block 3 starts at 24000 and has 6000 samples of tone left. Jumping about keeps the sound
        // position moving while the pictures move theirs.
        for (const int32_t b : {3, 0, 2, 1})
            expectTone(*file->readAudio(b), uint64_t(b) * 8000, avi.audioSamples);
    }
    pictures.join();
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], int32_t(i % 30));
}

} // namespace
