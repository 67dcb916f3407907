/*
 * Lets a callback see one object's events first, by installing a private QObject on it as a Qt
 * event filter. Attaching stores target and handler in that filter; detaching, the hook's end or
 * the target's destroyed signal clears both.
 */
#include "platform/ui/EventHook.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

namespace Platform::Ui {

class EventHook::Filter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != target_ || !handler_)
            return false;
        // A copy: the handler may detach its own hook.
        Handler handler = handler_;
        return handler(watched, event);
    }

    QPointer<QObject> target_;
    Handler handler_;
    QMetaObject::Connection destroyed_;
};

EventHook::EventHook() : filter_(std::make_unique<Filter>()) {
}

EventHook::~EventHook() {
    detach();
}

bool EventHook::attach(QObject* target, Handler handler) {
    if (!target)
        return false;
    detach();
    filter_->target_ = target;
    filter_->handler_ = std::move(handler);
    target->installEventFilter(filter_.get());
    // The target's end ends the hook first.
    filter_->destroyed_ = QObject::connect(target, &QObject::destroyed, filter_.get(), [this] { detach(); });
    return true;
}

void EventHook::detach() {
    // Cut first, so that a later destroyed signal of the old target cannot detach the hook from a
    // new one.
    QObject::disconnect(filter_->destroyed_);
    // Qt clears a QPointer before it emits destroyed, so on that path nothing is called on the
    // dying target.
    if (filter_->target_)
        filter_->target_->removeEventFilter(filter_.get());
    filter_->target_ = nullptr;
    filter_->handler_ = nullptr;
}

QObject* EventHook::target() const {
    return filter_->target_;
}

} // namespace Platform::Ui
