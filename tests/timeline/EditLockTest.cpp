#include "timeline/EditLock.h"

#include "support/UiAdapters.h"
#include "support/UiApplication.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

// A render thread that reads the model and sends a command to the UI thread must not deadlock with
// an edit that the UI thread starts meanwhile: the send becomes a post that runs after the edit.
TEST(EditLockTest, ARenderThreadSendingToTheUiThreadDoesNotBlockAnEdit) {
    TestSupport::ensureUiApplication();
    App::UiLoopAdapter ui;
    Platform::Ui::UiLoop& loop = ui.loop();
    Edit::EditLock lock;
    std::promise<void> reading;
    std::atomic<bool> sent{true}, ran{false};
    std::thread renderer([&] {
        lock.lock_shared();
        reading.set_value();
        sent = loop.send([&] { ran = true; });
        lock.unlock_shared();
    });
    reading.get_future().wait();
    lock.lock();
    lock.unlock();
    renderer.join();
    EXPECT_FALSE(sent);
    EXPECT_FALSE(ran);

    loop.post([&] { loop.quit(); });
    loop.run();
    EXPECT_TRUE(ran);
}
