/*
 * Gives a floating pane its own top-level window, with a picture to draw into and a copy step that
 * brings the drawn part into the window. Window messages go to the host's procedure first, then to
 * the frame, which resizes the picture or writes the new placement into the client's layout. A
 * size message also sets the pane's client area and, unless the client is hidden, updates it. The
 * end of a draw calls showPicture, so the picture's callback must not outlive the window.
 */
#include "shell/FloatingFrame.h"

#include "shell/Floating.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstring>

namespace Window {

namespace {

using Platform::Ui::Message;
using Platform::Ui::MessageKind;
using Platform::Ui::TopWindow;
using Platform::Ui::WindowState;

std::vector<Rect> screenRects() {
    std::vector<Rect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        screens.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    return screens;
}

} // namespace

void showPicture(Media::WindowPicture& picture, TopWindow& window) {
    const Canvas::Surface& surface = picture.surface();
    QImage& image = window.image();
    const int width = int(surface.width()), height = int(surface.height());
    // Taken before the size check, so the drawn area is fetched even when a new image replaces it
    // with the whole surface. A fresh QImage holds undefined pixels and needs the full copy.
    Media::WindowPicture::Area area = picture.takeDrawn();
    if (image.width() != width || image.height() != height) {
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        area = {0, 0, width, height};
    }
    // Only what was drawn: a playing preview then leaves the rest of the window and its child
    // widgets unpainted.
    if (area.empty())
        return;
    // Four bytes a pixel on both sides. right and bottom are exclusive, so an area from 10 to 30
    // copies 80 bytes a row. Rows are copied singly because the image and the surface may have
    // different strides.
    const size_t rowBytes = size_t(area.right - area.left) * 4;
    for (int row = area.top; row < area.bottom; ++row)
        std::memcpy(image.scanLine(row) + size_t(area.left) * 4,
                    surface.bits() + size_t(row) * surface.pitch() + size_t(area.left) * 4, rowBytes);
    window.update(area.left, area.top, area.right - area.left, area.bottom - area.top);
}

bool LockableTopWindow::isEnabled() const {
    return window_.widget()->isEnabled();
}

void LockableTopWindow::setEnabled(bool enabled) {
    window_.widget()->setEnabled(enabled);
}

FloatingFrame::FloatingFrame(WindowClient& client, DockPane& pane, const Host& host)
    : client_(client), pane_(pane), host_(host) {
    TopWindow::Options options;
    options.owner = host.owner;
    options.caption = client.flags() != 2;
    options.minimiseBox = false;
    options.minimumWidth = MinFrameSize;
    options.minimumHeight = MinFrameSize;
    options.title = client.getTitle();
    // A message that the host's procedure answers with true does not reach the frame's own
    // handling, so a size or placement is then not kept here.
    window_ = std::make_unique<TopWindow>(options, [this](TopWindow& window, const Message& message) {
        return (host_.procedure && host_.procedure(window, message)) || procedure(message);
    });
    picture_.onDrawEnd = [this] { showPicture(picture_, *window_); };
    resources_ = std::make_unique<WindowResourceSet>(target_);
    lockable_ = std::make_unique<LockableTopWindow>(*window_);
    const WindowClient::Layout& kept = client.layout;
    const Rect place = fitFloatingFrame({kept.x, kept.y, kept.w, kept.h}, screenRects());
    window_->widget()->setGeometry(place.x, place.y, place.width, place.height);
}

FloatingFrame::~FloatingFrame() {
    // Asked first, since visible() reads the window that is reset below. A hidden frame leaves the
    // activation alone.
    if (visible() && host_.owner)
        host_.owner->setForeground();
    // The callback dereferences window_, so it goes before the window does.
    picture_.onDrawEnd = nullptr;
    resources_.reset();
    window_.reset();
}

void FloatingFrame::setVisible(bool visible) {
    QWidget& frame = *window_->widget();
    if (visible == frame.isVisible())
        return;
    if (!visible)
        frame.hide();
    else if (client_.layout.zoom != 0)
        frame.showMaximized();
    else
        frame.show();
}

bool FloatingFrame::visible() const {
    return window_->widget()->isVisible();
}

Rect FloatingFrame::screenRect() const {
    const QRect outer = window_->widget()->frameGeometry();
    return {outer.x(), outer.y(), outer.width(), outer.height()};
}

void FloatingFrame::startSystemMove() {
    // Qt gives no window handle until the native window exists; the move is then skipped.
    if (QWindow* handle = window_->widget()->windowHandle())
        handle->startSystemMove();
}

bool FloatingFrame::maximised() const {
    return window_->widget()->isMaximized();
}

void FloatingFrame::setMaximised(bool maximised) {
    QWidget& frame = *window_->widget();
    if (maximised)
        frame.showMaximized();
    else
        frame.showNormal();
}

bool FloatingFrame::procedure(const Message& message) {
    switch (message.kind) {
    case MessageKind::Size:
        resize(message.size);
        return true;
    case MessageKind::Placed: {
        FrameChange change;
        change.maximised = message.state == WindowState::Maximised;
        change.minimised = message.state == WindowState::Minimised;
        change.position = message.point;
        change.size = message.size;
        keepFramePlacement(client_.layout, change);
        return true;
    }
    case MessageKind::Close:
        if (host_.close)
            host_.close(client_);
        return true;
    default:
        return false;
    }
}

void FloatingFrame::resize(Point size) {
    // An empty size keeps the last picture and client area.
    if (size.x <= 0 || size.y <= 0)
        return;
    if (int32_t(picture_.surface().width()) != size.x || int32_t(picture_.surface().height()) != size.y) {
        picture_.resize(uint32_t(size.x), uint32_t(size.y));
        target_.width = size.x;
        target_.height = size.y;
    }
    // Done for an unchanged size too. The pane fills its own frame, so its area starts at 0, 0.
    pane_.floatingClient = {0, 0, size.x, size.y};
    if (!client_.hidden())
        client_.updateRect(true);
}

} // namespace Window
