#include "platform/ui/UiLoop.h"

#include "platform/ui/WaitableTimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace Platform::Ui {

namespace {

std::atomic<UiLoop*> g_instance{nullptr};
// The thread of the loop in g_instance: other threads test it without touching a loop that may be going.
std::atomic<std::thread::id> g_uiThread{};

const QEvent::Type kFunctionEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class FunctionEvent : public QEvent {
public:
    explicit FunctionEvent(std::function<void()> function)
        : QEvent(kFunctionEvent), m_function(std::move(function)) {}
    const std::function<void()>& function() const { return m_function; }

private:
    std::function<void()> m_function;
};

// One sent function's completion, guarded by State::mutex.
struct Completion {
    bool done = false;
};

} // namespace

// Shared with senders that may still wait while the loop goes away. mutex guards blockedDepth and closed.
struct UiLoop::State {
    std::thread::id uiThread;
    std::mutex mutex;
    std::condition_variable changed;
    int blockedDepth = 0;
    bool closed = false;
    // Qt orders the posted events under a lock of its own, which the race checker cannot see: it would take
    // two posting threads growing Qt's queue for a race. postMutex repeats that order around the post, and
    // the release and acquire of handedOver pass each posted function on to the UI thread where it can see.
    std::mutex postMutex;
    std::atomic<std::uint64_t> handedOver{0};
};

// Lives on the UI thread and receives the posted functions and the UI timers' ticks.
class UiLoop::Receiver : public QObject {
public:
    explicit Receiver(UiLoop& loop) : m_loop(loop) {}

    struct Timer {
        int qtId;
        TimerProc proc;
    };
    std::unordered_map<unsigned, Timer> timers;
    std::unordered_map<int, unsigned> idsByQtId;
    unsigned nextTimerId = 1;
    // Children of the receiver: Qt deletes what is left with it.
    std::unordered_map<const WaitableTimer*, QSocketNotifier*> waitHandles;
    std::exception_ptr pendingException;

protected:
    bool event(QEvent* event) override {
        // Before the event is read at all: its type too was written by the posting thread.
        m_loop.m_state->handedOver.load(std::memory_order_acquire);
        if (event->type() != kFunctionEvent)
            return QObject::event(event);
        m_loop.runGuarded(static_cast<FunctionEvent*>(event)->function());
        return true;
    }

    void timerEvent(QTimerEvent* event) override {
        auto found = idsByQtId.find(event->timerId());
        if (found == idsByQtId.end())
            return;
        unsigned id = found->second;
        TimerProc proc = timers.at(id).proc;
        m_loop.runGuarded([proc, id] { proc(id); });
    }

private:
    UiLoop& m_loop;
};

UiLoop::UiLoop() : m_state(std::make_shared<State>()), m_receiver(std::make_unique<Receiver>(*this)) {
    m_state->uiThread = std::this_thread::get_id();
    g_uiThread.store(m_state->uiThread);
    g_instance.store(this);
}

UiLoop::~UiLoop() {
    g_instance.store(nullptr);
    g_uiThread.store(std::thread::id());
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
    }
    m_state->changed.notify_all();
}

UiLoop* UiLoop::instance() {
    return g_instance.load();
}

bool UiLoop::isUiThread() const {
    return std::this_thread::get_id() == m_state->uiThread;
}

int UiLoop::run() {
    auto rethrowPending = [this] {
        if (std::exception_ptr pending = std::exchange(m_receiver->pendingException, nullptr))
            std::rethrow_exception(pending);
    };
    rethrowPending();
    if (std::optional<int> early = std::exchange(m_quitEarly, std::nullopt))
        return *early;
    m_running = true;
    int code = QCoreApplication::exec();
    m_running = false;
    rethrowPending();
    return code;
}

// The toolkit forgets an exit asked for while its loop is not running.
void UiLoop::quit(int code) {
    if (!m_running) {
        m_quitEarly = code;
        // A box that start-up shows, now or later, would hold the quit off until answered: the toolkit's
        // exit ends its loop as if it were closed unanswered, and the loop of any box after it at once.
        QCoreApplication::exit(code);
        return;
    }
    QCoreApplication::exit(code);
}

void UiLoop::setFailureFilter(std::function<bool(const std::exception_ptr&)> filter) {
    m_failureFilter = std::move(filter);
}

bool UiLoop::filtered(const std::exception_ptr& failure) const {
    if (!m_failureFilter)
        return false;
    try {
        return m_failureFilter(failure);
    } catch (...) {
        return false;
    }
}

void UiLoop::runGuarded(const std::function<void()>& function) {
    try {
        function();
    } catch (...) {
        if (filtered(std::current_exception()))
            return;
        // Exceptions must not unwind through the toolkit's dispatch; run() rethrows the first one.
        if (!m_receiver->pendingException)
            m_receiver->pendingException = std::current_exception();
        QCoreApplication::exit(1);
    }
}

void UiLoop::runHandler(const std::function<void()>& handler) {
    if (!m_running) {
        handler();
        return;
    }
    runGuarded(handler);
}

void UiLoop::post(std::function<void()> function) {
    auto event = std::make_unique<FunctionEvent>(std::move(function));
    m_state->handedOver.fetch_add(1, std::memory_order_release);
    std::lock_guard lock(m_state->postMutex);
    QCoreApplication::postEvent(m_receiver.get(), event.release()); // the event queue owns it now
}

bool UiLoop::send(std::function<void()> function) {
    if (isUiThread()) {
        function();
        return true;
    }
    std::shared_ptr<State> state = m_state;
    std::unique_lock lock(state->mutex);
    if (state->blockedDepth > 0 || state->closed) {
        lock.unlock();
        post(std::move(function));
        return false;
    }
    auto completion = std::make_shared<Completion>();
    post([state, completion, function = std::move(function)] {
        struct MarkDone {
            State& state;
            Completion& completion;
            ~MarkDone() {
                {
                    std::lock_guard lock(state.mutex);
                    completion.done = true;
                }
                state.changed.notify_all();
            }
        } markDone{*state, *completion};
        function();
    });
    state->changed.wait(lock, [&] { return completion->done || state->blockedDepth > 0 || state->closed; });
    return completion->done;
}

bool UiLoop::beginBlockingWait() {
    if (!isUiThread())
        return false;
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->blockedDepth;
    }
    m_state->changed.notify_all();
    return true;
}

void UiLoop::endBlockingWait() {
    std::lock_guard lock(m_state->mutex);
    --m_state->blockedDepth;
}

UiLoop::BlockingWait::BlockingWait() {
    // Workers wait here too, also while the UI thread destroys its loop: they must not touch it.
    if (std::this_thread::get_id() != g_uiThread.load())
        return;
    UiLoop* loop = UiLoop::instance();
    m_counted = loop && loop->beginBlockingWait();
}

UiLoop::BlockingWait::~BlockingWait() {
    // The loop outlives every wait on its own thread.
    if (m_counted)
        UiLoop::instance()->endBlockingWait();
}

void UiLoop::registerWaitHandle(WaitableTimer& timer, std::function<void()> callback) {
    // The wait list is a set of handles: the first registration's callback stays.
    if (m_receiver->waitHandles.count(&timer) != 0)
        return;
    auto* notifier = new QSocketNotifier(timer.fd(), QSocketNotifier::Read, m_receiver.get()); // a child
    QObject::connect(notifier, &QSocketNotifier::activated, m_receiver.get(),
                     [this, &timer, callback = std::move(callback)] {
                         if (timer.consume() == 0)
                             return;
                         // A copy: the callback may unregister or destroy its own timer.
                         std::function<void()> run = callback;
                         runGuarded(run);
                     });
    m_receiver->waitHandles[&timer] = notifier;
}

void UiLoop::unregisterWaitHandle(WaitableTimer& timer) {
    auto found = m_receiver->waitHandles.find(&timer);
    if (found == m_receiver->waitHandles.end())
        return;
    // It may be emitting right now: stop it and let the loop delete it.
    QSocketNotifier* notifier = found->second;
    m_receiver->waitHandles.erase(found);
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater();
}

void UiLoop::watchReadable(int fd, std::function<void()> callback) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, m_receiver.get()); // a child
    QObject::connect(notifier, &QSocketNotifier::activated, m_receiver.get(),
                     [this, callback = std::move(callback)] { runGuarded(callback); });
}

unsigned UiLoop::setTimer(unsigned id, int intervalMs, TimerProc proc) {
    Receiver& receiver = *m_receiver;
    int qtId = receiver.startTimer(intervalMs);
    if (qtId == 0)
        return 0;
    auto found = receiver.timers.find(id);
    if (found != receiver.timers.end()) {
        receiver.killTimer(found->second.qtId);
        receiver.idsByQtId.erase(found->second.qtId);
    } else {
        id = receiver.nextTimerId++;
    }
    receiver.timers[id] = {qtId, proc};
    receiver.idsByQtId[qtId] = id;
    return id;
}

bool UiLoop::killTimer(unsigned id) {
    Receiver& receiver = *m_receiver;
    auto found = receiver.timers.find(id);
    if (found == receiver.timers.end())
        return false;
    receiver.killTimer(found->second.qtId);
    receiver.idsByQtId.erase(found->second.qtId);
    receiver.timers.erase(found);
    return true;
}

} // namespace Platform::Ui
