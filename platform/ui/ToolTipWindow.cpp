/*
 * Shows the tooltip as a top-level QLabel behind an interface that exposes no Qt type. The label
 * is resized with each text, so width must be asked after setText.
 */
#include "platform/ui/ToolTipWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace Platform::Ui {

namespace {

class Label final : public ToolTipWindow {
public:
    Label() : label_(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        // Text that looks like markup is shown as written; by default QLabel would guess and might
        // render it.
        label_.setTextFormat(Qt::PlainText);
        label_.setMargin(2);
        label_.setFrameStyle(QFrame::Box | QFrame::Plain);
        // The window the user works in stays active when the tooltip appears.
        label_.setAttribute(Qt::WA_ShowWithoutActivating);
    }

    void setText(const std::u16string& text) override {
        label_.setText(QString::fromStdU16String(text));
        label_.adjustSize();
    }
    int32_t width() const override { return label_.width(); }
    void moveTo(Point screen) override { label_.move(screen.x, screen.y); }
    void setVisible(bool visible) override { label_.setVisible(visible); }

    // The area of all screens together may start left of zero: x -1920 and width 3840 give 1920.
    // Without a screen the result sets no limit.
    int32_t virtualScreenRight() const override {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary)
            return INT32_MAX;
        QRect all = primary->virtualGeometry();
        return all.x() + all.width();
    }

private:
    QLabel label_;
};

} // namespace

std::unique_ptr<ToolTipWindow> createToolTipWindow() {
    // A QLabel needs a full QApplication; a plain core or GUI application is not enough.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<Label>();
}

} // namespace Platform::Ui
