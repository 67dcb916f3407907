#include "core/Sync.h"
#include "core/WorkerThread.h"
#include "timeline/EditService.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace Edit;

namespace {

// Joins the threads, or ends the run with a message when they deadlocked instead of hanging until the
// test driver's time limit.
void joinOrAbort(std::thread& first, std::thread& second) {
    std::future<void> joined = std::async(std::launch::async, [&] {
        first.join();
        second.join();
    });
    if (joined.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
        return;
    std::fprintf(stderr, "the read scope, its task and the edit deadlocked\n");
    std::abort();
}

// A frame's reader waits for a task on the per-object thread while an edit queues for the lock, so new
// read scopes wait. The task reads through the borrowed scope: the reader and the task finish first,
// then the edit.
TEST(ReadSectionTest, TaskReadsThroughTheBorrowedScopeWhileAnEditWaits) {
    EditService edit;
    Worker::WorkerThread objectWorker("ReadSectionTestObjects");
    Sync::Event reading;
    Sync::Event editQueued;
    int32_t seenFrame = -1;
    std::thread renderer([&] {
        ReadSection read = edit.beginRead();
        reading.set();
        objectWorker.pushTask(1, [&, borrowed = BorrowedRead(read)] {
            editQueued.wait();
            seenFrame = borrowed.scene()->cursorFrame;
        });
        objectWorker.waitAll();
    });
    std::thread ui([&] {
        reading.wait();
        UpdateSection scope = edit.beginUpdate();
        scope.scene->cursorFrame = 7;
    });
    // The reader holds the lock until its task has run, so a pending update can only be waiting.
    while (!edit.updatePending())
        std::this_thread::yield();
    editQueued.set();
    joinOrAbort(renderer, ui);

    EXPECT_EQ(seenFrame, 0);
    EXPECT_EQ(edit.currentScene()->cursorFrame, 7);
    EXPECT_FALSE(edit.updatePending());
}

// Scopes that would wait for their own thread once an edit queues: checked by assertions.
TEST(ReadSectionDeathTest, ScopeBegunInsideAReadScopeIsCaught) {
#ifdef NDEBUG
    GTEST_SKIP() << "checked by assertions only";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* inner;
        std::function<void(EditService&)> begin;
        const char* message;
    } cases[] = {
        {"read scope", [](EditService& edit) { ReadSection inner(edit); }, "read scope nested"},
        {"update scope", [](EditService& edit) { UpdateSection inner(edit); },
         "update scope begun inside a read scope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        EditService edit;
        ReadSection outer(edit);
        EXPECT_DEATH(c.begin(edit), c.message);
    }
}

} // namespace
