#pragma once

#include <functional>
#include <memory>

class QEvent;
class QObject;

namespace Platform::Ui {

// Sees the events of one Qt object before the object does, until detached or until the object goes.
// UI thread only.
class EventHook {
public:
    // Returns true when it used the event, which the object then never sees.
    using Handler = std::function<bool(QObject* target, QEvent* event)>;

    EventHook();
    ~EventHook();
    EventHook(const EventHook&) = delete;
    EventHook& operator=(const EventHook&) = delete;

    // False for a null target. A hook already attached leaves its old target first.
    bool attach(QObject* target, Handler handler);
    void detach();
    // Null once detached or once the target was destroyed.
    QObject* target() const;

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

} // namespace Platform::Ui
