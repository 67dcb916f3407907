#pragma once

#include "platform/ui/HostWindow.h"
#include "platform/ui/KeyMap.h"
#include "platform/ui/Message.h"

#include <QImage>
#include <functional>
#include <memory>
#include <string>

class QCursor;
class QMenuBar;
class QWidget;

namespace Platform::Ui {

// A top-level window of the program: the main window or a floating frame. It owns a premultiplied image of
// its client area in device pixels that the program draws into at any time; update() shows what changed.
// Each input event becomes one message record for the window procedure. UI thread only.
class TopWindow final : public HostWindow {
public:
    // The procedure returns whether it used the message.
    using Procedure = std::function<bool(TopWindow& window, const Message& message)>;

    struct Options {
        TopWindow* owner = nullptr; // a floating frame stays above its owner, which outlives it
        bool caption = true;
        bool minimiseBox = true;
        bool menuBar = false;
        int minimumWidth = 0; // device pixels of the client area
        int minimumHeight = 0;
        std::u16string title;
    };

    TopWindow(const Options& options, Procedure procedure);
    ~TopWindow() override;
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;

    // The client area's picture; resized with the window, keeping nothing of the old one.
    QImage& image() { return image_; }
    // Shows a changed part of the picture (device pixels).
    void update(int x, int y, int width, int height);
    QWidget* widget() const;
    // The client area, which takes the keyboard focus and the input events.
    QWidget* clientWidget() const;
    // Null without Options::menuBar.
    QMenuBar* menuBar() const;
    void setTitle(const std::u16string& title);

    // Runs a record through the key queue and the procedure as an input event would.
    void deliver(const Message& message);
    // Any window that holds the capture loses it (a popup or a modal loop starts).
    static void releaseAllCaptures();
    // Shows the cursor over every window of the program.
    static void showCursor(const QCursor& cursor);

    void setCapture() override;
    void releaseCapture() override;
    bool hasFocus() const override;
    void setFocus() override;
    void trackMouse(bool track) override;
    bool isForeground() const override;
    void setForeground() override;
    Point clientToScreen(Point point) const override;
    void setImeEnabled(bool enabled) override;
    void setImeArea(const ImeArea& area) override;

    bool hasCapture() const { return captured_; }

private:
    class Surface;
    class Frame;
    friend class Surface;
    friend class Frame;

    // Runs the keys that wait in every window first, unless the message is one of them.
    bool run(const Message& message);
    void runKeys();
    void loseCapture();

    Procedure procedure_;
    std::unique_ptr<QWidget> frame_;
    Surface* surface_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QImage image_;
    KeyQueue keys_;
    bool captured_ = false;
    bool tracking_ = false;
    DropRecord drop_;
    ImeArea imeArea_;
};

} // namespace Platform::Ui
