/*
 * Checks that a window lock stops playback and disables the main window and floating frames while
 * it lives, then gives back the state it found. Fakes for the windows and the player are published
 * through providers, since the lock takes no arguments. They must be declared before the lock so
 * that they are still there when its destructor restores them.
 */
#include "controls/WindowLock.h"

#include "core/Provider.h"
#include "timeline/EditTargets.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using Window::LockableWindow;
using Window::WindowLock;

class FakeWindow : public LockableWindow {
public:
    explicit FakeWindow(bool enabled) : enabled(enabled) {}
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override { enabled = value; }
    void setForeground() override { ++foregrounds; }
    bool enabled;
    int foregrounds = 0;
};

struct Windows : Window::LockableWindows {
    // Returns null while no main window has been made, which is how a test covers that case.
    Window::LockableWindow* mainWindow() override { return main.get(); }
    // Builds a new list of borrowed pointers on each call; the frames stay owned by this struct.
    std::vector<LockableWindow*> floatingFrames() override {
        std::vector<LockableWindow*> list;
        for (auto& frame : frames)
            list.push_back(frame.get());
        return list;
    }
    std::unique_ptr<FakeWindow> main;
    std::vector<std::unique_ptr<FakeWindow>> frames;
    System::Provider<Window::LockableWindows> provider{*this};
};

struct Player : Edit::PlaybackControl {
    void stopPlayback() override { ++stops; }
    int stops = 0;
    System::Provider<Edit::PlaybackControl> provider{*this};
};

TEST(WindowLock, DisablesTheWindowsAndRestoresOnlyThoseThatWereEnabled) {
    struct Case {
        bool main;                // a main window exists
        bool mainEnabled;         //
        std::vector<bool> frames; // enabled at the start
    };
    // The cases mix enabled and disabled windows, leave out the main window, and leave out the
    // frames.
    for (const Case& c : {Case{true, true, {true, false, true}}, Case{true, false, {true}},
                          Case{false, false, {false, true}}, Case{true, true, {}}}) {
        Windows windows;
        if (c.main)
            windows.main = std::make_unique<FakeWindow>(c.mainEnabled);
        for (bool enabled : c.frames)
            windows.frames.push_back(std::make_unique<FakeWindow>(enabled));
        Player player;
        {
            // The inner scope ends the lock before the restored states are checked. Playback is
            // stopped by the constructor, so the count is already 1 here.
            WindowLock lock;
            EXPECT_EQ(player.stops, 1);
            if (c.main) {
                EXPECT_FALSE(windows.main->enabled);
            }
            for (const auto& frame : windows.frames)
                EXPECT_FALSE(frame->enabled);
        }
        if (c.main) {
            EXPECT_EQ(windows.main->enabled, c.mainEnabled);
            // The main window is brought to the front once, and just when the lock had disabled it
            // itself; one that was disabled beforehand is left alone.
            EXPECT_EQ(windows.main->foregrounds, c.mainEnabled ? 1 : 0);
        }
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(windows.frames[i]->enabled, c.frames[i]) << i;
    }
}

TEST(WindowLock, NestedLocksLeaveTheOuterOneToRestore) {
    Windows windows;
    windows.main = std::make_unique<FakeWindow>(true);
    windows.frames.push_back(std::make_unique<FakeWindow>(true));
    {
        WindowLock outer;
        { WindowLock inner; }
        EXPECT_FALSE(windows.main->enabled);
        EXPECT_FALSE(windows.frames[0]->enabled);
    }
    EXPECT_TRUE(windows.main->enabled);
    EXPECT_TRUE(windows.frames[0]->enabled);
}

TEST(WindowLock, WorksWithoutWindowsOrPlayer) {
    // With no provider declared, both construction and destruction have to cope with finding
    // neither windows nor a player.
    WindowLock lock;
    SUCCEED();
}

} // namespace
