/*
 * Answers the program's questions about mouse, keyboard, clock and screen from Qt, through one
 * shared object behind the InputDevices interface. Two tables back it: the cursor images
 * registered by id, and the set of held keys that noteKeyState() maintains. Neither table has a
 * lock, so they are for the UI thread only.
 */
#include "platform/ui/Cursors.h"
#include "platform/ui/HostWindow.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/TopWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <array>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Platform::Ui {

namespace {

// Being a local static, the map is built on first use, so registration does not depend on the
// initialization order of other sources.
std::unordered_map<int, QCursor>& programCursors() {
    static std::unordered_map<int, QCursor> cursors;
    return cursors;
}

std::unordered_set<uint32_t>& heldKeys() {
    static std::unordered_set<uint32_t> keys;
    return keys;
}

// The system's own cursors; other ids are the program's images.
constexpr std::array<std::pair<int, Qt::CursorShape>, 11> kShapes{{
    {CursorId::Hidden, Qt::BlankCursor},
    {CursorId::Arrow, Qt::ArrowCursor},
    {CursorId::IBeam, Qt::IBeamCursor},
    {CursorId::Wait, Qt::WaitCursor},
    {CursorId::SizeNS, Qt::SizeVerCursor},
    {CursorId::SizeWE, Qt::SizeHorCursor},
    {CursorId::SizeAll, Qt::SizeAllCursor},
    {CursorId::No, Qt::ForbiddenCursor},
    {CursorId::Hand, Qt::PointingHandCursor},
    {CursorId::AppStarting, Qt::BusyCursor},
    {CursorId::ScrollNS, Qt::SplitVCursor},
}};

// The system shapes are tried first, so a program image registered under one of their ids is never
// shown through here. An id found nowhere gives nothing, and setCursor() then returns false and
// leaves the cursor alone.
std::optional<QCursor> cursorFor(int id) {
    if (id == CursorId::ScrollWE)
        return QCursor(Qt::SplitHCursor);
    for (auto [known, shape] : kShapes) {
        if (known == id)
            return QCursor(shape);
    }
    return programCursor(id);
}

class Desktop final : public InputDevices {
public:
    uint64_t tickCount() const override {
        using namespace std::chrono;
        // The steady clock does not follow changes of the wall time. Its starting point is
        // arbitrary, so only differences between two ticks have a meaning.
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    Point cursorPos() const override {
        QPoint at = QCursor::pos();
        return {at.x(), at.y()};
    }

    void setCursorPos(Point screen) override { QCursor::setPos(screen.x, screen.y); }

    bool isKeyDown(uint32_t key) const override {
        // The modifiers are asked from the system at the moment of the call, so they are right
        // even if their key events went to another program. Other keys are known only as far as
        // noteKeyState() was told about them.
        Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        if (key == Key::Shift)
            return held & Qt::ShiftModifier;
        if (key == Key::Control)
            return held & Qt::ControlModifier;
        if (key == Key::Menu)
            return held & Qt::AltModifier;
        return isKeyHeld(key);
    }

    std::optional<Rgb> screenPixel(Point screen) const override {
        QScreen* display = QGuiApplication::screenAt(QPoint(screen.x, screen.y));
        if (!display)
            return std::nullopt;
        // grabWindow counts from the screen's own corner: on a display that starts at x = 1920,
        // the point x = 2000 is column 80.
        QPoint local = QPoint(screen.x, screen.y) - display->geometry().topLeft();
        QImage pixel = display->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
        if (pixel.isNull())
            return std::nullopt;
        QRgb colour = pixel.pixel(0, 0);
        return Rgb{uint8_t(qRed(colour)), uint8_t(qGreen(colour)), uint8_t(qBlue(colour))};
    }

    bool setCursor(int cursorId) override {
        std::optional<QCursor> cursor = cursorFor(cursorId);
        if (!cursor)
            return false;
        TopWindow::showCursor(*cursor);
        return true;
    }
};

} // namespace

void setProgramCursor(int id, const QCursor& cursor) {
    // Registering an id again replaces its earlier image.
    programCursors()[id] = cursor;
}

std::optional<QCursor> programCursor(int id) {
    auto found = programCursors().find(id);
    if (found == programCursors().end())
        return std::nullopt;
    return found->second;
}

// The keys form a set, so the repeated downs of a held key leave one entry and a single release
// clears it. Releasing a key that was not noted does nothing.
void noteKeyState(uint32_t key, bool down) {
    if (down)
        heldKeys().insert(key);
    else
        heldKeys().erase(key);
}

bool isKeyHeld(uint32_t key) {
    return heldKeys().count(key) != 0;
}

InputDevices& desktopInput() {
    static Desktop desktop;
    return desktop;
}

} // namespace Platform::Ui
