/*
 * Moves work from other threads onto the UI thread and runs it there. A command type and its
 * payload are wrapped in a function that is queued or waited for; both ways end in one switch that
 * notifies a listener list, calls a provider looked up at that moment, or acts itself. The payload
 * must hold the alternative its command reads, or std::get throws. Listeners are keyed by their
 * owner's address, so an owner's end can clear its entries.
 */
#include "core/EventService.h"

#include "core/Clipboard.h"
#include "core/ErrorDialogs.h"
#include "core/Log.h"
#include "core/UiThread.h"

namespace Event {

namespace {

// The rendering that commands 0 and 1 report is always that of editing and cursor moves.
constexpr auto kEditingRender = static_cast<Render::RenderTaskType>(1);

} // namespace

// The exception is thrown again to reach its type, so the pointer must not be null. A thrown value
// that is no std::exception, such as an int, ends in the catch-all.
std::string exceptionText(const std::exception_ptr& exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

EventService::EventService(System::UiThread& ui) : m_ui(ui), m_self(std::make_shared<EventService*>(this)) {
}

EventService::~EventService() = default;

// The lists differ in type, so f must be generic. removeListeners relies on this walk: a list left
// out here would keep callbacks of owners that are gone.
template <typename F> void EventService::forEachList(F&& f) {
    f(frameListeners);
    f(viewRangeListeners);
    f(selectionRangeListeners);
    f(focusObjectListeners);
    f(sectionListeners);
    f(sceneListeners);
    f(videoRenderedListeners);
    f(audioRenderedListeners);
    f(waveformListeners);
    f(objectUpdatedListeners);
    f(layerListeners);
    f(selectionListeners);
    f(bookmarkListeners);
    f(playStateListeners);
    f(startupListeners);
    f(exitListeners);
    f(projectLoadedListeners);
    f(projectSavingListeners);
}

void EventService::removeListeners(const void* owner) {
    forEachList([owner](auto& list) { list.remove(owner); });
}

std::function<void()> EventService::commandFunction(EventCommandType type, EventPayload payload) {
    // Locking keeps the pointer cell alive, not the service, so the function has to run on the
    // thread that destroys the service. Running moves the payload out, so one function serves one
    // run.
    return [self = std::weak_ptr<EventService*>(m_self), type, payload = std::move(payload)]() mutable {
        if (std::shared_ptr<EventService*> service = self.lock())
            (*service)->processEventCommandMessage(type, std::move(payload));
    };
}

void EventService::postEventCommand(EventCommandType type, EventPayload payload) {
    m_ui.post(commandFunction(type, std::move(payload)));
}

bool EventService::sendEventCommand(EventCommandType type, EventPayload payload) {
    return m_ui.send(commandFunction(type, std::move(payload)));
}

void EventService::processEventCommandMessage(EventCommandType type, EventPayload payload) {
    switch (type) {
    case EventCommandType::VideoRendered:
        videoRenderedListeners.notify(kEditingRender, std::get<int>(payload));
        return;
    case EventCommandType::AudioRendered:
        audioRenderedListeners.notify(kEditingRender, std::get<int>(payload));
        return;
    case EventCommandType::WaveformLoaded:
        waveformListeners.notify();
        return;
    case EventCommandType::EditSection:
        if (auto* caller = System::findService<EditSectionCaller>())
            caller->callEditSection(*std::get<std::shared_ptr<EditSectionRequest>>(payload));
        return;
    case EventCommandType::WorkerException:
        // Leaves the switch by throwing, so the worker's exception surfaces in whatever runs the
        // command.
        std::rethrow_exception(std::get<std::exception_ptr>(payload));
    case EventCommandType::ExceptionDialog:
        if (auto* dialogs = System::findService<System::ErrorDialogs>())
            dialogs->showException(exceptionText(std::get<std::exception_ptr>(payload)));
        return;
    case EventCommandType::ErrorDialog:
        if (auto* dialogs = System::findService<System::ErrorDialogs>())
            dialogs->showError(std::get<std::u16string>(payload));
        return;
    case EventCommandType::UpdateLayout:
        if (auto* layout = System::findService<LayoutUpdater>())
            layout->updateLayout();
        return;
    case EventCommandType::ClipboardImage:
        System::Clipboard::setImage(*std::get<std::shared_ptr<const System::ClipboardImage>>(payload));
        return;
    case EventCommandType::OutputFileEnd:
        if (auto* output = System::findService<OutputEnd>())
            output->outputFileEnd();
        return;
    }
    // Reached only by a value outside the enumerators, since each case above returns or throws.
    System::Log::warn("Event::EventService::processEventCommandMessage", "unknown EventCommandType.");
}

EventInstance::EventInstance() : m_service(&System::service<EventService>()) {
}

EventInstance::~EventInstance() {
    // Uses the raw service pointer, so the service must outlive the instance.
    m_service->removeListeners(this);
}

} // namespace Event
