// Output plug-ins: func_output gets the export and pulls it through its callbacks, which keep what a
// plug-in asks within the export and the memory budget; a plug-in that faults, throws or fails is
// reported and the export fails while the editor goes on. The SDK's raw writer and reader round-trip a
// scene exactly.

#include "plugin/ExternalOutputPlugin.h"

#include "AviSources.h"
#include "FaultTurns.h"
#include "OutputFakes.h"
#include "ProjectRoundTrip.h"
#include "TestPlugins.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "foreign/TestOutputState.h"
#include "media/AudioBuffer.h"
#include "media/CacheBuffers.h"
#include "plugin/ExternalInputPlugin.h"
#include "plugin/OutputService.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Plugin::ExportScene;
using Plugin::ExternalOutputFile;
using Plugin::ExternalOutputPlugin;
using testing::HasSubstr;
using namespace TestOutput;

// The default suffix is the output plug-ins' one; the round-trip test passes .zei2 to get the
// matching reader.
std::string pluginFile(const std::string& name, const char* suffix = ".zeo2") {
    return TestSupport::pluginFile(name, suffix);
}

// The returned State lives inside the plug-in library, so a write here is seen by the plug-in's
// own code and its counters can be read back. Callers construct the ExternalOutputPlugin for the
// file first, and the reference may be used while that library stays loaded.
State& stateOf(const std::string& file) {
    return *TestSupport::exported<State>(file, "outputState");
}

// lastFrame is inclusive, so the default of 5 means six frames. At 30 fps and 48000 Hz a frame
// carries 1600 samples, which makes 9600 for the default scene; the audio tests count on these
// figures. A width of 5 also gives 15-byte RGB rows, which need padding to 16.
ExportScene smallScene(uint32_t width = 5, uint32_t height = 3, int32_t lastFrame = 5) {
    ExportScene scene;
    scene.width = width;
    scene.height = height;
    scene.rate = 30;
    scene.scale = 1;
    scene.sampleRate = 48000;
    scene.lastFrame = lastFrame;
    return scene;
}

// A pattern source that records the read-ahead it is given.
class RecordingSource : public TestSupport::PatternSource {
public:
    using PatternSource::PatternSource;
    // Calls are appended in order, so front() is the first setting given to this source and back()
    // the latest. Each pair holds video first, then audio.
    void setBufferSize(uint32_t video, uint32_t audio) override { sizes.push_back({video, audio}); }
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
};

// What a test's func_output body sees; the body is a plain function, so it talks through this.
struct Probe {
    // A std::function can capture a test's locals, which the plain function pointer in State::body
    // cannot. The captures are mostly by reference, so run must be replaced before a later test
    // lets a plug-in call it.
    std::function<bool(OUTPUT_INFO*)> run;
};
// One global serves the whole binary; the fixture's constructor overwrites run so that no test
// calls a lambda left over from the one before.
Probe probe;

bool runProbe(OUTPUT_INFO* info) {
    return probe.run(info);
}

class ExternalOutputPluginTest : public testing::Test {
protected:
    // The State belongs to the library and not to the fixture, so it is reset here to drop
    // counters and armed faults from earlier tests. The default body reports success, which lets a
    // test that never sets probe.run still export.
    ExternalOutputPluginTest()
        : file(pluginFile("output")), writer(System::toWideString(file)), state(stateOf(file)) {
        state = State{};
        state.body = runProbe;
        probe.run = [](OUTPUT_INFO*) { return true; };
    }

    // The new file reads from the fixture's source by reference, and each call replaces that
    // source. A file made by an earlier call must therefore not be saved after calling job()
    // again. Tests that alter the source, for example through source->missing, have to do so after
    // this call.
    std::shared_ptr<Plugin::OutputFile> job(const ExportScene& scene) {
        host.paths.push_back(u"/nowhere/out.tout");
        return writer.createFile(host, scene, *(source = std::make_unique<RecordingSource>(scene)));
    }

    // The settings text goes to the save dialog: a failure there is shown in a box, and the row shows
    // nothing. The box's text, or "(nothing thrown)".
    std::string settingTextReport(const ExternalOutputPlugin& plugin) {
        // Clearing first makes back() the box of this call and not one left by an earlier failure.
        // Use the helper just for calls expected to fail, since it also checks that the returned
        // text is empty.
        boxes.errors.clear();
        EXPECT_EQ(plugin.getSettingText(), u"");
        return boxes.errors.empty() ? "(nothing thrown)" : boxes.errors.back();
    }

    TestSupport::LogCapture log;
    TestSupport::FakeOutputHost host;
    TestSupport::RecordingErrorDialogs boxes;
    std::unique_ptr<RecordingSource> source;
    // Members are initialised in declaration order: file names the library, writer opens it, and
    // state then refers to an object inside it. Reordering these three would use a member before
    // it is set up.
    std::string file;
    ExternalOutputPlugin writer;
    State& state;
};

// The selection, not the scene's full length, decides what is exported: frames 10 to 19 inclusive
// are 10 frames, although lastFrame is 99.
TEST_F(ExternalOutputPluginTest, HandsTheExportToFuncOutput) {
    EXPECT_EQ(writer.name, u"Test writer");
    EXPECT_EQ(writer.flag, uint32_t(Plugin::OutputPlugin::WritesVideo | Plugin::OutputPlugin::WritesAudio));
    ExportScene scene = smallScene(1920, 1080, 99);
    scene.selectionFirst = 10;
    scene.selectionLast = 19;
    OUTPUT_INFO seen{};
    probe.run = [&](OUTPUT_INFO* info) {
        // The structure is copied for the checks after save(), but save_path is just a pointer in
        // that copy, so its text is compared here while func_output is still running.
        seen = *info;
        EXPECT_EQ(std::u16string(info->save_path), u"/nowhere/out.tout");
        return true;
    };
    auto export_ = job(scene);
    export_->save();
    EXPECT_EQ(seen.flag, 3);
    EXPECT_EQ(seen.width, 1920);
    EXPECT_EQ(seen.height, 1080);
    EXPECT_EQ(seen.rate, 30);
    EXPECT_EQ(seen.frame_count, 10);
    EXPECT_EQ(seen.audio_rate, 48000);
    EXPECT_EQ(seen.audio_channels, 2);
    // 10 frames x 48000 Hz / 30 fps = 16000 samples.
    EXPECT_EQ(seen.audio_samples, 16000);
    // The read-ahead is 4 frames before the plug-in runs.
    ASSERT_FALSE(source->sizes.empty());
    EXPECT_EQ(source->sizes.front(), std::make_pair(4u, 4u));
}

// Rows are checked for their length and order. At width 1366 the default format needs 4098 bytes,
// padded to 4100, and is stored bottom-up; YUY2 takes 2 bytes a pixel and PA64 takes 8, both
// top-down.
TEST_F(ExternalOutputPluginTest, GivesFramesAsDibRowsOfTheFormatAsked) {
    struct Case {
        uint32_t format;
        uint32_t rowBytes;
        bool bottomUp;
    };
    const std::vector<Case> cases = {
        {0, 4100, true},           // 1366 x 3 rounded up to whole words
        {0x32595559, 2732, false}, // YUY2
        {0x34364150, 10928, false} // PA64
    };
    auto export_ = job(smallScene(1366, 4));
    for (const Case& c : cases) {
        std::vector<uint8_t> rows;
        probe.run = [&](OUTPUT_INFO* info) {
            const auto* bytes = static_cast<const uint8_t*>(info->func_get_video(2, c.format));
            // The factor 4 is the scene's height. The bytes are copied out because the checks run
            // after func_output has returned.
            rows.assign(bytes, bytes + size_t(c.rowBytes) * 4);
            return true;
        };
        export_->save();
        // This has to stop the test on a mismatch: if the body never ran, rows would be empty and
        // the indexing below would read outside it.
        ASSERT_EQ(rows.size(), size_t(c.rowBytes) * 4);
        // With four rows stored bottom-up, the image's top row is the last one, index 3. Its first
        // byte must be the pattern's for frame 2 at x 0, y 0.
        const uint32_t top = c.bottomUp ? 3 : 0;
        const uint8_t first = rows[size_t(top) * c.rowBytes];
        EXPECT_EQ(first, TestSupport::patternByte(2, 0, 0, 0)) << c.format;
    }
}

// The error of an unknown format leaves func_output at once by the guard's jump and ends the export; the
// plug-in, whose call it left unfinished, is not entered again.
TEST_F(ExternalOutputPluginTest, AnUnknownVideoFormatLeavesThePluginAndEndsTheExport) {
    // Stays false as long as control does not come back from the callback into the body.
    bool returned = false;
    probe.run = [&](OUTPUT_INFO* info) {
        info->func_get_video(0, 0x12345678);
        returned = true;
        return true;
    };
    const std::string text = TestSupport::thrownText([&] { job(smallScene())->save(); });
    EXPECT_FALSE(returned);
    EXPECT_THAT(text, HasSubstr("table.func_output() structured exception"));
    // The thrown text is the guard's report about func_output; the message that names the actual
    // cause is looked for in the log.
    EXPECT_THAT(log.of(System::Log::Type::Error),
                testing::Contains(HasSubstr("image format not supported.")));
    bool entered = false;
    probe.run = [&](OUTPUT_INFO*) { return entered = true; };
    // A new file from the same writer must raise the identical first report. The body now would
    // succeed, so an unchanged text together with entered staying false shows that the plug-in was
    // not called.
    EXPECT_EQ(TestSupport::thrownText([&] { job(smallScene())->save(); }), text);
    EXPECT_FALSE(entered);
}

TEST_F(ExternalOutputPluginTest, AFrameThatDoesNotRenderComesBackBlack) {
    auto export_ = job(smallScene());
    // job() creates the source, so the frame can be marked only after it. A frame that fails to
    // render must still give the plug-in a full buffer: 5 x 3 = 15 bytes padded to 16, times 3
    // rows, all zero.
    source->missing.insert(1);
    std::vector<uint8_t> rows;
    probe.run = [&](OUTPUT_INFO* info) {
        const auto* bytes = static_cast<const uint8_t*>(info->func_get_video(1, 0));
        rows.assign(bytes, bytes + 16 * 3);
        return true;
    };
    export_->save();
    EXPECT_EQ(rows, std::vector<uint8_t>(16 * 3, 0));
}

// Sample requests are cut to the export and the budget; nonsense gives nothing.
TEST_F(ExternalOutputPluginTest, DeliversSamplesWithinTheExport) {
    struct Case {
        const char* what;
        int32_t start, length;
        bool nullCount;
        uint32_t format;
        int32_t expected;
    };
    // Six frames at 30 fps: 9600 samples.
    const std::vector<Case> cases = {
        {"inside", 100, 1000, false, 1, 1000},       {"float", 0, 1600, false, 3, 1600},
        {"past the end", 9000, 1000, false, 1, 600}, {"entirely past", 9600, 10, false, 1, 0},
        {"negative length", 0, -5, false, 1, 0},     {"negative start", -10, 100, false, 1, 0},
        {"format 2", 0, 100, false, 2, 0},           {"null read count", 0, 100, true, 1, 0},
        {"huge", 0, 1 << 30, false, 1, 9600},
    };
    auto export_ = job(smallScene());
    for (const Case& c : cases) {
        // The starting value matches no expected result, so a callback that forgets to write the
        // count is caught, even where 0 is expected.
        int32_t read = -7;
        int16_t firstLeft = 0;
        probe.run = [&](OUTPUT_INFO* info) {
            const void* samples =
                info->func_get_audio(c.start, c.length, c.nullCount ? nullptr : &read, c.format);
            if (c.nullCount) {
                // Without a count pointer the returned pointer is the sole evidence, so it is
                // turned into a count: null becomes the expected 0, anything else becomes -1 and
                // fails the comparison.
                read = samples ? -1 : 0;
            } else if (read > 0 && c.format == 1) {
                // The first two bytes are the first sample of the left channel. Only format 1 is
                // compared this way, because the format 3 request returns floats.
                std::memcpy(&firstLeft, samples, 2);
            }
            return true;
        };
        export_->save();
        EXPECT_EQ(read, c.expected) << c.what;
        if (c.format == 1 && c.expected > 0) {
            EXPECT_EQ(firstLeft, TestSupport::toneSample(uint64_t(c.start), 0)) << c.what;
        }
    }
}

// Progress is held between 0 and the total, so 50 of 10 reads as 10 of 10 and -5 as 0; a negative
// total becomes 0 and pulls the position down with it. Read-ahead is limited at both ends: 100000
// drops to kMaxReadAhead and -3 rises to 1.
TEST_F(ExternalOutputPluginTest, ClampsProgressAndReadAhead) {
    auto export_ = job(smallScene());
    struct Case {
        int32_t now, total;
        uint32_t done, all;
    };
    for (const Case& c :
         std::vector<Case>{{3, 10, 3, 10}, {50, 10, 10, 10}, {-5, 10, 0, 10}, {5, -1, 0, 0}}) {
        probe.run = [&](OUTPUT_INFO* info) {
            info->func_set_progress(c.now, c.total);
            return true;
        };
        export_->save();
        EXPECT_EQ(export_->done(), c.done) << c.now << "/" << c.total;
        EXPECT_EQ(export_->total(), c.all) << c.now << "/" << c.total;
    }
    probe.run = [](OUTPUT_INFO* info) {
        info->func_set_buffer_size(100000, -3);
        return true;
    };
    export_->save();
    // back() is the plug-in's own request; the pair set before func_output runs comes earlier in
    // the list.
    EXPECT_EQ(source->sizes.back(), std::make_pair(uint32_t(ExternalOutputFile::kMaxReadAhead), 1u));
}

// The callbacks are plain function pointers that a plug-in can keep and call at a wrong time. They
// must answer with null, 0 or false, and log a warning, both on a foreign thread during
// func_output and after it has returned.
TEST_F(ExternalOutputPluginTest, CallbacksOutsideFuncOutputDoNothing) {
    auto export_ = job(smallScene());
    OUTPUT_INFO kept{};
    probe.run = [&](OUTPUT_INFO* info) {
        kept = *info;
        // From another thread while func_output runs.
        std::thread([&] {
            int32_t read = -1;
            EXPECT_EQ(kept.func_get_video(0, 0), nullptr);
            EXPECT_EQ(kept.func_get_audio(0, 10, &read, 1), nullptr);
            // The count starts at -1, so 0 proves that the refused request still wrote it and the
            // caller is not left with a stale value.
            EXPECT_EQ(read, 0);
        }).join();
        // The thread is joined before the body returns, so its calls are made while func_output is
        // running and are refused because of the thread alone.
        return true;
    };
    export_->save();
    kept.func_set_progress(5, 10);
    EXPECT_FALSE(kept.func_is_aborted());
    EXPECT_EQ(export_->total(), 0u);
    EXPECT_FALSE(log.of(System::Log::Type::Warn).empty());
}

TEST_F(ExternalOutputPluginTest, FalseFailsTheExportUnlessTheUserAborted) {
    auto export_ = job(smallScene());
    probe.run = [](OUTPUT_INFO*) { return false; };
    EXPECT_THAT(TestSupport::thrownText([&] { export_->save(); }), HasSubstr("func_output failed."));
    // The abort is requested before the next save() begins and must still be visible inside it.
    // The same false result then counts as a normal end, so the save() below must not throw.
    export_->abort();
    bool sawAbort = false;
    probe.run = [&](OUTPUT_INFO* info) {
        sawAbort = info->func_is_aborted();
        return false;
    };
    export_->save();
    EXPECT_TRUE(sawAbort);
}

// A throw is reported and leaves the plug-in usable; a fault may leave it holding its own locks, so it
// is disabled and each later call raises the first report without entering it.
TEST_F(ExternalOutputPluginTest, AFaultDisablesThePluginWhileAThrowLeavesItUsable) {
    struct Case {
        Call call;
        Action action;
        const char* label;
    };
    const Case cases[] = {
        {Output, Faults, "table.func_output"},
        {ConfigText, Faults, "table.func_get_config_text"},
        {Output, Throws, "table.func_output"},
        {ConfigText, Throws, "table.func_get_config_text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs a new object, because a fault disables it for good. It opens the same
        // file as the fixture's writer, so both share one State.
        ExternalOutputPlugin plugin(System::toWideString(file));
        const auto save = [&] {
            host.paths.push_back(u"/nowhere/out.tout");
            const ExportScene scene = smallScene();
            RecordingSource recording(scene);
            plugin.createFile(host, scene, recording)->save();
        };
        // The two entry points fail in different ways: an export throws, while the settings text
        // shows a box. Both are reduced to their text here so that the reports can be compared.
        const auto run = [&](Call call) {
            return call == Output ? TestSupport::thrownText(save) : settingTextReport(plugin);
        };
        state.call = c.call;
        state.action = c.action;
        const std::string text = run(c.call);
        EXPECT_THAT(text, HasSubstr(std::string(c.label) + "() structured exception"));
        EXPECT_THAT(text, HasSubstr("[Plugin]\nTest writer information"));
        // Disarming makes the plug-in behave again, so failures after this point come from the
        // host having disabled it and not from a second fault.
        state.call = None;
        const int32_t outputs = state.outputs;
        const int32_t configTexts = state.configTexts;
        if (c.action == Faults) {
            // The first report comes back whichever function is asked for, even one that did not
            // fault itself. The unchanged counters show that neither call reached the plug-in.
            EXPECT_EQ(run(Output), text);
            EXPECT_EQ(run(ConfigText), text);
            EXPECT_EQ(state.outputs, outputs);
            EXPECT_EQ(state.configTexts, configTexts);
        } else {
            EXPECT_NO_THROW(save());
            EXPECT_EQ(plugin.getSettingText(), u"settings");
            EXPECT_EQ(state.outputs, outputs + 1);
        }
    }
    // The fixture's writer still works after other objects on the same library were disabled, so
    // the disabled state belongs to the ExternalOutputPlugin object and not to the library.
    EXPECT_EQ(writer.getSettingText(), u"settings");
    // A plug-in may return no settings text at all; null is taken as an empty string.
    state.configText = nullptr;
    EXPECT_EQ(writer.getSettingText(), u"");
}

// A C plug-in without unwind tables asks for a format the host does not make: the error leaves it by
// the guard's jump (it never goes on past the callback) and ends that export with the guard's report; the
// plug-in, whose call it left unfinished, is not entered again.
TEST(ExternalOutputPluginCallbacks, AnErrorLeavesAPluginWithoutUnwindTablesByTheGuard) {
    TestSupport::LogCapture log;
    const std::string file = pluginFile("no_unwind_output");
    ExternalOutputPlugin writer(System::toWideString(file));
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this reaches the very
    // copy that writer opened and does not bring in another one.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto& format = *static_cast<uint32_t*>(dlsym(library, "videoFormat"));
    auto& past = *static_cast<int32_t*>(dlsym(library, "pastCallbacks"));
    // This drops just the reference taken above. The writer keeps the library loaded, so format
    // and past stay valid for as long as writer lives.
    dlclose(library);
    TestSupport::FakeOutputHost host;
    TestSupport::RecordingErrorDialogs boxes;
    const ExportScene scene = smallScene();
    TestSupport::PatternSource source(scene);
    auto save = [&] {
        host.paths.push_back(u"/nowhere/out.tout");
        writer.createFile(host, scene, source)->save();
    };

    format = 0x12345678;
    const std::string text = TestSupport::thrownText(save);
    EXPECT_THAT(text, HasSubstr("table.func_output() structured exception"));
    EXPECT_THAT(text, HasSubstr("Code: 0xE06D7363"));
    EXPECT_THAT(text, HasSubstr("[Plugin]\nNo-unwind writer information"));
    EXPECT_THAT(log.of(System::Log::Type::Error),
                testing::Contains(HasSubstr("image format not supported.")));
    EXPECT_EQ(past, 0);

    // Format 0 is one the host can make, so a plug-in that was entered would now get past its
    // callback and the export would succeed. The old report and a count still at 0 show that it
    // was not entered.
    format = 0;
    EXPECT_EQ(TestSupport::thrownText(save), text);
    EXPECT_EQ(past, 0);
}

TEST(ExternalOutputPluginTables, AConstTableServesLikeAWritableOne) {
    const std::string file = pluginFile("output_const");
    ExternalOutputPlugin writer(System::toWideString(file));
    // The reset follows the writer's construction, as stateOf needs the library, and it makes the
    // count below start from zero.
    stateOf(file) = State{};
    TestSupport::FakeOutputHost host;
    host.paths.push_back(u"/nowhere/x.tout");
    TestSupport::PatternSource source(smallScene());
    EXPECT_NO_THROW(writer.createFile(host, smallScene(), source)->save());
    // An export that merely does not throw could have skipped the plug-in, so the count proves
    // that func_output ran once.
    EXPECT_EQ(stateOf(file).outputs, 1);
}

// The failure comes out of the constructor itself, so no writer object exists afterwards.
TEST(ExternalOutputPluginTables, ATableTheGetterDoesNotHandOutIsReported) {
    const std::string text = TestSupport::thrownText(
        [] { ExternalOutputPlugin writer(System::toWideString(pluginFile("output_null_table"))); });
    EXPECT_THAT(text, HasSubstr("plugin table not found."));
    EXPECT_THAT(text, HasSubstr("Plugin::ExternalOutputPlugin::initializeExternalOutputPlugin"));
}

TEST(ExternalOutputPluginTables, ALibraryWithoutItsGetterFailsToRegisterAndTheOthersStay) {
    struct Modules : Plugin::ExternalOutputPlugins {
        void registerPlugins(Plugin::OutputService& service) override {
            // The library that fails is registered first, so finding the second one in the list
            // shows that registration goes on after an error.
            for (const char* name : {"output_without_getter", "output"}) {
                const std::u16string path = System::toWideString(pluginFile(name));
                service.registerPlugin("Plugin::ExternalOutputPlugin",
                                       [path] { return std::make_unique<ExternalOutputPlugin>(path); });
            }
        }
    } modules;
    // The provider and the error dialogs must be in place before the service is built, because its
    // constructor does the registering and shows the box that is checked below.
    System::Provider<Plugin::ExternalOutputPlugins> provider{modules};
    TestSupport::RecordingErrorDialogs errors;
    TestSupport::ManualWaitableTimers timers;
    TestSupport::PatternSource source(smallScene());
    Plugin::OutputService service(source, [] { return smallScene(); });
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_THAT(errors.errors[0], testing::StartsWith("failed to register output plugin. "
                                                      "[Plugin::ExternalOutputPlugin]\n\n"));
    EXPECT_THAT(errors.errors[0], HasSubstr("GetProcAddress"));
    EXPECT_EQ(service.plugins().back()->name, u"Test writer");
}

// The raw writer of sdk/ exports a scene and the raw reader of sdk/ gives back every frame and sample.
TEST(SdkExamples, RawWriterAndReaderRoundTripAScene) {
    TestSupport::TempFolder folder;
    const ExportScene scene = smallScene(5, 3, 40);
    TestSupport::PatternSource source(scene);
    TestSupport::FakeOutputHost host;
    const std::u16string path = System::toWideString((folder.path() / "scene.zraw").string());
    host.paths.push_back(path);
    ExternalOutputPlugin writer(System::toWideString(pluginFile("sdk_raw_output")));
    auto job = writer.createFile(host, scene, source);
    job->save();
    EXPECT_EQ(job->done(), 41u);

    // The writer's job is still alive at this point, so the file must be complete once save()
    // returns and not just when the job is destroyed.
    Plugin::ExternalInputPlugin reader(System::toWideString(pluginFile("sdk_raw_input", ".zei2")));
    const auto file = reader.open(path, 0);
    ASSERT_TRUE(file);
    // The counts are asserted before the loops so that a wrong length stops the test before frames
    // outside the file are requested.
    ASSERT_EQ(file->mediaInfo().frameCount, 41);
    ASSERT_EQ(file->mediaInfo().audioSamples, 41u * 1600);
    for (int32_t frame = 0; frame <= scene.lastFrame; ++frame) {
        const auto image = file->readVideo(frame);
        ASSERT_TRUE(image);
        for (uint32_t y = 0; y < scene.height; ++y)
            for (uint32_t x = 0; x < scene.width; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(image->row(y)[x * 4 + c], TestSupport::patternByte(frame, x, y, c))
                        << frame << " " << x << "," << y;
    }
    // 65600 samples: two blocks, the second one cut.
    for (int32_t block = 0; block < 2; ++block) {
        const auto samples = file->readAudio(block);
        ASSERT_TRUE(samples);
        const uint64_t first = uint64_t(block) * 48000;
        // Block 0 compares 48000 samples and block 1 the remaining 65600 - 48000 = 17600. The
        // samples come back as floats, so the 16-bit tone is divided by 32768 for the comparison.
        const uint64_t count = std::min<uint64_t>(48000, 65600 - first);
        for (uint64_t i = 0; i < count; ++i)
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(samples->getChannel(c)[i], float(TestSupport::toneSample(first + i, c)) / 32768.0f)
                    << block << " " << i;
    }
}

// Two faults in turn, of one writer or of two, with a throw among them: each report names its own
// writer, a writer that faulted is never entered again while the other goes on exporting, and the project
// saves and loads back whole.
struct OutputTurn {
    // Index into kPlugins and kNames, and into writers and states, which SetUp fills in the same
    // order.
    size_t plugin;
    Call call;
    Action action;
};
struct OutputTurns {
    const char* name;
    OutputTurn first, second;
};

class ExternalOutputPluginFaultsInTurn : public TestSupport::ProjectRoundTrip,
                                         public testing::WithParamInterface<OutputTurns> {
protected:
    static constexpr const char* kPlugins[] = {"output", "output_second"};
    static constexpr const char* kNames[] = {"Test writer", "Second writer"};

    // The base class is set up before the project is filled. Each writer is then constructed
    // before stateOf looks into its library, and every State is reset, since it can carry counts
    // over from earlier tests.
    void SetUp() override {
        ProjectRoundTrip::SetUp();
        fillProject();
        for (const char* name : kPlugins) {
            const std::string file = pluginFile(name);
            writers.push_back(std::make_unique<ExternalOutputPlugin>(System::toWideString(file)));
            State& state = stateOf(file);
            state = State{};
            states.push_back(&state);
        }
    }

    // The report of one call, or "" when it worked: the export's error, or the settings text's box.
    std::string call(size_t plugin, Call what) {
        if (what == ConfigText) {
            boxes.errors.clear();
            writers.at(plugin)->getSettingText();
            return boxes.errors.empty() ? "" : boxes.errors.back();
        }
        return TestSupport::reportOf([&] {
            host.paths.push_back(u"/nowhere/out.tout");
            writers.at(plugin)->createFile(host, scene, source)->save();
        });
    }

    // Arms one failure, makes the call that triggers it and disarms the plug-in again. If the
    // writer was already disabled by an earlier turn, the armed failure is never reached and the
    // first report is returned.
    std::string turn(const OutputTurn& t) {
        states[t.plugin]->call = t.call;
        states[t.plugin]->action = t.action;
        const std::string report = call(t.plugin, t.call);
        states[t.plugin]->call = None;
        return report;
    }

    // Counts entries into either function, so comparing two readings shows whether the plug-in was
    // reached, whichever call was made.
    int32_t entries(size_t plugin) const { return states[plugin]->outputs + states[plugin]->configTexts; }

    TestSupport::FakeOutputHost host;
    TestSupport::RecordingErrorDialogs boxes;
    const ExportScene scene = smallScene();
    TestSupport::PatternSource source{scene};
    std::vector<std::unique_ptr<ExternalOutputPlugin>> writers;
    std::vector<State*> states;
};

TEST_P(ExternalOutputPluginFaultsInTurn, BothAreReportedAndTheFaultedOneIsNotEnteredAgain) {
    // The turns are run with Faults named as the action that disables a writer; a throw is
    // reported but must leave it usable.
    const TestSupport::FaultTurns<OutputTurn> turns(GetParam().first, GetParam().second, Faults,
                                                    [&](const OutputTurn& t) { return turn(t); });
    turns.expectReports(
        [](const OutputTurn& t) {
            return t.call == Output ? "table.func_output" : "table.func_get_config_text";
        },
        [](size_t plugin) { return std::string(kNames[plugin]) + " information"; });
    for (size_t plugin = 0; plugin < 2; ++plugin) {
        SCOPED_TRACE(plugin);
        // Empty for a writer that never faulted. In FaultThenTheOtherThrows, writer 1 has a text
        // here and its count must stay put, while writer 0 only threw, so both calls below work
        // and add 2.
        const std::string fault = turns.faultOf(plugin);
        const int32_t before = entries(plugin);
        for (const Call each : {Output, ConfigText})
            EXPECT_EQ(call(plugin, each), fault) << each;
        EXPECT_EQ(entries(plugin), fault.empty() ? before + 2 : before);
    }
    // Checked last, after the faults and the refused calls, so that damage they did to the project
    // would show up.
    expectSavedAndReloaded();
}

// The pairs cover a second fault armed on a writer already disabled, faults in two different
// writers, a throw that must not hide a later fault, and a throw in one writer after the other has
// faulted.
INSTANTIATE_TEST_SUITE_P(
    Turns, ExternalOutputPluginFaultsInTurn,
    testing::Values(OutputTurns{"SameOutputThenConfigText", {0, Output, Faults}, {0, ConfigText, Faults}},
                    OutputTurns{"TwoWriters", {0, ConfigText, Faults}, {1, Output, Faults}},
                    OutputTurns{"ThrowThenFaultOfTheSame", {1, Output, Throws}, {1, Output, Faults}},
                    OutputTurns{"FaultThenTheOtherThrows", {1, Output, Faults}, {0, ConfigText, Throws}}),
    [](const testing::TestParamInfo<OutputTurns>& info) { return std::string(info.param.name); });

} // namespace
