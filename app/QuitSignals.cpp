#include "app/QuitSignals.h"

#include "core/Error.h"
#include "core/QuitRequest.h"
#include "platform/module/KeptSignals.h"
#include "platform/ui/UiLoop.h"
#include "plugin/CallLimit.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace App {

namespace {

constexpr int QuitSignalList[] = {SIGTERM, SIGINT};

// Lock-free, so the handler may read it.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
// The editor's own process. A child that a plug-in forked keeps the handler and the pipe: a signal sent to
// it must end it, not quit the editor's loop.
std::atomic<pid_t> g_owner{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Async-signal-safe: a write, and errno kept for the code the signal interrupted.
void writeQuit() {
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a quit for the loop.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

void onQuitSignal(int signal) {
    if (::getpid() != g_owner.load()) {
        // The default action, once this handler returns and unblocks the signal.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigaction(signal, &action, nullptr);
        ::raise(signal);
        return;
    }
    // Seen by long work on the UI thread (a project open), which stops for it.
    System::requestQuit();
    writeQuit();
    // A plug-in's start-up call that holds the start is left, so the loop can run and quit.
    Plugin::CallLimit::endStart();
}

// Kept: code the editor runs, a plug-in's included, cannot take them back.
void setHandler(void (*handler)(int)) {
    for (int signal : QuitSignalList)
        Platform::Module::keepSignalAction(signal, handler);
}

void drain(int fd) {
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

bool hasQuitAfterStartSwitch(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], QuitAfterStartSwitch) == 0)
            return true;
    }
    return false;
}

QuitSignals::QuitSignals() {
    assert(g_writeEnd.load() == -1);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw System::Error::fromErrno("pipe2", "App::QuitSignals::QuitSignals", errno);
    m_readEnd = ends[0];
    g_writeEnd.store(ends[1]);
    g_owner.store(::getpid());
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        drain(m_readEnd);
        if (Platform::Ui::UiLoop* loop = Platform::Ui::UiLoop::instance()) {
            loop->quit(0);
            return;
        }
        // Before the loop there is only a box saying why the editor cannot start: it goes, and so does the
        // editor.
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->reject();
    });
    setHandler(onQuitSignal);
}

QuitSignals::~QuitSignals() {
    // Back to the default before the pipe goes, so no handler writes to a closed descriptor.
    setHandler(SIG_DFL);
    m_notifier.reset();
    ::close(g_writeEnd.exchange(-1));
    ::close(m_readEnd);
}

void QuitSignals::quitWhenRunning() {
    writeQuit();
}

} // namespace App
