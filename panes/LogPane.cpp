/*
 * Shows the log service's lines in a dockable pane that can be scrolled, copied and cleared. A
 * timer in the view compares the service's change count with the last one seen; on a change it
 * jumps to the newest lines, has the pane adjust the scroll bar and paints. The view's firstLine
 * is the shared scroll state: the bar, the right-button drag and the timer write it, updateScroll
 * limits it, and each paint reads the lines it selects from the service again.
 */
#include "panes/LogPane.h"

#include "controls/SettingDialogs.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Clipboard.h"
#include "core/Provider.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "core/TextScan.h"
#include "media/Direct2DService.h"
#include "panes/SlotPane.h"
#include "render/CacheHooks.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Component {

namespace {

constexpr char16_t kTitle[] = u"ログ表示";

// Without a playback service this counts as not playing, so the log keeps refreshing.
bool playing() {
    const auto* playback = System::findService<Cache::PlaybackState>();
    return playback && playback->currentScenePlaying();
}

// The colour is packed as 0xRRGGBB: 0xff8000 gives 1.0, about 0.5 and 0.0, with full opacity.
Canvas::Color typeColour(const System::Log::Type& type) {
    const auto channel = [&](int shift) { return float((type.color >> shift) & 0xff) / 255.0f; };
    return {channel(16), channel(8), channel(0), 1.0f};
}

// Reads the service's lines under its lock; nothing without a service.
void readLines(const std::function<void(const System::LogService::ViewLines&, uint32_t)>& reader) {
    if (const System::LogService* log = System::LogService::instance())
        log->readViewLines(reader);
}

// The constructor takes this once as the top of both the view and the scroll bar.
int32_t titleHeight(const Window::WindowClient& pane) {
    return pane.layout.floating ? 0 : Setting::TitleHeaderHeight + 2;
}

} // namespace

std::u16string toDisplayText(std::string_view line) {
    std::string shown;
    size_t from = 0;
    // Copies the text between matches and resumes behind each one, so several lambdas in one line
    // are all shortened.
    while (const auto span = System::TextScan::findSpan<char>(line, "<lambda", ">::operator ()", from)) {
        shown.append(line, from, span->begin - from).append("<lambda>");
        from = span->end;
    }
    shown.append(line, from);
    if (!System::isValidUtf8(shown))
        return {};
    return System::toWideString(shown);
}

std::u16string copyText(const System::LogService::ViewLines& lines) {
    std::u16string text;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        text += toDisplayText(line->text) + u"\r\n";
    return text;
}

// ---- view ----

LogViewControl::LogViewControl(Window::ControlHost& host, LogComponent& owner, int32_t y)
    : WindowControlRenderTarget(host, 0, y, -Setting::ScrollBarSize, 0),
      format_([](std::shared_ptr<Media::WriteTextFormat>& made) {
          Resource::TextFormat::createFromSetting("Log", made);
      }),
      owner_(owner), lineHeight_(std::max(1, int32_t(std::ceil(format_.getLineHeight())))) {
    // The view has no mouse handlers of its own; wheel, right-button drag and menu are handled by
    // LogComponent.
    hitTestable = false;
}

LogViewControl::~LogViewControl() {
    // The timer's callback captures this, so it has to be gone before the view is.
    setRunning(false);
}

void LogViewControl::setRunning(bool running) {
    // procMove calls this at each layout; returning here keeps a running timer from being set up
    // again.
    if (running == running_)
        return;
    running_ = running;
    if (running) {
        timer_.setInterval(kRefreshMs);
        timer_.watch([this] { refresh(); });
        return;
    }
    timer_.watch({});
    timer_.clear();
}

void LogViewControl::procMove() {
    const Window::Rect& visible = visibleRect();
    // The extra line is the one cut off at the top edge: a height of 100 with lines of 18 gives 5
    // + 1. The constructor holds lineHeight_ to at least 1, so the division is defined.
    visibleLines = visible.height / lineHeight_ + 1;
    setRunning(!owner_.hidden() && visible.width > 0 && visible.height > 0);
}

void LogViewControl::refresh() {
    // Returns before the change count is read, so lines logged during playback are still noticed
    // at the first tick after it.
    if (playing())
        return;
    bool changed = false;
    readLines([&](const System::LogService::ViewLines& buffer, uint32_t changes) {
        changed = changes != seenChangeCount_;
        seenChangeCount_ = changes;
        lineCount = int32_t(buffer.size());
    });
    if (!changed)
        return;
    // One past the newest line on purpose: updateScroll pulls it back to the last full page. It
    // also means that new lines end any scrolling back. Painting comes after readLines has
    // returned, since it reads the lines again itself.
    firstLine = lineCount;
    owner_.updateScroll();
    owner_.procPaint();
}

void LogViewControl::fetchLines() {
    lines_.clear();
    readLines([&](const System::LogService::ViewLines& buffer, uint32_t) {
        const int32_t count = int32_t(buffer.size());
        // The buffer starts with the newest line while firstLine counts from the oldest, so the
        // index is turned round. With 100 lines, 10 visible and firstLine 50, k runs from 40 to
        // 49. With 4 lines and firstLine -6, it starts at 0 and takes all four.
        for (int32_t k = std::max(count - firstLine - visibleLines, 0);
             k < count && int32_t(lines_.size()) < visibleLines; ++k)
            lines_.push_back({buffer[size_t(k)].type, toDisplayText(buffer[size_t(k)].text)});
    });
}

void LogViewControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    if (owner_.hidden() || visible.width < 1 || visible.height < 1)
        return;
    auto scope = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    fillRectangle(resources().brush(Window::BrushSlot::Background));
    fetchLines();
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto layout = Resource::TextLayout::create(format_, lines_[i].text);
        const float height = Resource::TextLayout::getMetrics(*layout).height;
        const Media::SolidColorBrush brush(typeColour(*lines_[i].type));
        drawTextLayout(*layout, 0.0f, float(visible.height - int32_t(i) * lineHeight_) - height, brush);
    }
}

// ---- pane ----

LogComponent::LogComponent()
    : WindowClientRenderTarget(kTitle, "Window.log", {0.0f, 0.7f, 1.0f, 1.0f, 4, false}, 1),
      openSettings([] { Dialog::LogSettingDialog().show(); }) {
    receivesContextMenu = true;
    receivesRButton = true;
    receivesWheel = true;
    const int32_t top = titleHeight(*this);
    const int32_t bar = Setting::ScrollBarSize;
    title_ = std::make_unique<Control::TitleHeaderControl>(controls, u"ログ");
    scrollBar_ = std::make_unique<Control::ScrollBarControl>(controls, -bar, top, bar, 0);
    scrollBar_->lineStep = kWheelLines;
    // The callback uses view_, which is made only after the bar, so it must not run during
    // construction.
    scrollBar_->onChange = [this](Control::ScrollBarControl&, int32_t start) {
        view_->firstLine = start;
        updateScroll();
        procPaint();
    };
    view_ = std::make_unique<LogViewControl>(controls, *this, top);
}

LogComponent::~LogComponent() {
    // The view goes first: its timer leads to updateScroll, which uses the scroll bar.
    view_.reset();
    scrollBar_.reset();
    title_.reset();
}

std::unique_ptr<LogComponent>& LogComponent::instance() {
    static std::unique_ptr<LogComponent> pane;
    return pane;
}

void LogComponent::updateScroll() {
    LogViewControl& view = *view_;
    const int32_t count = view.lineCount;
    // Only the upper end is limited here. With fewer lines than fit, the result is negative: 4
    // lines and 10 visible give -6, and the lines then sit at the bottom edge.
    view.firstLine = std::min(view.firstLine, count - view.visibleLines);
    scrollBar_->minimum = count == 0 ? -1 : 0;
    scrollBar_->maximum = count == 0 ? 0 : count - 1;
    scrollBar_->setPosition(scrollBar_->start(), scrollBar_->end());
    // The end is inclusive: firstLine 90 with 10 visible lines sets 90..99.
    scrollBar_->setPosition(view.firstLine, view.firstLine + view.visibleLines - 1);
}

void LogComponent::copyLog() {
    std::u16string text;
    // The text is built while the lines are being read, but the clipboard is set only after that
    // has finished.
    readLines([&](const System::LogService::ViewLines& lines, uint32_t) { text = copyText(lines); });
    System::Clipboard::setText(text);
}

void LogComponent::clearLog() {
    if (System::LogService* log = System::LogService::instance())
        log->clearViewLines();
    procPaint();
}

void LogComponent::onMouseWheel(int32_t x, int32_t y, int32_t delta) {
    const Window::Rect& bar = scrollBar_->visibleRect();
    // Shifts the position from the pane's client area to the bar's own, so the wheel scrolls from
    // anywhere over the pane.
    scrollBar_->onMouseWheel(x + clientRect().x - bar.x, y + clientRect().y - bar.y, delta);
}

void LogComponent::onRButtonDown(int32_t x, int32_t y) {
    mouseService().startDrag(x, y, Window::Cursor::SizeAll);
    dragStartLine_ = scrollBar_->start();
}

void LogComponent::onMouseDrag(int32_t, int32_t dy) {
    // dy counts from where the drag began, so the line is worked out from the saved start rather
    // than added up. Dragging down 36 with lines of 18 goes back two lines; less than a whole line
    // moves nothing.
    view_->firstLine = dragStartLine_ - dy / view_->lineHeight();
    updateScroll();
    procPaint();
}

void LogComponent::onContextMenu(int32_t, int32_t) {
    Window::PopupMenu menu;
    menu.insertItem(u"ログをコピー", [this] { copyLog(); });
    menu.insertItem(u"ログをクリア", [this] { clearLog(); });
    menu.insertSeparator();
    {
        Window::BaseMenu options(menu, u"オプション");
        options.insertItem(u"ログの設定", [this] { openSettings(); });
    }
    appendWindowMenu(menu);
    menu.show();
}

void LogComponent::procPaint() {
    if (hidden())
        return;
    auto scope = beginClientDraw();
    paintControls(controls);
}

void LogComponent::procMove() {
    // The layout comes first because updateScroll needs the visibleLines that the view's procMove
    // sets for the new size.
    layoutControls(controls);
    updateScroll();
}

void LogComponent::recreateClient() {
    remakeInSlot<LogComponent>("System::Singleton<class Component::LogComponent>::recreateInstance");
}

} // namespace Component
