#include "AviBuilder.h"
#include "CodecStreams.h"
#include "core/IniFile.h"
#include "media/CacheBuffers.h"
#include "media/Dxgi.h"
#include "plugin/AviFileReader.h"
#include "render/CacheService.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace {

using TestSupport::Bytes;
using TestSupport::EncodedAudio;
using TestSupport::EncodedVideo;

constexpr int kWidth = 64, kHeight = 48, kFrames = 30;

using TestSupport::streamHeader;

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// An AVI of one chunk a frame, key frames flagged in idx1, and the audio in chunks of `blocksPerChunk`
// whole blocks after every frame.
std::string compressedAvi(const EncodedVideo& video, const EncodedAudio& audio, uint32_t blocksPerChunk) {
    Bytes b;
    const size_t riff = b.openList("RIFF", "AVI ");
    const size_t hdrl = b.openList("LIST", "hdrl");
    const size_t avih = b.open("avih");
    b.data.append(56, '\0');
    b.close(avih);
    size_t strl = b.openList("LIST", "strl");
    streamHeader(b, "vids", video.fourCC, 1, 25, uint32_t(video.packets.size()), 0);
    b.chunk("strf", text(video.format));
    b.close(strl);
    const bool withAudio = !audio.bytes.empty();
    const uint32_t align = audio.blockAlign;
    if (withAudio) {
        const auto averageBytes = uint32_t(audio.format[8] | audio.format[9] << 8 | audio.format[10] << 16);
        strl = b.openList("LIST", "strl");
        streamHeader(b, "auds", 0, align, averageBytes, uint32_t(audio.bytes.size() / align), align);
        b.chunk("strf", text(audio.format));
        b.close(strl);
    }
    b.close(hdrl);

    struct Entry {
        const char* id;
        uint32_t flags, offset, size;
    };
    std::vector<Entry> entries;
    const size_t movi = b.openList("LIST", "movi");
    auto add = [&](const char* id, uint32_t flags, const std::string& bytes) {
        entries.push_back({id, flags, uint32_t(b.data.size() - movi), uint32_t(bytes.size())});
        b.chunk(id, bytes);
    };
    size_t audioAt = 0;
    for (const TestSupport::Packet& p : video.packets) {
        add("00dc", p.key ? 0x10 : 0, text(p.data));
        if (withAudio && audioAt < audio.bytes.size()) {
            const size_t n = std::min<size_t>(size_t(blocksPerChunk) * align, audio.bytes.size() - audioAt);
            add("01wb", 0x10,
                std::string(audio.bytes.begin() + long(audioAt), audio.bytes.begin() + long(audioAt + n)));
            audioAt += n;
        }
    }
    while (withAudio && audioAt < audio.bytes.size()) {
        const size_t n = std::min<size_t>(size_t(blocksPerChunk) * align, audio.bytes.size() - audioAt);
        add("01wb", 0x10,
            std::string(audio.bytes.begin() + long(audioAt), audio.bytes.begin() + long(audioAt + n)));
        audioAt += n;
    }
    b.close(movi);
    const size_t idx1 = b.open("idx1");
    for (const Entry& e : entries) {
        b.id(e.id);
        b.u32(e.flags);
        b.u32(e.offset);
        b.u32(e.size);
    }
    b.close(idx1);
    b.close(riff);
    return b.data;
}

// The number a read YUY2 picture shows in its bars, or -1.
int32_t frameOf(const Media::ImageBuffer& image) {
    std::vector<uint8_t> row(size_t(kWidth) * 2);
    std::memcpy(row.data(), image.row(kHeight / 2), row.size());
    return TestSupport::frameOfYuy2(row.data(), kWidth, 1);
}

struct VideoCase {
    const char* name;
    const char* encoder;
    int gop, bFrames;
    bool openGop;
    AVPixelFormat pixelFormat;
};

class CompressedAvi : public ::testing::TestWithParam<VideoCase> {};

// Sequential, backward and random reads each give their own frame, also when the codec holds pictures
// back.
TEST_P(CompressedAvi, EveryFrameReadsBackInAnyOrder) {
    const VideoCase& c = GetParam();
    const EncodedVideo video = TestSupport::encodeVideo(c.encoder, kWidth, kHeight, kFrames, c.gop, c.bFrames,
                                                        c.openGop, c.pixelFormat);
    if (video.packets.empty())
        GTEST_SKIP() << "the library has no " << c.encoder << " encoder";
    TestSupport::TempFolder folder;
    folder.writeFile("in.avi", compressedAvi(video, {}, 0));
    const auto file = Plugin::AviFileReader::openFile(folder.wide("in.avi"), 0);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->mediaInfo().frameCount, kFrames);
    ASSERT_EQ(file->mediaInfo().videoFormat, Media::Dxgi::YUY2);
    std::vector<int32_t> order;
    for (int32_t f = 0; f < kFrames; ++f)
        order.push_back(f);
    for (int32_t f = kFrames - 1; f >= 0; --f)
        order.push_back(f);
    std::vector<int32_t> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    for (const int32_t f : order) {
        const auto image = file->readVideo(f);
        ASSERT_TRUE(image) << "frame " << f;
        EXPECT_EQ(frameOf(*image), f);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CompressedAvi,
                         ::testing::Values(VideoCase{"mjpeg", "mjpeg", 1, 0, false, AV_PIX_FMT_NONE},
                                           VideoCase{"mpeg4", "mpeg4", 8, 2, false, AV_PIX_FMT_NONE},
                                           VideoCase{"mpeg4_open_gop", "mpeg4", 9, 3, true, AV_PIX_FMT_NONE},
                                           VideoCase{"libx264", "libx264", 10, 3, false, AV_PIX_FMT_NONE},
                                           // Its Huffman tables travel in the format block.
                                           VideoCase{"huffyuv", "huffyuv", 1, 0, false, AV_PIX_FMT_YUV422P}),
                         [](const auto& info) { return std::string(info.param.name); });

// H.264 of open groups (key frames that are no IDR pictures) reads right after a jump, each frame from a
// freshly opened file: drained early, the codec drops pictures it holds, which must not pass for
// pictures that lean on the group before. Drained at the end of the stream it does the same in the
// last group, whose frames are left out here.
TEST(CompressedAviReordered, OpenH264GroupsReadRightAfterAJump) {
    constexpr int frames = 60;
    const EncodedVideo video = TestSupport::encodeVideo("libx264", kWidth, kHeight, frames, 12, 3, true);
    if (video.packets.empty())
        GTEST_SKIP() << "the library has no H.264 encoder";
    ASSERT_TRUE(video.reordered);
    TestSupport::TempFolder folder;
    folder.writeFile("in.avi", compressedAvi(video, {}, 0));
    int32_t lastKey = 0;
    for (int32_t f = 1; f < frames; ++f)
        lastKey = video.packets[size_t(f)].key ? f : lastKey;
    ASSERT_GT(lastKey, 24);
    std::vector<int32_t> order;
    for (int32_t f = 0; f < lastKey; ++f)
        order.push_back(f);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const int32_t f : order) {
        const auto file = Plugin::AviFileReader::openFile(folder.wide("in.avi"), 0);
        ASSERT_TRUE(file);
        const auto image = file->readVideo(f);
        ASSERT_TRUE(image) << "frame " << f;
        EXPECT_EQ(frameOf(*image), f);
    }
}

// Frames rendered side by side ask for neighbouring frames out of order: pictures passed on the way to a
// later one come without decoding again from the key frame, which is made unreadable once the reads began.
TEST(CompressedAviReordered, NeighboursAskedOutOfOrderNeedNoKeyFrame) {
    const EncodedVideo video = TestSupport::encodeVideo("libx264", kWidth, kHeight, kFrames, kFrames, 0);
    if (video.packets.empty())
        GTEST_SKIP() << "the library has no H.264 encoder";
    TestSupport::TempFolder folder;
    std::string avi = compressedAvi(video, {}, 0);
    folder.writeFile("in.avi", avi);
    const auto file = Plugin::AviFileReader::openFile(folder.wide("in.avi"), 0);
    ASSERT_TRUE(file);
    for (const int32_t f : {10, 14}) {
        const auto image = file->readVideo(f);
        ASSERT_TRUE(image) << "frame " << f;
        EXPECT_EQ(frameOf(*image), f);
    }
    size_t chunk = avi.find("movi");
    for (size_t i = 0; i <= 10; ++i) {
        chunk = avi.find("00dc", chunk + 4);
        ASSERT_NE(chunk, std::string::npos);
        if (video.packets[i].key)
            std::fill_n(avi.begin() + long(chunk + 8), video.packets[i].data.size(), '\x5a');
    }
    folder.writeFile("in.avi", avi);
    for (const int32_t f : {12, 13, 11, 15}) {
        const auto image = file->readVideo(f);
        ASSERT_TRUE(image) << "frame " << f;
        EXPECT_EQ(frameOf(*image), f);
    }
}

// A frame whose data is broken gives no picture, never the rows of another frame; the frames after the
// next key frame read again. With the cache service the pictures reuse each other's memory, the broken
// frame's half-written rows included.
TEST(CompressedAviFaults, ABrokenFrameGivesNoPicture) {
    EncodedVideo video = TestSupport::encodeVideo("mjpeg", kWidth, kHeight, 6, 1, 0);
    ASSERT_FALSE(video.packets.empty());
    video.packets[3].data.assign(200, 0xFF);
    TestSupport::TempFolder folder;
    folder.writeFile("in.avi", compressedAvi(video, {}, 0));
    for (const bool withCache : {false, true}) {
        SCOPED_TRACE(withCache ? "recycled memory" : "fresh memory");
        System::IniFile settings;
        std::optional<Cache::CacheService> caches;
        if (withCache)
            caches.emplace(settings);
        const auto file = Plugin::AviFileReader::openFile(folder.wide("in.avi"), 0);
        ASSERT_TRUE(file);
        for (const int32_t f : {0, 1, 2, 3, 4, 5, 3, 2}) {
            const auto image = file->readVideo(f);
            if (f == 3) {
                EXPECT_FALSE(image);
                continue;
            }
            ASSERT_TRUE(image) << "frame " << f;
            EXPECT_EQ(frameOf(*image), f);
        }
        if (caches) {
            EXPECT_GT(caches->imageCache().pool().freeBytes(), 0u);
        }
    }
}

// Frames of no data show the picture before them, whichever way they are reached; with reordered
// pictures they do not shift the frames after them.
TEST(CompressedAviFaults, EmptyFramesShowThePictureBeforeThem) {
    struct Case {
        const char* encoder;
        int gop, bFrames;
    };
    for (const Case& c : {Case{"mjpeg", 1, 0}, Case{"mpeg4", 8, 2}}) {
        SCOPED_TRACE(c.encoder);
        EncodedVideo video = TestSupport::encodeVideo(c.encoder, kWidth, kHeight, 12, c.gop, c.bFrames);
        ASSERT_FALSE(video.packets.empty());
        // Empty chunks stand for repeated frames: appended ones keep the other frames' numbers.
        video.packets.insert(video.packets.begin() + 9, {TestSupport::Packet{}, TestSupport::Packet{}});
        TestSupport::TempFolder folder;
        folder.writeFile("in.avi", compressedAvi(video, {}, 0));
        const auto file = Plugin::AviFileReader::openFile(folder.wide("in.avi"), 0);
        ASSERT_TRUE(file);
        for (const int32_t f : {8, 9, 10, 11, 12, 10, 0, 9, 13, 11}) {
            const auto image = file->readVideo(f);
            ASSERT_TRUE(image) << "frame " << f;
            EXPECT_EQ(frameOf(*image), f < 9 ? f : f < 11 ? 8 : f - 2) << "frame " << f;
        }
    }
}

// IMA ADPCM sound in an MJPEG file reads back as the tone, block after block; a block read after a jump
// holds exactly the samples it holds in order, though a second is no whole number of codec blocks.
TEST(CompressedAviAudio, ImaAdpcmReadsBackAsTheTone) {
    const EncodedVideo video = TestSupport::encodeVideo("mjpeg", kWidth, kHeight, 4, 1, 0);
    const EncodedAudio audio = TestSupport::encodeAudio("adpcm_ima_wav", 2, 44100, 3 * 44100);
    ASSERT_FALSE(video.packets.empty());
    ASSERT_FALSE(audio.bytes.empty());
    TestSupport::TempFolder folder;
    folder.writeFile("in.avi", compressedAvi(video, audio, 3));
    const auto file = Plugin::AviFileReader::openFile(folder.wide("in.avi"), 0);
    ASSERT_TRUE(file);
    const Plugin::MediaInfo& info = file->mediaInfo();
    ASSERT_TRUE(info.flags & Plugin::MediaInfo::kHasAudio);
    EXPECT_EQ(info.audioFormat, 1);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.channels, 2);
    uint64_t at = 0;
    std::vector<std::vector<float>> inOrder;
    for (int32_t block = 0; block < 3; ++block) {
        const auto read = file->readAudio(block);
        ASSERT_TRUE(read);
        inOrder.emplace_back(read->getChannel(1), read->getChannel(1) + read->samples());
        for (uint32_t ch = 0; ch < 2; ++ch) {
            const float* samples = read->getChannel(ch);
            int worst = 0;
            // The codec's step size adapts over the first samples of the stream.
            for (uint32_t i = block == 0 ? 64 : 0; i < read->samples(); ++i) {
                const int want = TestSupport::toneAt(at + i, int(ch), 44100);
                worst = std::max(worst, std::abs(int(std::lround(samples[i] * 32768.0f)) - want));
            }
            EXPECT_LE(worst, 900) << "block " << block << " channel " << ch;
        }
        at += read->samples();
    }
    for (const int32_t block : {2, 1, 0, 2}) {
        const auto read = file->readAudio(block);
        ASSERT_TRUE(read);
        EXPECT_TRUE(
            std::equal(inOrder[size_t(block)].begin(), inOrder[size_t(block)].end(), read->getChannel(1)))
            << "block " << block;
    }
}

// Cut and bit-flipped copies of a compressed file open or not, and read without a crash; a codec's
// failure may only come back as its report.
TEST(CompressedAviFaults, DamagedCopiesNeverCrash) {
    const EncodedVideo video = TestSupport::encodeVideo("mjpeg", 32, 16, 4, 1, 0);
    const EncodedAudio audio = TestSupport::encodeAudio("adpcm_ima_wav", 1, 8000, 3000);
    ASSERT_FALSE(video.packets.empty());
    ASSERT_FALSE(audio.bytes.empty());
    const std::string good = compressedAvi(video, audio, 1);
    TestSupport::TempFolder folder;
    auto readAll = [&](const std::string& bytes) {
        folder.writeFile("in.avi", bytes);
        const auto file = Plugin::AviFileReader::openFile(folder.wide("in.avi"), 0);
        if (!file)
            return;
        try {
            for (int32_t f = -1; f <= file->mediaInfo().frameCount; ++f)
                file->readVideo(f);
            for (int32_t b = 0; b < 2; ++b)
                file->readAudio(b);
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("acmStreamConvert failed."), std::string::npos) << e.what();
        }
    };
    for (size_t size = 0; size < good.size(); size += good.size() / 97 + 1)
        readAll(good.substr(0, size));
    std::mt19937 random(13);
    for (int i = 0; i < 200; ++i) {
        std::string bytes = good;
        for (int flips = 0; flips < 4; ++flips)
            bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
        readAll(bytes);
    }
}

} // namespace
