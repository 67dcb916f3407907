/*
 * Takes one snapshot of the primary screen's size and density and of the desktop's input timings.
 * Later changes of the settings show only in a new query.
 */
#include "platform/ui/DesktopValues.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <cmath>

namespace Platform::Ui {

std::optional<DesktopValues> queryDesktopValues() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::nullopt;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    const QStyleHints* hints = QGuiApplication::styleHints();
    const double ratio = screen->devicePixelRatio();
    const int rate = hints->keyboardAutoRepeatRate();
    // Qt gives repeats per second, so a rate of 30 becomes 33 ms, and a rate of 0 falls back to
    // 100 ms instead of dividing by zero. Qt sizes are logical: at a ratio of 1.5, a width of 1280
    // becomes 1920 and 96 dpi becomes 144.
    return DesktopValues{
        .keyRepeatInterval = rate > 0 ? 1000 / rate : 100,
        // The desktop counts a whole blink cycle (shown and hidden).
        .caretBlinkTime = hints->cursorFlashTime() / 2,
        .dragDistance = hints->startDragDistance(),
        .doubleClickTime = hints->mouseDoubleClickInterval(),
        .screenWidth = static_cast<int32_t>(std::lround(screen->size().width() * ratio)),
        .screenHeight = static_cast<int32_t>(std::lround(screen->size().height() * ratio)),
        .dpi = static_cast<int32_t>(std::lround(screen->logicalDotsPerInch() * ratio)),
    };
}

} // namespace Platform::Ui
