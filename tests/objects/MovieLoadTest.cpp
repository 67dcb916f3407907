/*
 * Checks a movie object against small in-memory movies whose pixels and samples encode their own
 * position, so a wrong frame or sample shows up as a wrong number. The movie under test gets its
 * files from the input service double, which lists them by path and opens a reader on request.
 * Most tests place the movie on a timeline object, send it edit events inside an update section,
 * then ask for positions, pictures or sound through a hand-built render context. Two others run
 * the real audio and video workers on a scene. Caches are made after the services they rely on and
 * dropped before them.
 */
#include "objects/MovieLoad.h"

#include "../media/MediaGpu.h"
#include "../timeline/TimelineFixture.h"
#include "MediaDoubles.h"
#include "ObjectSceneFixture.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "effect/MovementLookup.h"
#include "media/CacheBuffers.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/YuvFormat.h"
#include "objects/OutputEffects.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObject.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::EffectEventRecord;
using Effect::MovieLoad;

// Movies in memory at 30 frames a second: frame n is 4 x 2 pixels of red n / 255 (BGRA), or YUY2 of a
// single luma; their sound is one-second blocks whose sample k is k on the left and -k on the right.
class MovieFiles : public Plugin::InputService {
public:
    class File : public Plugin::InputFile {
    public:
        explicit File(const Plugin::MediaInfo& info, uint8_t luma) : luma_(luma) {
            info_ = info;
            // This name comes back as the "Plugin: memory" line of the tool tip.
            recordReader(u"memory");
        }
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override {
            // Frames outside 0 to frameCount - 1 give no picture, so a position that runs past the
            // file cannot pass as a valid frame.
            if (frame < 0 || frame >= info_.frameCount)
                return nullptr;
            auto image = Media::ImageBuffer::make(info_.videoFormat, 4, 2);
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    // YUY2 packs a pixel into 2 bytes, luma then one chroma value, where BGRA
                    // takes 4. Rows are reached through row(y), which leaves the row pitch to the
                    // buffer.
                    uint8_t* p = image->row(y) + x * (info_.videoFormat == Media::Dxgi::YUY2 ? 2 : 4);
                    if (info_.videoFormat == Media::Dxgi::YUY2) {
                        p[0] = luma_;
                        // 128 is neutral chroma, so the decoded picture is grey and its three
                        // colour channels come out equal.
                        p[1] = 128;
                    } else {
                        p[0] = p[1] = 0;
                        // The cast wraps at 256, so frame 256 would look like frame 0. Tests that
                        // read pixels stay below that; the highest they use is frame 75.
                        p[2] = uint8_t(frame);
                        p[3] = 255;
                    }
                }
            return image;
        }
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override {
            return ObjectsTest::countingBlock(info_, block);
        }

    private:
        uint8_t luma_;
    };

    // Each call makes a new reader from the listed info, and the int argument is ignored. A path
    // that was not added gives null, which is how "/gone.avi" and "/notes.txt" act as files that
    // cannot be opened.
    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t) override {
        auto found = files.find(path);
        if (found == files.end())
            return nullptr;
        return std::make_shared<File>(found->second, luma);
    }
    // No reader is kept here, as the callers hold the shared pointers, so there is nothing to
    // close.
    void closeAllFiles() override {}

    // `seconds` of 4 x 2 pictures in `format`; with `audioTracks`, float sound at `sampleRate`.
    void add(const std::u16string& path, int32_t seconds, uint32_t format, int32_t audioTracks,
             int32_t sampleRate = 100) {
        Plugin::MediaInfo info;
        info.flags = Plugin::MediaInfo::kHasVideo;
        if (audioTracks > 0)
            info.flags |= Plugin::MediaInfo::kHasAudio;
        if (audioTracks > 1)
            info.flags |= Plugin::MediaInfo::kMultiTrack;
        // The length follows from the 30 / 1 rate: 10 seconds give 300 frames.
        info.frameCount = seconds * 30;
        info.videoRate = 30;
        info.videoScale = 1;
        info.videoFormat = format;
        info.width = 4;
        info.height = 2;
        // The sound fields are filled in even when there are no tracks. Only the missing kHasAudio
        // flag and the zero track count mark a movie as silent.
        info.audioSamples = uint64_t(seconds) * sampleRate;
        info.sampleRate = sampleRate;
        info.audioFormat = 3;
        info.bitsPerSample = 32;
        info.channels = 2;
        info.audioTracks = audioTracks;
        // Adding a path again replaces its info; readers already open keep the copy they were made
        // with.
        files[path] = info;
    }

    std::map<std::u16string, Plugin::MediaInfo> files;
    // Copied into a reader when it is opened, so a change reaches only files opened afterwards.
    uint8_t luma = 235;

private:
    // Declared last, so the map and the luma exist before this object is offered as the input
    // service and outlive that offer.
    System::Provider<Plugin::InputService> provider_{*this};
};

using ObjectsTest::Messages;

// Holds one movie object at a time on layer 0, with helpers to place it, send it events and build
// a render context for it.
class MovieLoadTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        MediaGpu::shared();
        caches = std::make_unique<Cache::CacheService>(settings);
        files.add(u"/clip.avi", 10, Media::Dxgi::B8G8R8A8_UNORM, 1);
        files.add(u"/silent.avi", 10, Media::Dxgi::B8G8R8A8_UNORM, 0);
        files.add(u"/tracks.avi", 10, Media::Dxgi::B8G8R8A8_UNORM, 3);
        files.add(u"/yuy2.avi", 10, Media::Dxgi::YUY2, 1);
    }
    void TearDown() override {
        // The caches go before the timeline underneath them, the reverse of the order in SetUp.
        caches.reset();
        TimelineFixture::TearDown();
    }

    // A movie object over frames 100 to 109 holding `path`.
    std::shared_ptr<MovieLoad> place(const std::u16string& path = u"/clip.avi") {
        // Each new object takes layer 0 from frame 100, so the one from an earlier call has to
        // leave first. This lets a test call place once per row.
        if (object) {
            Edit::UpdateSection cleanup = edit->beginUpdate();
            Edit::LayerObjectManager::removeObject(scene().getLayer(0), object);
            cleanup.end();
        }
        object = make(u"画像ファイル", 0, 100, 109);
        // The object is made as another kind and its front effect is then swapped for the movie,
        // which is where send looks for firstEffect.
        auto movie = std::make_shared<MovieLoad>();
        object->effects.front() = movie;
        // The event makes the movie take the path and fit the object to it: the 10 frames made
        // above become 300 for a ten-second file.
        send(*movie, EffectEventRecord::kFileSet, nullptr, path);
        return movie;
    }
    bool send(MovieLoad& movie, int32_t kind, Effect::EffectItem* item = nullptr, std::u16string path = {},
              int32_t audioTrack = 0, int32_t oldEdge = 0) {
        // The handler gets the update section through the record, so the section must be open
        // before the event and ended after it.
        Edit::UpdateSection scope = edit->beginUpdate();
        EffectEventRecord record;
        record.kind = kind;
        record.scope = &scope;
        record.object = object;
        record.firstEffect = object->effects.front();
        record.item = item;
        record.path = path;
        record.audioTrack = audioTrack;
        record.oldEdge = oldEdge;
        const bool handled = movie.handleEvent(record);
        // Read before the section ends and overwritten by each send, so it tells only about the
        // latest event.
        rebuilt = scope.rebuildSetting;
        scope.end();
        return handled;
    }
    // The end frame is inclusive: frames 100 to 399 make 300.
    int32_t length() const { return object->end - object->start + 1; }

    // The context of the frame `seconds` into the object, at the file's 100 samples a second.
    Render::RenderObject at(double seconds, uint32_t count = 4) {
        Render::RenderObject render;
        render.scene = &scene();
        // The frame counts from the scene's start but the sample position from the object's. With
        // the object at 100, 1.5 seconds give frame 145 and sample 150.
        render.frame = object->start + int32_t(std::lround(seconds * 30));
        render.time = render.frame;
        render.objectFrames = object->frames();
        render.sampleRate = 100;
        render.samplePosition = std::llround(seconds * 100);
        render.sampleCount = count;
        return render;
    }

    MovieFiles files;
    Messages messages;
    System::IniFile settings;
    std::unique_ptr<Cache::CacheService> caches;
    Edit::ObjectHandle object;
    bool rebuilt = false;
};

// The rows share one movie, so their order matters: the refused 9.99 % leaves the 600 frames set
// by the 50 % row. A negative speed fits by its size, so -100 % gives 300 again. Only the end
// moves; the start stays at 100.
TEST_F(MovieLoadTest, TheObjectFitsTheFileAndEachSpeedChange) {
    const auto movie = place();
    // Ten seconds on a 30 fps scene.
    EXPECT_EQ(length(), 300);
    EXPECT_DOUBLE_EQ(movie->position.valueAt(1), 10);
    struct Row {
        double speed;
        bool fitted;
        int32_t length;
    };
    // The speed sets the length both ways; 9.99 % is too slow to fit.
    const Row rows[] = {{200, true, 150}, {50, true, 600}, {9.99, false, 600}, {-100, true, 300}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        movie->speed.storeValue(row.speed, 0);
        EXPECT_EQ(send(*movie, EffectEventRecord::kItemChanged, &movie->speed), row.fitted);
        EXPECT_EQ(object->start, 100);
        EXPECT_EQ(length(), row.length);
    }
}

// With a range of 2 to 5, four seconds in would be 6: the picture holds at 5 while the sound
// leaves the range. When looping, 3.5 seconds in reaches 5.5, which is 0.5 past the end and so
// wraps to 2.5.
TEST_F(MovieLoadTest, PositionsFollowRangeLoopAndDirection) {
    struct Row {
        const char* name;
        std::function<void(MovieLoad&)> change;
        double seconds; // into the object
        double video;
        double audio; // 11 outside the play range
    };
    const auto range = [](MovieLoad& movie) {
        movie.position.storeValue(2, 0);
        movie.position.storeValue(5, 1);
    };
    const Row rows[] = {
        {"the range's start first", range, 0, 2, 2},
        {"clamped at the range's end", range, 4, 5, 11},
        {"looping within the range",
         [&](MovieLoad& movie) {
             range(movie);
             movie.loop.value = true;
         },
         3.5, 2.5, 2.5},
        {"backwards from the end without a range",
         [](MovieLoad& movie) {
             // "移動無し" means no movement, so the position is a single value and not a range.
             // Playing backwards from 0 then counts down from the file's end: 10 - 1 = 9.
             movie.position.setMovement(Effect::MovementLookup::current().findMovement(u"移動無し"));
             movie.position.storeValue(0, 0);
             movie.speed.storeValue(-100, 0);
         },
         1, 9, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new movie for each row keeps one row's changes out of the next. The changes are stored
        // without an event, so the object keeps its 300 frames.
        const auto movie = place();
        row.change(*movie);
        const Render::RenderObject render = at(row.seconds);
        EXPECT_NEAR(movie->getVideoPosition(render), row.video, 1e-9);
        EXPECT_NEAR(movie->getAudioPosition(render), row.audio, 1e-9);
    }
}

TEST_F(MovieLoadTest, TheSpeedOfEachSectionIsItsFirstPoints) {
    const auto movie = place();
    // The cut lies 30 frames, or one second, into the object. Two sections need three points,
    // hence the resize below.
    object->sections = {30};
    // "直線移動" is linear movement. If the speed were blended from 100 to 50 over the first section,
    // that second would yield 0.75 and the total would be 1.25, not 1.5.
    movie->speed.setMovement(Effect::MovementLookup::current().findMovement(u"直線移動"));
    movie->speed.resizeValues(3);
    for (int32_t i = 0; i < 3; ++i)
        movie->speed.storeValue(i == 0 ? 100 : 50, i);
    // One second into the second section: one second of the first plus half a second.
    EXPECT_NEAR(movie->getVideoPosition(at(2)), 1.5, 1e-9);
}

TEST_F(MovieLoadTest, MovingTheStartMovesThePlayPosition) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        // With the fixed range the play position stays at 0. Without it, cutting 30 frames from
        // the front moves it on by one second, so the remaining frames still show the same
        // pictures.
        edit->options.fixedMovieTimeRange = fixed ? 1 : 0;
        const auto movie = place();
        object->start += 30;
        scene().updateLayerObjects();
        // The event comes after the edge has moved, so the old edge is worked out back from the
        // new one: 130 - 30 = 100.
        send(*movie, EffectEventRecord::kStartMoved, nullptr, {}, 0, object->start - 30);
        EXPECT_DOUBLE_EQ(movie->position.valueAt(0), fixed ? 0 : 1);
    }
}

TEST_F(MovieLoadTest, FileEventsFillTheSoundFlagAndTracks) {
    struct Row {
        const char16_t* path;
        int32_t hasAudio;
        int32_t audioTracks;
        bool trackShown;
    };
    const Row rows[] = {
        {u"/clip.avi", 1, 1, false}, {u"/silent.avi", 0, 0, false}, {u"/tracks.avi", 1, 3, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path, row.path + std::char_traits<char16_t>::length(row.path)));
        const auto movie = place(row.path);
        EXPECT_EQ(movie->hasAudio.value, row.hasAudio);
        // Property 0 mirrors the sound flag and property 1 gives the file's track count.
        EXPECT_EQ(movie->getProperty(0), row.hasAudio);
        EXPECT_EQ(movie->getProperty(1), row.audioTracks);
        // The track item's visibility is worked out here; it shows only when there is more than
        // one track to choose from.
        movie->updateItemState();
        EXPECT_EQ(movie->track.visible, row.trackShown);
        // Choosing the file again in the pane rebuilds it.
        EXPECT_TRUE(send(*movie, EffectEventRecord::kItemChanged, &movie->file));
        EXPECT_TRUE(rebuilt);
        EXPECT_EQ(movie->hasAudio.value, row.hasAudio);
    }
    const auto movie = place(u"/tracks.avi");
    // Each copy of a separated sound plays its own track.
    EXPECT_FALSE(send(*movie, EffectEventRecord::kAudioSeparated, nullptr, {}, 2));
    EXPECT_EQ(movie->track.value, 2);
    EXPECT_EQ(movie->readTrack(), 2);

    // The service has no such path, so the change is refused: the path is emptied, the sound flag
    // cleared, one error shown, and the name falls back to the general one for movie files.
    movie->file.path = u"/notes.txt";
    EXPECT_FALSE(send(*movie, EffectEventRecord::kItemChanged, &movie->file));
    EXPECT_TRUE(movie->file.path.empty());
    EXPECT_EQ(movie->hasAudio.value, 0);
    EXPECT_EQ(movie->getProperty(0), 0);
    EXPECT_EQ(messages.errors, std::vector<std::u16string>{u"このファイルには対応していません"});
    EXPECT_EQ(movie->getDisplayName(), u"動画ファイル");
}

// The text is put together from the media info: 100 samples a second read as 0.1khz, and 30 / 1 as
// 30fps. The display name is the path without its folder.
TEST_F(MovieLoadTest, TheToolTipTellsTheFile) {
    const auto movie = place();
    EXPECT_TRUE(send(*movie, EffectEventRecord::kToolTip));
    EXPECT_EQ(messages.tips,
              std::vector<std::u16string>{u"/clip.avi\nTotalTime: 00:00:10\n"
                                          u"Video: 4 x 2 / 30fps / RGB32bit\n"
                                          u"Audio: 0.1khz / 2ch / PCM(float)32bit\nPlugin: memory"});
    EXPECT_EQ(movie->getDisplayName(), u"clip.avi");
}

// Frames are the seconds times 30, plus one unless counted from zero: 0.5 seconds is frame 16, and
// one second is 31 or 30. Both directions are checked with the same rows.
TEST_F(MovieLoadTest, ThePositionRowMapsSecondsToFramesOfTheFile) {
    struct Row {
        double seconds;
        bool fromZero;
        double frame;
    };
    const Row rows[] = {{0, false, 1}, {1, false, 31}, {1, true, 30}, {0.5, false, 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        // Each map opens the file itself: a row is drawn before anything has rendered.
        for (const bool toRow : {true, false}) {
            MovieLoad fresh;
            fresh.file.path = u"/clip.avi";
            if (toRow)
                EXPECT_DOUBLE_EQ(fresh.positionToFrame(row.seconds, row.fromZero), row.frame);
            else
                EXPECT_DOUBLE_EQ(fresh.frameToPosition(row.frame, row.fromZero), row.seconds);
        }
    }
    // A closed file leaves the value alone.
    const auto movie = place();
    movie->file.path = u"/gone.avi";
    movie->forgetMedia();
    // With no frame rate to be had, 2 comes back as 2 and not as frame 61.
    EXPECT_DOUBLE_EQ(movie->positionToFrame(2, false), 2);
    EXPECT_DOUBLE_EQ(movie->frameToPosition(2, false), 2);
}

TEST_F(MovieLoadTest, TheYuvMenuChecksTheChoiceAndChangesItUndoably) {
    const auto movie = place(u"/yuy2.avi");
    // The settings are offered only while the movie's object has the focus.
    EXPECT_FALSE(movie->offersYuvSettings());
    edit->setFocusObject(object);
    EXPECT_TRUE(movie->offersYuvSettings());

    Effect::YuvMenu menu = movie->yuvMenu();
    // The first entry is "自動", automatic, so the table's entries are shifted by one: matrix 1
    // means yuvToRgb()[0]. The assertion stops the test before the entries are indexed.
    ASSERT_EQ(menu.colorSpaces.size(), Media::YUVformat::yuvToRgb().size() + 1);
    EXPECT_EQ(menu.colorSpaces[0].text, u"自動");
    EXPECT_TRUE(menu.colorSpaces[0].checked);
    EXPECT_EQ(menu.colorSpaces[1].text, Media::YUVformat::yuvToRgb()[0].name);
    ASSERT_EQ(menu.ranges.size(), 2u);
    EXPECT_TRUE(menu.ranges[0].checked);
    EXPECT_FALSE(menu.ranges[1].checked);

    // True picks the colour space and false the range. Each choice is an undo step of its own, so
    // the single undo below takes back the range and leaves the matrix at 1.
    EXPECT_TRUE(movie->chooseYuv(true, 1));
    EXPECT_TRUE(movie->chooseYuv(false, 1));
    // The menu is a copy made at the time of the call, so it is fetched again to see the new
    // checks.
    menu = movie->yuvMenu();
    EXPECT_FALSE(menu.colorSpaces[0].checked);
    EXPECT_TRUE(menu.colorSpaces[1].checked);
    EXPECT_TRUE(menu.ranges[1].checked);
    undo->undo();
    EXPECT_EQ(movie->yuv.range, 0);
    EXPECT_EQ(movie->yuv.matrix, 1);

    // An effect the focused object does not hold changes nothing.
    MovieLoad other;
    EXPECT_FALSE(other.chooseYuv(true, 1));
    EXPECT_EQ(other.yuv.matrix, 0);
    // An RGB picture has nothing to set.
    const auto rgb = place(u"/clip.avi");
    // place has replaced the focused object, so the new one is focused here; otherwise the refusal
    // could come from the missing focus and not from the RGB format.
    edit->setFocusObject(object);
    EXPECT_FALSE(rgb->offersYuvSettings());
}

// The setting pane's side: it records what the movie asks of it.
class RecordingRows : public Effect::MovieRowBinding {
public:
    void bindFrameMap(Component::EffectSetting&, MovieLoad& movie) override { frameMaps.push_back(&movie); }
    void bindYuvButton(Component::EffectSetting&, MovieLoad& movie) override { buttons.push_back(&movie); }
    // Plain pointers, used only to compare which movie asked; nothing here owns them.
    std::vector<MovieLoad*> frameMaps, buttons;
    System::Provider<Effect::MovieRowBinding> provider{*this};
};

// A pane block that makes no item controls. refreshFileControl needs one to be given, while the
// test looks only at what reaches RecordingRows.
class NoRows : public Component::EffectSetting {
public:
    std::shared_ptr<Component::EffectItemBaseControl> makeItemControl(Component::EffectItemControlKind,
                                                                      Effect::EffectItem&) override {
        return nullptr;
    }
};

// The button depends on both focus and format, the ranges on the format alone: an unfocused YUY2
// movie still lists two ranges, and so does an RGB one.
TEST_F(MovieLoadTest, ThePaneGetsTheFrameMapAlwaysAndTheYuvButtonForFocusedYuvPictures) {
    files.add(u"/yc48.avi", 10, Media::Dxgi::R16G16B16A16_SNORM, 1); // YC48 pictures come as format 13
    struct Case {
        const char16_t* path;
        bool focused, button, ranges;
    };
    const Case cases[] = {
        {u"/yuy2.avi", true, true, true},
        {u"/yuy2.avi", false, false, true},
        {u"/clip.avi", true, false, true},
        {u"/yc48.avi", true, true, false}, // YC48 carries no range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << System::toUtf8String(c.path) << (c.focused ? " focused" : ""));
        // Made anew for each case, so the lists hold only that case's calls.
        RecordingRows rows;
        NoRows block;
        const auto movie = place(c.path);
        edit->setFocusObject(c.focused ? object : nullptr);
        movie->refreshFileControl(block);
        EXPECT_EQ(rows.frameMaps, std::vector<MovieLoad*>{movie.get()});
        EXPECT_EQ(rows.buttons, c.button ? std::vector<MovieLoad*>{movie.get()} : std::vector<MovieLoad*>{});
        const Effect::YuvMenu menu = movie->yuvMenu();
        EXPECT_EQ(menu.rangesEnabled, c.ranges);
        EXPECT_EQ(menu.ranges.size(), c.ranges ? 2u : 0u);
    }
}

TEST_F(MovieLoadTest, TheFrameIsTheFilesPictureAtThePosition) {
    const auto movie = place();
    for (const double seconds : {0.0, 1.0, 2.5}) {
        SCOPED_TRACE(seconds);
        // Each position counts as a new frame for the caches, as it would in a running render.
        caches->startNewFrame();
        Render::RenderObject render = at(seconds);
        movie->preInputVideo(render);
        const Media::RenderBufferPtr frame = movie->inputVideo(render);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->width, 4u);
        ASSERT_EQ(frame->height, 2u);
        const float red = float(std::lround(seconds * 30)) / 255;
        // The tolerance of 1 / 512 is just under half the 1 / 255 step between neighbouring
        // frames, so being one frame off fails.
        for (const MediaGpu::Pixel& pixel : MediaGpu::read(*frame))
            MediaGpu::expectPixel(pixel, {red, 0, 0, 1}, 1 / 512.0f);
    }
    movie->file.path = u"/gone.avi";
    Render::RenderObject render = at(0);
    // A file that cannot be opened gives no buffer at all, not a black picture.
    EXPECT_FALSE(movie->inputVideo(render));
}

TEST_F(MovieLoadTest, TheYuvRangeReadsTheLuma) {
    const auto movie = place(u"/yuy2.avi");
    struct Row {
        int32_t range;
        float grey;
    };
    // In range 0 luma runs from 16 to 235, so 235 is full white: (235 - 16) / 219 = 1. In range 1
    // it runs from 0 to 255 and the same luma gives about 0.92.
    const Row rows[] = {{0, 1.0f}, {1, 235 / 255.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.range);
        // Both rows ask for the same frame of the same file, so a picture kept from the first
        // range and used again would fail the second.
        movie->yuv.range = row.range;
        Render::RenderObject render = at(0);
        const Media::RenderBufferPtr frame = movie->inputVideo(render);
        ASSERT_TRUE(frame);
        MediaGpu::expectPixel(MediaGpu::read(*frame)[0], {row.grey, row.grey, row.grey, 1}, 2 / 255.0f);
    }
}

TEST_F(MovieLoadTest, TheSoundComesFromTheFileTimeOfTheFrame) {
    const auto movie = place();
    Render::RenderObject render = at(1.5);
    movie->preInputAudio(render);
    const Media::AudioBufferPtr sound = movie->inputAudio(render);
    ASSERT_TRUE(sound);
    // 1.5 seconds at 100 samples a second is sample 150, which lies in the middle of the file's
    // second one-second block.
    EXPECT_EQ(std::vector<float>(sound->getChannel(0), sound->getChannel(0) + 4),
              (std::vector<float>{150, 151, 152, 153}));
    EXPECT_EQ(sound->getChannel(1)[3], -153.0f);
    // The waveform is made on the cache's loader.
    EXPECT_FALSE(movie->getWaveform());
    caches->waveformCache().cache().waitLoads();
    EXPECT_TRUE(movie->getWaveform());
    EXPECT_FLOAT_EQ(movie->getWaveformPosition(render), 1.5f * Media::WaveformBuffer::kPairsPerBlock);
    // No sound outside the play range, nor from a silent file.
    movie->position.storeValue(1, 1);
    EXPECT_FALSE(movie->inputAudio(render));
    const auto silent = place(u"/silent.avi");
    render = at(1.5);
    EXPECT_FALSE(silent->inputAudio(render));
    // Called once for its effect, so that any loading it might start is over before the result is
    // checked.
    silent->getWaveform();
    caches->waveformCache().cache().waitLoads();
    EXPECT_FALSE(silent->getWaveform());
}

TEST_F(MovieLoadTest, TheAudioWorkerMixesTheSoundOfTheFrame) {
    files.add(u"/loud.avi", 10, Media::Dxgi::B8G8R8A8_UNORM, 1, 300);
    // The scene runs at the file's own rate, so the samples should arrive unchanged. At 30 frames
    // a second each frame holds 300 / 30 = 10 of them per channel.
    scene().audioRate = 300;
    auto movie = std::make_shared<MovieLoad>();
    movie->file.path = u"/loud.avi";
    // The path is set without an event, so nothing fits the object to the file; the 300 frames are
    // given by hand.
    Edit::ObjectHandle placed = Edit::LayerObjectManager::addObject(scene(), 1, 0, 299);
    placed->effects = {movie, std::make_shared<Effect::AudioOutput>()};
    scene().updateLayerObjects();
    Render::RenderAudioWorker worker(*edit);
    std::promise<std::vector<float>> mixed;
    // Frame 45 is 1.5 s in: the file's samples from 450 on, the right channel negated.
    worker.requestRenderingAudio(
        Render::RenderTaskType::Export, 45, [&mixed](int32_t, Media::AudioBuffer& block) {
            // The samples are copied out, left channel then right, because the block is only lent
            // to the callback. The promise takes one value, so a second call for this request
            // would throw.
            std::vector<float> both(block.getChannel(0), block.getChannel(0) + block.samples());
            both.insert(both.end(), block.getChannel(1), block.getChannel(1) + block.samples());
            mixed.set_value(both);
        });
    const std::vector<float> both = mixed.get_future().get();
    ASSERT_EQ(both.size(), 20u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(both[i], 450.0f + i) << i;
        EXPECT_FLOAT_EQ(both[10 + i], -450.0f - i) << i;
    }
}

// A 64 x 32 scene whose movie object the video render worker draws at the centre.
class MovieSceneTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        scene().width = 64;
        scene().height = 32;
        caches = std::make_unique<Cache::CacheService>(settings);
        files.add(u"/clip.avi", 10, Media::Dxgi::B8G8R8A8_UNORM, 1);
        startWorker("1000000");
    }
    // The worker stops first, as it renders with the caches and the services that go after it.
    void TearDown() override {
        stopWorker();
        caches.reset();
        stopServices();
    }

    MovieFiles files;
    std::unique_ptr<Cache::CacheService> caches;
};

// Centred in 64 x 32, the 4 x 2 picture covers x 30 to 33 and y 15 to 16. Two opposite corners are
// checked for the frame's red, and the pixels just left of and above the first corner must stay
// transparent.
TEST_F(MovieSceneTest, TheWorkerDrawsTheFramesPicture) {
    auto movie = std::make_shared<MovieLoad>();
    movie->file.path = u"/clip.avi";
    auto output = std::make_shared<Effect::VideoOutput>();
    output->createCommonResource();
    // The object starts at scene frame 0, so scene and file frames agree and frame 45 shows red 45
    // / 255.
    Edit::ObjectHandle placed = Edit::LayerObjectManager::addObject(scene(), 0, 0, 299);
    placed->effects = {movie, output};
    scene().updateLayerObjects();
    for (const int32_t frame : {0, 30, 45}) {
        SCOPED_TRACE(frame);
        const std::vector<MediaGpu::Pixel> pixels = render(frame);
        ASSERT_EQ(pixels.size(), 64u * 32u);
        for (const auto& [x, y] : {std::pair{30, 15}, {33, 16}})
            MediaGpu::expectPixel(pixels[y * 64 + x], {frame / 255.0f, 0, 0, 1}, 1 / 512.0f);
        EXPECT_EQ(pixels[15 * 64 + 29].a, 0);
        EXPECT_EQ(pixels[14 * 64 + 30].a, 0);
    }
}

} // namespace
