#pragma once

#include "support/UiAdapters.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>

namespace TestSupport {

struct WithUiApplication {
    WithUiApplication() { ensureUiApplication(); }
};

// A test on the UI thread with its own loop, installed for the core as the application installs it, made
// once the application object exists.
class UiThreadTest : public testing::Test, private WithUiApplication {
protected:
    // Runs the loop until everything posted so far has run; rethrows what a command threw.
    void runPosted() {
        loop.post([this] { loop.quit(); });
        loop.run();
    }

    App::UiLoopAdapter ui;
    Platform::Ui::UiLoop& loop = ui.loop();
};

} // namespace TestSupport
