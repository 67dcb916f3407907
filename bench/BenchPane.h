#pragma once

// What an offscreen pane bench runs on: a scratch folder, the UI thread as the only thread, input devices
// and a window that do nothing, and a window service that gives the pane a fixed area of one picture.
#include "controls/WindowClient.h"
#include "controls/WindowResourceSet.h"
#include "core/Provider.h"
#include "core/Timer.h"
#include "core/UiThread.h"
#include "media/RenderTarget.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace Bench {

// A folder under the temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelto-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The UI thread is the bench's only thread, and nothing waits on a timer: the paint is called directly.
class BenchUiThread : public System::UiThread, public System::UiTimers {
public:
    bool isUiThread() const override { return true; }
    void post(std::function<void()> function) override { function(); }
    bool send(std::function<void()> function) override {
        function();
        return true;
    }
    bool beginBlockingWait() override { return true; }
    void endBlockingWait() override {}
    unsigned setTimer(unsigned id, int, TimerProc) override { return id != 0 ? id : 1; }
    bool killTimer(unsigned) override { return true; }

private:
    System::Provider<System::UiThread> threadProvider_{*this};
    System::Provider<System::UiTimers> timersProvider_{*this};
};

class Devices : public Platform::Ui::InputDevices {
public:
    uint64_t tickCount() const override { return 0; }
    Platform::Ui::Point cursorPos() const override { return {-1, -1}; }
    void setCursorPos(Platform::Ui::Point) override {}
    bool isKeyDown(uint32_t) const override { return false; }
    std::optional<Platform::Ui::Rgb> screenPixel(Platform::Ui::Point) const override { return std::nullopt; }
    bool setCursor(int) override { return true; }
};

class HeadlessWindow : public Platform::Ui::HostWindow {
public:
    void setCapture() override {}
    void releaseCapture() override {}
    bool hasFocus() const override { return false; }
    void setFocus() override {}
    void trackMouse(bool) override {}
    bool isForeground() const override { return false; }
    void setForeground() override {}
    Platform::Ui::Point clientToScreen(Platform::Ui::Point point) const override { return point; }
    void setImeEnabled(bool) override {}
};

// One main window whose picture the pane fills from its corner, over the area given.
class PaneWindowService : public Window::ClientService {
public:
    PaneWindowService(Platform::Ui::HostWindow& window, Media::RenderTarget& root,
                      Window::WindowResourceSet& resources, Window::Rect area)
        : window_(window), root_(root), resources_(resources), area_(area) {}

    Platform::Ui::HostWindow* mainWindow() override { return &window_; }
    Media::RenderTarget& windowTarget(Platform::Ui::HostWindow*) override { return root_; }
    Window::WindowResourceSet& windowResources(Platform::Ui::HostWindow*) override { return resources_; }
    Platform::Ui::HostWindow* hostWindow(Window::WindowClient&) override { return &window_; }
    void addClient(Window::WindowClient&) override {}
    void removeClient(Window::WindowClient&) override {}
    void updateClientRect(Window::WindowClient& client, bool) override { client.setClientRect(area_); }
    void appendWindowItems(Window::WindowClient&, Window::PopupMenu&) override {}
    void showWindowMenu(Window::WindowClient&) override {}

private:
    Platform::Ui::HostWindow& window_;
    Media::RenderTarget& root_;
    Window::WindowResourceSet& resources_;
    Window::Rect area_;
    System::Provider<Window::ClientService> provider_{*this};
};

} // namespace Bench
