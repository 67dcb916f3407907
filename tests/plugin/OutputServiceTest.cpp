/*
 * Runs whole exports through the output service with real writers, a generated picture source and
 * faked windows, then checks the files, logs, dialogs and progress texts. The test thread plays
 * the UI thread: outputFile asks the fake host for a path and starts a worker, the worker asks the
 * source for frames, and what it posts back runs when finish() pumps the queue. To act in the
 * middle of an export, a test calls hold() before outputFile, then waitReached(), does its work,
 * and calls release() before finish(). Pumping before the release would wait for an end that
 * cannot come. The remaining tests cover registration, stored settings, and how caches and edit
 * sections behave while an export runs.
 */
#include "plugin/OutputService.h"

#include "AviSources.h"
#include "LibavReader.h"
#include "OutputFakes.h"
#include "core/EventService.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "media/CacheBuffers.h"
#include "media/ImageService.h"
#include "plugin/AviFileSave.h"
#include "plugin/CommonPluginService.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/ImageFileSave.h"
#include "render/CacheAudio.h"
#include "render/CacheHooks.h"
#include "render/InputService.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Input = Plugin::OutputHost::Input;
using Platform::Ui::MessageAnswer;

// Positions in service->plugins(), which outputFile takes as its index. They rest on the order in
// which the built-in writers are registered, which the first test checks.
constexpr int kAvi = 0, kPng = 1, kJpeg = 2, kNumbered = 3;

// A pattern whose picture of one frame waits until the test lets it go, so the test can act while
// the export stands at a known frame. The frame is asked for on the export worker.
class GatedSource : public TestSupport::PatternSource {
public:
    using PatternSource::PatternSource;

    // Notes the frame before it may wait, so askedFrames() includes the one being held. Waiting
    // gives up the mutex, which lets the test call release() or askedFrames() meanwhile; the
    // picture itself is made after the lock is gone.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t frame, uint32_t format) override {
        {
            std::unique_lock lock(mutex);
            asked.push_back(frame);
            if (frame == holdAt) {
                reached = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
        }
        return PatternSource::getVideoFrame(frame, format);
    }
    // Call this while no worker stands at the gate: clearing `released` would leave one that has
    // not yet woken waiting again. The initial holdAt of -1 matches no frame of an export, so
    // without a hold nothing stops.
    void hold(int32_t frame) {
        std::lock_guard lock(mutex);
        holdAt = frame;
        reached = released = false;
    }
    // False after 10 seconds, for instance when the export ended before it came to the held frame.
    // Tests assert on it so that they fail instead of hanging.
    bool waitReached() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return reached; });
    }
    // The gate stays open afterwards: a later export that asks for the same frame passes without
    // waiting until hold() is called again.
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::vector<int32_t> askedFrames() {
        std::lock_guard lock(mutex);
        return asked;
    }
    void reset() override {
        ++resets;
        resetThreads.push_back(std::this_thread::get_id());
    }
    void drain() override {
        std::lock_guard lock(mutex);
        drainThreads.push_back(std::this_thread::get_id());
        // Stores how many resets had happened by this drain, which fixes the order of the two
        // calls across threads without comparing times.
        drainedAfterResets.push_back(resets.load());
    }

    // Atomic because drain() reads it on the export worker while reset() counts on the UI thread.
    std::atomic<int> resets{0};
    std::vector<std::thread::id> resetThreads; // the UI thread's
    std::vector<std::thread::id> drainThreads; // guarded by mutex
    std::vector<int> drainedAfterResets;       // guarded by mutex

private:
    std::mutex mutex;
    std::condition_variable changed;
    int32_t holdAt = -1;
    bool reached = false, released = false;
    std::vector<int32_t> asked;
};

// A 32x24 scene at 30/1 frames a second with 48000 Hz sound. lastFrame is inclusive, so 30 frames
// give a lastFrame of 29, one second.
Plugin::ExportScene smallScene(int32_t frames) {
    Plugin::ExportScene scene{32, 24, 30, 1, 48000};
    scene.lastFrame = frames - 1;
    return scene;
}

// Holds the fakes and one service built on them. Members are constructed in the order they are
// declared, so the fakes come before the service that uses them.
class OutputServiceTest : public ::testing::Test {
protected:
    OutputServiceTest() { makeService(nullptr); }
    ~OutputServiceTest() override {
        // A test that stopped at a failed assertion can leave the worker waiting at the gate. It
        // is let go first, so that destroying the service does not meet a worker that can never
        // finish.
        source.release();
        service.reset();
    }

    void makeService(System::IniFile* settings) {
        // Destroys the old service before the new one is built. Assigning alone would construct
        // the second while the first still existed, and both would be registered at the same time.
        service.reset();
        // The scene is handed over through a function that reads the member, so a test may change
        // `scene` after the service exists and the next export sees it. The clock below reads
        // `now` in the same way.
        service = std::make_unique<Plugin::OutputService>(
            source, [this] { return scene; }, settings);
        service->setClock([this] { return now; });
    }

    // Runs what the worker posted until the export has ended.
    bool finish() {
        // One round may bring only progress or a part of the ending, so it pumps until the service
        // itself says that the export is over. If no post arrives within the queue's time limit it
        // returns false.
        while (service->isOutputting()) {
            if (!ui.runPosted())
                return false;
        }
        return true;
    }
    // Compares whole lines, so a longer line that merely contains the text does not count.
    bool logged(const System::Log::Type& type, const std::string& line) const {
        const auto lines = log.of(type);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no set order; sorting lets tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TestSupport::LogCapture log;
    TestSupport::QueuedUiThread ui;
    Event::EventService events{ui};
    TestSupport::ManualWaitableTimers timers;
    TestSupport::FakeOutputHost host;
    TestSupport::RecordingErrorDialogs dialogs;
    TestSupport::ScriptedMessageBoxes boxes;
    TestSupport::TempFolder folder;
    Media::ImageService images;
    Plugin::ExportScene scene = smallScene(30);
    GatedSource source{scene};
    uint64_t now = 0;
    // Declared last and so destroyed first; the destructor resets it explicitly as well, while the
    // source, host and scene it refers to still exist.
    std::unique_ptr<Plugin::OutputService> service;
};

// The stored PNG section overrides that writer's order and transparency, while writers without a
// section keep their place as order: AVI 0, numbered images 3. The list stays in registration
// order even though PNG now has order 7.
TEST_F(OutputServiceTest, RegistersTheFourWritersInOrderWithTheirSettings) {
    System::IniFile settings;
    settings.loadMemory("[Output.PNGファイル出力]\ntransparent=0\norder=7\n");
    makeService(&settings);
    std::vector<std::u16string> names;
    for (const auto& writer : service->plugins())
        names.push_back(writer->name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"AVIファイル出力", u"PNGファイル出力", u"JPEGファイル出力",
                                                  u"連番ファイル出力"}));
    const auto& writers = service->plugins();
    EXPECT_EQ(writers[kAvi]->order, 0);
    EXPECT_EQ(writers[kPng]->order, 7);
    EXPECT_EQ(writers[kNumbered]->order, 3);
    EXPECT_EQ(writers[kPng]->getSettingText(), u"PNGファイル(透過無し)");
    EXPECT_TRUE(logged(System::Log::Type::Info,
                       "Plugin::OutputService::registerPlugin: register output plugin "
                       "[連番ファイル出力]"));

    // The two indices just outside the valid range of 0 to 3.
    for (int index : {-1, 4})
        EXPECT_NE(
            TestSupport::thrownText([&] { service->outputFile(index); }).find("not found output plugin."),
            std::string::npos);

    // The settings are read once the service is gone. The loaded text had no JPEG section, so
    // finding one with order 2 and quality 90 shows that the writers' defaults were put into the
    // document.
    service.reset();
    System::IniFile::SectionRef jpeg = settings.findSection("Output.JPEGファイル出力");
    ASSERT_NE(jpeg.section, nullptr);
    EXPECT_EQ(jpeg.getValue("order").text, "2");
    EXPECT_EQ(jpeg.getValue("quality").text, "90");
}

TEST_F(OutputServiceTest, BrokenWriterIsReportedAndLaterWritersFollowTheBuiltIns) {
    struct External : Plugin::ExternalOutputPlugins {
        void registerPlugins(Plugin::OutputService& service) override {
            service.registerPlugin("Plugin::ExternalOutputPlugin",
                                   []() -> std::unique_ptr<Plugin::OutputPlugin> {
                                       throw std::runtime_error("failed to load plugin.");
                                   });
            service.registerPlugin("Plugin::SequentialFileSave",
                                   [] { return std::make_unique<Plugin::SequentialFileSave>(); });
        }
        System::Provider<Plugin::ExternalOutputPlugins> provider{*this};
    } external;
    // The fixture's constructor built its service before `external` existed, so a new one is
    // needed to have its writers registered.
    makeService(nullptr);
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{"failed to register output plugin. "
                                       "[Plugin::ExternalOutputPlugin]\n\nfailed to load plugin."});
    // Four built-ins and one added writer. The one whose factory threw takes no slot and uses up
    // no order number, so the next gets 4 and not 5.
    ASSERT_EQ(service->plugins().size(), 5u);
    EXPECT_EQ(service->plugins()[4]->order, 4);
}

TEST_F(OutputServiceTest, ExportSceneComesFromTheEditedScene) {
    Edit::EditService edit;
    Edit::Scene& current = *edit.currentScene();
    current.width = 640;
    current.height = 360;
    current.videoRate = 30000;
    current.videoScale = 1001;
    current.audioRate = 44100;
    current.lastFrame = 99;
    current.cursorFrame = 12;
    current.selectionFirst = 5;
    current.selectionLast = 50;
    // The values set above all differ from one another, so two fields swapped in the conversion
    // would show in the comparison.
    const Plugin::ExportScene read = Plugin::currentEditScene();
    EXPECT_EQ(
        std::vector<int64_t>({read.width, read.height, read.rate, read.scale, read.sampleRate, read.lastFrame,
                              read.cursorFrame, read.selectionFirst, read.selectionLast}),
        std::vector<int64_t>({640, 360, 30000, 1001, 44100, 99, 12, 5, 50}));
}

// The abort is confirmed while the last expected frame is still being made. That frame is written
// once released, and no further one follows: with 3 frames the gate stands at frame 2, and frames
// 0, 1 and 2 end up in the output.
TEST_F(OutputServiceTest, AbortAfterFrameKeepsWhatWasWrittenWithoutNotice) {
    struct Case {
        int writer;
        const char* target;
        int32_t frames; // written before the abort
        Input input;
    };
    for (const Case c :
         {Case{kAvi, "out.avi", 3, Input::Escape}, Case{kAvi, "out.avi", 1, Input::Close},
          Case{kNumbered, "clip.png", 3, Input::RightClick}, Case{kNumbered, "clip.jpg", 1, Input::Escape}}) {
        // A folder for each case, so that files of an earlier case neither mix into the listing
        // nor cause an overwrite question.
        TestSupport::TempFolder target;
        host.paths.push_back(target.wide(c.target));
        source.hold(c.frames - 1);
        service->outputFile(c.writer);
        ASSERT_TRUE(source.waitReached());
        // Must be queued before the hook runs, because the question is answered inside that call.
        // For the right click the popup comes first, and the host accepts its item by default.
        boxes.answers.push_back(MessageAnswer::Ok);
        host.hook(c.input);
        source.release();
        ASSERT_TRUE(finish());

        EXPECT_EQ(boxes.texts.back(), u"ファイル出力を中断しますか？");
        EXPECT_TRUE(logged(System::Log::Type::Info, "Plugin::OutputService: export file cancel"));
        EXPECT_EQ(host.balloons, 0);
        // The end of the export takes the input hook away and blanks the message, after an abort
        // just as after completion.
        EXPECT_FALSE(host.hook);
        EXPECT_EQ(host.messages.back().text, u"");
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(target.path()))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        if (c.writer == kAvi) {
            EXPECT_EQ(written, std::vector<std::string>{"out.avi"});
            EXPECT_EQ(TestSupport::LibavFile::read((target.path() / "out.avi").string()).videoFrames,
                      c.frames);
        } else {
            // Skips the four letters of \"clip\", leaving \".png\" or \".jpg\".
            const std::string extension = c.target + 4;
            std::vector<std::string> expected;
            // The scene has 30 frames, so the numbers are two digits wide even when only one image
            // was written: clip00, clip01, clip02.
            for (int32_t i = 0; i < c.frames; ++i)
                expected.push_back("clip" + std::string(i < 10 ? "0" : "") + std::to_string(i) + extension);
            EXPECT_EQ(written, expected);
        }
        // Without this, the next case would find the cancel line of this one and pass on it.
        log.clear();
    }
}

// Two ways of not aborting are tried during one export: declining the popup item, and answering
// Cancel to the question. The export must then write its full 30 frames and give the completion
// balloon and sound.
TEST_F(OutputServiceTest, CancelledQuestionKeepsExportingAndCompletionNotifies) {
    Edit::EditService edit;
    edit.options.outputCompleteSoundFile = u"/sounds/done.wav";
    host.paths.push_back(folder.wide("out.avi"));
    source.hold(2);
    service->outputFile(kAvi);
    ASSERT_TRUE(source.waitReached());
    // With the popup item declined, the right click must end there, without the question. Closing
    // the window skips the popup and asks directly.
    host.choosePopup = false;
    host.hook(Input::RightClick);
    EXPECT_EQ(host.popupItems, std::vector<std::u16string>{u"ファイル出力を中断"});
    EXPECT_TRUE(boxes.texts.empty());
    boxes.answers.push_back(MessageAnswer::Cancel);
    host.hook(Input::Close);
    EXPECT_EQ(host.modals, 1);
    source.release();
    ASSERT_TRUE(finish());

    EXPECT_TRUE(logged(System::Log::Type::Info, "Plugin::OutputService: export file complete"));
    EXPECT_EQ(TestSupport::LibavFile::read((folder.path() / "out.avi").string()).videoFrames, 30);
    EXPECT_EQ(host.balloons, 1);
    EXPECT_EQ(host.sounds, std::vector<std::u16string>{u"/sounds/done.wav"});
    // One reset when the export starts and one when it ends; the refused aborts add none.
    EXPECT_EQ(source.resets.load(), 2);
}

// A still image takes the frame under the cursor, 7, and ignores the selection from 2 to 20. Each
// writer therefore asks the source for exactly one frame. Completion is logged, but no balloon is
// shown.
TEST_F(OutputServiceTest, StillImagesEndWithoutNoticeAndUseTheCursorFrame) {
    scene.cursorFrame = 7;
    scene.selectionFirst = 2;
    scene.selectionLast = 20;
    for (int writer : {kPng, kJpeg}) {
        host.paths.push_back(folder.wide(writer == kPng ? "still.png" : "still.jpg"));
        service->outputFile(writer);
        ASSERT_TRUE(finish());
    }
    EXPECT_EQ(source.askedFrames(), (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(files(), (std::vector<std::string>{"still.jpg", "still.png"}));
    EXPECT_EQ(host.balloons, 0);
    EXPECT_EQ(log.of(System::Log::Type::Info).back(), "Plugin::OutputService: export file complete");
}

TEST_F(OutputServiceTest, FrameThatFailsEndsTheExportFailedNamingIt) {
    // Frames 0 to 2 are written before the source fails at 3. Those images stay on disk, and the
    // error text must name the frame.
    source.missing.insert(3);
    host.paths.push_back(folder.wide("clip.png"));
    service->outputFile(kNumbered);
    ASSERT_TRUE(finish());
    ASSERT_EQ(dialogs.exceptions.size(), 1u);
    EXPECT_NE(dialogs.exceptions[0].find("frame 3"), std::string::npos) << dialogs.exceptions[0];
    EXPECT_TRUE(logged(System::Log::Type::Error, "Plugin::OutputService: export file failed"));
    EXPECT_FALSE(logged(System::Log::Type::Info, "Plugin::OutputService: export file complete"));
    EXPECT_EQ(host.balloons, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"clip00.png", "clip01.png", "clip02.png"}));
}

// A plug-in writer whose func_output answers false has not written its file: the export ends failed,
// naming the plug-in, without the completion notice.
TEST_F(OutputServiceTest, AWriterThatAnswersFalseEndsTheExportFailed) {
    // Static because the plug-in object gets a pointer to the table and lives in the fixture's
    // service, which is destroyed after the test body has returned. The file filter is a name and
    // a pattern, each ended by a null character, and the literal's own terminator closes the list.
    static const OUTPUT_PLUGIN_TABLE table{OUTPUT_PLUGIN_FLAG_VIDEO,
                                           u"Refusing writer",
                                           u"Refused (*.rf)\0*.rf\0",
                                           u"Refusing writer information",
                                           [](OUTPUT_INFO*) { return false; },
                                           nullptr,
                                           nullptr};
    service->registerPlugin("Plugin::ExternalOutputPlugin",
                            [] { return std::make_unique<Plugin::ExternalOutputPlugin>(&table, nullptr); });
    host.paths.push_back(folder.wide("refused.rf"));
    // The writer registered last sits right behind the four built-ins, at index 4.
    service->outputFile(kNumbered + 1);
    ASSERT_TRUE(finish());
    ASSERT_EQ(dialogs.exceptions.size(), 1u);
    EXPECT_NE(dialogs.exceptions[0].find("func_output failed."), std::string::npos) << dialogs.exceptions[0];
    EXPECT_NE(dialogs.exceptions[0].find("Refusing writer information"), std::string::npos);
    EXPECT_TRUE(logged(System::Log::Type::Error, "Plugin::OutputService: export file failed"));
    EXPECT_FALSE(logged(System::Log::Type::Info, "Plugin::OutputService: export file complete"));
    EXPECT_EQ(host.balloons, 0);
}

// The read-ahead's loads end on the export worker before it posts the end, so that the UI thread's reset
// there has nothing left to wait for; a failed export drains too.
TEST_F(OutputServiceTest, TheWorkerDrainsTheReadAheadBeforeTheEnd) {
    // The second path lies in a folder that does not exist, so that run fails, which covers the
    // drain on the failure path.
    host.paths = {folder.wide("a.avi"), folder.wide("none/b.avi")};
    for (int run = 0; run < 2; ++run) {
        service->outputFile(kAvi);
        ASSERT_TRUE(finish());
    }
    EXPECT_EQ(source.resets, 4);
    // The counts run like this: reset 1 at the first start, drain sees 1, reset 2 at its end,
    // reset 3 at the second start, drain sees 3, reset 4 at the end. A drain after the end's reset
    // would have noted 2 or 4.
    EXPECT_EQ(source.drainedAfterResets, (std::vector<int>{1, 3}))
        << "after the start's reset, before the end's";
    ASSERT_EQ(source.drainThreads.size(), 2u);
    for (const std::thread::id thread : source.drainThreads)
        EXPECT_NE(thread, source.resetThreads.front());
}

TEST_F(OutputServiceTest, OneExportAtATime) {
    host.paths = {folder.wide("a.avi"), folder.wide("b.avi")};
    source.hold(1);
    service->outputFile(kAvi);
    ASSERT_TRUE(source.waitReached());
    // Both calls must return before they open a save dialog. The dialog count stays at 1, and
    // \"b.avi\" remains queued for the export started later on.
    service->outputFile(kAvi);
    service->outputFile(kNumbered);
    EXPECT_EQ(host.dialogs.size(), 1u);
    source.release();
    ASSERT_TRUE(finish());

    // The gate is still open from the release above, so this export passes frame 1 without
    // stopping.
    service->outputFile(kAvi);
    EXPECT_EQ(host.dialogs.size(), 2u);
    ASSERT_TRUE(finish());
    EXPECT_EQ(files(), (std::vector<std::string>{"a.avi", "b.avi"}));
}

// Counted outside the function because a plain function passed as a callback has nowhere of its
// own to keep state.
int sectionsRun = 0;
void countSection(EDIT_SECTION*) {
    ++sectionsRun;
}

TEST_F(OutputServiceTest, AnEditSectionAskedForDuringAnExportRunsNothing) {
    host.paths = {folder.wide("a.avi")};
    source.hold(0);
    service->outputFile(kAvi);
    ASSERT_TRUE(source.waitReached());
    // Asked on the UI thread, where it would otherwise run at once.
    System::Provider<System::UiThread> uiThread{ui};
    TestSupport::TempFolder noPlugins;
    Plugin::CommonPluginService general(noPlugins.wide("."));
    // Refused outright while the export stands at frame 0. The counter is read after finish(), so
    // a section that had been queued for later and run by the pumping would be noticed too.
    EXPECT_FALSE(general.requestEditSection(countSection));
    source.release();
    ASSERT_TRUE(finish());
    EXPECT_EQ(sectionsRun, 0);
}

TEST_F(OutputServiceTest, CancelledSaveDialogStartsNothing) {
    // No path is queued, so the host answers as if the user had cancelled the dialog.
    service->outputFile(kAvi);
    EXPECT_FALSE(service->isOutputting());
    EXPECT_FALSE(host.hook);
    // back() needs at least one Info line; registering the writers in the fixture's constructor
    // has already logged some.
    EXPECT_TRUE(log.of(System::Log::Type::Info).back().find("export file start") == std::string::npos);
}

// A box opened for the first export is answered Ok only when that export is over and a second one
// is running. The answer must not abort the second, so no cancel is logged and both files exist.
TEST_F(OutputServiceTest, AbortQuestionThatOutlivesItsExportLeavesTheNextOneAlone) {
    host.paths = {folder.wide("first.avi"), folder.wide("second.png")};
    source.hold(0);
    service->outputFile(kAvi);
    ASSERT_TRUE(source.waitReached());
    // A copy, because host.hook is cleared and set again while this call is still running. Calling
    // the member directly would replace the function in the middle of its own execution.
    const auto hook = host.hook;
    // Runs nested inside the abort question. The first export must be pumped to its end before the
    // gate is set again, or its worker could be caught by the new hold. A failed ASSERT in here
    // leaves only this lambda, not the test.
    boxes.onShow = [&] {
        // While the box is open the first export ends and the user starts another.
        source.release();
        ASSERT_TRUE(finish());
        source.hold(scene.cursorFrame);
        service->outputFile(kPng);
        ASSERT_TRUE(source.waitReached());
    };
    boxes.answers.push_back(MessageAnswer::Ok);
    hook(Input::Escape);
    boxes.onShow = nullptr;
    source.release();
    ASSERT_TRUE(finish());

    EXPECT_FALSE(logged(System::Log::Type::Info, "Plugin::OutputService: export file cancel"));
    EXPECT_EQ(files(), (std::vector<std::string>{"first.avi", "second.png"}));
}

// The caches hear from the service whether an export runs, so that their loads give up meanwhile; the
// question whether to abort closes with the export that it asks about, and only with it.
TEST_F(OutputServiceTest, TheCachesSeeTheExportAndItsAbortQuestionEndsWithIt) {
    // The service is found under the interface that the caches ask for, and it is the same object
    // as the fixture's.
    Cache::ExportState* state = System::findService<Cache::ExportState>();
    ASSERT_EQ(state, service.get());
    EXPECT_FALSE(state->exportRunning());
    host.paths = {folder.wide("a.avi")};
    source.hold(1);
    service->outputFile(kAvi);
    ASSERT_TRUE(source.waitReached());
    EXPECT_TRUE(state->exportRunning());
    const auto hook = host.hook;
    // Answered while the export runs on: it stays the user's to close.
    boxes.answers.push_back(MessageAnswer::Cancel);
    hook(Input::Escape);
    // For the second question the export finishes while the box is open, so its closer must have
    // closed it. No answer is queued, so the box returns Cancel. Together with the first box that
    // gives false, then true.
    boxes.onShow = [&] {
        source.release();
        ASSERT_TRUE(finish());
    };
    hook(Input::Escape);
    EXPECT_EQ(boxes.closed, (std::vector<bool>{false, true}));
    EXPECT_FALSE(state->exportRunning());
    EXPECT_TRUE(logged(System::Log::Type::Info, "Plugin::OutputService: export file complete"));
}

// A sound of two seconds that the caches read from memory, 100 samples a second. A read waits for the
// gate when one is set.
class MemorySound : public Plugin::InputService {
public:
    class File : public Plugin::InputFile {
    public:
        explicit File(MemorySound& owner) : owner_(owner) {
            info_.flags = Plugin::MediaInfo::kHasAudio;
            info_.sampleRate = 100;
            info_.channels = 1;
            // 200 samples at 100 a second are two seconds, read as two blocks of 100. A load that
            // runs through therefore needs more than one read, which gives it a point at which to
            // stop.
            info_.audioSamples = 200;
        }
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t) override {
            // Counted before the wait, so a test can see that a read has begun while it is still
            // blocked. A gate that was never set is not valid and is skipped; once opened, it lets
            // later reads straight through.
            ++owner_.reads;
            if (owner_.gate.valid())
                owner_.gate.wait();
            auto block = std::make_shared<Media::AudioBlockBuffer>();
            block->allocate(100, 1);
            std::fill_n(block->getChannel(0), 100, 0.5f);
            return block;
        }

    private:
        MemorySound& owner_;
    };

    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string&, int32_t kind) override {
        // Answers requests for sound alone; other kinds get null, as if the file had nothing of
        // that kind.
        return kind == kAudio ? std::make_shared<File>(*this) : nullptr;
    }
    void closeAllFiles() override {}

    std::atomic<int> reads{0};
    std::shared_future<void> gate;

private:
    System::Provider<Plugin::InputService> provider_{*this};
};

// The timeline's waveform loads give up while an export runs, so that its frames get the machine: one
// asked for during the export reads nothing, one already reading stops after its block, and both load
// once the export has ended.
TEST_F(OutputServiceTest, WaveformLoadsGiveUpWhileAnExportRunsAndLoadAfterIt) {
    System::IniFile cacheSettings;
    Cache::AudioCache audio(cacheSettings);
    Cache::WaveformCache waveforms(cacheSettings, audio);
    MemorySound sound;
    std::promise<void> opener;
    sound.gate = opener.get_future().share();
    // The first request returns nothing and starts a load in the background. The loop below gives
    // it about two seconds to reach its first read, where the gate holds it.
    EXPECT_FALSE(waveforms.getWaveform(u"/reading.wav", 0));
    for (int i = 0; i < 2000 && sound.reads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(sound.reads, 1);

    host.paths = {folder.wide("a.avi")};
    source.hold(1);
    service->outputFile(kAvi);
    ASSERT_TRUE(source.waitReached());
    // Opened only now that the export is known to be running, so the load that was reading finds
    // that out after its first block. It stops there: the count stays at 1, where a second block
    // would have made it 2.
    opener.set_value();
    EXPECT_FALSE(waveforms.getWaveform(u"/asked.wav", 0));
    waveforms.cache().waitLoads();
    EXPECT_EQ(sound.reads, 1) << "the load asked for during the export read nothing";
    // A load that gave up must leave no entry behind; otherwise a partial or empty waveform would
    // be served after the export.
    for (const char16_t* path : {u"/reading.wav", u"/asked.wav"})
        EXPECT_FALSE(waveforms.cache().contains({path, 0}));

    source.release();
    ASSERT_TRUE(finish());
    // Asking again starts the loads afresh, so these calls still return nothing. The results are
    // there once waitLoads() has returned.
    for (const char16_t* path : {u"/reading.wav", u"/asked.wav"})
        EXPECT_FALSE(waveforms.getWaveform(path, 0));
    waveforms.cache().waitLoads();
    for (const char16_t* path : {u"/reading.wav", u"/asked.wav"}) {
        const auto waveform = waveforms.getWaveform(path, 0);
        ASSERT_TRUE(waveform);
        EXPECT_EQ(waveform->entries, 2 * 128);
    }
}

TEST_F(OutputServiceTest, ProgressIsShownEveryHalfSecondFromTheClock) {
    host.paths.push_back(folder.wide("out.avi"));
    scene = smallScene(100);
    now = 1000;
    // Standing at frame 40 means that frames 0 to 39 are done, which is the 40 that the progress
    // text shows.
    source.hold(40);
    service->outputFile(kAvi);
    ASSERT_TRUE(source.waitReached());
    EXPECT_EQ(timers.interval, 500);
    EXPECT_EQ(host.messages.front().text.substr(0, 6), u"0.00% ");

    // From 1000 to 21000 is 20 seconds. 40 frames in that time are 2.00 fps, and the 60 frames
    // left take 30 seconds at that rate. The timer is fired by hand, so no real time passes.
    now = 21000;
    timers.fire();
    // A reference into the host's vector. It is used up before the export goes on, since a further
    // message could move the elements.
    const auto& shown = host.messages.back();
    EXPECT_EQ(shown.title, u"ファイル出力中");
    EXPECT_EQ(shown.text, u"40.00% (40/100) | RemainingTime 00:00:30 (2.00fps)");
    EXPECT_FLOAT_EQ(shown.fraction, 0.4f);
    EXPECT_TRUE(logged(System::Log::Type::Info, "Plugin::OutputService::outputFile: export file start : " +
                                                    (folder.path() / "out.avi").string()));
    source.release();
    ASSERT_TRUE(finish());
    // The end of the export stops the timer and drops its callback, so nothing fires into an
    // export that is over.
    EXPECT_EQ(timers.interval, 0);
    EXPECT_FALSE(timers.callback);
}

TEST_F(OutputServiceTest, NumberedImagesRefuseOtherExtensionsAndAskOnceBeforeOverwriting) {
    scene = smallScene(100);
    // With 100 frames the numbers are three digits wide, although the last one is 99. This file
    // therefore collides with frame 57 in the middle of the sequence, not with the first image.
    folder.writeFile("clip057.png", "older");
    host.paths = {folder.wide("clip.jpeg"), folder.wide("clip.png"), folder.wide("clip.png")};
    // The dialog comes back after each refusal: clip.jpeg is rejected and its notice dismissed,
    // the first clip.png is declined at the overwrite question, and the second is accepted. That
    // makes three dialogs and three boxes.
    boxes.answers = {MessageAnswer::Ok, MessageAnswer::Cancel, MessageAnswer::Ok};
    source.hold(0);
    service->outputFile(kNumbered);
    ASSERT_TRUE(source.waitReached());
    EXPECT_EQ(boxes.texts,
              (std::vector<std::u16string>{u"対応していないファイル拡張子です",
                                           u"同名のファイルが存在しています\n上書きしますか？",
                                           u"同名のファイルが存在しています\n上書きしますか？"}));
    ASSERT_EQ(host.dialogs.size(), 3u);
    // The host is asked neither to add an extension nor to prompt for overwriting. The name chosen
    // in the dialog is not the name of a file that gets written, so the writer checks both itself.
    EXPECT_FALSE(host.dialogs[0].defaultExtension);
    EXPECT_FALSE(host.dialogs[0].overwritePrompt);
    source.release();
    ASSERT_TRUE(finish());
    // Exactly 100 files: the old clip057.png was replaced, not kept beside a new one.
    EXPECT_EQ(files().size(), 100u);
    EXPECT_NE(folder.readFile("clip057.png"), "older");
}

TEST_F(OutputServiceTest, SettingTextsAndInformationRows) {
    scene = smallScene(300);
    scene.width = 1920;
    scene.height = 1080;
    const auto& writers = service->plugins();
    // 300 frames at 30 a second are 10 seconds. A still image shows just its size, and numbered
    // images leave out the sound rate.
    EXPECT_EQ(writers[kAvi]->getInfoText(scene), u"1920x1080 / 30fps / 48khz / 00:10.00 / ");
    EXPECT_EQ(writers[kPng]->getInfoText(scene), u"1920x1080 / ");
    EXPECT_EQ(writers[kNumbered]->getInfoText(scene), u"1920x1080 / 30fps / 00:10.00 / ");
    scene.selectionFirst = 0;
    // Both ends belong to the selection: 0 to 74 are 75 frames, or 2.50 seconds. The text then
    // gives the length of the selection instead of the whole scene, and marks it as such.
    scene.selectionLast = 74;
    scene.sampleRate = 44100;
    EXPECT_EQ(writers[kAvi]->getInfoText(scene), u"1920x1080 / 30fps / 44.1khz / 00:02.50(選択範囲) / ");

    EXPECT_EQ(writers[kPng]->getSettingText(), u"PNGファイル(透過付き)");
    EXPECT_EQ(writers[kJpeg]->getSettingText(), u"JPEG品質:90");
    EXPECT_EQ(writers[kNumbered]->getSettingText(), u"PNG透明色あり / JPEG品質:90");
    // The answer is the index of the chosen entry. Entry 0, with transparency, is shown checked at
    // first, and choosing 1 turns it off.
    host.radioAnswer = 1;
    writers[kPng]->showSetting(host);
    EXPECT_EQ(host.radioChecked, 0);
    EXPECT_EQ(writers[kPng]->getSettingText(), u"PNGファイル(透過無し)");
    host.integerAnswer = 55;
    writers[kJpeg]->showSetting(host);
    EXPECT_EQ(host.integerShown, 90);
    EXPECT_EQ(writers[kJpeg]->getSettingText(), u"JPEG品質:55");
    host.imageAnswer = Plugin::OutputHost::ImageSettings{0, 70};
    writers[kNumbered]->showSetting(host);
    EXPECT_EQ(writers[kNumbered]->getSettingText(), u"PNG透明色なし / JPEG品質:70");

    // One index per list, video before audio: entry 2 is YUY2 and entry 1 is 32-bit float PCM.
    host.listAnswer = std::vector<int>{2, 1};
    writers[kAvi]->showSetting(host);
    ASSERT_EQ(host.shownLists.size(), 2u);
    EXPECT_EQ(host.shownLists[0].selected, 0);
    EXPECT_EQ(host.shownLists[1].options.back(), u"PCM(float)32bit");
    EXPECT_EQ(writers[kAvi]->getSettingText(), u"Video: YUY2 / Audio: PCM(float)32bit");
    // Without an answer the dialog counts as cancelled. It must show the stored choice as selected
    // and leave the setting alone.
    host.listAnswer.reset();
    writers[kAvi]->showSetting(host);
    EXPECT_EQ(host.shownLists[0].selected, 2);
    EXPECT_EQ(writers[kAvi]->getSettingText(), u"Video: YUY2 / Audio: PCM(float)32bit");
}

// The AVI writer's lists start at their first entry and then select the stored text; a text that no entry
// has leaves the first selected, and deciding the dialog as shown stores that entry.
TEST_F(OutputServiceTest, TheAviListsShowTheStoredTextsOrTheirFirstEntries) {
    struct Row {
        const char* stored; // the writer's settings section
        int video, audio;   // the entries shown selected
        std::u16string decided;
    };
    // The second row names a video type that the list lacks, and the third differs from its
    // entries in letter case alone; both fall back to entry 0, so the match is case-sensitive. A
    // fallback in one list leaves the other as stored.
    const Row rows[] = {
        {"VideoType=RGBA32bit\nAudioType=PCM(float)32bit\n", 1, 1,
         u"Video: RGBA32bit / Audio: PCM(float)32bit"},
        {"VideoType=RGBA64bit(PA64)\nAudioType=PCM(float)32bit\n", 0, 1,
         u"Video: RGB24bit / Audio: PCM(float)32bit"},
        {"VideoType=yuy2\nAudioType=pcm(float)32bit\n", 0, 0, u"Video: RGB24bit / Audio: PCM16bit"},
        {"VideoType=YUY2\nAudioType=\n", 2, 0, u"Video: YUY2 / Audio: PCM16bit"},
    };
    auto& writer = dynamic_cast<Plugin::AviFileSave&>(*service->plugins()[kAvi]);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        System::IniFile document;
        document.loadMemory(std::string("[Output.AVIファイル出力]\n") + row.stored);
        // The same writer is loaded for every row, so the fallback must not keep the previous
        // choice: the second row has to show video entry 0, not the entry 1 that the first row
        // selected.
        writer.loadSetting(document);
        host.listAnswer.reset();
        // Cancelled, so it merely records which entries are shown selected. The second call
        // answers with exactly those, as a user would who confirms the dialog unchanged.
        writer.showSetting(host);
        ASSERT_EQ(host.shownLists.size(), 2u);
        EXPECT_EQ(host.shownLists[0].selected, row.video);
        EXPECT_EQ(host.shownLists[1].selected, row.audio);
        host.listAnswer = std::vector<int>{host.shownLists[0].selected, host.shownLists[1].selected};
        writer.showSetting(host);
        EXPECT_EQ(writer.getSettingText(), row.decided);
    }
}

} // namespace
