/*
 * Exports small generated scenes through the AVI writer and checks the files at three levels: as a
 * parsed RIFF tree, as pictures and sound decoded by libav, and as raw bytes. In most tests
 * AviExport owns the temporary folder, pattern source, writer and job, so a test sets the writer's
 * formats or the source's gaps and callbacks first, then calls run(), then opens the file. The
 * field readers and index checkers turn header offsets into named values and follow index entries
 * back to the chunks they describe. Failure tests look at what remains in the folder, and the
 * full-disk test does its export in a forked child that reports through a pipe.
 */
#include "plugin/AviFileSave.h"

#include "AviSources.h"
#include "LibavReader.h"
#include "RiffWalker.h"
#include "core/IniFile.h"
#include "core/PreLoadCache.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sched.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using TestSupport::PatternSource;
using TestSupport::RiffChunk;
using TestSupport::RiffFile;

namespace {

constexpr char kMoviType[] = "movi";

// One export of a generated scene into a fresh folder.
struct AviExport {
    // The default is 64x48 at 30/1 frames per second with 48000 Hz sound. One frame is then 64 * 3
    // * 48 = 9216 bytes of RGB24 video and 1600 samples, or 6400 bytes, of 16-bit stereo; many
    // expected numbers below rest on this.
    explicit AviExport(Plugin::ExportScene scene = {64, 48, 30, 1, 48000}) : source(scene) {}

    std::string path() const { return (folder.path() / "out.avi").string(); }

    // The error's text, or empty when the export ends normally.
    std::string run(int32_t frames, uint64_t riffLimit = Plugin::AviFileSaveFile::kRiffLimit,
                    int32_t start = 0) {
        // The job is a member rather than a local so that a source callback can abort it while
        // save() runs and a test can query it afterwards. It exists only once run() has been
        // called.
        job = writer.makeFile(folder.wide("out.avi"), source.scene, source, start, frames);
        // The limit has to be set before save(), which does the whole export.
        job->setRiffLimit(riffLimit);
        try {
            job->save();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    // Names in the folder besides the target, such as a temporary left behind.
    std::vector<std::string> otherFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename() != "out.avi")
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TestSupport::TempFolder folder;
    PatternSource source;
    Plugin::AviFileSave writer;
    // Declared last, so it is destroyed first, while the writer, source and folder it was made
    // with still exist.
    std::unique_ptr<Plugin::AviFileSaveFile> job;
};

// Offsets into the headers' data.
struct MainFields {
    uint32_t microSecPerFrame, flags, totalFrames, streams, width, height;
};
MainFields mainFields(RiffFile& file, const RiffChunk& avih) {
    // Offsets count from the first byte after the chunk's id and size. The fields skipped here,
    // such as those at 4 and 8, are not checked by these tests.
    const uint64_t at = avih.dataPosition();
    return {file.u32(at),      file.u32(at + 12), file.u32(at + 16),
            file.u32(at + 24), file.u32(at + 32), file.u32(at + 36)};
}

struct StreamFields {
    std::string type;
    uint32_t handler, scale, rate, length, suggestedBufferSize, sampleSize;
};
StreamFields streamFields(RiffFile& file, const RiffChunk& strl) {
    // The list must hold an strh chunk, since the result of find() is dereferenced directly. Scale
    // and rate are read as a pair: rate / scale gives units per second, and length counts those
    // units.
    const uint64_t at = strl.find("strh")->dataPosition();
    return {file.fourCC(at),   file.u32(at + 4),  file.u32(at + 20), file.u32(at + 24),
            file.u32(at + 32), file.u32(at + 36), file.u32(at + 44)};
}

// Only the first RIFF is consulted for headers, also in files that continue over several RIFFs.
// at(0) throws when the file has no RIFF.
const RiffChunk& hdrl(const RiffFile& file) {
    return *file.top.at(0).find("hdrl");
}

// The order is that of the file, and the tests rely on it: index 0 is video and index 1 is audio.
std::vector<const RiffChunk*> streamLists(const RiffFile& file) {
    return hdrl(file).all("strl");
}

// Checks every idx1 entry against the chunk it points at.
void expectLegacyIndexMatches(RiffFile& file, const RiffChunk& riff) {
    std::vector<const RiffChunk*> chunks;
    for (const RiffChunk& chunk : riff.find(kMoviType)->children) {
        // The standard index chunks ix00 and ix01 also sit in the movi list of an OpenDML file,
        // but idx1 does not list them, so they must not count towards its size.
        if (chunk.id == "00db" || chunk.id == "01wb")
            chunks.push_back(&chunk);
    }
    // The position of the "movi" code itself, past the list's 4-byte id and 4-byte size. Offsets
    // in idx1 count from here, so a chunk directly after the code has offset 4.
    const uint64_t moviType = riff.find(kMoviType)->position + 8;
    const RiffChunk* idx1 = riff.find("idx1");
    ASSERT_NE(idx1, nullptr);
    ASSERT_EQ(idx1->size, chunks.size() * 16);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const uint64_t at = idx1->dataPosition() + i * 16;
        const RiffChunk& chunk = *chunks[i];
        EXPECT_EQ(file.fourCC(at), chunk.id);
        EXPECT_EQ(file.u32(at + 4), 0x10u);
        // An idx1 offset leads to the chunk's id, not to its data as in the standard indexes
        // checked further down.
        EXPECT_EQ(moviType + file.u32(at + 8), chunk.position) << i;
        EXPECT_EQ(file.u32(at + 12), chunk.size) << i;
    }
}

// Builds interleaved 16-bit stereo from sample 0 up to the first sample after the given number of
// frames. With the default scene, 10 frames give 16000 samples, or 64000 bytes. Later starts are
// handled by cutting bytes off the front.
std::string expectedAudio16(const PatternSource& source, int32_t frames) {
    std::string bytes;
    for (uint64_t i = 0; i < source.sampleAt(frames); ++i) {
        for (uint32_t c = 0; c < 2; ++c) {
            const int16_t value = TestSupport::toneSample(i, c);
            bytes.append(reinterpret_cast<const char*>(&value), 2);
        }
    }
    return bytes;
}

// Rows go from top to bottom without padding, the layout that decodeBgr24 is compared with. This
// is not the layout in the file, where rows are bottom-up and padded to a multiple of four bytes.
std::string expectedBgr(const Plugin::ExportScene& scene, int32_t frame) {
    std::string rows;
    for (uint32_t y = 0; y < scene.height; ++y)
        for (uint32_t x = 0; x < scene.width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                rows += char(TestSupport::patternByte(frame, x, y, c));
    return rows;
}

TEST(AviFileSave, TenFramesMakePlainAviWithLegacyIndex) {
    AviExport avi;
    ASSERT_EQ(avi.run(10), "");
    RiffFile file(avi.path());
    ASSERT_EQ(file.top.size(), 1u);
    const RiffChunk& riff = file.top[0];
    EXPECT_EQ(riff.type, "AVI ");

    const MainFields main = mainFields(file, *hdrl(file).find("avih"));
    // 1000000 / 30 is 33333.3, and the fraction is dropped.
    EXPECT_EQ(main.microSecPerFrame, 33333u);
    EXPECT_EQ(main.flags, 0x810u);
    EXPECT_EQ(main.totalFrames, 10u);
    EXPECT_EQ(main.streams, 2u);
    EXPECT_EQ(main.width, 64u);
    EXPECT_EQ(main.height, 48u);

    const auto strl = streamLists(file);
    ASSERT_EQ(strl.size(), 2u);
    const StreamFields video = streamFields(file, *strl[0]);
    EXPECT_EQ(video.type, "vids");
    EXPECT_EQ(video.rate, 30u);
    EXPECT_EQ(video.scale, 1u);
    EXPECT_EQ(video.length, 10u);
    // The size of one whole video chunk, 9216 bytes. The audio stream's value is likewise one
    // frame of sound, 1600 samples of 4 bytes.
    EXPECT_EQ(video.suggestedBufferSize, 64u * 3 * 48);
    const StreamFields audio = streamFields(file, *strl[1]);
    EXPECT_EQ(audio.type, "auds");
    // Audio is described in blocks of one sample for both channels: 4 * 48000 bytes per second
    // over a scale of 4 gives 48000 units per second, so the length is 10 * 1600 = 16000 samples
    // rather than bytes or chunks.
    EXPECT_EQ(audio.scale, 4u);
    EXPECT_EQ(audio.rate, 4u * 48000);
    EXPECT_EQ(audio.sampleSize, 4u);
    EXPECT_EQ(audio.length, 16000u);
    EXPECT_EQ(audio.suggestedBufferSize, 1600u * 4);

    // The OpenDML placeholders stay filler.
    for (const RiffChunk* list : strl) {
        EXPECT_EQ(list->find("indx"), nullptr);
        EXPECT_EQ(list->children.back().id, "JUNK");
        // The filler has exactly the size that the super index takes in an OpenDML file: 24 bytes
        // of header and 100 entries of 16 bytes make 1624. The same space can thus hold either
        // without moving what follows.
        EXPECT_EQ(list->children.back().size, 1624u);
    }
    EXPECT_EQ(hdrl(file).find("odml"), nullptr);
    EXPECT_EQ(hdrl(file).children.back().id, "JUNK");
    EXPECT_EQ(hdrl(file).children.back().size, 260u);

    const RiffChunk& movi = *riff.find(kMoviType);
    // Ten pairs of video and audio and nothing else: neither filler nor index chunks may appear
    // among them.
    ASSERT_EQ(movi.children.size(), 20u);
    // The first chunk's header, not its data, lies on a 2048-byte boundary.
    EXPECT_EQ(movi.children[0].position % 2048, 0u);
    for (size_t i = 0; i < movi.children.size(); ++i)
        EXPECT_EQ(movi.children[i].id, i % 2 ? "01wb" : "00db");
    EXPECT_EQ(movi.find("ix00"), nullptr);
    expectLegacyIndexMatches(file, riff);
}

TEST(AviFileSave, FrameDurationIsTruncatedMicroseconds) {
    struct Case {
        int32_t rate, scale;
        uint32_t micro;
    };
    // These rates tell truncation from rounding: 1001 * 1000000 / 30000 is 33366.7, and 24 and 60
    // frames per second give 41666.7 and 16666.7. Rounding would make each of the three one
    // higher. The exact rate and scale survive in the video stream's header.
    for (const Case c :
         {Case{30, 1, 33333}, Case{30000, 1001, 33366}, Case{24, 1, 41666}, Case{60, 1, 16666}}) {
        AviExport avi({16, 16, c.rate, c.scale, 44100});
        ASSERT_EQ(avi.run(2), "");
        RiffFile file(avi.path());
        EXPECT_EQ(mainFields(file, *hdrl(file).find("avih")).microSecPerFrame, c.micro) << c.rate;
        const StreamFields video = streamFields(file, *streamLists(file)[0]);
        EXPECT_EQ(video.rate, uint32_t(c.rate));
        EXPECT_EQ(video.scale, uint32_t(c.scale));
    }
}

TEST(AviFileSave, SettingsChooseTheSampleFormats) {
    struct Case {
        const char16_t* videoType;
        const char16_t* audioType;
        uint32_t width;
        uint16_t bitCount;
        const char* compression; // empty for plain RGB
        uint32_t chunkSize;
        uint16_t formatTag, blockAlign;
    };
    // Setting names are matched with their case, so "rgba32bit", "yuy2" and "pcm(float)32bit" fall
    // back to RGB24 and 16-bit PCM, as does "anything" for sound. Width 1366 shows the row
    // padding: 1366 * 3 = 4098 bytes become 4100, times 4 rows. The other widths need no padding.
    const Case cases[] = {
        {u"RGB24bit", u"PCM16bit", 1366, 24, "", 4100 * 4, 1, 4},
        {u"rgba32bit", u"PCM16bit", 16, 24, "", 48 * 4, 1, 4},
        {u"yuy2", u"pcm(float)32bit", 16, 24, "", 48 * 4, 1, 4},
        {u"RGBA32bit", u"PCM(float)32bit", 16, 32, "", 64 * 4, 3, 8},
        {u"YUY2", u"PCM16bit", 16, 16, "YUY2", 32 * 4, 1, 4},
        {u"RGBA64bit(PA64)", u"PCM16bit", 16, 64, "PA64", 128 * 4, 1, 4},
        {u"RGBA64bit(HF64)", u"anything", 16, 64, "HF64", 128 * 4, 1, 4},
    };
    for (const Case& c : cases) {
        const std::string name = System::toUtf8String(c.videoType) + " " + System::toUtf8String(c.audioType);
        AviExport avi({c.width, 4, 30, 1, 48000});
        avi.writer.videoType = c.videoType;
        avi.writer.audioType = c.audioType;
        ASSERT_EQ(avi.run(3), "") << name;
        RiffFile file(avi.path());
        const auto strl = streamLists(file);
        const uint64_t bitmap = strl[0]->find("strf")->dataPosition();
        // The length is given explicitly because a string built from a literal would end at its
        // first zero, while the code read from the file is four bytes long.
        const std::string compression = c.compression[0] ? c.compression : std::string(4, '\0');
        EXPECT_EQ(file.value<uint16_t>(bitmap + 14), c.bitCount) << name;
        EXPECT_EQ(file.fourCC(bitmap + 16), compression) << name;
        EXPECT_EQ(file.u32(bitmap + 20), c.chunkSize) << name;
        EXPECT_EQ(file.fourCC(strl[0]->find("strh")->dataPosition() + 4), compression) << name;

        const RiffChunk& wave = *strl[1]->find("strf");
        EXPECT_EQ(wave.size, 18u);
        EXPECT_EQ(file.value<uint16_t>(wave.dataPosition()), c.formatTag) << name;
        EXPECT_EQ(file.value<uint16_t>(wave.dataPosition() + 2), 2u) << name;
        EXPECT_EQ(file.u32(wave.dataPosition() + 8), c.blockAlign * 48000u) << name;
        EXPECT_EQ(file.value<uint16_t>(wave.dataPosition() + 12), c.blockAlign) << name;
        // Bits per sample follow from the block size with two channels: blockAlign * 8 / 2, so 4
        // bytes give 16 bits and 8 bytes give 32.
        EXPECT_EQ(file.value<uint16_t>(wave.dataPosition() + 14), c.blockAlign * 4u) << name;
        const StreamFields audio = streamFields(file, *strl[1]);
        // The audio stream's handler field repeats the format tag, whereas the video stream's
        // handler repeats the compression code.
        EXPECT_EQ(audio.handler, c.formatTag) << name;
        EXPECT_EQ(audio.scale, c.blockAlign) << name;

        const RiffChunk& movi = *file.top[0].find(kMoviType);
        EXPECT_EQ(movi.children[0].size, c.chunkSize) << name;
        EXPECT_EQ(movi.children[1].size, 1600u * c.blockAlign) << name;
    }
}

// Whole files against the bytes the writer produced when it still wrote on the export thread: the file
// thread must not change a byte, whatever the formats, gaps, RIFF changes or an abort.
TEST(AviFileSave, FilesKeepTheirExactBytes) {
    struct Case {
        const char* what;
        Plugin::ExportScene scene;
        const char16_t* videoType;
        const char16_t* audioType;
        int32_t start, frames;
        std::set<int32_t> missing;
        uint64_t riffLimit;
        // The frame in progress is still completed, so an abort at frame 6 leaves frames 0 to 6,
        // seven in all. The count itself is checked in the abort test below.
        int32_t abortAt; // the frame whose sound is asked for when the user aborts; -1 for none
        // Covers the whole file, headers and indexes included. It depends on the generated pattern
        // and tone as much as on the writer, so a change to either side alters it.
        uint64_t hash;
    };
    const uint64_t plain = Plugin::AviFileSaveFile::kRiffLimit;
    const Case cases[] = {
        {"rgb24 pcm16",
         {64, 48, 30, 1, 48000},
         u"RGB24bit",
         u"PCM16bit",
         0,
         10,
         {},
         plain,
         -1,
         220011566529815921ull},
        {"rgba32 float",
         {30, 20, 30000, 1001, 44100},
         u"RGBA32bit",
         u"PCM(float)32bit",
         3,
         7,
         {},
         plain,
         -1,
         17892460205834883017ull},
        {"yuy2 with gaps",
         {32, 16, 24, 1, 48000},
         u"YUY2",
         u"PCM16bit",
         0,
         9,
         {2, 5},
         plain,
         -1,
         16640601372761677634ull},
        {"opendml",
         {64, 48, 30, 1, 48000},
         u"RGB24bit",
         u"PCM16bit",
         0,
         20,
         {},
         64 * 1024,
         -1,
         13168867821099811570ull},
        {"aborted",
         {64, 48, 30, 1, 48000},
         u"RGB24bit",
         u"PCM16bit",
         0,
         30,
         {},
         64 * 1024,
         6,
         4040377978066448727ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AviExport avi(c.scene);
        avi.writer.videoType = c.videoType;
        avi.writer.audioType = c.audioType;
        avi.source.missing = c.missing;
        if (c.abortAt >= 0) {
            // The callback holds a reference to avi and looks up the job when it fires, because
            // run() creates the job only after the callback is set. The case is copied.
            avi.source.onFrame = [&avi, c](int32_t frame) {
                if (frame == c.abortAt)
                    avi.job->abort();
            };
        }
        ASSERT_EQ(avi.run(c.frames, c.riffLimit, c.start), "");
        std::ifstream in(avi.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The hash cannot show where two files differ, so the size is printed as a first clue to a
        // changed layout.
        EXPECT_EQ(System::fnv1a(bytes.data(), bytes.size()), c.hash) << bytes.size();
    }
}

TEST(AviFileSave, SettingsLoadFromTheirSectionAndDescribeThemselves) {
    Plugin::AviFileSave writer;
    // A new writer has usable defaults, before any settings are loaded.
    EXPECT_EQ(writer.getSettingText(), u"Video: RGB24bit / Audio: PCM16bit");
    System::IniFile document;
    document.loadMemory("[Output.AVIファイル出力]\nVideoType=YUY2\nAudioType=PCM(float)32bit\n");
    writer.loadSetting(document);
    EXPECT_EQ(writer.getSettingText(), u"Video: YUY2 / Audio: PCM(float)32bit");
}

TEST(AviFileSave, DemuxerReadsPicturesAndSoundBack) {
    AviExport avi;
    ASSERT_EQ(avi.run(10, Plugin::AviFileSaveFile::kRiffLimit, 5), "");
    const auto read = TestSupport::LibavFile::read(avi.path());
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.videoCodec, AV_CODEC_ID_RAWVIDEO);
    EXPECT_EQ(read.width, 64);
    EXPECT_EQ(read.height, 48);
    EXPECT_EQ(read.videoFrames, 10);
    EXPECT_EQ(read.audioCodec, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(read.sampleRate, 48000);
    EXPECT_EQ(read.channels, 2);
    // Frames 5 to 14: the audio starts at frame 5's first sample.
    const std::string all = expectedAudio16(avi.source, 15);
    // Five frames of 1600 samples at 4 bytes each, 32000 bytes, are cut from the front. Comparing
    // inside EXPECT_TRUE keeps a mismatch from printing the raw audio.
    EXPECT_TRUE(read.audio == all.substr(avi.source.sampleAt(5) * 4)) << read.audio.size();
    // Rows are stored bottom-up; the decoder turns them back.
    EXPECT_TRUE(TestSupport::decodeBgr24(avi.path(), 3) == expectedBgr(avi.source.scene, 8));
}

TEST(AviFileSave, FrameThatDoesNotRenderKeepsAnEmptyIndexedChunk) {
    AviExport avi;
    // Only the pictures are missing: the sound of frames 3 and 7 is still written, so video and
    // audio chunks keep alternating and frame n stays at child 2 * n.
    avi.source.missing = {3, 7};
    ASSERT_EQ(avi.run(10), "");
    RiffFile file(avi.path());
    const RiffChunk& movi = *file.top[0].find(kMoviType);
    ASSERT_EQ(movi.children.size(), 20u);
    for (int frame = 0; frame < 10; ++frame) {
        const RiffChunk& video = movi.children[size_t(frame) * 2];
        EXPECT_EQ(video.id, "00db");
        EXPECT_EQ(video.size, frame == 3 || frame == 7 ? 0u : 64u * 48 * 3) << frame;
    }
    expectLegacyIndexMatches(file, file.top[0]);
    // Empty chunks count towards the stream's length; without them the later pictures would move
    // forward against the sound.
    EXPECT_EQ(streamFields(file, *streamLists(file)[0]).length, 10u);
    // The demuxer passes over the empty chunks; the frames after them keep their times.
    const auto read = TestSupport::LibavFile::read(avi.path());
    EXPECT_EQ(read.videoTimes, (std::vector<int64_t>{0, 1, 2, 4, 5, 6, 8, 9}));
    EXPECT_TRUE(read.audio == expectedAudio16(avi.source, 10));
}

// Walks an OpenDML file: a super index per stream whose entries point at the standard index at the
// end of each RIFF's movi list, and standard index entries that point at the chunk data.
void expectOpenDmlIndexes(RiffFile& file, uint32_t totalFrames, uint64_t totalSamples) {
    const auto strl = streamLists(file);
    const char* ids[] = {"00db", "01wb"};
    const char* indexIds[] = {"ix00", "ix01"};
    for (size_t stream = 0; stream < 2; ++stream) {
        const RiffChunk* indx = strl[stream]->find("indx");
        ASSERT_NE(indx, nullptr);
        ASSERT_EQ(indx->size, 1624u);
        const uint64_t at = indx->dataPosition();
        // Entry size in 32-bit words: 4 here makes 16 bytes per entry, while the standard index
        // below has 2, or 8 bytes. The byte at offset 3 tells the two index types apart.
        EXPECT_EQ(file.value<uint16_t>(at), 4u);
        EXPECT_EQ(file.value<uint8_t>(at + 3), 0u);
        // Only entries in use are counted, one for each RIFF, although the chunk keeps its full
        // 1624 bytes.
        EXPECT_EQ(file.u32(at + 4), file.top.size());
        EXPECT_EQ(file.fourCC(at + 8), ids[stream]);
        uint64_t duration = 0;
        for (size_t r = 0; r < file.top.size(); ++r) {
            const RiffChunk& movi = *file.top[r].find(kMoviType);
            // The last two children of each movi list are ix00 and then ix01, so size - 2 + stream
            // picks the one for this stream.
            const RiffChunk& index = movi.children[movi.children.size() - 2 + stream];
            ASSERT_EQ(index.id, indexIds[stream]);
            // A 24-byte header comes first, then for each RIFF an 8-byte file position, a 4-byte
            // size and a 4-byte duration. The wide position lets entries reach past 4 GiB.
            const uint64_t entry = at + 24 + r * 16;
            EXPECT_EQ(file.value<uint64_t>(entry), index.position);
            EXPECT_EQ(file.u32(entry + 8), index.size);
            // Durations are in the stream's own units, frames for video and samples for audio.
            // Their sum must give the total, so no RIFF may be left out or counted twice.
            duration += file.u32(entry + 12);

            const uint64_t data = index.dataPosition();
            EXPECT_EQ(file.value<uint16_t>(data), 2u);
            EXPECT_EQ(file.value<uint8_t>(data + 3), 1u);
            // The 64-bit base is where the first chunk of this movi list starts, and entries add a
            // 32-bit offset to it. They lead to chunk data, past the 8-byte chunk header, so the
            // first video entry holds 8.
            const uint64_t base = file.value<uint64_t>(data + 12);
            EXPECT_EQ(base, movi.position + 12);
            std::vector<const RiffChunk*> chunks = movi.all(ids[stream]);
            ASSERT_EQ(file.u32(data + 4), chunks.size());
            EXPECT_EQ(index.size, 24 + 8 * chunks.size());
            for (size_t i = 0; i < chunks.size(); ++i) {
                EXPECT_EQ(base + file.u32(data + 24 + i * 8), chunks[i]->dataPosition());
                EXPECT_EQ(file.u32(data + 28 + i * 8), chunks[i]->size);
            }
            EXPECT_EQ(movi.children[0].position % 2048, 0u);
            // The legacy index exists only in the first RIFF, so a reader that knows only idx1
            // sees just the frames stored there.
            EXPECT_EQ(file.top[r].find("idx1") != nullptr, r == 0);
            EXPECT_EQ(file.top[r].type, r == 0 ? "AVI " : "AVIX");
        }
        EXPECT_EQ(duration, stream == 0 ? totalFrames : totalSamples);
    }
    const RiffChunk* odml = hdrl(file).find("odml");
    ASSERT_NE(odml, nullptr);
    ASSERT_EQ(odml->size, 260u);
    // Counted from the start of the odml list: 12 bytes of list header, then the dmlh id and size,
    // and its data at 20.
    EXPECT_EQ(file.fourCC(odml->position + 12), "dmlh");
    EXPECT_EQ(file.u32(odml->position + 20), totalFrames);
    EXPECT_EQ(streamFields(file, *strl[0]).length, totalFrames);
    EXPECT_EQ(streamFields(file, *strl[1]).length, totalSamples);
    const auto firstFrames = uint32_t(file.top[0].find(kMoviType)->all("00db").size());
    // The main header counts only the first RIFF's frames, while the stream lengths and dmlh cover
    // the whole file.
    EXPECT_EQ(mainFields(file, *hdrl(file).find("avih")).totalFrames, firstFrames);
    expectLegacyIndexMatches(file, file.top[0]);
}

TEST(AviFileSave, PastTheRiffLimitContinuesAsOpenDml) {
    AviExport avi;
    // About four frames of 16 KiB per RIFF.
    ASSERT_EQ(avi.run(20, 64 * 1024), "");
    RiffFile file(avi.path());
    ASSERT_GE(file.top.size(), 4u);
    {
        SCOPED_TRACE("indexes");
        expectOpenDmlIndexes(file, 20, 16000 * 2);
    }
    const auto read = TestSupport::LibavFile::read(avi.path());
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.videoFrames, 20);
    EXPECT_TRUE(read.audio == expectedAudio16(avi.source, 20)) << read.audio.size();
    EXPECT_TRUE(TestSupport::decodeBgr24(avi.path(), 17) == expectedBgr(avi.source.scene, 17));
}

TEST(AviFileSave, HundredRiffsEndTheExportWithCompleteFile) {
    AviExport avi({8, 8, 30, 1, 48000});
    // Every frame fills a RIFF.
    const std::string error = avi.run(150, 1);
    EXPECT_NE(error.find("exceeded super index entry max."), std::string::npos) << error;
    EXPECT_NE(error.find("Plugin::AviFileSaveFile::changeRiffChunk"), std::string::npos) << error;
    EXPECT_TRUE(avi.otherFiles().empty());
    RiffFile file(avi.path());
    ASSERT_EQ(file.top.size(), 100u);
    {
        SCOPED_TRACE("indexes");
        expectOpenDmlIndexes(file, 100, 1600 * 100);
    }
    EXPECT_EQ(TestSupport::LibavFile::read(avi.path()).videoFrames, 100);
}

TEST(AviFileSave, AbortAfterFrameKeepsAValidShorterFile) {
    struct Case {
        int32_t frames;
        uint64_t riffLimit;
    };
    // The callback aborts during frame frames - 1, which is still written, so the file holds
    // exactly that many. The cases cover an abort in the very first frame, one inside a plain AVI,
    // and one after 9 frames at about four per RIFF, when several RIFFs already exist.
    for (const Case c : {Case{1, Plugin::AviFileSaveFile::kRiffLimit},
                         Case{6, Plugin::AviFileSaveFile::kRiffLimit}, Case{9, 64 * 1024}}) {
        AviExport avi;
        avi.source.onFrame = [&avi, c](int32_t frame) {
            if (frame == c.frames - 1)
                avi.job->abort();
        };
        // An abort is a normal end: save() returns without throwing, and only isAborted() tells it
        // from a full export.
        ASSERT_EQ(avi.run(30, c.riffLimit), "");
        EXPECT_TRUE(avi.job->isAborted());
        EXPECT_TRUE(avi.otherFiles().empty());
        RiffFile file(avi.path());
        EXPECT_EQ(streamFields(file, *streamLists(file)[0]).length, uint32_t(c.frames));
        const auto read = TestSupport::LibavFile::read(avi.path());
        EXPECT_EQ(read.videoFrames, c.frames);
        EXPECT_TRUE(read.audio == expectedAudio16(avi.source, c.frames));
    }
}

class ThrowingSource : public PatternSource {
public:
    using PatternSource::PatternSource;
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) override {
        // Frames 0 to 4 succeed first, so the failure comes in the middle of an export rather than
        // at its start.
        if (frame == 5)
            throw std::runtime_error("render failed");
        return PatternSource::getVideoFrame(frame, format);
    }
};

TEST(AviFileSave, FailureRemovesTheTemporaryAndKeepsTheOlderFile) {
    TestSupport::TempFolder folder;
    folder.writeFile("out.avi", "older");
    ThrowingSource source({16, 16, 30, 1, 48000});
    Plugin::AviFileSave writer;
    auto job = writer.makeFile(folder.wide("out.avi"), source.scene, source, 0, 10);
    // The source's own exception text has to come out of save() unchanged.
    EXPECT_EQ(TestSupport::thrownText([&] { job->save(); }), "render failed");
    EXPECT_EQ(folder.readFile("out.avi"), "older");
    // The empty braces stand for the end iterator. A single entry means that only the older file
    // is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(AviFileSave, MissingFolderFailsToOpen) {
    TestSupport::TempFolder folder;
    PatternSource source({16, 16, 30, 1, 48000});
    Plugin::AviFileSave writer;
    auto job = writer.makeFile(folder.wide("none/out.avi"), source.scene, source, 0, 2);
    EXPECT_NE(TestSupport::thrownText([&] { job->save(); }).find("failed to open file."), std::string::npos);
}

// A full disk in a child process: a small tmpfs over the folder in a mount namespace of its own where
// the system allows one, else a file size limit. The child exports over an older file and reports the
// error, the older file's contents and the folder's entries, one per line.
struct FullDiskReport {
    // False means that the child fell back to the file size limit, under which the system reports
    // a different error.
    bool tmpfs = false;
    std::string error, older;
    int entries = 0;
};

// Maps the caller's user and group to themselves inside the new namespace, so the files stay its own.
bool mountSmallDisk(const std::filesystem::path& folder) {
    // Read before unshare(), because inside a new user namespace the ids are unmapped until the
    // maps are written and would read as a placeholder id.
    const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // An unprivileged process may write gid_map only after setgroups is denied, so this comes
    // first. Each temporary stream closes at the end of its statement, which puts the writes into
    // effect in this order.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    // The tree was made private just before, so this mount does not spread to the rest of the
    // system. At 15616 bytes a frame, 96 KiB is full after about six of the 30 frames.
    return ::mount("none", folder.c_str(), "tmpfs", 0, "size=96k") == 0;
}

void exportToFullDisk(const TestSupport::TempFolder& folder, int reportPipe) {
    const bool tmpfs = mountSmallDisk(folder.path());
    if (!tmpfs) {
        // Writes past the limit fail instead of raising a signal.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Written after the mount, which hides whatever the folder held before. It is small enough for
    // either limit.
    folder.writeFile("out.avi", "older");
    PatternSource source({64, 48, 30, 1, 48000});
    Plugin::AviFileSave writer;
    auto job = writer.makeFile(folder.wide("out.avi"), source.scene, source, 0, 30);
    std::string error = TestSupport::thrownText([&] { job->save(); });
    // The report has one value per line, so a line break inside the error text would shift the
    // values after it.
    std::replace(error.begin(), error.end(), '\n', ' ');
    // Counted in the child because a tmpfs mounted in its own namespace is invisible to the
    // parent.
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    const std::string report = std::string(tmpfs ? "tmpfs" : "limit") + "\n" + error + "\n" +
                               folder.readFile("out.avi") + "\n" + std::to_string(entries) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(reportPipe, report.data(), report.size());
}

FullDiskReport runFullDiskChild(const TestSupport::TempFolder& folder) {
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    // The namespace and the size limit would otherwise stay with the test process for the
    // remaining tests. The fork also leaves the child with a single thread, which unshare()
    // requires for a new user namespace.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // The child leaves through _exit() right after this, so it does not run the destructors
        // and exit handlers it inherited from the test process.
        exportToFullDisk(folder, ends[1]);
        ::_exit(0);
    }
    ::close(ends[1]);
    // The parent has closed its own writing end by now; with that still open, read() would never
    // report the end of the data. The pipe is drained before waitpid().
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    std::istringstream lines(text);
    FullDiskReport report;
    std::string kind, entries;
    std::getline(lines, kind);
    std::getline(lines, report.error);
    std::getline(lines, report.older);
    std::getline(lines, entries);
    report.tmpfs = kind == "tmpfs";
    // A child that dies before reporting leaves no text, and -1 sets that apart from an empty
    // folder.
    report.entries = entries.empty() ? -1 : std::stoi(entries);
    return report;
}

TEST(AviFileSave, FullDiskRemovesTheTemporaryAndKeepsTheOlderFile) {
    TestSupport::TempFolder folder;
    const FullDiskReport report = runFullDiskChild(folder);
    // Either way of filling the disk must fail in the write call. The system's own message is
    // checked only for tmpfs, because exceeding the size limit is a different error from running
    // out of space.
    EXPECT_NE(report.error.find("System::File::write"), std::string::npos) << report.error;
    if (report.tmpfs) {
        EXPECT_NE(report.error.find("WriteFile() failed."), std::string::npos) << report.error;
        EXPECT_NE(report.error.find("No space left on device"), std::string::npos) << report.error;
    }
    EXPECT_EQ(report.older, "older");
    EXPECT_EQ(report.entries, 1);
}

} // namespace

namespace {

// The pattern, given in the file's row order when 24-bit DIB rows are asked for (unless `fallBack`,
// when it gives BGRX rows anyway); keeps the formats asked for.
class DibPatternSource : public PatternSource {
public:
    using PatternSource::PatternSource;

    bool givesDibRows() const override { return true; }
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) override {
        // Recorded before anything else, so requests for missing frames and for other formats
        // count too.
        asked.insert(format);
        if (format != Media::Dxgi::DIB_B8G8R8)
            return PatternSource::getVideoFrame(frame, format);
        auto rows = PatternSource::getVideoFrame(frame, Media::Dxgi::B8G8R8X8_UNORM);
        // A missing frame stays null here, so gaps behave as they do with the plain pattern
        // source.
        if (!rows || fallBack)
            return rows;
        Media::BitmapInfoHeader header{};
        Media::ImageBuffer::getBitmapInfoHeader(header, Media::Dxgi::B8G8R8X8_UNORM, rows->width,
                                                rows->height);
        auto image = std::make_shared<Media::ImageBuffer>();
        image->format = Media::Dxgi::DIB_B8G8R8;
        // The stride rounds each row up to four bytes: 33 pixels take 99 bytes and get 100, and a
        // single pixel takes 3 and gets 4.
        image->resize(rows->width, rows->height, Media::dibStride(24, rows->width));
        // The padding is zeros, as the device writes it.
        std::memset(image->data.data(), 0, image->dataSize());
        rows->convertToDIB(header, image->data.data());
        return image;
    }

    // A set, because the test cares which formats were requested over the whole export, not how
    // often.
    std::set<uint32_t> asked;
    bool fallBack = false;
};

// A file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// A source that gives frames in the file's row order is asked for them only for 24-bit video, and the
// file keeps every byte it had from BGRX rows: odd sizes with padded rows, gaps, RIFF changes, and a
// source that gives BGRX rows after all.
TEST(AviFileSave, DibRowsFromTheSourceGiveTheSameFile) {
    struct Case {
        const char* what;
        Plugin::ExportScene scene;
        const char16_t* videoType;
        std::set<int32_t> missing;
        uint64_t riffLimit;
        bool fallBack;
        uint32_t asked;
    };
    const uint64_t plain = Plugin::AviFileSaveFile::kRiffLimit;
    // Widths 1, 33, 30 and 65 leave 3, 99, 90 and 195 bytes per RGB24 row, none a multiple of
    // four, so each of these rows is padded. The last two cases check that other video formats are
    // still requested as themselves, even though the source offers DIB rows.
    const Case cases[] = {
        {"one pixel", {1, 1, 30, 1, 48000}, u"RGB24bit", {}, plain, false, Media::Dxgi::DIB_B8G8R8},
        {"odd size, padded rows",
         {33, 7, 30, 1, 48000},
         u"RGB24bit",
         {},
         plain,
         false,
         Media::Dxgi::DIB_B8G8R8},
        {"gaps", {30, 5, 24, 1, 44100}, u"RGB24bit", {1, 4}, plain, false, Media::Dxgi::DIB_B8G8R8},
        {"opendml", {65, 47, 30, 1, 48000}, u"RGB24bit", {}, 64 * 1024, false, Media::Dxgi::DIB_B8G8R8},
        {"BGRX rows after all",
         {33, 7, 30, 1, 48000},
         u"RGB24bit",
         {2},
         plain,
         true,
         Media::Dxgi::DIB_B8G8R8},
        {"32-bit video", {33, 7, 30, 1, 48000}, u"RGBA32bit", {}, plain, false, Media::Dxgi::B8G8R8A8_UNORM},
        {"YUY2 video", {34, 7, 30, 1, 48000}, u"YUY2", {}, plain, false, Media::Dxgi::YUY2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference export uses the plain pattern source with the same scene, format, gaps and
        // limit, so the form of the source's rows is the only difference.
        AviExport rows(c.scene);
        rows.writer.videoType = c.videoType;
        rows.source.missing = c.missing;
        ASSERT_EQ(rows.run(12, c.riffLimit), "");

        TestSupport::TempFolder folder;
        DibPatternSource source(c.scene);
        source.missing = c.missing;
        source.fallBack = c.fallBack;
        Plugin::AviFileSave writer;
        writer.videoType = c.videoType;
        auto job = writer.makeFile(folder.wide("dib.avi"), c.scene, source, 0, 12);
        job->setRiffLimit(c.riffLimit);
        job->save();
        // Equality with a one-element set means that the expected format was requested and no
        // other, even after the source answered with BGRX rows.
        EXPECT_EQ(source.asked, std::set<uint32_t>{c.asked});
        const std::string expected = fileBytes(rows.path());
        const std::string written = fileBytes((folder.path() / "dib.avi").string());
        // Checked first and fatally, so a difference in length shows as two numbers. The contents
        // are then compared without printing binary data.
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}
