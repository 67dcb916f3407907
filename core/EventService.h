#pragma once

#include "core/EventTargets.h"
#include "core/Provider.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Edit {
class Object;
}
namespace Render {
enum class RenderTaskType : int;
}
namespace System {
class ClipboardImage;
class UiThread;
} // namespace System

namespace Event {

// The text of a carried exception: what() of a standard exception, else "unknown exception".
std::string exceptionText(const std::exception_ptr& exception);

// Callbacks with the address of their owner, called in registration order. UI thread only, no lock.
// A callback may add or remove listeners: removed ones are not called any more, added ones from the next
// notification on.
template <typename... Args> class ListenerList {
public:
    using Callback = std::function<void(Args...)>;

    void add(const void* owner, Callback callback) {
        Entry entry{key(owner), std::move(callback), false};
        (m_depth > 0 ? m_added : m_entries).push_back(std::move(entry));
    }

    void remove(const void* owner) {
        std::erase_if(m_added, [&](const Entry& entry) { return entry.owner == key(owner); });
        if (m_depth == 0) {
            std::erase_if(m_entries, [&](const Entry& entry) { return entry.owner == key(owner); });
            return;
        }
        // Being notified: the callbacks stay alive until the notification ends.
        for (Entry& entry : m_entries)
            entry.removed = entry.removed || entry.owner == key(owner);
    }

    // Exceptions of a callback end the notification and reach the caller.
    void notify(Args... args) {
        Depth depth{*this};
        const std::size_t count = m_entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!m_entries[i].removed)
                m_entries[i].callback(args...);
        }
    }

private:
    struct Entry {
        std::uint64_t owner;
        Callback callback;
        bool removed;
    };

    struct Depth {
        ListenerList& list;
        explicit Depth(ListenerList& list) : list(list) { ++list.m_depth; }
        ~Depth() {
            if (--list.m_depth == 0)
                list.settle();
        }
    };

    static std::uint64_t key(const void* owner) { return reinterpret_cast<std::uintptr_t>(owner); }

    void settle() {
        std::erase_if(m_entries, [](const Entry& entry) { return entry.removed; });
        for (Entry& entry : m_added)
            m_entries.push_back(std::move(entry));
        m_added.clear();
    }

    std::vector<Entry> m_entries;
    std::vector<Entry> m_added; // registered during a notification
    int m_depth = 0;
};

// The type of a command that another thread posts (or sends) to the UI thread.
enum class EventCommandType : std::uint32_t {
    VideoRendered = 0,
    AudioRendered = 1,
    WaveformLoaded = 2,
    EditSection = 3,
    WorkerException = 4,
    ExceptionDialog = 5,
    ErrorDialog = 6,
    UpdateLayout = 7,
    ClipboardImage = 8,
    OutputFileEnd = 9,
};

// none; a frame; a carried exception; a finished message; an edit-section request; a picture.
using EventPayload =
    std::variant<std::monostate, int, std::exception_ptr, std::u16string, std::shared_ptr<EditSectionRequest>,
                 std::shared_ptr<const System::ClipboardImage>>;

// The UI thread's switchboard: the listener lists and the commands of other threads. UI thread only,
// except postEventCommand and sendEventCommand, which any thread may call.
class EventService {
public:
    // Commands of other threads reach the UI thread through ui, which outlives the service.
    explicit EventService(System::UiThread& ui);
    ~EventService();
    EventService(const EventService&) = delete;
    EventService& operator=(const EventService&) = delete;

    // The process's service, or null when there is none.
    static EventService* instance() { return System::findService<EventService>(); }

    // Removes the owner's entries from every list.
    void removeListeners(const void* owner);

    // Any thread. The command runs later on the UI thread.
    void postEventCommand(EventCommandType type, EventPayload payload = {});
    // Any thread. Runs the command on the UI thread and waits for it, so that the sender may rely on its
    // effects. Returns false when it had to be posted instead because the UI thread is waiting for other
    // threads (a sender among them would never be answered); the payload is owned by the command either way.
    bool sendEventCommand(EventCommandType type, EventPayload payload = {});
    // UI thread: runs one command; the commands 3, 5, 6, 7 and 9 go to their providers (EventTargets.h,
    // ErrorDialogs.h), and without one they are dropped.
    void processEventCommandMessage(EventCommandType type, EventPayload payload);

    ListenerList<int> frameListeners;
    ListenerList<int, int> viewRangeListeners;
    ListenerList<int, int> selectionRangeListeners;
    ListenerList<const std::shared_ptr<Edit::Object>&> focusObjectListeners;
    ListenerList<int> sectionListeners;
    ListenerList<int> sceneListeners;
    ListenerList<Render::RenderTaskType, int> videoRenderedListeners;
    ListenerList<Render::RenderTaskType, int> audioRenderedListeners;
    ListenerList<> waveformListeners;
    ListenerList<const std::shared_ptr<Edit::Object>&> objectUpdatedListeners;
    ListenerList<> layerListeners;
    ListenerList<> selectionListeners;
    ListenerList<> bookmarkListeners;
    ListenerList<bool> playStateListeners;
    ListenerList<> startupListeners;
    ListenerList<> exitListeners;
    ListenerList<> projectLoadedListeners;
    ListenerList<> projectSavingListeners;

private:
    template <typename F> void forEachList(F&& f);
    std::function<void()> commandFunction(EventCommandType type, EventPayload payload);

    System::UiThread& m_ui;
    // Commands still queued when the service goes find it gone through this.
    std::shared_ptr<EventService*> m_self;
    System::Provider<EventService> m_provider{*this};
};

// Gives a class the event service; its listeners are removed when it goes.
class EventInstance {
public:
    // Fails with "singleton instance not created." when there is no service.
    EventInstance();
    ~EventInstance();
    EventInstance(const EventInstance&) = delete;
    EventInstance& operator=(const EventInstance&) = delete;

    EventService& eventService() const { return *m_service; }
    // The owner key under which the class registers its listeners.
    const void* listenerOwner() const { return this; }

private:
    EventService* m_service;
};

} // namespace Event
