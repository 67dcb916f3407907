/*
 * Checks the arithmetic an export rests on, without writing an output file: which frames and
 * samples a scene yields, how sound is joined from per-frame blocks, what the progress line says
 * and how numbered image files are called. The tests build their scenes with one helper, so sample
 * positions follow from the frame rate and 48000 samples a second. The sound tests hand a
 * patterned source to a job that saves nothing and call its audio assembly directly, comparing
 * each checked sample with the pattern at its absolute position in the scene.
 */
#include "AviSources.h"
#include "core/Text.h"
#include "media/AudioBuffer.h"
#include "plugin/ImageFileSave.h"
#include "plugin/OutputFile.h"
#include "plugin/OutputService.h"

#include <gtest/gtest.h>

namespace {

using Plugin::ExportRange;
using Plugin::ExportScene;

// lastFrame is inclusive, so 99 means 100 frames. At the default 30/1 a frame holds 48000 / 30 =
// 1600 samples. A selection counts only when both ends are set; -1 at either end leaves the whole
// scene.
ExportScene sceneOf(int32_t lastFrame, int32_t first, int32_t last, int32_t rate = 30, int32_t scale = 1) {
    ExportScene scene{64, 48, rate, scale, 48000};
    scene.lastFrame = lastFrame;
    scene.selectionFirst = first;
    scene.selectionLast = last;
    return scene;
}

TEST(ExportRange, ComesFromTheSelectionCutAtTheLastFrame) {
    struct Case {
        ExportScene scene;
        int32_t start, count;
        uint64_t audioStart, audioCount;
    };
    // Both selection ends are cut at the last frame: 10 to 5000 in a scene ending at 1000 gives
    // 1000 - 10 + 1 = 991 frames, and 2000 to 3000 shrinks to frame 1000 alone, not to an empty
    // range.
    const Case cases[] = {
        {sceneOf(99, -1, -1), 0, 100, 0, 160000},
        {sceneOf(99, 20, -1), 0, 100, 0, 160000},
        {sceneOf(1000, 10, 5000), 10, 991, 16000, 1585600},
        {sceneOf(1000, 2000, 3000), 1000, 1, 1600000, 1600},
        {sceneOf(1000, 0, 0), 0, 1, 0, 1600},
        // 1601.6 samples a frame: frame 1 starts at 1601.6, rounded up; 3 frames hold 4804.8.
        {sceneOf(100, 1, 3, 30000, 1001), 1, 3, 1602, 4805},
    };
    for (const Case& c : cases) {
        const ExportRange range = ExportRange::of(c.scene);
        EXPECT_EQ(range.start, c.start) << c.scene.selectionFirst;
        EXPECT_EQ(range.count, c.count) << c.scene.selectionFirst;
        EXPECT_EQ(range.audioStart, c.audioStart) << c.scene.selectionFirst;
        EXPECT_EQ(range.audioCount, c.audioCount) << c.scene.selectionFirst;
    }
}

// A job whose save does nothing, to reach the audio assembly.
class IdleJob : public Plugin::OutputFile {
public:
    using OutputFile::OutputFile;
    void save() override {}
};

TEST(ExportJob, GetAudioAssemblesSampleRangesFromFrameBlocks) {
    struct Case {
        int32_t rate, scale;
        uint64_t start, count;
        uint32_t tag;
    };
    // At 30000/1001 the frames hold 1601 or 1602 samples, so block edges fall at uneven places.
    const Case cases[] = {
        {30, 1, 0, 4800, 1},          {30, 1, 1000, 5000, 1},      {30000, 1001, 0, 3203, 1},
        {30000, 1001, 1601, 1602, 1}, {30000, 1001, 777, 9000, 3}, {30000, 1001, 1602 * 7 + 5, 1, 1},
    };
    for (const Case& c : cases) {
        ExportScene scene = sceneOf(99, -1, -1, c.rate, c.scale);
        TestSupport::PatternSource source(scene);
        IdleJob job(u"/none", scene, source, 0, 100);
        Media::RawAudioBuffer buffer;
        job.getAudio(buffer, c.start, c.count, c.tag);
        ASSERT_EQ(buffer.samples, c.count) << c.start;
        // Two channels: 2 * 2 bytes for 16-bit PCM (tag 1), 2 * 4 bytes for float (tag 3).
        ASSERT_EQ(buffer.blockAlign, c.tag == 1 ? 4u : 8u);
        for (uint64_t i = 0; i < c.count; ++i) {
            // The expected value depends on the absolute position, so a block joined one sample
            // early or late shows up. Channel 1 is read, the second value of each interleaved
            // group.
            const int16_t expected = TestSupport::toneSample(c.start + i, 1);
            if (c.tag == 1) {
                int16_t value;
                std::memcpy(&value, buffer.data.data() + i * 4 + 2, 2);
                ASSERT_EQ(value, expected) << c.start << " + " << i;
            } else {
                float value;
                std::memcpy(&value, buffer.data.data() + i * 8 + 4, 4);
                // Exact comparison is sound here: a 16-bit value divided by a power of two has an
                // exact float form.
                ASSERT_EQ(value, float(expected) / 32768.0f) << c.start << " + " << i;
            }
        }
    }
}

TEST(ExportJob, GetAudioStopsAtTheSceneEndAndKeepsTimeOverMissingBlocks) {
    ExportScene scene = sceneOf(9, -1, -1);
    TestSupport::PatternSource source(scene);
    IdleJob job(u"/none", scene, source, 0, 10);
    Media::RawAudioBuffer buffer;
    // Ten frames of 1600 samples end at 16000, so only 1000 of the 4000 samples asked for remain.
    job.getAudio(buffer, 15000, 4000, 1);
    EXPECT_EQ(buffer.samples, 1000u);

    // Frame 1's block is missing: its samples stay silent and frame 2's follow at their own time.
    struct GapSource : TestSupport::PatternSource {
        using PatternSource::PatternSource;
        std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t frame, uint32_t tag) override {
            return frame == 1 ? nullptr : PatternSource::getAudioFrame(frame, tag);
        }
    } gap(scene);
    IdleJob gapJob(u"/none", scene, gap, 0, 10);
    // Frame 1 covers samples 1600 to 3199. Counted from 1500, index 99 is the last sample of frame
    // 0, 100 the first silent one and 1700 the first of frame 2. The buffer is reused from the
    // call above, so the gap must read as zero whatever it held.
    gapJob.getAudio(buffer, 1500, 1800, 1);
    ASSERT_EQ(buffer.samples, 1800u);
    int16_t value;
    std::memcpy(&value, buffer.data.data() + 99 * 4, 2);
    EXPECT_EQ(value, TestSupport::toneSample(1599, 0));
    std::memcpy(&value, buffer.data.data() + 100 * 4, 2);
    EXPECT_EQ(value, 0);
    std::memcpy(&value, buffer.data.data() + 1700 * 4, 2);
    EXPECT_EQ(value, TestSupport::toneSample(3200, 0));
}

TEST(ProgressText, ShowsRemainingTimeOnlyAfterFifteenSecondsAndFrames) {
    struct Case {
        uint32_t done, total;
        uint64_t elapsed;
        std::u16string text;
    };
    // Elapsed time is in milliseconds. The remaining time is the frames left at the average speed
    // so far: 30 frames in 60 s is 0.5 fps, so 7170 frames need 14340 s, or 03:59:00. A total of 0
    // must give 0.00%, not a division by zero.
    const Case cases[] = {
        {0, 0, 0, u"0.00% (0/0)"},
        {5, 10, 1000, u"50.00% (5/10)"},
        {14, 100, 60000, u"14.00% (14/100)"},
        {15, 100, 14999, u"15.00% (15/100)"},
        {15, 100, 15000, u"15.00% (15/100) | RemainingTime 00:01:25 (1.00fps)"},
        {50, 100, 20000, u"50.00% (50/100) | RemainingTime 00:00:20 (2.50fps)"},
        {100, 100, 40000, u"100.00% (100/100) | RemainingTime 00:00:00 (2.50fps)"},
        {30, 7200, 60000, u"0.42% (30/7200) | RemainingTime 03:59:00 (0.50fps)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plugin::progressText(c.done, c.total, c.elapsed), c.text) << c.done << "/" << c.total;
}

TEST(NumberedNames, CountDigitsWithIntegersAndKeepTheTypedCase) {
    struct Case {
        std::u16string path;
        int32_t frames;
        std::u16string first, last; // empty: refused
    };
    // The width comes from the frame count, not the last index: 10 frames take two digits although
    // the last number is 9. The extension matches in either case, and a dot in a folder name is no
    // extension.
    const Case cases[] = {
        {u"/o/clip.png", 9, u"/o/clip0.png", u"/o/clip8.png"},
        {u"/o/clip.png", 10, u"/o/clip00.png", u"/o/clip09.png"},
        {u"/o/clip.png", 100, u"/o/clip000.png", u"/o/clip099.png"},
        {u"/o/clip.png", 1000, u"/o/clip0000.png", u"/o/clip0999.png"},
        {u"/o/shot.PNG", 5, u"/o/shot0.PNG", u"/o/shot4.PNG"},
        {u"/o/a.b/frame.Jpg", 12, u"/o/a.b/frame00.Jpg", u"/o/a.b/frame11.Jpg"},
        {u"/o/clip.jpeg", 5, u"", u""},
        {u"/o/clip.bmp", 5, u"", u""},
        {u"/o.png/clip", 5, u"", u""},
    };
    for (const Case& c : cases) {
        const auto names = Plugin::NumberedNames::of(c.path, c.frames);
        ASSERT_EQ(names.has_value(), !c.first.empty()) << System::toUtf8String(c.path);
        if (!names)
            continue;
        EXPECT_EQ(names->name(0), c.first);
        EXPECT_EQ(names->name(c.frames - 1), c.last);
    }
    // Both sides of each power of ten are tried, where a digit count slips by one; 0 still takes
    // one digit.
    for (const auto& [count, digits] :
         {std::pair{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {999, 3}, {1000, 4}})
        EXPECT_EQ(Plugin::decimalDigits(count), digits) << count;
}

} // namespace
