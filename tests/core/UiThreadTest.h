#pragma once

#include "platform/ui/UiLoop.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>

namespace TestSupport {

struct WithUiApplication {
    WithUiApplication() { ensureUiApplication(); }
};

// A test on the UI thread with its own loop, made once the application object exists.
class UiThreadTest : public testing::Test, private WithUiApplication {
protected:
    // Runs the loop until everything posted so far has run; rethrows what a command threw.
    void runPosted() {
        loop.post([this] { loop.quit(); });
        loop.run();
    }

    Platform::Ui::UiLoop loop;
};

} // namespace TestSupport
