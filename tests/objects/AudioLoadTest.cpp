/*
 * Feeds an audio file object from an in-memory reader and checks its length, play range, file
 * positions, tooltip and sound. The fixture places an object whose first effect is an AudioLoad,
 * sends it edit events through one helper, and then looks at the object's frames and the effect's
 * items. Tests that play the file or fit the object send the file-set event first, because that
 * gives the play range its 0 to 5.5 seconds and the object its 165 frames. The last test needs no
 * object and exercises AudioBufferLoad on a bare mix.
 */
#include "objects/AudioLoad.h"

#include "../media/MediaGpu.h"
#include "../timeline/TimelineFixture.h"
#include "MediaDoubles.h"
#include "core/IniFile.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "effect/MovementBase.h"
#include "effect/MovementLookup.h"
#include "media/CacheBuffers.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/RenderObject.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::AudioBufferLoad;
using Effect::AudioLoad;
using Effect::EffectEventRecord;

// Audio files in memory: one-second blocks whose sample k is k on the left and -k on the right.
class AudioFiles : public Plugin::InputService {
public:
    // An opened file that owns a copy of its media description, so it stays valid even if the map
    // entry it came from is replaced. It has sound only: readVideo answers null for every frame.
    class File : public Plugin::InputFile {
    public:
        explicit File(const Plugin::MediaInfo& info) : info_(info) {}
        const Plugin::MediaInfo& mediaInfo() const override { return info_; }
        const std::u16string& readerName() const override { return name_; }
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override { return nullptr; }
        // The block index and the description go to the shared helper, which makes the counting
        // samples; the sound test reads file positions straight from the sample values.
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override {
            return ObjectsTest::countingBlock(info_, block);
        }
        int32_t timeToFrame(double) const override { return 0; }

    private:
        Plugin::MediaInfo info_;
        // This name comes back in the tooltip, as "Plugin: memory".
        const std::u16string name_ = u"memory";
    };

    // A null result stands for "no reader opens this path". It is given for a request of another
    // kind as well as for an unknown path, and /notes.txt and /gone.wav depend on it. A successful
    // call makes a new File each time.
    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override {
        auto found = files.find(path);
        if (kind != kAudio || found == files.end())
            return nullptr;
        return std::make_shared<File>(found->second);
    }
    void closeAllFiles() override {}

    // `samples` at `rate`, 16-bit PCM stereo.
    void add(const std::u16string& path, uint64_t samples, int32_t rate, int32_t tracks = 0) {
        Plugin::MediaInfo info;
        // The multi-track flag needs at least two tracks, so the default of 0 and a count of 1
        // both describe a plain file.
        info.flags = Plugin::MediaInfo::kHasAudio | (tracks > 1 ? Plugin::MediaInfo::kMultiTrack : 0);
        info.audioSamples = samples;
        info.sampleRate = rate;
        info.audioFormat = 1;
        info.bitsPerSample = 16;
        info.channels = 2;
        info.audioTracks = tracks;
        // Adding a path again replaces its description.
        files[path] = info;
    }

    std::map<std::u16string, Plugin::MediaInfo> files;

private:
    // Declared after the map, so it is destroyed first and the files are still there while it
    // goes.
    System::Provider<Plugin::InputService> provider_{*this};
};

using ObjectsTest::Messages;

// Holds one object at a time in the member that send, length and at all read, so place must run
// before those helpers.
class AudioLoadTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        MediaGpu::shared();
        caches = std::make_unique<Cache::CacheService>(settings);
        // 550 samples at 100 a second make 5.5 seconds, a length that ends on a half second and so
        // shows how the tests' results are rounded.
        files.add(u"/song.wav", 550, 100);
    }
    void TearDown() override {
        // The cache service goes before the base fixture is taken down, the reverse of the order
        // in SetUp.
        caches.reset();
        TimelineFixture::TearDown();
    }

    // An audio file object over frames 100 to 109.
    std::shared_ptr<AudioLoad> place() {
        // The object is made with another kind of input and its first effect is then swapped for
        // the AudioLoad, so the rest of its effect list stays as made. It has 10 frames, which
        // lets a test see the later fit to 165.
        object = make(u"画像ファイル", 0, 100, 109);
        auto load = std::make_shared<AudioLoad>();
        object->effects.front() = load;
        return load;
    }
    // Delivers one event inside its own update section, as an edit would. The item matters for
    // item changes and the old edge for edge moves; other events leave them at their defaults. The
    // path is the song for every event, so a test of another file sets it on the effect itself.
    bool send(AudioLoad& load, int32_t kind, Effect::EffectItem* item = nullptr, int32_t oldEdge = 0) {
        Edit::UpdateSection scope = edit->beginUpdate();
        EffectEventRecord record;
        record.kind = kind;
        record.scope = &scope;
        record.object = object;
        record.firstEffect = object->effects.front();
        record.item = item;
        record.path = u"/song.wav";
        record.oldEdge = oldEdge;
        const bool handled = load.handleEvent(record);
        // Copied out before the section ends, so the tests can see whether the handler asked for a
        // new layout.
        layoutSet = scope.layoutObjects;
        scope.end();
        return handled;
    }
    // Both end frames belong to the object, hence the added 1: frames 100 to 264 are 165 long.
    int32_t length() const { return object->end - object->start + 1; }

    // The context of a frame of the object at the file's 100 samples a second.
    Render::RenderObject at(int32_t frame, uint32_t count = 4) {
        Render::RenderObject render;
        render.scene = &scene();
        render.frame = frame;
        render.time = frame;
        render.objectFrames = object->frames();
        render.sampleRate = 100;
        // Frames become samples at 30 frames and 100 samples a second, rounded to the nearest:
        // frame 145 is 45 frames in, so 45 * 100 / 30 = 150. The frame is not checked against the
        // object's end, so positions past it can be asked for too.
        render.samplePosition = std::llround((frame - object->start) * 100.0 / 30);
        render.sampleCount = count;
        return render;
    }

    AudioFiles files;
    Messages messages;
    System::IniFile settings;
    std::unique_ptr<Cache::CacheService> caches;
    Edit::ObjectHandle object;
    // What the latest send saw; each send overwrites it.
    bool layoutSet = false;
};

// Each row starts from a freshly fitted object of 165 frames, changes it, and reports the speed
// item as changed. The fitted length is the range divided by the size of the speed: 165 / 0.5 =
// 330, and 165 / 2 = 82.5, which becomes 83.
TEST_F(AudioLoadTest, TheObjectFitsTheFileAndItsSpeed) {
    struct Row {
        const char* name;
        std::function<void(AudioLoad&, Edit::Object&)> change;
        // Expected both as the handler's answer and as the layout request, so a refused fit must
        // do neither.
        bool fitted;
        int32_t length;
    };
    const auto speed = [](double percent) {
        // The percentage is captured by value because the closure is called long after this
        // parameter is gone.
        return [percent](AudioLoad& load, Edit::Object&) { load.speed.storeValue(percent, 0); };
    };
    const Row rows[] = {
        {"speed 100 % keeps the file's length", speed(100), true, 165},
        {"speed 50 % doubles it", speed(50), true, 330},
        {"speed 200 % rounds 82.5 frames up", speed(200), true, 83},
        {"speed -100 % plays the range backwards at its length", speed(-100), true, 165},
        {"speed 5 % is too slow to fit", speed(5), false, 165},
        {"a looping object keeps its length",
         [](AudioLoad& load, Edit::Object&) {
             load.loop.value = true;
             load.speed.storeValue(50, 0);
         },
         false, 165},
        {"section points keep the length",
         [](AudioLoad& load, Edit::Object& object) {
             // A section point at frame 10 is enough to stop the fit, although 50 % alone would
             // have doubled the length.
             object.sections = {10};
             load.speed.storeValue(50, 0);
         },
         false, 165},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto load = place();
        // 5.5 seconds at 30 frames a second.
        ASSERT_TRUE(send(*load, EffectEventRecord::kFileSet));
        EXPECT_EQ(length(), 165);
        EXPECT_EQ(load->file.path, u"/song.wav");
        // Value 0 is the start of the play range and value 1 its end, both in seconds of the file.
        EXPECT_DOUBLE_EQ(load->position.valueAt(0), 0);
        EXPECT_DOUBLE_EQ(load->position.valueAt(1), 5.5);
        row.change(*load, *object);
        EXPECT_EQ(send(*load, EffectEventRecord::kItemChanged, &load->speed), row.fitted);
        EXPECT_EQ(layoutSet, row.fitted);
        // A fit moves the end only; the object keeps its first frame.
        EXPECT_EQ(object->start, 100);
        EXPECT_EQ(length(), row.length);
        Edit::UpdateSection cleanup = edit->beginUpdate();
        // Every row places its object on the same layer and frames, so this one has to go before
        // the next.
        Edit::LayerObjectManager::removeObject(scene().getLayer(0), object);
        cleanup.end();
    }
}

TEST_F(AudioLoadTest, ThePositionPlaysARangeAndItsMenuOffersIt) {
    const auto load = place();
    EXPECT_EQ(std::u16string(load->position.movement->name()), u"再生範囲");
    const auto offers = [](const std::vector<Effect::MovementDefine*>& list) {
        return std::any_of(list.begin(), list.end(), [](const Effect::MovementDefine* define) {
            return define->getKey() == std::u16string(u"再生範囲");
        });
    };
    // The general movement menu leaves the play range out; only an item that passes its extra
    // movements gets it offered.
    EXPECT_FALSE(offers(registry->getMovementMenuList()));
    EXPECT_TRUE(offers(registry->getMovementMenuList(load->position.extraMovements)));
}

TEST_F(AudioLoadTest, ChoosingAFileChecksItAndRefusesOneNoReaderOpens) {
    // A refused file leaves the item empty and reports one error. Sending the change again with
    // the empty path is unhandled too, but adds no second error.
    const auto load = place();
    load->file.path = u"/notes.txt";
    EXPECT_FALSE(send(*load, EffectEventRecord::kItemChanged, &load->file));
    EXPECT_TRUE(load->file.path.empty());
    EXPECT_EQ(messages.errors, std::vector<std::u16string>{u"このファイルには対応していません"});
    EXPECT_FALSE(send(*load, EffectEventRecord::kItemChanged, &load->file));
    EXPECT_EQ(messages.errors.size(), 1u);

    load->file.path = u"/song.wav";
    // An accepted file goes on to fit the object, just as the file-set event does.
    EXPECT_TRUE(send(*load, EffectEventRecord::kItemChanged, &load->file));
    EXPECT_TRUE(layoutSet);
    EXPECT_EQ(length(), 165);
    EXPECT_EQ(messages.errors.size(), 1u);
    EXPECT_EQ(load->getDisplayName(), u"song.wav");
}

TEST_F(AudioLoadTest, TracksInformationAndOtherEvents) {
    files.add(u"/movie.avi", 300, 100, 3);
    const auto load = place();
    // With no file chosen there is nothing to describe and no track to pick, so both events go
    // unhandled.
    EXPECT_FALSE(send(*load, EffectEventRecord::kToolTip));
    EXPECT_FALSE(send(*load, EffectEventRecord::kItemChanged, &load->track));

    load->file.path = u"/movie.avi";
    // Beyond the three tracks on purpose: they are numbered 0 to 2, so the track read is held at
    // 2.
    load->track.value = 7;
    EXPECT_TRUE(send(*load, EffectEventRecord::kItemChanged, &load->track));
    load->updateItemState();
    EXPECT_TRUE(load->track.visible);
    EXPECT_EQ(load->track.maximum, 2);
    EXPECT_EQ(load->readTrack(), 2);
    load->file.path = u"/song.wav";
    load->updateItemState();
    EXPECT_FALSE(load->track.visible);
    EXPECT_EQ(load->readTrack(), 0);

    EXPECT_TRUE(send(*load, EffectEventRecord::kToolTip));
    // The half second of the 5.5 is dropped, and 100 samples a second read as 0.1khz.
    EXPECT_EQ(messages.tips, std::vector<std::u16string>{u"/song.wav\nTotalTime: 00:00:05\n"
                                                         u"Audio: 0.1khz / 2ch / PCM16bit\nPlugin: memory"});
    load->file.path = u"/gone.wav";
    // A file that cannot be opened still gets a tooltip, made of its path alone.
    EXPECT_TRUE(send(*load, EffectEventRecord::kToolTip));
    EXPECT_EQ(messages.tips.back(), u"/gone.wav");
    EXPECT_FALSE(send(*load, EffectEventRecord::kAudioSeparated));
}

// At normal speed 30 frames are one second of the range. Cutting the end to frame 189 leaves 90
// frames, so the range becomes 0 to 3; moving the start to 130 drops 30 frames, so it begins at 1.
// Backwards the object's end plays the range's start, so 90 frames keep the last 3 seconds, 2.5 to
// 5.5.
TEST_F(AudioLoadTest, MovingAnEdgeMovesThePlayRangeWithIt) {
    struct Row {
        const char* name;
        double speed;
        int32_t kind;
        int32_t start, end; // the object after the move, from 100 to 264
        double rangeStart, rangeEnd;
    };
    const Row rows[] = {
        {"the end moved in cuts the range's end", 100, EffectEventRecord::kEndMoved, 100, 189, 0, 3},
        {"the start moved in cuts the range's start", 100, EffectEventRecord::kStartMoved, 130, 264, 1, 5.5},
        {"backwards, the end moved in cuts the range's start", -100, EffectEventRecord::kEndMoved, 100, 189,
         2.5, 5.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto load = place();
        ASSERT_TRUE(send(*load, EffectEventRecord::kFileSet));
        load->speed.storeValue(row.speed, 0);
        // Has to be read before the edges are overwritten below, since the handler measures the
        // move from it.
        const int32_t oldEdge = row.kind == EffectEventRecord::kStartMoved ? object->start : object->end;
        object->start = row.start;
        object->end = row.end;
        scene().updateLayerObjects();
        EXPECT_TRUE(send(*load, row.kind, nullptr, oldEdge));
        EXPECT_NEAR(load->position.valueAt(0), row.rangeStart, 1e-9);
        EXPECT_NEAR(load->position.valueAt(1), row.rangeEnd, 1e-9);
        // The handler changes the range only and leaves the object where the move put it.
        EXPECT_EQ(object->start, row.start);
        EXPECT_EQ(object->end, row.end);
        Edit::UpdateSection cleanup = edit->beginUpdate();
        Edit::LayerObjectManager::removeObject(scene().getLayer(0), object);
        cleanup.end();
    }
    // A fixed play range does not follow the edges.
    edit->options.fixedMovieTimeRange = 1;
    const auto load = place();
    ASSERT_TRUE(send(*load, EffectEventRecord::kFileSet));
    object->end = 189;
    // With the option set the event is refused and the range still ends at 5.5, although the
    // object now ends at frame 189.
    EXPECT_FALSE(send(*load, EffectEventRecord::kEndMoved, nullptr, 264));
    EXPECT_DOUBLE_EQ(load->position.valueAt(1), 5.5);
}

// Frames turn into file seconds through speed, loop and range. Forward, frame 45 is 1.5;
// backwards, frame 30 is 5.5 - 1 = 4.5; looping, frame 180 is 6 seconds, which wraps to 0.5.
// Outside the range the two positions differ: the audio one becomes 6.5, and the video one stays
// at the nearest edge of the range.
TEST_F(AudioLoadTest, PositionsFollowSpeedLoopAndRange) {
    struct Row {
        const char* name;
        std::function<void(AudioLoad&)> change;
        int32_t frame; // of the object, which starts at frame 100
        double audio;  // 6.5 outside the range
        double video;
    };
    const Row rows[] = {
        {"forward", [](AudioLoad&) {}, 45, 1.5, 1.5},
        {"backwards from the end", [](AudioLoad& load) { load.speed.storeValue(-100, 0); }, 30, 4.5, 4.5},
        {"looping", [](AudioLoad& load) { load.loop.value = true; }, 180, 0.5, 0.5},
        {"past the range's end",
         [](AudioLoad& load) {
             load.position.storeValue(1, 0);
             load.position.storeValue(2, 1);
         },
         60, 6.5, 2},
        {"backwards past the range's start", [](AudioLoad& load) { load.speed.storeValue(-100, 0); }, 180,
         6.5, 0},
        {"half speed after a double speed section",
         [](AudioLoad& load) {
             load.speed.setMovement(Effect::MovementLookup::current().findMovement(u"直線移動"));
             // The section point at frame 30 splits the object in two, which takes three values.
             // Each section runs at its first value, without blending: 30 frames at 200 % give 2
             // seconds and 15 frames at 50 % give 0.25, together 2.25.
             load.speed.resizeValues(3);
             load.speed.storeValue(200, 0);
             load.speed.storeValue(50, 1);
         },
         45, 2.25, 2.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto load = place();
        ASSERT_TRUE(send(*load, EffectEventRecord::kFileSet));
        object->sections = {30};
        row.change(*load);
        const Render::RenderObject render = at(100 + row.frame);
        EXPECT_NEAR(load->getAudioPosition(render), row.audio, 1e-9);
        EXPECT_NEAR(load->getVideoPosition(render), row.video, 1e-9);
        object->sections.clear();
        Edit::UpdateSection cleanup = edit->beginUpdate();
        Edit::LayerObjectManager::removeObject(scene().getLayer(0), object);
        cleanup.end();
    }
}

TEST_F(AudioLoadTest, TheSoundComesFromTheFileTimeOfTheFrame) {
    const auto load = place();
    ASSERT_TRUE(send(*load, EffectEventRecord::kFileSet));
    // Frame 45 of the object is 1.5 s in: samples 150 to 153.
    Render::RenderObject render = at(145);
    // The sound is prepared first and then read from the same context.
    load->preInputAudio(render);
    Media::AudioBufferPtr sound = load->inputAudio(render);
    ASSERT_TRUE(sound);
    EXPECT_EQ(std::vector<float>(sound->getChannel(0), sound->getChannel(0) + 4),
              (std::vector<float>{150, 151, 152, 153}));
    EXPECT_EQ(sound->getChannel(1)[3], -153.0f);
    // Backwards the frame plays 4 s of the file, its samples turned round.
    load->speed.storeValue(-100, 0);
    // Backwards at 1.5 seconds is 5.5 - 1.5 = 4 seconds, so the block covers samples 400 to 403
    // and hands out the highest first.
    sound = load->inputAudio(render);
    ASSERT_TRUE(sound);
    EXPECT_EQ(std::vector<float>(sound->getChannel(0), sound->getChannel(0) + 4),
              (std::vector<float>{403, 402, 401, 400}));
    // Outside the play range there is no sound.
    load->speed.storeValue(100, 0);
    // The range now ends at 1 second while the frame is 1.5 seconds in, so the result is null
    // rather than a silent buffer.
    load->position.storeValue(1, 1);
    EXPECT_FALSE(load->inputAudio(render));
    load->file.path = u"/gone.wav";
    EXPECT_FALSE(load->inputAudio(render));
}

// The taken buffer must be a copy: it still holds 1, 2, 3 after the mix has been cleared, and
// without clearing the mix keeps its samples.
TEST(AudioBufferLoad, TakesTheMixSoFarAndClearsItWhenAsked) {
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        Media::AudioBuffer mix;
        mix.allocate(3, 2);
        for (uint32_t i = 0; i < 3; ++i) {
            mix.getChannel(0)[i] = float(i + 1);
            mix.getChannel(1)[i] = -float(i + 1);
        }
        AudioBufferLoad load;
        load.clear.value = clear;
        Render::RenderObject render;
        render.audioTarget = &mix;
        const Media::AudioBufferPtr taken = load.inputAudio(render);
        ASSERT_TRUE(taken);
        EXPECT_EQ(std::vector<float>(taken->getChannel(0), taken->getChannel(0) + 3),
                  (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(taken->getChannel(1)[2], -3.0f);
        const float left = clear ? 0.0f : 2.0f;
        EXPECT_EQ(mix.getChannel(0)[1], left);
        // When cleared this compares with -0.0, which equals 0.
        EXPECT_EQ(mix.getChannel(1)[1], -left);
    }
}

} // namespace
