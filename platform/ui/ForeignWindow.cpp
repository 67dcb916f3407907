#include "platform/ui/ForeignWindow.h"

#include "platform/ui/TopWindow.h"

#include <QWidget>
#include <QWindow>
#include <cmath>

namespace Platform::Ui {

std::unique_ptr<ForeignWindow> ForeignWindow::adopt(uint64_t windowId, HostWindow& host) {
    auto* top = dynamic_cast<TopWindow*>(&host);
    if (!top || windowId == 0) {
        return nullptr;
    }
    QWindow* window = QWindow::fromWinId(static_cast<WId>(windowId));
    if (!window) {
        return nullptr;
    }
    QWidget* container = QWidget::createWindowContainer(window, top->clientWidget());
    container->hide();
    return std::unique_ptr<ForeignWindow>(new ForeignWindow(container));
}

ForeignWindow::~ForeignWindow() {
    // A foreign window outlives its wrapper: the toolkit gives it back instead of destroying it.
    delete container_;
}

void ForeignWindow::setGeometry(int x, int y, int width, int height) {
    const double ratio = container_->devicePixelRatioF();
    const auto logical = [ratio](int pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
    container_->setGeometry(logical(x), logical(y), logical(width), logical(height));
}

void ForeignWindow::setVisible(bool visible) {
    container_->setVisible(visible);
}

} // namespace Platform::Ui
