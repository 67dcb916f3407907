#pragma once

#include "controls/ScrollBar.h"
#include "controls/TitleHeaderControl.h"
#include "controls/WindowRenderTarget.h"
#include "core/Log.h"
#include "core/LogService.h"
#include "core/Sync.h"
#include "media/TextFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Component {

// The text a log line shows: a lambda's call operator is named "<lambda>"; the line is read as UTF-8,
// and one that is not shows as empty.
std::u16string toDisplayText(std::string_view line);
// The whole buffer (newest first) as one text, oldest line first, each line ended by CR LF.
std::u16string copyText(const System::LogService::ViewLines& lines);

class LogComponent;

// The lines of the log, the newest at the bottom edge, each in its type's colour. While it is shown
// with a non-empty rectangle a 200 ms timer looks for new lines. UI thread only.
class LogViewControl : public Window::WindowControlRenderTarget {
public:
    struct Line {
        const System::Log::Type* type;
        std::u16string text;
    };

    static constexpr int kRefreshMs = 200;

    LogViewControl(Window::ControlHost& host, LogComponent& owner, int32_t y);
    ~LogViewControl() override;

    void procPaint() override;
    void procMove() override;
    // The timer's work: follows new lines to the newest, unless playback runs.
    void refresh();

    int32_t lineHeight() const { return lineHeight_; }
    bool timerRunning() const { return running_; }
    // The lines of the last paint, the newest first.
    const std::vector<Line>& lines() const { return lines_; }

    int32_t firstLine = 0; // from the oldest line of the buffer; negative while the lines do not fill it
    int32_t visibleLines = 1;
    int32_t lineCount = 0;

private:
    void fetchLines();
    void setRunning(bool running);

    Resource::TextFormat format_; // "Log"
    LogComponent& owner_;
    int32_t lineHeight_;
    uint32_t seenChangeCount_ = 0;
    bool running_ = false;
    std::vector<Line> lines_;
    Sync::Timer timer_;
};

// The dockable pane "ログ表示": a title strip, the log view and its scroll bar, with a menu to copy or
// clear the log and to open its settings. One instance, made by start-up and held by instance(). UI
// thread only.
class LogComponent : public Window::WindowClientRenderTarget {
public:
    static constexpr int32_t kWheelLines = 3;

    LogComponent();
    ~LogComponent() override;

    static std::unique_ptr<LogComponent>& instance();

    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onRButtonDown(int32_t x, int32_t y) override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void onContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override;
    void recreateClient() override;

    // Pulls the first line back to the last page and sets the bar to the shown lines.
    void updateScroll();
    void copyLog();
    void clearLog();

    LogViewControl& view() { return *view_; }
    Control::ScrollBarControl& scrollBar() { return *scrollBar_; }

    // Opens the log settings; tests answer it themselves.
    std::function<void()> openSettings;

private:
    int32_t dragStartLine_ = 0;
    std::unique_ptr<Control::TitleHeaderControl> title_;
    std::unique_ptr<Control::ScrollBarControl> scrollBar_;
    std::unique_ptr<LogViewControl> view_;
};

} // namespace Component
