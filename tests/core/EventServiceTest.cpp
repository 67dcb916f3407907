/*
 * Checks the service that carries events to listeners and commands to the UI thread. Listeners are
 * called directly, in the order they were added, when a list is notified. Posted commands wait
 * until the UI loop runs, and then go to a listener list or to whichever provider is registered at
 * that moment. Sent commands come from worker threads, which wait for the result, and the last
 * tests show what happens when the UI thread is waiting for such a worker. Most tests use the
 * fixture's service and call runPosted to let queued work run.
 */
#include "core/EventService.h"

#include "UiThreadTest.h"
#include "core/Clipboard.h"
#include "core/ErrorDialogs.h"
#include "core/Log.h"
#include "core/Sync.h"
#include "core/WorkerThread.h"
#include "support/LogCapture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Render {
// Fixing the underlying type lets the tests cast numbers to and from the enum without its list of
// values.
enum class RenderTaskType : int;
}

using Event::EventCommandType;
using Event::EventService;

namespace {

class EventServiceTest : public TestSupport::UiThreadTest {
protected:
    EventService events{ui};
};

// Notifies each of the eighteen lists once.
void notifyAll(EventService& events) {
    // An empty pointer will do, since the listeners here ignore their arguments.
    std::shared_ptr<Edit::Object> none;
    events.frameListeners.notify(1);
    events.viewRangeListeners.notify(1, 2);
    events.selectionRangeListeners.notify(1, 2);
    events.focusObjectListeners.notify(none);
    events.sectionListeners.notify(1);
    events.sceneListeners.notify(1);
    events.videoRenderedListeners.notify(static_cast<Render::RenderTaskType>(1), 1);
    events.audioRenderedListeners.notify(static_cast<Render::RenderTaskType>(1), 1);
    events.waveformListeners.notify();
    events.objectUpdatedListeners.notify(none);
    events.layerListeners.notify();
    events.selectionListeners.notify();
    events.bookmarkListeners.notify();
    events.playStateListeners.notify(true);
    events.startupListeners.notify();
    events.exitListeners.notify();
    events.projectLoadedListeners.notify();
    events.projectSavingListeners.notify();
}

// A pane that listens to every list.
class Pane : public Event::EventInstance {
public:
    explicit Pane(int& calls) {
        EventService& e = eventService();
        // The owner pointer is the key under which listeners are removed. Pane has no destructor
        // of its own; the base class takes its listeners away.
        const void* me = listenerOwner();
        // A generic lambda that takes any arguments fits the signature of each list.
        auto count = [&calls](auto&&...) { ++calls; };
        e.frameListeners.add(me, count);
        e.viewRangeListeners.add(me, count);
        e.selectionRangeListeners.add(me, count);
        e.focusObjectListeners.add(me, count);
        e.sectionListeners.add(me, count);
        e.sceneListeners.add(me, count);
        e.videoRenderedListeners.add(me, count);
        e.audioRenderedListeners.add(me, count);
        e.waveformListeners.add(me, count);
        e.objectUpdatedListeners.add(me, count);
        e.layerListeners.add(me, count);
        e.selectionListeners.add(me, count);
        e.bookmarkListeners.add(me, count);
        e.playStateListeners.add(me, count);
        e.startupListeners.add(me, count);
        e.exitListeners.add(me, count);
        e.projectLoadedListeners.add(me, count);
        e.projectSavingListeners.add(me, count);
    }
};

TEST_F(EventServiceTest, ADestroyedPaneIsRemovedFromEveryList) {
    int paneCalls = 0, otherCalls = 0;
    auto pane = std::make_unique<Pane>(paneCalls);
    // Only the address of this variable matters; it serves as a second owner.
    int owner = 0;
    events.frameListeners.add(&owner, [&](int) { ++otherCalls; });
    notifyAll(events);
    EXPECT_EQ(paneCalls, 18);

    pane.reset();
    notifyAll(events);
    // The count stays at the 18 of the first round, one for each list, while the listener of the
    // other owner was called in both rounds.
    EXPECT_EQ(paneCalls, 18);
    EXPECT_EQ(otherCalls, 2);
}

TEST_F(EventServiceTest, ListenersRunInRegistrationOrderAndAreRemovedByOwner) {
    std::vector<std::string> calls;
    int a = 0, b = 0;
    events.sceneListeners.add(&a, [&](int scene) { calls.push_back("a1:" + std::to_string(scene)); });
    events.sceneListeners.add(&b, [&](int scene) { calls.push_back("b:" + std::to_string(scene)); });
    events.sceneListeners.add(&a, [&](int scene) { calls.push_back("a2:" + std::to_string(scene)); });
    events.sceneListeners.notify(3);
    // Both of a's listeners go with one call, although b's was added between them.
    events.removeListeners(&a);
    events.sceneListeners.notify(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1:3", "b:3", "a2:3", "b:4"}));
}

TEST_F(EventServiceTest, AThrowingListenerEndsTheNotificationAndReachesTheNotifier) {
    std::vector<int> calls;
    int owner = 0;
    events.frameListeners.add(&owner, [&](int) { calls.push_back(1); });
    events.frameListeners.add(&owner, [&](int frame) {
        if (frame == 0)
            throw std::runtime_error("listener failed");
        calls.push_back(2);
    });
    events.frameListeners.add(&owner, [&](int) { calls.push_back(3); });
    // The exception comes out of notify itself, and the third listener is not reached. The list
    // stays usable: the next round calls all three, which adds 1, 2, 3 to the 1 from before.
    EXPECT_THROW(events.frameListeners.notify(0), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    events.frameListeners.notify(1);
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 2, 3}));
}

// A listener that destroys a pane (or registers one) while a list is being notified.
TEST_F(EventServiceTest, ListenersChangedDuringANotificationTakeEffectSafely) {
    std::vector<std::string> calls;
    int first = 0, removed = 0, added = 0;
    // The first listener removes one that is still to come in this round and adds another. The
    // removed one is skipped at once, while the added one waits for the next notification.
    events.layerListeners.add(&first, [&] {
        calls.push_back("first");
        events.removeListeners(&removed);
        events.layerListeners.add(&added, [&] { calls.push_back("added"); });
    });
    events.layerListeners.add(&removed, [&] { calls.push_back("removed"); });
    events.layerListeners.notify();
    // Otherwise the second round would run it again and register "added" once more.
    events.removeListeners(&first);
    events.layerListeners.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(EventInstance, FailsWithoutTheService) {
    // A plain TEST without the fixture, so no service exists; if one did, the constructor below
    // would not fail.
    ASSERT_EQ(EventService::instance(), nullptr);
    try {
        Event::EventInstance instance;
        ADD_FAILURE() << "made without a service";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "singleton instance not created.");
    }
}

struct RecordedRequest : Event::EditSectionRequest {
    bool ran = false;
};

// Stands for the services above the event service: records what the commands 3, 5, 6, 7 and 9 ask of
// them, each line led by the tag.
class RecordingTargets : public Event::EditSectionCaller,
                         public System::ErrorDialogs,
                         public Event::LayoutUpdater,
                         public Event::OutputEnd {
public:
    explicit RecordingTargets(std::vector<std::string>& calls, std::string tag = {})
        : calls_(calls), tag_(std::move(tag)) {}

    void callEditSection(Event::EditSectionRequest& request) override {
        // The cast holds because the tests here only ever post or send a RecordedRequest.
        static_cast<RecordedRequest&>(request).ran = true;
        record("edit section");
    }
    void showException(const std::string& text) override { record("exception " + text); }
    void showError(const std::u16string& text) override {
        // Each UTF-16 unit is narrowed to one char, which is right only for ASCII text such as the
        // tests use.
        record("error " + std::string(text.begin(), text.end()));
    }
    void updateLayout() override { record("layout"); }
    void outputFileEnd() override { record("output end"); }

private:
    void record(const std::string& call) { calls_.push_back(tag_ + call); }

    std::vector<std::string>& calls_;
    std::string tag_;
    // A provider registers the object for one interface while it lives. The four are declared
    // last, so the list reference and the tag are set before a command can arrive and are still
    // there when the registrations end.
    System::Provider<Event::EditSectionCaller> editSection_{*this};
    System::Provider<System::ErrorDialogs> dialogs_{*this};
    System::Provider<Event::LayoutUpdater> layout_{*this};
    System::Provider<Event::OutputEnd> output_{*this};
};

// Posts each of the commands that go to the services above, with its payload.
void postTargetCommands(EventService& events, const std::shared_ptr<RecordedRequest>& request) {
    events.postEventCommand(EventCommandType::EditSection, request);
    events.postEventCommand(EventCommandType::ExceptionDialog,
                            std::make_exception_ptr(std::runtime_error("caught elsewhere")));
    // The percent signs must arrive unchanged, which shows that the text is not used as a format.
    events.postEventCommand(EventCommandType::ErrorDialog, std::u16string(u"100% done %s"));
    events.postEventCommand(EventCommandType::UpdateLayout);
    events.postEventCommand(EventCommandType::OutputFileEnd);
}

TEST_F(EventServiceTest, PostedCommandsReachTheirListenersAndTargets) {
    std::vector<std::string> calls;
    RecordingTargets targets(calls);
    int owner = 0;
    events.videoRenderedListeners.add(&owner, [&](Render::RenderTaskType type, int frame) {
        calls.push_back("video " + std::to_string(static_cast<int>(type)) + " " + std::to_string(frame));
    });
    events.audioRenderedListeners.add(&owner, [&](Render::RenderTaskType type, int frame) {
        calls.push_back("audio " + std::to_string(static_cast<int>(type)) + " " + std::to_string(frame));
    });
    events.waveformListeners.add(&owner, [&] { calls.push_back("waveform"); });

    auto request = std::make_shared<RecordedRequest>();
    events.postEventCommand(EventCommandType::VideoRendered, 12);
    events.postEventCommand(EventCommandType::AudioRendered, 13);
    events.postEventCommand(EventCommandType::WaveformLoaded);
    postTargetCommands(events, request);
    // Posting only queues, even on the UI thread, so nothing has run until runPosted.
    EXPECT_TRUE(calls.empty());
    runPosted();

    // The commands run in the order they were posted. The number posted with the two render
    // commands arrives as the frame, and the type comes out as 1.
    EXPECT_EQ(calls, (std::vector<std::string>{"video 1 12", "audio 1 13", "waveform", "edit section",
                                               "exception caught elsewhere", "error 100% done %s", "layout",
                                               "output end"}));
    EXPECT_TRUE(request->ran);
}

// With no RecordingTargets made, the commands for the services above have nowhere to go: no
// exception, no log line, and the request is left alone.
TEST_F(EventServiceTest, CommandsWithoutAProviderAreDroppedQuietly) {
    TestSupport::LogCapture log;
    auto request = std::make_shared<RecordedRequest>();
    postTargetCommands(events, request);
    EXPECT_NO_THROW(runPosted());
    EXPECT_FALSE(request->ran);
    EXPECT_TRUE(log.lines().empty());
}

// A command finds its provider when it runs: a double made later answers in place of the real one, and
// once it goes the real one answers again.
TEST_F(EventServiceTest, TheNewestLivingProviderTakesACommandWhenItRuns) {
    std::vector<std::string> calls;
    RecordingTargets real(calls, "real ");
    {
        RecordingTargets fake(calls, "fake ");
        events.postEventCommand(EventCommandType::UpdateLayout);
        runPosted();
        // Posted while the fake still lives but run after it has gone, so the real one gets it.
        // The provider is looked up when the command runs, not when it is posted.
        events.postEventCommand(EventCommandType::OutputFileEnd);
    }
    runPosted();
    EXPECT_EQ(calls, (std::vector<std::string>{"fake layout", "real output end"}));
}

TEST_F(EventServiceTest, AnUnknownCommandLogsAWarningAndDoesNothingElse) {
    TestSupport::LogCapture log;
    std::vector<std::string> calls;
    RecordingTargets targets(calls);
    events.postEventCommand(static_cast<EventCommandType>(12));
    runPosted();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.of(System::Log::Type::Warn),
              std::vector<std::string>{
                  "Event::EventService::processEventCommandMessage: unknown EventCommandType."});
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(EventServiceTest, CommandsStillQueuedWhenTheServiceGoesAreDropped) {
    std::vector<std::string> calls;
    RecordingTargets targets(calls);
    {
        // The targets outlive this second service, so an empty list below means that the command
        // was dropped with its service and not for lack of a provider.
        EventService other(ui);
        other.postEventCommand(EventCommandType::UpdateLayout);
    }
    runPosted();
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventServiceTest, AWorkersExceptionIsThrownOnTheUiThreadWithItsText) {
    TestSupport::LogCapture log;
    Worker::WorkerThread worker("RenderVideoWorker");
    std::atomic<bool> nextRan{false};
    worker.pushTask(1, [] { throw std::runtime_error("out of video memory"); });
    worker.pushTask(2, [&] { nextRan = true; });
    // By the time this returns the first task has failed, so its exception is already on its way
    // to the UI thread when the loop runs. The second task shows that the worker goes on after a
    // failure.
    worker.waitAll();
    EXPECT_TRUE(nextRan);

    try {
        runPosted();
        FAIL() << "the loop ended normally";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "out of video memory");
    }
    // The log names the worker, while the exception that comes out of the loop carries only the
    // original text.
    EXPECT_EQ(log.of(System::Log::Type::Error),
              std::vector<std::string>{
                  "Worker::WorkerThread::processTask: [RenderVideoWorker] exception.\nout of video memory"});
}

TEST_F(EventServiceTest, SentCommandsHaveRunWhenTheSendReturnsAndPostsKeepTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    // The list needs no lock, because the posted functions that fill it run one after the other on
    // the UI thread.
    std::vector<std::pair<int, int>> order; // UI thread only: (thread, step)
    int owner = 0;
    events.waveformListeners.add(&owner, [] {});
    struct UiThreadCheck : Event::EditSectionCaller {
        explicit UiThreadCheck(Platform::Ui::UiLoop& loop) : loop(loop) {}
        void callEditSection(Event::EditSectionRequest& request) override {
            // Noting the thread instead of plain true makes the test fail if a send runs its
            // command on the worker.
            static_cast<RecordedRequest&>(request).ran = loop.isUiThread();
        }
        Platform::Ui::UiLoop& loop;
        System::Provider<Event::EditSectionCaller> provider{*this};
    } caller(loop);
    std::atomic<int> finished{0}, sentAndRan{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Each round posts an even step before the send and the next odd step after it, so
                // every thread's own steps must arrive as 0, 1, 2 up to 49.
                loop.post([&, t, round] { order.emplace_back(t, 2 * round); });
                auto request = std::make_shared<RecordedRequest>();
                bool sent = events.sendEventCommand(EventCommandType::EditSection, request);
                // When the send returns true the request has been handled, so ran can be read here
                // without waiting.
                if (sent && request->ran)
                    ++sentAndRan;
                loop.post([&, t, round] { order.emplace_back(t, 2 * round + 1); });
            }
            // The last thread to finish ends the loop. By then every send has returned, so no
            // thread is left waiting for a loop that has stopped.
            if (++finished == kThreads)
                loop.post([&] { loop.quit(); });
        });
    // The loop must run before the threads are joined, since their sends wait for it.
    loop.run();
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(sentAndRan.load(), kThreads * kRounds);
    std::vector<int> next(kThreads, 0);
    // Threads may interleave freely, so the order is checked with one counter for each.
    for (auto [thread, step] : order)
        EXPECT_EQ(step, next[thread]++);
}

// A picture of one colour per row, numbered from the top.
class RowImage : public System::ClipboardImage {
public:
    RowImage(std::uint32_t width, std::uint32_t height, std::uint32_t format)
        : m_width(width), m_height(height), m_format(format) {}
    std::uint32_t width() const override { return m_width; }
    std::uint32_t height() const override { return m_height; }
    std::uint32_t format() const override { return m_format; }
    void convertToDIB(const System::BitmapInfoHeader& header, std::byte* destination) const override {
        // The bytes per row come from the header, so any padding the caller planned is included.
        const std::uint32_t stride = header.sizeImage / m_height;
        // The picture is stored bottom row first: with two rows, row 0 goes to the second place
        // and row 1 to the start.
        for (std::uint32_t row = 0; row < m_height; ++row)
            std::memset(destination + stride * (m_height - 1 - row), static_cast<int>(0x10 + row), stride);
    }

private:
    std::uint32_t m_width, m_height, m_format;
};

QByteArray clipboardBmp() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // With no data on the clipboard the result is empty, so a size check fails instead of
    // crashing.
    return data ? data->data("image/bmp") : QByteArray();
}

// The render worker that copies a frame to the clipboard sends the picture while the UI thread waits for
// that very worker (stopping playback waits for it, or the UI thread queues into its full queue).
// Waiting for each other would never end; the picture arrives once the loop runs again.
TEST_F(EventServiceTest, ASendFromAWorkerTheUiThreadWaitsForArrivesLater) {
    enum class UiWait { WaitAll, FullQueue, Stop };
    for (UiWait wait : {UiWait::WaitAll, UiWait::FullQueue, UiWait::Stop}) {
        SCOPED_TRACE(static_cast<int>(wait));
        // The text marks the clipboard: as long as it can be read back, the picture has not
        // arrived.
        System::Clipboard::setText(u"before");
        Worker::WorkerThread worker("RenderVideoWorker");
        // Room for one task only, so the pushes in the FullQueue case have to wait until the first
        // task has ended.
        worker.bound().setMax(1);
        Sync::Event started;
        // Sent starts as true, so the false checked below must come from the send itself.
        std::atomic<bool> sendReturned{false}, sent{true};
        worker.pushTask(1, [&] {
            started.set();
            // The picture is shared because the command outlives the task that sent it: it stays
            // queued after the worker has stopped.
            sent = events.sendEventCommand(EventCommandType::ClipboardImage,
                                           std::make_shared<const RowImage>(3, 2, 87));
            sendReturned = true;
        });
        // The task must be running before the UI thread starts to wait, or the two would not be
        // waiting for each other.
        started.wait();
        switch (wait) {
        case UiWait::WaitAll:
            worker.waitAll();
            break;
        case UiWait::FullQueue:
            worker.pushTask(2, [] {});
            worker.pushTask(3, [] {});
            break;
        case UiWait::Stop:
            worker.stop();
            break;
        }
        std::u16string text;
        EXPECT_TRUE(System::Clipboard::getText(text));
        worker.stop();
        EXPECT_TRUE(sendReturned);
        // False means that the send gave up waiting, not that the picture is lost; the command is
        // still queued and runs below.
        EXPECT_FALSE(sent);

        runPosted();
        EXPECT_FALSE(System::Clipboard::getText(text));
        // The file is a 14-byte file header, a 40-byte info header and two rows of 12 bytes.
        EXPECT_EQ(clipboardBmp().size(), 14 + 40 + 2 * 12);
    }
}

TEST_F(EventServiceTest, APictureSentFromAWorkerReachesTheClipboard) {
    System::Clipboard::setText(u"before");
    std::atomic<bool> sent{false};
    std::thread renderer([&] {
        // Here the UI loop is running, so the send waits for its command and returns true. Only
        // then does the thread post the quit, so the loop cannot end before the picture is in
        // place.
        sent = events.sendEventCommand(EventCommandType::ClipboardImage,
                                       std::make_shared<const RowImage>(2, 2, 88));
        loop.post([&] { loop.quit(); });
    });
    loop.run();
    renderer.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(clipboardBmp().size(), 14 + 40 + 2 * 8);
}

} // namespace
