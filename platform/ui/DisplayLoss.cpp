#include "platform/ui/DisplayLoss.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace Platform::Ui {

namespace {

struct Watched {
    xcb_connection_t* connection = nullptr;
    void (*beforeEnding)() = nullptr;
    std::thread::id uiThread;
    QtMessageHandler previous = nullptr;
};
// Set and cleared on the UI thread.
Watched watched;

// The toolkit warns of a broken connection on the UI thread right before it ends the process: that end
// is taken over here, before anything of the process has gone.
void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const Watched now = watched;
    if (now.previous)
        now.previous(type, context, text);
    if (type == QtDebugMsg || type == QtInfoMsg || !now.connection ||
        std::this_thread::get_id() != now.uiThread || xcb_connection_has_error(now.connection) == 0)
        return;
    now.beforeEnding();
    std::fputs("the display connection is lost: the work is backed up and the editor ends.\n", stderr);
    std::fflush(nullptr);
    ::_exit(EXIT_FAILURE);
}

} // namespace

DisplayLossWatch::DisplayLossWatch(void (*beforeEnding)()) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return;
    watched = {x11->connection(), beforeEnding, std::this_thread::get_id(), nullptr};
    watched.previous = qInstallMessageHandler(onMessage);
}

DisplayLossWatch::~DisplayLossWatch() {
    if (!watched.connection)
        return;
    qInstallMessageHandler(watched.previous);
    watched = {};
}

} // namespace Platform::Ui
