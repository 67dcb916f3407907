// Input plug-ins: the description a plug-in gives is checked before a file opens, reads outside the
// file never reach the plug-in, frames and one-second blocks are converted, and a plug-in that faults,
// throws or fails in any call is reported while the editor goes on.

#include "plugin/ExternalInputPlugin.h"

#include "FaultTurns.h"
#include "OutputFakes.h"
#include "ProjectRoundTrip.h"
#include "TestPlugins.h"
#include "core/ErrorDialogs.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "foreign/TestInputState.h"
#include "media/CacheBuffers.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/InputStaging.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Plugin::ExternalInputPlugin;
using Plugin::InputFile;
using Plugin::MediaInfo;
using testing::HasSubstr;
using namespace TestInput;
using TestSupport::exported;

std::string pluginFile(const std::string& name) {
    return TestSupport::pluginFile(name, ".zei2");
}

// The state inside the loaded library: the library is loaded once, so the test resets it.
State& stateOf(const std::string& file) {
    return *TestSupport::exported<State>(file, "inputState");
}

class ExternalInputPluginTest : public testing::Test {
public:
    explicit ExternalInputPluginTest(const std::string& name = "input")
        : file(pluginFile(name)), reader(std::make_unique<ExternalInputPlugin>(System::toWideString(file))),
          state(stateOf(file)) {
        state = State{};
        // A library a fault disabled stays loaded, and the fault left its read inside.
        *exported<std::atomic<int32_t>>(file, "inputInside") = 0;
    }

    std::shared_ptr<InputFile> open(int32_t track = 0) { return reader->open(u"/any/file.tin", track); }

    TestSupport::LogCapture log;
    std::string file;
    std::unique_ptr<ExternalInputPlugin> reader;
    State& state;
    std::shared_ptr<InputFile> opened;
};

TEST_F(ExternalInputPluginTest, TakesTheTableAndDescribesTheFile) {
    EXPECT_EQ(reader->name(), u"Test reader");
    EXPECT_EQ(reader->information(), u"Test reader information");
    EXPECT_EQ(reader->fileFilter(), std::u16string(u"Test file (*.tin)\0*.tin\0", 24));
    EXPECT_EQ(reader->flags(), Plugin::InputPlugin::kVideo | Plugin::InputPlugin::kAudio);

    const auto opened = open();
    ASSERT_TRUE(opened);
    const MediaInfo& info = opened->mediaInfo();
    EXPECT_EQ(info.flags, MediaInfo::kHasVideo | MediaInfo::kHasAudio | MediaInfo::kMultiTrack);
    EXPECT_EQ(info.frameCount, 10);
    EXPECT_EQ(info.videoFormat, Media::Dxgi::B8G8R8X8_UNORM);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.audioSamples, 48000u * 2 + 100);
    EXPECT_THAT(log.of(System::Log::Type::Verbose),
                testing::Contains(HasSubstr("[Test reader] INPUT_INFO.flag=3 video=1 audio=1 multitrack=1 "
                                            "time2frame=0")));
}

// Each description the host cannot read fails the open, so the next reader is tried.
TEST_F(ExternalInputPluginTest, RefusesDescriptionsOutsideTheLimits) {
    struct Case {
        const char* what;
        std::function<void(State&)> change;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"rate 0", [](State& s) { s.rate = 0; }, false},
        {"negative scale", [](State& s) { s.scale = -1; }, false},
        {"negative frame count", [](State& s) { s.frames = -1; }, false},
        {"no frames", [](State& s) { s.frames = 0; }, true},
        {"null format", [](State& s) { s.nullFormat = true; }, false},
        {"width 0", [](State& s) { s.width = 0; }, false},
        {"width 16385", [](State& s) { s.width = 16385; }, false},
        {"height 16384", [](State& s) { s.height = 16384; }, true},
        {"negative height", [](State& s) { s.height = -2; }, false},
        {"16-bit RGB", [](State& s) { s.bitCount = 16; }, false},
        {"YUY2", [](State& s) { s.compression = 0x32595559; }, true},
        {"unknown FourCC", [](State& s) { s.compression = 0x34363248; }, false},
        {"null audio format", [](State& s) { s.nullAudioFormat = true; }, false},
        {"negative sample count", [](State& s) { s.samples = -1; }, false},
        {"sample rate 0", [](State& s) { s.sampleRate = 0; }, false},
        {"sample rate 768000", [](State& s) { s.sampleRate = 768000; }, true},
        {"sample rate 768001", [](State& s) { s.sampleRate = 768001; }, false},
        {"no channels", [](State& s) { s.channels = 0; }, false},
        {"16 channels", [](State& s) { s.channels = 16; }, true},
        {"17 channels", [](State& s) { s.channels = 17; }, false},
        {"ADPCM", [](State& s) { s.tag = 2; }, false},
        {"bits 0", [](State& s) { s.bits = 0; }, false},
        {"bits 12", [](State& s) { s.bits = 12; }, false},
        {"audio only, bad video fields", [](State& s) { s.flag = 2, s.rate = 0, s.nullFormat = true; }, true},
        {"info_get false", [](State& s) { s.call = InfoGet, s.action = Fails; }, false},
        {"func_open null", [](State& s) { s.call = Open, s.action = Fails; }, false},
    };
    for (const Case& c : cases) {
        state = State{};
        c.change(state);
        EXPECT_EQ(open() != nullptr, c.opens) << c.what;
    }
}

TEST_F(ExternalInputPluginTest, ReadsFramesAndOneSecondBlocks) {
    const auto opened = open();
    ASSERT_TRUE(opened);
    const auto image = opened->readVideo(3);
    ASSERT_TRUE(image);
    // 4 x 2 BGR rows of 12 bytes, bottom-up: the image's top row is the second DIB row.
    EXPECT_EQ(image->format, Media::Dxgi::B8G8R8X8_UNORM);
    EXPECT_EQ(image->row(0)[0], uint8_t(3 + 12));
    EXPECT_EQ(image->row(0)[5], uint8_t(3 + 12 + 4));
    EXPECT_EQ(image->row(1)[2], uint8_t(3 + 2));

    state.audioWritten = 10;
    const auto block = opened->readAudio(1);
    ASSERT_TRUE(block);
    EXPECT_EQ(state.lastAudioStart, 48000);
    EXPECT_EQ(state.lastAudioLength, 48000);
    ASSERT_EQ(block->samples(), 48000u);
    EXPECT_FLOAT_EQ(block->getChannel(1)[9], float((48000 * 2 + 19) % 30000) / 32768.0f);
    // Samples the plug-in did not write stay silent.
    EXPECT_EQ(block->getChannel(0)[10], 0.0f);
}

TEST_F(ExternalInputPluginTest, ReadsOutsideTheFileNeverReachThePlugin) {
    const auto opened = open();
    ASSERT_TRUE(opened);
    for (const int32_t frame : {-1, 10, 1 << 30})
        EXPECT_EQ(opened->readVideo(frame), nullptr) << frame;
    // 96100 samples: blocks 0 to 2.
    for (const int32_t block : {-1, 3, 1 << 30})
        EXPECT_EQ(opened->readAudio(block), nullptr) << block;
    EXPECT_EQ(state.videoReads, 0);
    EXPECT_EQ(state.audioReads, 0);
    EXPECT_TRUE(opened->readAudio(2));
    EXPECT_EQ(state.audioReads, 1);
}

TEST_F(ExternalInputPluginTest, SelectsTheLastTrackWhenThereAreFewer) {
    state.tracks[0] = 3;
    state.tracks[1] = 3;
    ASSERT_TRUE(open(7));
    EXPECT_EQ(state.selected[0], 2);
    EXPECT_EQ(state.selected[1], 2);

    state.selectAnswer = 0;
    EXPECT_EQ(open(1), nullptr);
}

TEST_F(ExternalInputPluginTest, ConvertsTimesThroughThePluginWhenItSaysSo) {
    state.flag = 3 | 0x10;
    state.timeFrame = 99;
    const auto converting = open();
    ASSERT_TRUE(converting);
    // Clamped to the frames.
    EXPECT_EQ(converting->timeToFrame(1.0), 9);
    state = State{};
    state.rate = 30000, state.scale = 1001, state.frames = 100;
    EXPECT_EQ(open()->timeToFrame(1.0), 30);
}

// A fault or a throw in any call is the guard's report naming the table function. A throw leaves the
// plug-in usable; a fault disables it, so each later call raises the first report without entering it.
TEST_F(ExternalInputPluginTest, ReportsFaultsAndThrowsOfEveryCallAndAFaultDisablesThePlugin) {
    struct Case {
        Call call;
        const char* label;
        std::function<void(ExternalInputPluginTest&)> run;
    };
    const std::vector<Case> cases = {
        {Open, "table.func_open", [](auto& t) { t.open(); }},
        {InfoGet, "table.func_info_get", [](auto& t) { t.open(); }},
        {SetTrack, "table.func_set_track", [](auto& t) { t.open(); }},
        {ReadVideo, "table.func_read_video", [](auto& t) { t.opened->readVideo(0); }},
        {ReadAudio, "table.func_read_audio", [](auto& t) { t.opened->readAudio(0); }},
        {TimeToFrame, "table.func_time_to_frame", [](auto& t) { t.opened->timeToFrame(0.5); }},
    };
    for (const Action action : {Faults, Throws}) {
        for (const Case& c : cases) {
            opened.reset();
            reader = std::make_unique<ExternalInputPlugin>(System::toWideString(file));
            state = State{};
            state.flag = 3 | 0x10;
            opened = open();
            ASSERT_TRUE(opened);
            state.call = c.call;
            state.action = action;
            const std::string text = TestSupport::thrownText([&] { c.run(*this); });
            EXPECT_THAT(text, HasSubstr(std::string(c.label) + "() structured exception")) << c.label;
            EXPECT_THAT(text, HasSubstr("[Plugin]\nTest reader information")) << c.label;
            state.call = None;
            if (action == Throws) {
                EXPECT_TRUE(opened->readVideo(1)) << c.label;
                continue;
            }
            const int32_t opens = state.opens;
            const int32_t reads = state.videoReads;
            EXPECT_EQ(TestSupport::thrownText([&] { opened->readVideo(1); }), text) << c.label;
            EXPECT_EQ(TestSupport::thrownText([&] { open(); }), text) << c.label;
            EXPECT_EQ(state.opens, opens) << c.label;
            EXPECT_EQ(state.videoReads, reads) << c.label;
        }
    }
}

// A fault while closing also disables the plug-in: the next open raises its report.
TEST_F(ExternalInputPluginTest, AFaultOrThrowWhileClosingIsLoggedAndTheFileGoes) {
    for (const Action action : {Faults, Throws}) {
        reader = std::make_unique<ExternalInputPlugin>(System::toWideString(file));
        state = State{};
        opened = open();
        ASSERT_TRUE(opened);
        state.call = Close;
        state.action = action;
        log.clear();
        opened.reset();
        EXPECT_EQ(state.closes, 1);
        EXPECT_THAT(log.of(System::Log::Type::Error), testing::Contains(HasSubstr("table.func_close")));
        state.call = None;
        if (action == Throws) {
            EXPECT_TRUE(open());
            continue;
        }
        EXPECT_THAT(TestSupport::thrownText([&] { open(); }),
                    HasSubstr("table.func_close() structured exception"));
        EXPECT_EQ(state.opens, 1);
    }
}

// Without the concurrency flag a video and an audio read of one plug-in never meet inside it, though
// they use different staging buffers.
TEST_F(ExternalInputPluginTest, CallsOnePluginAtATime) {
    opened = open();
    ASSERT_TRUE(opened);
    auto& most = *exported<std::atomic<int32_t>>(file, "inputMostInside");
    most = 0;
    std::thread video([&] {
        for (int i = 0; i < 200; ++i)
            opened->readVideo(i % 10);
    });
    std::thread audio([&] {
        for (int i = 0; i < 200; ++i)
            opened->readAudio(i % 3);
    });
    video.join();
    audio.join();
    EXPECT_EQ(most.load(), 1);
}

// With the concurrency flag (0x10) a video read and an audio read of one plug-in run at once: the video
// read waits inside the plug-in until the audio read comes in. Without it the audio read waits for the
// plug-in's lock, so the video read's wait runs out first.
TEST_F(ExternalInputPluginTest, ReadsMeetInsideOnlyAPluginThatAllowsConcurrentCalls) {
    auto getter = reinterpret_cast<INPUT_PLUGIN_TABLE* (*)()>(exported<void>(file, "GetInputPluginTable"));
    auto& wait = *exported<std::atomic<int32_t>>(file, "inputMeetMilliseconds");
    auto& waits = *exported<std::atomic<int32_t>>(file, "inputVideoWaits");
    auto& released = *exported<std::atomic<bool>>(file, "inputVideoReleased");
    auto& most = *exported<std::atomic<int32_t>>(file, "inputMostInside");
    struct Case {
        int32_t flag;
        int32_t waitMilliseconds;
        bool concurrent;
    };
    // The concurrent case is released at once; its long wait only keeps a slow machine from failing.
    for (const Case& c : {Case{0x23, 300, false}, Case{0x33, 20000, true}}) {
        INPUT_PLUGIN_TABLE table = *getter();
        table.flag = c.flag;
        ExternalInputPlugin plugin(&table, nullptr);
        state = State{};
        const std::shared_ptr<InputFile> both = plugin.open(u"/any/file.tin", 0);
        ASSERT_TRUE(both);
        most = 0;
        waits = 0;
        wait = c.waitMilliseconds;
        std::thread video([&] { both->readVideo(0); });
        while (waits.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(both->readAudio(0)) << c.flag;
        video.join();
        wait = 0;
        EXPECT_EQ(released.load(), c.concurrent) << c.flag;
        EXPECT_EQ(most.load(), c.concurrent ? 2 : 1) << c.flag;
    }
}

// A reader whose frames are larger than their rows and whose sample frames hold each 24-bit sample in a
// 32-bit slot writes all of that: the staging buffers are sized from what it stated, and what comes back
// is its picture and its sound.
TEST(PaddedInputPlugin, LargerFramesAndPaddedSamplesArriveWhole) {
    TestSupport::LogCapture log;
    // Fresh staging buffers: a write past them must not land in room an earlier read left.
    for (System::AlignedBuffer* data : {&Plugin::inputVideoStaging().data, &Plugin::inputAudioStaging().data})
        *data = System::AlignedBuffer();
    ExternalInputPlugin reader(System::toWideString(pluginFile("padded_input")));
    const auto opened = reader.open(u"/media/64x48.pad", 0);
    ASSERT_TRUE(opened);
    const auto image = opened->readVideo(5);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 64u);
    ASSERT_EQ(image->height, 48u);
    // DIB rows bottom-up of 3 bytes a pixel; the image holds 4.
    for (const uint32_t y : {0u, 20u, 47u}) {
        for (const uint32_t x : {0u, 31u, 63u}) {
            for (uint32_t c = 0; c < 3; ++c)
                ASSERT_EQ(image->row(y)[4 * x + c], uint8_t(5 + (47 - y) * 7 + 3 * x + c)) << y << " " << x;
        }
    }
    const auto block = opened->readAudio(1);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->samples(), 48000u);
    for (const uint32_t i : {0u, 1u, 2047u, 47999u}) {
        const float left = float(int32_t((48000 + i) % 4096) - 2048) * 2048.0f / 8388608.0f;
        EXPECT_FLOAT_EQ(block->getChannel(0)[i], left) << i;
        EXPECT_FLOAT_EQ(block->getChannel(1)[i], -left) << i;
    }
    EXPECT_TRUE(log.of(System::Log::Type::Warn).empty());
}

// A frame size far past any frame of the stated rows is no frame: the file does not open, and the reader
// serves its other files.
TEST(PaddedInputPlugin, AFrameSizeFarPastItsRowsRefusesTheFile) {
    TestSupport::LogCapture log;
    ExternalInputPlugin reader(System::toWideString(pluginFile("padded_input")));
    EXPECT_EQ(reader.open(u"/media/64x48.huge", 0), nullptr);
    EXPECT_THAT(log.of(System::Log::Type::Info),
                testing::Contains(HasSubstr("invalid video image size. 64x48 biSizeImage=4294967040")));
    const auto opened = reader.open(u"/media/16x16.pad", 0);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->readVideo(0));
}

TEST(ExternalInputPluginTables, AConstTableServesLikeAWritableOne) {
    const std::string file = pluginFile("input_const");
    ExternalInputPlugin reader(System::toWideString(file));
    stateOf(file) = State{};
    const auto opened = reader.open(u"x.tin", 0);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->readVideo(0));
}

TEST(ExternalInputPluginTables, ATableTheGetterDoesNotHandOutIsReported) {
    const std::string text = TestSupport::thrownText(
        [] { ExternalInputPlugin reader(System::toWideString(pluginFile("input_null_table"))); });
    EXPECT_THAT(text, HasSubstr("plugin table not found."));
    EXPECT_THAT(text, HasSubstr("Plugin::ExternalInputPlugin::initializeExternalInputPlugin"));
}

TEST(ExternalInputPluginTables, ALibraryWithoutItsGetterFailsToRegisterAndTheOthersStay) {
    TestSupport::RecordingErrorDialogs errors;
    System::IniFile settings;
    const std::string broken = pluginFile("input_without_getter");
    const std::string good = pluginFile("input");
    Plugin::InputPluginService service(settings, {});
    service.registerPlugin("Plugin::ExternalInputPlugin", [&] {
        return std::make_shared<ExternalInputPlugin>(System::toWideString(broken));
    });
    service.registerPlugin("Plugin::ExternalInputPlugin",
                           [&] { return std::make_shared<ExternalInputPlugin>(System::toWideString(good)); });
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_THAT(errors.errors[0],
                testing::StartsWith("failed to register input plugin. [Plugin::ExternalInputPlugin]\n\n"));
    EXPECT_THAT(errors.errors[0], HasSubstr("GetProcAddress"));
    ASSERT_EQ(service.readers().size(), 1u);
    EXPECT_EQ(service.readers()[0]->name(), u"Test reader");
}

// Two faults in turn, of one reader or of two, with a throw among them: each report names its own
// reader, a reader that faulted is never entered again while the other goes on reading, and the project
// saves and loads back whole.
struct InputTurn {
    size_t plugin;
    Call call;
    Action action;
};
struct InputTurns {
    const char* name;
    InputTurn first, second;
};

class ExternalInputPluginFaultsInTurn : public TestSupport::ProjectRoundTrip,
                                        public testing::WithParamInterface<InputTurns> {
protected:
    static constexpr const char* kPlugins[] = {"input", "input_second"};
    static constexpr const char* kNames[] = {"Test reader", "Second reader"};

    void SetUp() override {
        ProjectRoundTrip::SetUp();
        fillProject();
        for (const char* name : kPlugins) {
            const std::string file = pluginFile(name);
            readers.push_back(std::make_unique<ExternalInputPlugin>(System::toWideString(file)));
            State& state = stateOf(file);
            state = State{};
            state.flag = 3 | 0x10;
            *exported<std::atomic<int32_t>>(file, "inputInside") = 0;
            states.push_back(&state);
            files.push_back(readers.back()->open(u"/media/file.tin", 0));
            ASSERT_TRUE(files.back());
        }
    }

    // The report of one call, or "" when it worked.
    std::string call(size_t plugin, Call what) {
        return TestSupport::reportOf([&] {
            if (what == Open)
                readers.at(plugin)->open(u"/media/file.tin", 0);
            else if (what == ReadAudio)
                files.at(plugin)->readAudio(0);
            else if (what == TimeToFrame)
                files.at(plugin)->timeToFrame(0.5);
            else
                files.at(plugin)->readVideo(1);
        });
    }

    std::string turn(const InputTurn& t) {
        states[t.plugin]->call = t.call;
        states[t.plugin]->action = t.action;
        const std::string report = call(t.plugin, t.call);
        states[t.plugin]->call = None;
        return report;
    }

    int32_t entries(size_t plugin) const {
        const State& state = *states[plugin];
        return state.opens + state.videoReads + state.audioReads;
    }

    std::vector<std::unique_ptr<ExternalInputPlugin>> readers;
    std::vector<State*> states;
    std::vector<std::shared_ptr<InputFile>> files;
};

TEST_P(ExternalInputPluginFaultsInTurn, BothAreReportedAndTheFaultedOneIsNotEnteredAgain) {
    const TestSupport::FaultTurns<InputTurn> turns(GetParam().first, GetParam().second, Faults,
                                                   [&](const InputTurn& t) { return turn(t); });
    turns.expectReports(
        [](const InputTurn& t) {
            static const std::map<Call, std::string> labels = {{Open, "table.func_open"},
                                                               {ReadVideo, "table.func_read_video"},
                                                               {ReadAudio, "table.func_read_audio"},
                                                               {TimeToFrame, "table.func_time_to_frame"}};
            return labels.at(t.call);
        },
        [](size_t plugin) { return std::string(kNames[plugin]) + " information"; });
    for (size_t plugin = 0; plugin < 2; ++plugin) {
        SCOPED_TRACE(plugin);
        const std::string fault = turns.faultOf(plugin);
        const int32_t before = entries(plugin);
        for (const Call each : {Open, ReadVideo, ReadAudio})
            EXPECT_EQ(call(plugin, each), fault) << each;
        EXPECT_EQ(entries(plugin), fault.empty() ? before + 3 : before);
    }
    files.clear();
    expectSavedAndReloaded();
}

INSTANTIATE_TEST_SUITE_P(
    Turns, ExternalInputPluginFaultsInTurn,
    testing::Values(InputTurns{"SameReadThenOpen", {0, ReadVideo, Faults}, {0, Open, Faults}},
                    InputTurns{"TwoReaders", {0, Open, Faults}, {1, ReadAudio, Faults}},
                    InputTurns{"ThrowThenFaultOfTheSame", {1, TimeToFrame, Throws}, {1, ReadVideo, Faults}},
                    InputTurns{"FaultThenTheOtherThrows", {1, ReadAudio, Faults}, {0, Open, Throws}}),
    [](const testing::TestParamInfo<InputTurns>& info) { return std::string(info.param.name); });

} // namespace
