#include "core/EventService.h"

#include "core/Clipboard.h"
#include "core/Log.h"
#include "platform/ui/UiLoop.h"

namespace Event {

namespace {

// The rendering that commands 0 and 1 report is always that of editing and cursor moves.
constexpr auto kEditingRender = static_cast<Render::RenderTaskType>(1);

template <typename F> void callTarget(const F& target, auto&&... args) {
    if (target)
        target(args...);
}

} // namespace

std::string exceptionText(const std::exception_ptr& exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

EventService::EventService(Platform::Ui::UiLoop& loop)
    : m_loop(loop), m_self(std::make_shared<EventService*>(this)) {
}

EventService::~EventService() = default;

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
    return [self = std::weak_ptr<EventService*>(m_self), type, payload = std::move(payload)]() mutable {
        if (std::shared_ptr<EventService*> service = self.lock())
            (*service)->processEventCommandMessage(type, std::move(payload));
    };
}

void EventService::postEventCommand(EventCommandType type, EventPayload payload) {
    m_loop.post(commandFunction(type, std::move(payload)));
}

bool EventService::sendEventCommand(EventCommandType type, EventPayload payload) {
    return m_loop.send(commandFunction(type, std::move(payload)));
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
        callTarget(m_targets.callEditSection, *std::get<std::shared_ptr<EditSectionRequest>>(payload));
        return;
    case EventCommandType::WorkerException:
        std::rethrow_exception(std::get<std::exception_ptr>(payload));
    case EventCommandType::ExceptionDialog:
        callTarget(m_targets.showException, exceptionText(std::get<std::exception_ptr>(payload)));
        return;
    case EventCommandType::ErrorDialog:
        callTarget(m_targets.showError, std::get<std::u16string>(payload));
        return;
    case EventCommandType::UpdateLayout:
        callTarget(m_targets.updateLayout);
        return;
    case EventCommandType::ClipboardImage:
        System::Clipboard::setImage(*std::get<std::shared_ptr<const System::ClipboardImage>>(payload));
        return;
    case EventCommandType::OutputFileEnd:
        callTarget(m_targets.outputFileEnd);
        return;
    }
    System::Log::warn("Event::EventService::processEventCommandMessage", "unknown EventCommandType.");
}

EventInstance::EventInstance() : m_service(&System::Singleton<EventService>::get()) {
}

EventInstance::~EventInstance() {
    m_service->removeListeners(this);
}

} // namespace Event
