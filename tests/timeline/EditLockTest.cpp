#include "timeline/EditLock.h"

#include "core/BusyNote.h"
#include "core/Error.h"
#include "core/Provider.h"
#include "support/UiAdapters.h"
#include "support/UiApplication.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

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

// A writer waits for readers as long as their work moves on, even far past the patience; a reader whose
// work stops moving (inside one call that never returns) refuses it once the patience has passed since its
// last mark, naming what holds it and what to do, and its module loses its trust.
TEST(EditLockTest, AWriterWaitsForReadersThatMoveOnAndIsRefusedByOnesThatStop) {
    using namespace std::chrono_literals;
    struct Modules : System::HeldWorkListener {
        void workHeld(const std::vector<std::u16string>& modules) override { told = modules; }
        std::vector<std::u16string> told;
    } modules;
    const System::Provider<System::HeldWorkListener> provider(modules);
    const struct {
        const char* name;
        std::chrono::milliseconds moving; // how long the reader's work marks progress
        bool stops;                       // then it stays inside a call
    } rows[] = {
        {"moving on past the patience", Edit::EditLock::Patience + 1500ms, false},
        {"stopping inside a call", 500ms, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        modules.told.clear();
        Edit::EditLock lock;
        std::promise<void> reading, released;
        std::shared_future<void> release = released.get_future().share();
        std::thread renderer([&] {
            lock.lock_shared();
            reading.set_value();
            const auto until = std::chrono::steady_clock::now() + row.moving;
            while (std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(100ms);
                System::markProgress();
            }
            if (row.stops) {
                const System::BusyNote call(u"plug-in Held (table.func_proc_video)", u"/plugins/held.zef2");
                release.wait_for(Edit::EditLock::Patience * 3);
            }
            lock.unlock_shared();
        });
        reading.get_future().wait();
        const auto begun = std::chrono::steady_clock::now();
        std::string refusal;
        try {
            lock.lock();
            lock.unlock();
        } catch (const System::Error::Refusal& refused) {
            refusal = refused.what();
        }
        const auto waited = std::chrono::steady_clock::now() - begun;
        released.set_value();
        renderer.join();
        EXPECT_GE(waited, row.moving);
        if (!row.stops) {
            EXPECT_EQ(refusal, "");
            continue;
        }
        EXPECT_GE(waited, row.moving + Edit::EditLock::Patience - 200ms);
        EXPECT_NE(refusal.find("edit refused: a frame being rendered does not end."), std::string::npos)
            << refusal;
        EXPECT_NE(refusal.find("plug-in Held (table.func_proc_video)\nSave the project and restart the "
                               "editor. held.zef2 is not run at the next start unless you trust it again."),
                  std::string::npos)
            << refusal;
        EXPECT_EQ(modules.told, std::vector<std::u16string>{u"/plugins/held.zef2"});
    }
}
