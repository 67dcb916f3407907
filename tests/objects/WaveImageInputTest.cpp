/*
 * Draws the waveform and spectrum pictures of an object on the GPU and compares them pixel by
 * pixel with the same arithmetic done on the CPU. The sound comes from one of three places:
 * straight into drawSound, from the scene through the pre-input buffer, or from a file served by a
 * fake input service. The reference functions assume pictures of kWidth x kHeight and a shared
 * device that is ready before the common resource is created. The remaining tests cover two
 * threads drawing at once, refused numbers and presets as undo steps.
 */
#include "objects/WaveImageInput.h"

#include "../media/MediaGpu.h"
#include "../timeline/TimelineFixture.h"
#include "core/IniFile.h"
#include "media/AudioBuffer.h"
#include "media/AudioSpectrum.h"
#include "media/CacheBuffers.h"
#include "media/RenderBuffer.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObject.h"
#include "support/LogCapture.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Effect::WaveImageInput;
using MediaGpu::Pixel;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A mono sound of the given samples.
Media::AudioBuffer soundOf(const std::vector<float>& samples) {
    Media::AudioBuffer sound;
    // No samples allocates a length of 0 and skips the loop, which gives the empty block some
    // cases need.
    sound.allocate(static_cast<uint32_t>(samples.size()), 1);
    for (size_t i = 0; i < samples.size(); ++i)
        sound.getChannel(0)[i] = samples[i];
    return sound;
}

// The shaders' arithmetic on the CPU: the intensity (0 to 1) of each pixel of a w x h picture.
struct Grid {
    // The pads are half the lit share of a cell: 0.5 fills it and 0.25 lights its middle half. vol
    // is the factor from a sample or level to a share of the height; volume 100 gives 0.25 for the
    // waveform.
    int columns, rows;
    float padX, padY, vol;
};

// Measures how far the point is from the centre of its cell. With 200 columns on 64 pixels, x =
// 0.5 falls on 1.5625, which is 0.0625 off centre and lit at pad 0.25; x = 2.5 falls on 7.8125,
// 0.3125 off and dark.
bool inGap(float u, float v, const Grid& g) {
    return std::abs(u - std::trunc(u) - 0.5f) > g.padX || std::abs(v - std::trunc(v) - 0.5f) > g.padY;
}

// Outside the samples there is silence. waveAt relies on this, as it asks for index -1 at the
// first column and for two columns past the last.
float valueAt(const std::vector<float>& t, int k) {
    return k >= 0 && k < int(t.size()) ? t[size_t(k)] : 0.0f;
}

// A segment whose ends leave no height divides by zero; it counts as 0 instead of giving a NaN.
float ratio(float n, float d) {
    return d == 0 ? 0 : n / d;
}

float waveAt(const std::vector<float>& t, const Grid& g, float px, float py) {
    const float u = float(g.columns) * px / kWidth;
    const float v = float(g.rows) * py / kHeight;
    if (inGap(u, v, g))
        return 0;
    const int cx = int(std::trunc(u));
    const float cy = std::trunc(v);
    // The cell row a sample reaches. A sample of 0 gives trunc(48 x 0.5) = 24 whatever the volume.
    const auto level = [&](int k) { return std::trunc(float(g.rows) * (0.5f + valueAt(t, k) * g.vol)); };
    const float A = level(cx - 1), B = level(cx), D = level(cx + 1), E = level(cx + 2);
    // The stretch between this column's level and the next is fully lit, in either direction and
    // one row beyond the larger one. Two equal levels of 24 therefore light rows 24 and 25.
    if ((B <= cy && cy <= D + 1) || (D <= cy && cy <= B + 1))
        return 1;
    // The stretch from the previous level fades in towards this one. With A = 20 and B = 30, row
    // 25 gets 5 / 11, about 0.45; with the two swapped it gets 6 / 11.
    float base = 0;
    if (A <= cy && cy <= B + 1)
        base = ratio(cy - A, B + 1 - A);
    else if (B <= cy && cy <= A + 1)
        base = ratio(cy - A - 1, B - A - 1);
    // The stretch to the level after next is added on top. Both can cover the same row, so the sum
    // may pass 1 and is clamped.
    float x = base;
    if (D <= cy && cy <= E + 1)
        x = ratio(cy - E - 1, D - E - 1) + base;
    else if (E <= cy && cy <= D + 1)
        x = ratio(cy - E, D + 1 - E) + base;
    return std::clamp(x, 0.0f, 1.0f);
}

float spectrumAt(const std::vector<float>& t, const Grid& g, float px, float py, bool mirrored) {
    const float u = float(g.columns) * px / kWidth;
    // The plain form counts cells up from the bottom edge. The mirrored one counts from the middle
    // outwards, twice as fast, so each half holds all the rows.
    const float v = mirrored ? float(g.rows) * std::abs(kHeight - 2 * py) / kHeight
                             : float(g.rows) * (kHeight - py) / kHeight;
    if (inGap(u, v, g))
        return 0;
    const float m = std::trunc(float(g.rows) * valueAt(t, int(std::trunc(u))) * g.vol);
    // The mirrored comparison includes m itself, so a level of 0 still lights cell 0 on both sides
    // of the middle; the plain one lights nothing.
    return (mirrored ? std::trunc(v) <= m : std::trunc(v) < m) ? 1.0f : 0.0f;
}

using Reference = std::function<float(float px, float py)>;

// Every pixel is the white colour times the reference's intensity, within half-float precision.
void expectPicture(Media::RenderBuffer& picture, const Reference& reference) {
    // The sizes are checked first because the loops index with the constants. A failed ASSERT
    // leaves only this function, so the calling test goes on to its next case.
    ASSERT_EQ(picture.width, uint32_t(kWidth));
    ASSERT_EQ(picture.height, uint32_t(kHeight));
    const std::vector<Pixel> pixels = MediaGpu::read(picture);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Half a pixel is added because a shader computes at pixel centres.
            const float i = reference(x + 0.5f, y + 0.5f);
            const Pixel& p = pixels[size_t(y * kWidth + x)];
            // A half float has 11 significant bits, so the allowance grows with the intensity:
            // 1/1024 at black and 2/1024 at full light.
            const float tolerance = 1 / 1024.0f + i / 1024.0f;
            if (std::abs(p.r - i) > tolerance || std::abs(p.a - i) > tolerance) {
                // Prints the first five wrong pixels only, but counts them all.
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << p.r << " " << p.a << ", expected "
                                  << i;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Which rows of the picture have any light.
std::vector<int> litRows(Media::RenderBuffer& picture) {
    const std::vector<Pixel> pixels = MediaGpu::read(picture);
    std::vector<int> rows;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (pixels[size_t(y * kWidth + x)].a > 0) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

class WaveImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        MediaGpu::shared();
        wave.createCommonResource();
        wave.width.storeValue(kWidth, 0);
        wave.height.storeValue(kHeight, 0);
    }

    Media::RenderBufferPtr draw(const Media::AudioBuffer& sound) {
        // Skips the choice of the sound source, so these tests depend only on the samples and the
        // items.
        return wave.drawSound(sound, Edit::ObjectFrame{});
    }

    WaveImageInput wave;
};

// Levels (j + 0.5) / 12 put 48 rows x (0.5 + t / 4) half-way between two rows: 24 + j.
std::vector<float> steppedLevels(size_t count) {
    std::vector<float> samples;
    // 7 and 23 share no factor, so 23 different levels pass before they repeat, with j from -12 to
    // 10. Staying half-way between rows keeps a small rounding difference between GPU and CPU from
    // moving a level to another row.
    for (size_t i = 0; i < count; ++i)
        samples.push_back((float(int(i * 7 % 23) - 12) + 0.5f) / 12.0f);
    return samples;
}

TEST_F(WaveImageTest, TheWaveformFollowsTheSamplesOnItsGrid) {
    struct Case {
        const char* name;
        int columns, rows, columnSpace, rowSpace;
        double volume;
        size_t samples;
        Grid grid; // what the shader gets
    };
    // A resolution of 0 means one cell per pixel. Columns are limited by the samples (50 asked, 40
    // given) but not by the width, as 200 columns stay on 64 pixels, while 100 rows are held to
    // the 48 of the height. A space of 50 halves the pad from 0.5 to 0.25, and volume 300 triples
    // the factor to 0.75.
    const Case cases[] = {
        {"defaults: a column per sample, a row per pixel", 0, 0, 0, 0, 100, 200, {64, 48, 0.5f, 0.5f, 0.25f}},
        {"fewer samples than pixels: the columns past them are silent",
         0,
         0,
         0,
         0,
         100,
         40,
         {64, 48, 0.5f, 0.5f, 0.25f}},
        {"more columns asked for than samples: one a sample",
         50,
         0,
         0,
         0,
         100,
         40,
         {40, 48, 0.5f, 0.5f, 0.25f}},
        {"Type2, then 横スペース 50", 200, 100, 50, 50, 100, 300, {200, 48, 0.25f, 0.25f, 0.25f}},
        {"16 x 12 cells at half spacing down", 16, 12, 0, 50, 100, 300, {16, 12, 0.5f, 0.25f, 0.25f}},
        {"louder", 0, 0, 0, 0, 300, 200, {64, 48, 0.5f, 0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same input serves each case, so each item a case varies is set again every time.
        wave.horizontalResolution.value = c.columns;
        wave.verticalResolution.value = c.rows;
        wave.horizontalSpace.value = c.columnSpace;
        wave.verticalSpace.value = c.rowSpace;
        wave.volume.storeValue(c.volume, 0);
        const std::vector<float> samples = steppedLevels(c.samples);
        const Media::RenderBufferPtr picture = draw(soundOf(samples));
        ASSERT_TRUE(picture);
        // Column k of the reference reads sample k: the picture shows the first samples one by one
        // and does not squeeze the whole block into the width.
        expectPicture(*picture, [&](float px, float py) { return waveAt(samples, c.grid, px, py); });
    }
}

// Silence, volume 0 and a block without samples all draw the middle line: 48 x 0.5 = 24, rows 24 and 25.
TEST_F(WaveImageTest, SilenceIsTheMiddleLine) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        double volume;
    };
    const Case cases[] = {
        {"silence", std::vector<float>(100, 0.0f), 100},
        {"volume 0", steppedLevels(100), 0},
        {"no samples", {}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wave.volume.storeValue(c.volume, 0);
        const Media::RenderBufferPtr picture = draw(soundOf(c.samples));
        ASSERT_TRUE(picture);
        EXPECT_EQ(litRows(*picture), (std::vector<int>{24, 25}));
        // litRows finds the rows with any light; this also demands full intensity across them.
        expectPicture(*picture, [](float, float py) { return py >= 24 && py < 26 ? 1.0f : 0.0f; });
    }
}

// The bars follow the levels of the spectrum at the band count the columns give.
TEST_F(WaveImageTest, TheSpectrumHasABarPerBand) {
    struct Case {
        const char* name;
        int columns, rows;
        bool mirror;
        int bands;
    };
    // Unlike the waveform's columns, the bands are limited to the width, so 5000 becomes 64.
    const Case cases[] = {
        {"5000 columns on 64 pixels: 64 bands", 5000, 0, false, 64},
        {"32 bars", 32, 0, false, 32},
        {"32 bars of 12 cells, mirrored", 32, 12, true, 32},
    };
    std::vector<float> samples(4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin(float(i) * 0.3f) + 0.25f * std::sin(float(i) * 1.7f);
    const Media::AudioBuffer sound = soundOf(samples);
    wave.spectrum.value = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wave.horizontalResolution.value = c.columns;
        wave.verticalResolution.value = c.rows;
        wave.mirror.value = c.mirror;
        // The expected levels come from the same analysis the picture uses, so the test covers the
        // band count and the drawing, not the analysis itself.
        const std::vector<float> levels = Media::AudioSpectrum::spectrum(sound, c.bands);
        ASSERT_EQ(levels.size(), size_t(c.bands));
        // At volume 100 a level is divided by 8192: a level of 4096 on 48 rows fills 24 of them.
        const Grid grid{c.bands, c.rows == 0 ? kHeight : c.rows, 0.5f, 0.5f, 1.0f / 8192};
        const Media::RenderBufferPtr picture = draw(sound);
        ASSERT_TRUE(picture);
        expectPicture(*picture,
                      [&](float px, float py) { return spectrumAt(levels, grid, px, py, c.mirror); });
    }
}

// At silence the plain spectrum is dark and the mirrored one lights the cell row on each side of the middle.
TEST_F(WaveImageTest, ASilentSpectrumIsDarkUnlessMirrored) {
    struct Case {
        bool mirror;
        double volume;
        std::vector<int> rows;
    };
    // With 12 cells mirrored on 48 pixels, the pixel centre 22.5 gives 12 x 3 / 48 = 0.75, which
    // is cell 0 and lit, while 21.5 gives 1.25 and stays dark. That leaves rows 22 to 25.
    const Case cases[] = {
        {false, 100, {}},
        {true, 100, {22, 23, 24, 25}},
        {false, 0, {}},
    };
    wave.spectrum.value = true;
    wave.verticalResolution.value = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mirror);
        wave.mirror.value = c.mirror;
        wave.volume.storeValue(c.volume, 0);
        // A block without samples must draw the same picture as real silence, not fail.
        for (const std::vector<float>& samples : {std::vector<float>(2048, 0.0f), std::vector<float>{}}) {
            const Media::RenderBufferPtr picture = draw(soundOf(samples));
            ASSERT_TRUE(picture);
            EXPECT_EQ(litRows(*picture), c.rows);
        }
    }
    // Volume 0 silences a loud sound as well: the level times 0 leaves no cell to light.
    wave.mirror.value = false;
    wave.volume.storeValue(0, 0);
    std::vector<float> loud(2048);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = std::sin(float(i) * 0.3f);
    EXPECT_TRUE(litRows(*draw(soundOf(loud))).empty());
}

// Without a file the scene's sound comes from the pre-input step; a sound that does not come in time
// gives an empty picture instead of a render thread that never returns.
TEST_F(WaveImageTest, TheScenesSoundIsWaitedForWithALimit) {
    // With neither a file nor a pre-input buffer there is nothing to wait for, so no picture comes
    // back.
    Render::RenderObject render;
    EXPECT_FALSE(wave.inputVideo(render));

    auto filled = std::make_shared<Render::RenderAudioWorker::RenderingBuffer>();
    filled->sound = soundOf(std::vector<float>(100, 0.0f));
    // Set after the sound is in place, since the event tells the waiting side that it may read. As
    // it is already set, inputVideo need not wait.
    filled->filled.set();
    render.preInput = filled;
    const Media::RenderBufferPtr picture = wave.inputVideo(render);
    ASSERT_TRUE(picture);
    EXPECT_EQ(litRows(*picture), (std::vector<int>{24, 25}));

    TestSupport::LogCapture log;
    // This buffer's event is never set, so the call returns only once the limit runs out, with one
    // warning. The log is captured from just before, so only this wait is counted.
    render.preInput = std::make_shared<Render::RenderAudioWorker::RenderingBuffer>();
    EXPECT_FALSE(wave.inputVideo(render));
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
}

// Two frame lanes draw waveforms of their own settings side by side through the class's one constant
// block: each picture is, byte for byte, the one its lane draws alone.
TEST(WaveImageLanes, PicturesDrawnSideBySideKeepTheirOwnSettings) {
    MediaGpu::shared();
    const Media::AudioBuffer sound = soundOf(steppedLevels(kWidth));
    // Owns the common resource that bars then shares, so it has to be created first.
    WaveImageInput line;
    line.createCommonResource();
    line.width.storeValue(kWidth, 0);
    line.height.storeValue(kHeight, 0);
    WaveImageInput bars;
    bars.shareResource(line);
    bars.width.storeValue(40, 0);
    bars.height.storeValue(32, 0);
    bars.volume.storeValue(400, 0);
    bars.color.green = 0;
    bars.spectrum.value = true;
    bars.mirror.value = true;
    bars.horizontalResolution.value = 10;
    bars.verticalResolution.value = 8;
    const auto picture = [&](WaveImageInput& wave) {
        const std::vector<Pixel> pixels = MediaGpu::read(*wave.drawSound(sound, Edit::ObjectFrame{}));
        // The raw bytes are compared without a tolerance: the same settings on the same device
        // must give the same picture.
        return std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(Pixel));
    };
    // Drawn before the threads start, as the expected pictures. They must differ, or a lane using
    // the other's settings would go unnoticed.
    const std::string alone[] = {picture(line), picture(bars)};
    ASSERT_NE(alone[0], alone[1]);

    // Each thread writes only its own element and the test reads them after both joins, so no lock
    // is needed.
    int mismatches[2] = {0, 0};
    const auto lane = [&](WaveImageInput& wave, int index) {
        // Many rounds give the two lanes many chances to overlap between setting the constants and
        // drawing.
        for (int i = 0; i < 200; ++i)
            mismatches[index] += picture(wave) != alone[index] ? 1 : 0;
    };
    std::thread first(lane, std::ref(line), 0);
    std::thread second(lane, std::ref(bars), 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

TEST(WaveImageItems, NumbersThatAreNotFiniteAreRefused) {
    WaveImageInput wave;
    // 1e999 is beyond a double's range. In the last text the bad number follows two good ones,
    // which must not be kept either: the item has to read the same as before.
    for (const char* text : {"nan", "inf", "-inf", "1e999", "10,20,nan,移動無し,0"}) {
        SCOPED_TRACE(text);
        for (Effect::EffectItemNumber* item : {&wave.width, &wave.volume, &wave.position}) {
            const std::string before = item->toString();
            EXPECT_ANY_THROW(item->fromString(text));
            EXPECT_EQ(item->toString(), before);
        }
    }
}

// One second of a file at 48 kHz whose left samples are steppedLevels and whose right ones are silent.
class SteppedFile : public Plugin::InputService {
public:
    class File : public Plugin::InputFile {
    public:
        File() {
            info_.flags = Plugin::MediaInfo::kHasAudio;
            info_.audioSamples = 48000;
            info_.sampleRate = 48000;
            info_.audioFormat = 3;
            info_.bitsPerSample = 32;
            info_.channels = 2;
        }
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override {
            // The one second fits in block 0; later blocks have no sound.
            if (block != 0)
                return nullptr;
            auto made = std::make_shared<Media::AudioBlockBuffer>();
            made->allocate(48000, 2);
            const std::vector<float> left = steppedLevels(48000);
            // With the right channel silent, a mix of both would halve the levels. The expected
            // picture uses the full left samples, so it shows that the left channel is drawn
            // alone.
            for (uint32_t i = 0; i < 48000; ++i) {
                made->getChannel(0)[i] = left[i];
                made->getChannel(1)[i] = 0;
            }
            return made;
        }
    };

    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override {
        // Both the path and the audio kind must match; each request gets its own File.
        return path == u"/stepped.wav" && kind == kAudio ? std::make_shared<File>() : nullptr;
    }
    void closeAllFiles() override {}

private:
    System::Provider<Plugin::InputService> provider_{*this};
};

class WaveFileTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        MediaGpu::shared();
        caches.emplace(settings);
    }
    void TearDown() override {
        // Released before the base fixture is torn down, the reverse of SetUp.
        caches.reset();
        TimelineFixture::TearDown();
    }

    SteppedFile files;
    // Declared before caches, which is built from it, so it is also destroyed after it.
    System::IniFile settings;
    std::optional<Cache::CacheService> caches;
};

// Within the file's second the frame shows its samples; past it the picture is empty.
TEST_F(WaveFileTest, TheFilesSoundOfTheFrameIsDrawnWithinItsRange) {
    // The same rate as the file, so one sample of the scene is one sample of the file and the
    // levels arrive unchanged.
    scene().audioRate = 48000;
    Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 59);
    auto wave = std::make_shared<WaveImageInput>();
    wave->createCommonResource();
    wave->width.storeValue(kWidth, 0);
    wave->height.storeValue(kHeight, 0);
    wave->file.path = u"/stepped.wav";
    object->effects.front() = wave;
    const auto at = [&](int32_t frame) {
        Render::RenderObject render;
        render.scene = &scene();
        render.object = object;
        render.objectFrames = object->frames();
        render.frame = frame;
        render.time = frame;
        return render;
    };
    Render::RenderObject first = at(0);
    // The pre-input step comes before inputVideo for the same render object, as in drawing a
    // frame.
    wave->preInputVideo(first);
    const Media::RenderBufferPtr picture = wave->inputVideo(first);
    ASSERT_TRUE(picture);
    // 100 levels are enough: 64 columns and the look ahead of two reach index 65 at most.
    const std::vector<float> samples = steppedLevels(100);
    expectPicture(*picture, [&](float px, float py) {
        return waveAt(samples, {64, 48, 0.5f, 0.5f, 0.25f}, px, py);
    });
    // At 30 frames a second, frame 45 is 1.5 s in: still within the object, but past the file's
    // one second.
    Render::RenderObject late = at(45);
    EXPECT_FALSE(wave->inputVideo(late));
}

class WavePresetTest : public TestSupport::TimelineFixture {};

// Each preset sets the six grid items; choosing one is one undo step.
TEST_F(WavePresetTest, APresetSetsTheGridAsOneUndoStep) {
    Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 10);
    auto wave = std::make_shared<WaveImageInput>();
    object->effects.front() = wave;
    // Without a focused object the choice is refused; the same call works once the focus is set.
    EXPECT_FALSE(wave->choosePreset(1));
    edit->setFocusObject(object);
    // The presets are counted from 0, so 5 is one past Type5.
    EXPECT_FALSE(wave->choosePreset(5));
    for (size_t i = 0; i < WaveImageInput::kPresets.size(); ++i) {
        const Effect::WavePreset& preset = WaveImageInput::kPresets[i];
        // Narrows the first five characters one by one, which works because they are plain ASCII.
        SCOPED_TRACE(std::string(preset.name, preset.name + 5));
        ASSERT_TRUE(wave->choosePreset(i));
        EXPECT_EQ(wave->horizontalResolution.value, preset.columns);
        EXPECT_EQ(wave->verticalResolution.value, preset.rows);
        EXPECT_EQ(wave->horizontalSpace.value, preset.columnSpace);
        EXPECT_EQ(wave->verticalSpace.value, preset.rowSpace);
        EXPECT_EQ(wave->spectrum.value, preset.spectrum);
        EXPECT_EQ(wave->mirror.value, preset.mirror);
    }
    // Type5, then one undo gives Type4 whole.
    undo->undo();
    // One undo brings back the items of Type4 together. Were each item a step of its own, only the
    // last one would have returned.
    EXPECT_EQ(wave->horizontalResolution.value, 0);
    EXPECT_EQ(wave->horizontalSpace.value, 0);
    EXPECT_TRUE(wave->spectrum.value);
    EXPECT_FALSE(wave->mirror.value);
    // The second undo goes back one more preset, to the 32 by 40 grid of Type3.
    undo->undo();
    EXPECT_EQ(wave->horizontalResolution.value, 32);
    EXPECT_EQ(wave->verticalResolution.value, 40);
}

} // namespace
