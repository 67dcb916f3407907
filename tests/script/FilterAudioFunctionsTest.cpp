/*
 * Runs short Lua scripts that call obj.effect and obj.getaudio, and checks the resulting picture,
 * the raised text, the script log and a journal written by the test's effects. Scripts hand their
 * results back by raising them: error(value, 0) ends the run, and the caught text, free of a
 * position because of the 0, is compared. Picture tests put a 1x1 buffer into an instance, execute
 * the script and take the buffer out again. Sound tests point `render` at a scene or object whose
 * samples come from the audio render worker or from a made-up input file. The suites run once for
 * each of the two Lua libraries.
 */
#include "../media/MediaGpu.h"
#include "LuaRunFixture.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "effect/BuiltinEffect.h"
#include "effect/EffectService.h"
#include "media/CacheBuffers.h"
#include "objects/InputPicture.h"
#include "objects/OutputEffects.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/RenderAudioWorker.h"
#include "script/LuaApi.h"
#include "support/TempFolder.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace LuaTestSupport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What the test effects were asked to do, in order. Test thread only, or the thread it waits for.
std::vector<std::string>& journal() {
    // The list lives as long as the process, so entries pass from one test to the next unless
    // cleared.
    static std::vector<std::string> lines;
    return lines;
}

// An item that only records which reader a value came through.
class ProbeItem : public EffectItem {
public:
    ProbeItem(ItemList& list, std::u16string name) : EffectItem(list, kItemString, std::move(name)) {}
    void assign(const EffectItem&) override {}
    // The item holds no value, so two of them cannot differ.
    bool equals(const EffectItem&) const override { return true; }
    std::unique_ptr<EffectItem> clone() const override { return std::make_unique<ProbeItem>(*this); }
    std::string toString() const override { return {}; }
    // Reached by a Lua string given under the item's own name: '10' is journalled as "text 10",
    // while the Lua number 10 goes through fromNumberString as "number 10".
    void fromString(std::string_view text) override {
        // Plays the value an item cannot read: the caller is expected to log the parameter as
        // invalid and go on with the next pair.
        if (text == "bad") {
            throw std::invalid_argument("bad value");
        }
        journal().push_back("text " + std::string(text));
    }
    void fromNumberString(std::string_view text) override {
        journal().push_back("number " + std::string(text));
    }
    // Reached by a name that effect.conf maps to this item. `number` tells whether the value reads
    // as a number, not which Lua type it had: 5 and '5' both end in "number", 'x' in "text".
    void fromSboString(std::string_view value, std::u16string_view key, std::u16string_view effect,
                       bool number) override {
        journal().push_back("older " + std::string(value) + " " + System::toUtf8String(std::u16string(key)) +
                            " " + System::toUtf8String(std::u16string(effect)) +
                            (number ? " number" : " text"));
    }
};

// Widens the picture by its 幅 and tells where the object was placed when it ran.
class Widen : public BuiltinEffect<Widen> {
public:
    ZELTO_EFFECT_HEAD(u"拡幅テスト", 0x0103, 1, u"テスト")

    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override {
        // Written before the new buffer is made, so the width is that of the incoming picture: a
        // filter that turns 1 into 3 is journalled as "widen 1".
        journal().push_back("widen " + std::to_string(buffer->width) + " at " +
                            std::to_string(int(render.view.x)));
        const auto by = static_cast<uint32_t>(amount.valueAt(0));
        // The result is a new, solid red buffer; nothing of the incoming pixels is kept, even when
        // 幅 is 0 and the size stays the same. The pixel test relies on that red.
        return Effect::toRenderBuffer(MediaGpu::filled(buffer->width + by, buffer->height, {1, 0, 0, 1}));
    }

    EffectItemNumber amount{itemList(), u"幅", 0, 0, 100, 1};
    ProbeItem probe{itemList(), u"記録"};
};

// Paints the picture green where it lies and hands the same buffer back.
class Repaint : public BuiltinEffect<Repaint> {
public:
    ZELTO_EFFECT_HEAD(u"塗りテスト", 0x0103, 1, u"テスト")

    Media::RenderBufferPtr filterVideo(Render::RenderObject&, Media::RenderBufferPtr buffer) override {
        // Made in the buffer's own size, so that the copy covers the whole picture.
        const auto green = MediaGpu::filled(buffer->width, buffer->height, {0, 1, 0, 1});
        // The scope lasts until the method returns and so spans the copy.
        Media::Direct3DService::DrawScope scope;
        MediaGpu::service().context->copyTexture(buffer->texture, green->texture);
        // The pointer is the one that came in although its pixels have changed, so comparing
        // buffers would not show that the picture is a new one.
        return buffer;
    }
};

// Registered by name, yet obj.effect has to turn it down with the same log line as a name nobody
// registered.
class AudioFilter : public BuiltinEffect<AudioFilter> {
public:
    ZELTO_EFFECT_HEAD(u"音量テスト", 0x0203, 2, u"テスト")
};

// Serves two tests: obj.effect must refuse it by name, and it heads the object's effect list where
// the following filters are run.
class PictureInput : public BuiltinEffect<PictureInput> {
public:
    ZELTO_EFFECT_HEAD(u"入力テスト", 0x0101, 1, u"テスト")
};

// Returns the view unchanged and so adds no placement of its own to what the filters see.
class PlainOutput : public BuiltinEffect<PlainOutput> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
    OutputView getOutputView(Render::RenderObject& render) override { return render.view; }
};

// A sound of constant samples: 0.25 on the left, -0.125 on the right.
class Tone : public BuiltinEffect<Tone> {
public:
    ZELTO_EFFECT_HEAD(u"音テスト", 0x0201, 2, u"テスト")

    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override {
        auto sound = std::make_unique<Media::AudioBuffer>();
        sound->allocate(render.sampleCount, 2);
        // Both constants are exact in binary, so the results can be compared as text: the left
        // channel alone gives 0.25 x 32768 = 8192, the right -0.125 x 32768 = -4096.
        std::fill(sound->getChannel(0), sound->getChannel(0) + sound->samples(), 0.25f);
        std::fill(sound->getChannel(1), sound->getChannel(1) + sound->samples(), -0.125f);
        return sound;
    }
};

// A file of one channel whose sample n is n / 65536, at 48 kHz.
class RampInput : public Plugin::InputService {
public:
    class File : public Plugin::InputFile {
    public:
        // Sound only, ten seconds of it.
        File() {
            info_.flags = Plugin::MediaInfo::kHasAudio;
            info_.sampleRate = 48000;
            info_.channels = 1;
            info_.audioSamples = 48000 * 10;
        }
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override {
            auto sound = std::make_shared<Media::AudioBlockBuffer>();
            sound->allocate(48000, 1);
            for (uint32_t i = 0; i < 48000; ++i) {
                // A block is one second long, so block 1 starts at sample 48000. Sample numbers up
                // to 480000 divided by a power of two fit a float exactly, which lets a test read
                // the position in the file back from the value.
                sound->getChannel(0)[i] = float(uint32_t(block) * 48000 + i) / 65536.0f;
            }
            return sound;
        }
    };

    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override {
        // The full path is required: a script's bare 'ramp.wav' must have been joined to the
        // script's folder before it gets here. Any other path or kind yields no file.
        return kind == kAudio && path == u"/sounds/ramp.wav" ? std::make_shared<File>() : nullptr;
    }
    void closeAllFiles() override {}

private:
    // The test that uses this service only creates it and passes it to nobody; this member is what
    // makes it available to the script's call.
    System::Provider<Plugin::InputService> provider_{*this};
};

class FilterAudioFunctionsTest : public LuaRunTest {
protected:
    void SetUp() override {
        MediaGpu::shared();
        LuaRunTest::SetUp();
        // Drops what earlier tests left in the shared list.
        journal().clear();
    }
    void TearDown() override {
        // The wait is a global setting that one test shortens; restoring it here works even when
        // that test stops at a failed ASSERT.
        Plugin::setSceneAudioWait(Render::RenderAudioWorker::RenderingBuffer::DefaultWait);
    }

    // Runs the script on a 1×1 object image; the image afterwards is in lastImage.
    std::string run(std::string_view source, const EffectBase& effect) {
        auto instance = effectRun(effect);
        instance->replaceBuffer(Effect::toRenderBuffer(MediaGpu::filled(1, 1, {0, 0, 1, 1})));
        // Carries both failures and results: it stays empty when the script ends without raising.
        std::string error;
        try {
            instance->executeEffect(source);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Taken after the catch, so the picture can be checked even when the script ended by
        // raising its result.
        lastImage = instance->takeBuffer();
        return error;
    }
    std::string run(std::string_view source) { return run(source, lookAlike); }
    std::string imageSize() const {
        return lastImage ? std::to_string(lastImage->width) + "x" + std::to_string(lastImage->height)
                         : "none";
    }

    Media::RenderBufferPtr lastImage;
};

INSTANTIATE_TEST_SUITE_P(Libraries, FilterAudioFunctionsTest, testing::Values("lua", "luaJIT"));

// --- obj.effect -----------------------------------------------------------------------------------

class NamedFilterTest : public FilterAudioFunctionsTest {
protected:
    void SetUp() override {
        FilterAudioFunctionsTest::SetUp();
        folder.makeFolder("install/data");
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        // Makes 'rec' an older name for the item 記録 of this one effect, which leads its values to
        // fromSboString.
        folder.writeFile("install/effect.conf", "[OldScript.拡幅テスト]\nrec=記録\n");
        // The files are written first, then the folders are announced, and only then are the
        // services created, so that they find the configuration in place.
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        // Just these four are known by name; any other name given to obj.effect counts as invalid.
        effects = std::make_unique<Effect::EffectService>([](Effect::EffectService& registry) {
            registry.registerEffect<Widen>();
            registry.registerEffect<Repaint>();
            registry.registerEffect<AudioFilter>();
            registry.registerEffect<PictureInput>();
        });
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the effects, created last, go first.
        effects.reset();
        settings.reset();
        FilterAudioFunctionsTest::TearDown();
    }

    TestSupport::TempFolder folder;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Effect::EffectService> effects;
};

INSTANTIATE_TEST_SUITE_P(Libraries, NamedFilterTest, testing::Values("lua", "luaJIT"));

// The size shows which 幅 arrived (1 + 3 gives "4x1"), and the journal shows which reader took a
// value. The order of its entries matters too: parameters are read before the filter runs, so
// "number 10" comes ahead of "widen 1 at 0".
TEST_P(NamedFilterTest, ParametersReachTheFilterThroughTheirReaders) {
    const struct {
        const char* source;
        const char* size;
        std::vector<std::string> journal;
    } rows[] = {
        {"obj.effect('拡幅テスト', '幅', 3)", "4x1", {"widen 1 at 0"}},
        {"obj.effect('拡幅テスト', '記録', 10)", "1x1", {"number 10", "widen 1 at 0"}},
        {"obj.effect('拡幅テスト', '記録', '10')", "1x1", {"text 10", "widen 1 at 0"}},
        {"obj.effect('拡幅テスト', 'rec', 5)", "1x1", {"older 5 rec 拡幅テスト number", "widen 1 at 0"}},
        {"obj.effect('拡幅テスト', 'rec', '5')", "1x1", {"older 5 rec 拡幅テスト number", "widen 1 at 0"}},
        {"obj.effect('拡幅テスト', 'rec', 'x')", "1x1", {"older x rec 拡幅テスト text", "widen 1 at 0"}},
        // An unpaired last name is not read.
        {"obj.effect('拡幅テスト', '幅', 2, '記録')", "3x1", {"widen 1 at 0"}},
        // The placement the script set is the render object's while the filter runs.
        {"obj.ox = 7 obj.effect('拡幅テスト')", "1x1", {"widen 1 at 7"}},
    };
    for (const auto& row : rows) {
        // The comparison is with the whole journal, so entries of the row before would fail this
        // one.
        journal().clear();
        EXPECT_EQ(run(row.source), "") << row.source;
        EXPECT_EQ(imageSize(), row.size) << row.source;
        EXPECT_EQ(journal(), row.journal) << row.source;
    }
    // The log is not cleared between rows, so this covers them all: even the unpaired last name
    // passes without a line.
    EXPECT_THAT(log.of(System::Log::Type::Script), IsEmpty());
}

// The filter turns the width into 1 + 5 = 6 and obj.w must say so at once, while the obj.ox the
// script set stays at 7.
TEST_P(NamedFilterTest, TheObjectVariablesFollowTheFilteredImage) {
    EXPECT_EQ(
        run("obj.ox = 7 obj.effect('拡幅テスト', '幅', 5) error(obj.w .. ',' .. obj.h .. ',' .. obj.ox, 0)"),
        "6,1,7");
}

// The pixels read after obj.effect are those of its result, also when the filter painted over the buffer
// it was given: a picture the run put in is read anew, wherever it lies.
TEST_P(NamedFilterTest, PixelsAreReadAgainAfterAFilter) {
    // The run starts blue. The first repaint turns that buffer green in place; widening by 0 then
    // gives a new red buffer, which is painted green in place and replaced by red once more. A
    // pixel remembered from any earlier step would show as blue or green in the last value instead
    // of ff0000.
    EXPECT_EQ(
        run("local before = obj.getpixel(0, 0) obj.effect('塗りテスト') local painted = obj.getpixel(0, 0) "
            "obj.effect('拡幅テスト') obj.effect('塗りテスト') obj.effect('拡幅テスト') "
            "error(string.format('%06x %06x %06x', before, painted, obj.getpixel(0, 0)), 0)"),
        "0000ff 00ff00 ff0000");
}

// An unknown filter leaves the picture at 1x1, whereas a bad parameter costs only its own pair:
// the '幅', 2 after it still counts and gives 1 + 2 = 3. ElementsAre also demands that exactly one
// line is logged for each row.
TEST_P(NamedFilterTest, UnknownFiltersAndParametersAreLoggedAndSkipped) {
    const struct {
        const char* source;
        const char* size;
        const char* line;
    } rows[] = {
        {"obj.effect('無い')", "1x1", "test.anm2: invalid filter effect. effect=無い"},
        {"obj.effect('音量テスト')", "1x1", "test.anm2: invalid filter effect. effect=音量テスト"},
        {"obj.effect('入力テスト')", "1x1", "test.anm2: invalid filter effect. effect=入力テスト"},
        {"obj.effect('拡幅テスト', 'nothing', 1, '幅', 2)", "3x1",
         "test.anm2: invalid filter effect param. effect=拡幅テスト param=nothing"},
        {"obj.effect('拡幅テスト', '記録', 'bad', '幅', 2)", "3x1",
         "test.anm2: invalid filter effect param. effect=拡幅テスト param=記録"},
        {"obj.effect('拡幅テスト', '幅', 'wide', '幅', 2)", "3x1",
         "test.anm2: invalid filter effect param. effect=拡幅テスト param=幅"},
    };
    for (const auto& row : rows) {
        log.clear();
        EXPECT_EQ(run(row.source), "") << row.source;
        EXPECT_EQ(imageSize(), row.size) << row.source;
        EXPECT_THAT(log.of(System::Log::Type::Script), ElementsAre(row.line)) << row.source;
    }
}

TEST_P(NamedFilterTest, MisuseAndMissingImages) {
    // Arguments are counted with the filter's name as #1, so the first parameter name is #2 and
    // its value #3.
    EXPECT_THAT(run("obj.effect('拡幅テスト', {}, 1)"), HasSubstr("bad argument #2 to 'effect'"));
    EXPECT_THAT(run("obj.effect('拡幅テスト', '幅', {})"), HasSubstr("bad argument #3 to 'effect'"));
    EXPECT_THAT(movementValue("obj.effect('拡幅テスト')"), HasSubstr(":1: not effect script."));
    // Without an image, or with an empty one, nothing runs.
    journal().clear();
    // Uses effectRun directly because run() puts a picture in before the script starts.
    auto empty = effectRun(lookAlike);
    empty->executeEffect("obj.effect('拡幅テスト', '幅', 1) obj.effect()");
    // Neither form of the call may have made up a picture.
    EXPECT_FALSE(empty->takeBuffer());
    EXPECT_THAT(journal(), IsEmpty());
}

// The object's own filters after the running one, in their order, without the disabled ones.
TEST_P(FilterAudioFunctionsTest, WithoutArgumentsTheFollowingFiltersRun) {
    // The same object stands in the effect list and is passed to run() as the script's effect,
    // which marks the place the following filters are counted from.
    const auto running = std::make_shared<LookAlike>();
    const auto widen = [](int amount, bool disabled) {
        auto filter = std::make_shared<Widen>();
        filter->amount.storeValue(amount, 0);
        filter->disabled = disabled;
        return filter;
    };
    const Edit::ObjectHandle object = Edit::Object::create(0, 0, 10);
    object->effects = {std::make_shared<PictureInput>(),
                       std::make_shared<PlainOutput>(),
                       widen(10, false),
                       running,
                       widen(2, false),
                       widen(5, true),
                       widen(1, false)};
    // The object is handed over through this list; unlike in the sound tests, setObject is not
    // called.
    render.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, object);
    // 1 + 2 + 1 = 4. Running the filter ahead of the script would add 10 and the disabled one 5,
    // so each mistake gives a width of its own.
    EXPECT_EQ(run("obj.effect() error(obj.w, 0)", *running), "4");
    EXPECT_EQ(journal(), (std::vector<std::string>{"widen 1 at 0", "widen 3 at 0"}));
}

// --- obj.getaudio ---------------------------------------------------------------------------------

// The scene's sound comes from the audio render worker; `render` is the object at frame 3 of it.
class SceneAudioTest : public FilterAudioFunctionsTest {
protected:
    void SetUp() override {
        FilterAudioFunctionsTest::SetUp();
        Edit::Scene& scene = *edit.currentScene();
        scene.audioRate = 48000;
        // The object spans frames 0 to 29, so frame 3 lies inside it.
        const Edit::ObjectHandle placed = Edit::LayerObjectManager::addObject(scene, 0, 0, 29);
        placed->effects = {std::make_shared<Tone>(), std::make_shared<Effect::AudioOutput>()};
        // Called once the object has its effects, before anything renders the scene.
        scene.updateLayerObjects();
        render.scene = &scene;
        render.frame = 3;
        render.time = 3;
        render.setObject(placed);
        // Created last, when the scene is complete, because the worker has a thread of its own
        // that works on `edit`.
        worker.emplace(edit);
    }
    void TearDown() override {
        // The worker goes first, while `edit` and the base fixture it may still be using exist.
        worker.reset();
        FilterAudioFunctionsTest::TearDown();
    }

    Effect::EffectService effects;
    Edit::EditService edit;
    std::optional<Render::RenderAudioWorker> worker;
};

INSTANTIATE_TEST_SUITE_P(Libraries, SceneAudioTest, testing::Values("lua", "luaJIT"));

// Without a count, 'pcm' gives one whole frame; with one, it gives that many values, and 0 gives
// no results at all. A table passed in is filled in place, the third result is then nil, and
// entries past the count stay: t[4] is still 9. 'spectrum' is capped at 1024 values and 'fourier'
// gives 1024 whatever the count. As the tone is constant, 'fourier' has something in its first
// value and zero in the others looked at.
TEST_P(SceneAudioTest, TheFramesMixAsNumbers) {
    // 48 kHz at 30 frames a second: 1600 samples a frame; (0.25 - 0.125) x 32768 = 4096.
    const struct {
        const char* source;
        const char* results;
    } rows[] = {
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm', 1024) return n, r, #t, t[1], t[1024]",
         "1024,48000,1024,4096,4096"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm') return n, r, #t, t[1600]",
         "1600,48000,1600,4096"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm.l', 4) return n, t[4]", "4,8192"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm.r', 4) return n, t[4]", "4,-4096"},
        {"local t = {9, 9, 9, 9, 9} local n, r, u = obj.getaudio(t, 'audiobuffer', 'x', 3) "
         "return n, r, tostring(u), t[1], t[3], t[4]",
         "3,48000,nil,4096,4096,9"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'spectrum', 64) return n, #t", "64,64"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'spectrum', 5000) return n, #t", "1024,1024"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'fourier', 8) "
         "return n, #t, tostring(t[1] > 0), tostring(t[2] == 0), tostring(t[500] == 0)",
         "1024,1024,true,true,true"},
        {"return select('#', obj.getaudio(nil, 'audiobuffer', 'pcm', 0))", "0"},
    };
    for (const auto& row : rows) {
        // The row becomes a function whose results are joined with commas and raised, as in
        // "4,8192". table.concat takes only strings and numbers, so rows wrap nil and booleans in
        // tostring.
        const std::string source =
            std::string("error(table.concat({(function() ") + row.source + " end)()}, ','), 0)";
        EXPECT_EQ(run(source), row.results) << row.source;
    }
}

// A table's own __newindex sees every value once, in order.
TEST_P(SceneAudioTest, AScriptsTableReceivesTheValuesThroughItsMetamethods) {
    // __newindex is called only for keys the table lacks. The handler stores into `seen` and
    // leaves `t` empty, so every write reaches it; raw writes would leave `seen` empty.
    EXPECT_EQ(
        run("local seen = {} local t = setmetatable({}, {__newindex = function(_, k, v) seen[#seen + 1] = "
            "k .. '=' .. v end}) obj.getaudio(t, 'audiobuffer', 'pcm', 3) error(table.concat(seen, ' '), 0)"),
        "1=4096 2=4096 3=4096");
}

// The audio render thread may wait behind an edit that waits for a lock the caller holds: the sound
// is given up after a while, with a warning, and the script goes on.
TEST_P(SceneAudioTest, AnAudioWorkerThatDoesNotAnswerIsWaitedForABoundedTime) {
    Plugin::setSceneAudioWait(std::chrono::milliseconds(50));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Keeps the audio thread busy until the gate opens, so the script's request cannot be served.
    // The task holds its own copy of the shared future.
    worker->renderThread().pushTask(0, [opened] { opened.wait(); });
    // Runs the script on another thread, leaving this one free to limit the wait and open the
    // gate.
    auto running = std::async(std::launch::async, [this] {
        return run("error(select('#', obj.getaudio(nil, 'audiobuffer', 'pcm', 16)) .. ' then on', 0)");
    });
    const bool ended = running.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Opened before the ASSERT: leaving the test with the gate shut would block in the destructor
    // of `running`, which waits for the async call to end.
    gate.set_value();
    ASSERT_TRUE(ended);
    // No results from getaudio, and the script carried on past the call.
    EXPECT_EQ(running.get(), "0 then on");
    EXPECT_THAT(log.of(System::Log::Type::Warn), ElementsAre(HasSubstr("did not finish in 50 ms")));
}

// A file's samples are those of the frame counted from the object's start, from its first track.
TEST_P(FilterAudioFunctionsTest, AFilesSamplesAtTheObjectsFrame) {
    System::IniFile cacheSettings;
    const Cache::CacheService caches(cacheSettings);
    const RampInput input;
    const std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
    scene->audioRate = 48000;
    const Edit::ObjectHandle object = Edit::Object::create(0, 2, 40);
    render.scene = scene.get();
    // The object starts at frame 2, so this is its fourth frame: (5 - 2) x 1600 = 4800 samples
    // into the file. The third value is then 4802 and the last of a whole frame 4800 + 1599 =
    // 6399.
    render.frame = 5;
    render.time = 5;
    render.setObject(object);
    // Frame 5 of an object starting at 2: sample 4800 on, one channel counted twice: 4800 / 65536 x 65536.
    const struct {
        const char* source;
        const char* results;
    } rows[] = {
        {"local n, r, t = obj.getaudio(nil, 'ramp.wav', 'pcm', 3) return n, r, t[1], t[3]",
         "3,48000,4800,4802"},
        {"local n, r, t = obj.getaudio(nil, '/sounds/ramp.wav', 'pcm') return n, t[1600]", "1600,6399"},
        {"return select('#', obj.getaudio(nil, 'missing.wav', 'pcm', 3))", "0"},
    };
    for (const auto& row : rows) {
        const std::string source =
            std::string("error(table.concat({(function() ") + row.source + " end)()}, ','), 0)";
        // Built here rather than through run() so that the script's folder is /sounds, which turns
        // 'ramp.wav' into the one path RampInput knows.
        auto instance = language->createInstance(lookAlike, render,
                                                 Plugin::ScriptRecord{u"test.anm2", u"/sounds", parameters});
        EXPECT_EQ(thrownText([&] { instance->executeEffect(source); }), row.results) << row.source;
    }
}

TEST_P(FilterAudioFunctionsTest, GetaudioMisuse) {
    // The table, which may be nil, is argument #1, so the source is #2, the kind of data #3 and
    // the count #4.
    EXPECT_THAT(run("obj.getaudio(nil, {}, 'pcm')"), HasSubstr("bad argument #2 to 'getaudio'"));
    EXPECT_THAT(run("obj.getaudio(nil, 'audiobuffer')"), HasSubstr("bad argument #3 to 'getaudio'"));
    EXPECT_THAT(run("obj.getaudio(nil, 'audiobuffer', 'pcm', 'many')"),
                HasSubstr("bad argument #4 to 'getaudio'"));
    EXPECT_THAT(movementValue("obj.getaudio(nil, 'audiobuffer', 'pcm')"),
                HasSubstr(":1: not effect script."));
    // Without an audio render worker there is no sound to give.
    EXPECT_EQ(run("error(select('#', obj.getaudio(nil, 'audiobuffer', 'pcm')), 0)"), "0");
}

} // namespace
