/*
 * Checks what an update scope does from its opening to its end, and that its lock keeps readers on
 * other threads away from half-made edits. The tests set flags on a scope and let it end. The
 * recording views and the listeners then append short words to one shared list, whose content and
 * order are compared. Most scopes sit in a block of their own, because the panes and listeners are
 * called only when the scope ends. The last tests use the lock alone, with plain threads.
 */
#include "TimelineFixture.h"
#include "timeline/EditLock.h"
#include "timeline/EditTargets.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace Edit;

namespace {

// Stands for the movie player, the setting panes and the shell: records each call by a short name.
class RecordingViews : public PlaybackControl,
                       public ObjectSettingView,
                       public TimeSettingView,
                       public ColorSettingView,
                       public TextSettingView,
                       public FailureCarrier {
public:
    // The list belongs to the fixture, so that the fixture's event listeners and these views write
    // into one sequence.
    explicit RecordingViews(std::vector<std::string>& calls) : calls(calls) {}

    void stopPlayback() override { calls.push_back("stop"); }
    void resetSectionGauge() override { calls.push_back("gauge"); }
    void rebuildSetting() override { calls.push_back("rebuild"); }
    void refreshSetting() override { calls.push_back("refresh"); }
    void refreshTimeSetting(const ObjectHandle& object) override {
        calls.push_back("time");
        // Kept apart from the word list, so that a test can check which object the pane was given.
        timeObject = object;
    }
    void refreshColorSetting() override { calls.push_back("color"); }
    void refreshTextSetting() override { calls.push_back("text"); }
    void carryFailure(std::exception_ptr failure) override { carried = failure; }

    std::vector<std::string>& calls;
    ObjectHandle timeObject;
    std::exception_ptr carried;

private:
    // Each provider offers this one object under one of its interfaces for as long as it lives.
    // They are declared last, so they are made after the data the calls write to and destroyed
    // before it.
    System::Provider<PlaybackControl> playback_{*this};
    System::Provider<ObjectSettingView> setting_{*this};
    System::Provider<TimeSettingView> time_{*this};
    System::Provider<ColorSettingView> color_{*this};
    System::Provider<TextSettingView> text_{*this};
    System::Provider<FailureCarrier> carrier_{*this};
};

class UpdateSectionTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        // The fixture's address is the key under which a test can remove these listeners again.
        // They use calls, which outlives them because TearDown resets the event service before the
        // members are destroyed.
        events->objectUpdatedListeners.add(this, [this](const ObjectHandle&) { calls.push_back("object"); });
        events->focusObjectListeners.add(
            this, [this](const ObjectHandle& object) { calls.push_back(object ? "focus" : "focus none"); });
    }

    // Whether a render thread could read now.
    bool readable() {
        // The read happens on a second thread, since a thread inside an update scope can't open a
        // read scope of its own. If the lock were still held, the test would hang in join and not
        // get false.
        std::atomic<bool> result{false};
        std::thread([&] {
            ReadSection read(*edit);
            result = read.scene != nullptr;
        }).join();
        return result;
    }

    // The order of these three matters: views binds to calls, and carried binds to a member of
    // views.
    std::vector<std::string> calls;
    RecordingViews views{calls};
    std::exception_ptr& carried = views.carried;
};

TEST_F(UpdateSectionTest, ScopeWithoutFlagsOnlyStopsPlaybackAndLocks) {
    {
        UpdateSection scope = edit->beginUpdate();
        EXPECT_TRUE(scope.holdsLock());
        EXPECT_EQ(scope.scene, edit->currentScene());
    }
    // Opening the scope stops playback; with no flag set, its end calls no pane and no listener.
    EXPECT_EQ(calls, std::vector<std::string>{"stop"});
    EXPECT_TRUE(readable());
}

TEST_F(UpdateSectionTest, RemovedFocusObjectIsDroppedAndNotifiedOnce) {
    auto object = make(u"画像ファイル", 0, 0, 9);
    // The focus is set directly on the scene, so no word is recorded for it, and the single "focus
    // none" below comes from the end of the scope.
    scene().focusObject = object;
    {
        UpdateSection scope = edit->beginUpdate();
        scope.layoutObjects = true;
        object->layer = -1;
        // The layer is named by its number because object->layer is already -1 here.
        scene().getLayer(0).needRemove = true;
    }
    EXPECT_FALSE(scene().focusObject);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "focus none"}));
    EXPECT_TRUE(scene().getLayer(0).objects.empty());
}

// Each row pairs a flag with the word its pane records. Setting one flag at a time shows that it
// reaches its own pane and no other.
TEST_F(UpdateSectionTest, EachPaneFlagReachesItsPane) {
    struct Case {
        bool UpdateSection::*flag;
        const char* call;
    } cases[] = {
        {&UpdateSection::resetSectionGauge, "gauge"},   {&UpdateSection::rebuildSetting, "rebuild"},
        {&UpdateSection::refreshSetting, "refresh"},    {&UpdateSection::refreshTimeSetting, "time"},
        {&UpdateSection::refreshColorSetting, "color"}, {&UpdateSection::refreshTextSetting, "text"},
    };
    auto object = make(u"画像ファイル", 0, 0, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        calls.clear();
        {
            UpdateSection scope = edit->beginUpdate();
            scope.*c.flag = true;
            // The object alone causes no call: notifyObject isn't set, so "object" must not appear
            // in the list.
            scope.object = object;
        }
        EXPECT_EQ(calls, (std::vector<std::string>{"stop", c.call}));
    }
    EXPECT_EQ(views.timeObject, object) << "the time pane is told the scope's object";
}

TEST_F(UpdateSectionTest, RebuildWinsOverRefresh) {
    {
        UpdateSection scope = edit->beginUpdate();
        scope.rebuildSetting = true;
        scope.refreshSetting = true;
        scope.notifyObject = true;
    }
    // A rebuild makes the refresh needless, so only the rebuild is called. The object listeners
    // come after the panes.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "rebuild", "object"}));
}

TEST_F(UpdateSectionTest, ListenersRunWithoutTheLockAndMayOpenAScope) {
    int nested = 0;
    events->objectUpdatedListeners.add(&nested, [&](const ObjectHandle&) {
        EXPECT_TRUE(readable());
        // Only the first call opens another scope; without this check each notification would
        // cause the next one without end. The outer scope makes the first call and the inner scope
        // the second, which gives 2.
        if (nested++ == 0) {
            UpdateSection inner = edit->beginUpdate();
            inner.notifyObject = true;
        }
    });
    {
        UpdateSection scope = edit->beginUpdate();
        scope.notifyObject = true;
    }
    EXPECT_EQ(nested, 2);
}

// The exception destroys the scope on its way out, and that still commits the recorded change of
// the end from 9 to 20. The half-finished edit can therefore be undone.
TEST_F(UpdateSectionTest, AnEditThatThrowsStillCommitsWhatItRecorded) {
    auto object = make(u"画像ファイル", 0, 0, 9);
    try {
        UpdateSection scope = edit->beginUpdate();
        undo->beginRecord(scope);
        undo->add<ObjectUndoUpdate>(object);
        object->end = 20;
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(scene().undoHistory.steps.size(), 1u);
    EXPECT_TRUE(readable());
}

// A listener that throws makes the end of the scope fail. Called directly, end passes the failure
// to its caller; in a destructor during another exception it can't, so the failure goes to the
// carrier.
TEST_F(UpdateSectionTest, AFailingEndReleasesTheLockAndCarriesTheFailure) {
    events->objectUpdatedListeners.remove(this);
    events->objectUpdatedListeners.add(
        this, [](const ObjectHandle&) { throw std::runtime_error("listener failed"); });
    {
        UpdateSection scope = edit->beginUpdate();
        scope.notifyObject = true;
        scope.refreshTimeSetting = true;
        EXPECT_THROW(scope.end(), std::runtime_error);
        EXPECT_FALSE(scope.isOpen());
        // The failed end has already closed the scope, so this call does nothing, and "time"
        // appears only once in the list below.
        scope.end();
    }
    EXPECT_TRUE(readable());
    // The caller has received the exception from end, so it isn't reported a second time through
    // the carrier.
    EXPECT_FALSE(carried);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "time"}));

    try {
        UpdateSection scope = edit->beginUpdate();
        scope.notifyObject = true;
        // The scope now ends while this exception is on its way. A second one leaving the
        // destructor would terminate the program, so the logic_error goes on to the catch and the
        // listener's runtime_error is carried.
        throw std::logic_error("edit failed");
    } catch (const std::logic_error&) {
    }
    // Rethrowing an empty exception pointer is undefined, so the test stops here if nothing was
    // carried.
    ASSERT_TRUE(carried);
    EXPECT_THROW(std::rethrow_exception(carried), std::runtime_error);
    EXPECT_TRUE(readable());
}

TEST_F(UpdateSectionTest, ListenersOwnedByTheScopeGoWithIt) {
    int called = 0;
    {
        UpdateSection scope = edit->beginUpdate();
        // With the scope's address as its key, the listener still hears the scope's own
        // notification and is then removed. The notify after the block finds it gone, so the count
        // stays at 1.
        events->sceneListeners.add(&scope, [&](int) { ++called; });
        scope.notifyScene = true;
        scope.sceneId = 4;
    }
    EXPECT_EQ(called, 1);
    events->sceneListeners.notify(4);
    EXPECT_EQ(called, 1);
}

// The lock would wait for its own thread's update scope.
TEST_F(UpdateSectionTest, ScopeInsideAnUpdateScopeFailsInsteadOfHanging) {
    // Both kinds of inner scope must throw at once, while the outer scope keeps its lock and can
    // still end normally.
    const struct {
        const char* inner;
        std::function<void(EditService&)> begin;
    } cases[] = {
        {"update scope", [](EditService& service) { service.beginUpdate(); }},
        {"read scope", [](EditService& service) { service.beginRead(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        UpdateSection outer = edit->beginUpdate();
        EXPECT_THROW(c.begin(*edit), std::runtime_error);
        EXPECT_TRUE(outer.holdsLock());
        outer.end();
        EXPECT_TRUE(readable());
        // The failed scope left nothing behind on this thread either.
        {
            ReadSection read = edit->beginRead();
            EXPECT_EQ(read.scene, edit->currentScene());
        }
        // A new update scope on the same thread has to open as if the failed one had never been
        // tried. It ends with the loop's turn, before the next case opens its own.
        UpdateSection again = edit->beginUpdate();
        EXPECT_TRUE(again.holdsLock());
    }
}

TEST_F(UpdateSectionTest, ReadScopeKeepsItsScene) {
    // Held by pointer so that it can be closed before the update scope opens on the same thread.
    auto read = std::make_unique<ReadSection>(*edit);
    const auto before = read->scene;
    read.reset();
    {
        UpdateSection scope = edit->beginUpdate();
        // The open scope stays with the scene it began with, although the current scene changes
        // under it. Only the next scope sees scene 1.
        edit->setCurrentScene(edit->project.findOrCreateScene(1));
        EXPECT_EQ(scope.scene, before);
    }
    ReadSection after(*edit);
    EXPECT_EQ(after.scene->id, 1);
}

// Three readers check the layers again and again while this thread moves objects about. The edits
// pass through invalid states on purpose, and a reader that saw one would count it as broken.
TEST_F(UpdateSectionTest, RenderReadersNeverSeeAnEditHalfDone) {
    std::vector<ObjectHandle> objects;
    for (int32_t i = 0; i < 8; ++i)
        objects.push_back(make(u"画像ファイル", 0, i * 10, i * 10 + 9));
    // Whether every slot is sorted, free of overlaps and lists only its own objects.
    const auto consistent = [](const Scene& scene) {
        for (int32_t layer = 0; layer < scene.layerCount(); ++layer) {
            const LayerSlot& slot = scene.getLayer(layer);
            for (size_t k = 0; k < slot.objects.size(); ++k) {
                if (slot.objects[k]->layer != layer)
                    return false;
                // The end frame belongs to the object, so a next object may start at end + 1 at
                // the earliest: 0 to 9 followed by 10 to 19 is fine, while a start at 9 overlaps.
                if (k > 0 && slot.objects[k - 1]->end >= slot.objects[k]->start)
                    return false;
            }
        }
        return true;
    };
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::atomic<int64_t> broken{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                ReadSection read(*edit);
                if (!consistent(*read.scene))
                    ++broken;
                ++reads;
            }
        });
    }
    // Waits for a first read, so that the edits don't all finish before a reader has started.
    while (reads == 0)
        std::this_thread::yield();
    for (int32_t round = 0; round < 200; ++round) {
        UpdateSection scope = edit->beginUpdate();
        scope.layoutObjects = true;
        // The first object of layer 0 goes behind the last one; every other round it changes layers.
        Scene& current = *scope.scene;
        // Even rounds take the first object from layer 0 and odd rounds from layer 1, and each
        // moves it to the other layer.
        const int32_t from = round % 2;
        LayerSlot& slot = current.getLayer(from);
        if (slot.objects.empty())
            continue;
        const ObjectHandle object = slot.objects.front();
        const int32_t length = object->end - object->start;
        // With lastFrame at 79, the object on 0 to 9 goes to 80 to 89. Between this line and the
        // next its start lies behind its end, which readers must never see.
        object->start = current.lastFrame + 1;
        object->end = object->start + length;
        slot.needSort = true;
        LayerObjectManager::moveObjectToLayer(current, object, 1 - from);
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(broken, 0);
    EXPECT_TRUE(consistent(scene()));
}

TEST(EditLockTest, WaitingWriterBlocksNewReaders) {
    EditLock lock;
    // This shared lock keeps the writer waiting until the test releases it.
    lock.lock_shared();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.lock();
        written = true;
        lock.unlock();
    });
    // Until the writer waits, new readers still get in.
    while (lock.try_lock_shared())
        lock.unlock_shared();
    // The loop ends once a new reader is refused, which shows that the writer is waiting. It can't
    // have written yet, because the first shared lock is still held.
    EXPECT_FALSE(written);
    std::atomic<bool> lateReaderIn{false};
    std::thread lateReader([&] {
        lock.lock_shared();
        lateReaderIn = true;
        // The late reader asked after the writer began to wait, so it may get in only once the
        // writer is done.
        EXPECT_TRUE(written);
        lock.unlock_shared();
    });
    lock.unlock_shared();
    writer.join();
    lateReader.join();
    EXPECT_TRUE(lateReaderIn);
}

// Four readers keep taking the lock, so there may seldom be a moment without one. A lock that let
// new readers pass a waiting writer could hold up the loop below for good, and the test would
// hang.
TEST(EditLockTest, WriterIsNotStarvedByOverlappingReaders) {
    EditLock lock;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                lock.lock_shared();
                ++reads;
                lock.unlock_shared();
            }
        });
    }
    // A plain int is enough, since only this thread, as the writer, touches it.
    int shared = 0;
    for (int i = 0; i < 200; ++i) {
        lock.lock();
        ++shared;
        lock.unlock();
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(shared, 200);
}

} // namespace
