/*
 * Keeps the list of export writers and runs one export at a time. Starting one asks the chosen
 * writer for a job, hooks the main window's input, and hands the job to a worker thread while a
 * timer refreshes the progress line. When the job has saved, failed or stopped, the worker posts
 * an end event, and the UI thread then joins the worker, clears the window and reports the
 * outcome. The current job marks an export as running: starting, ending, aborting and showing
 * progress all test it first.
 */
#include "plugin/OutputService.h"

#include "core/BusyNote.h"
#include "core/Error.h"
#include "core/ErrorDialogs.h"
#include "core/EventService.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Text.h"
#include "platform/ui/MessageBox.h"
#include "plugin/AviFileSave.h"
#include "plugin/ImageFileSave.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"

#include <chrono>
#include <exception>
#include <utility>

namespace Plugin {

namespace {

constexpr char kPlace[] = "Plugin::OutputService";
// Milliseconds between two progress updates.
constexpr int kProgressInterval = 500;
constexpr size_t kMessageLength = 511;

uint64_t steadyMilliseconds() {
    using namespace std::chrono;
    // The steady clock is unaffected by changes to the system time, so elapsed times cannot jump
    // or go negative.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An aborted export still takes the frames it asked for, but their script runs stop at once: the user
// has given up on them. False when a frame did not end even so and was given up on.
bool abandonExportFrames() {
    auto* video = Render::RenderVideoWorker::instance();
    auto* audio = Render::RenderAudioWorker::instance();
    // Both results are taken before they are combined; a direct && would skip the audio worker
    // whenever the video worker reports false.
    const bool videoEnded = !video || video->abandonRequests(Render::RenderTaskType::Export);
    const bool audioEnded = !audio || audio->abandonRequests(Render::RenderTaskType::Export);
    return videoEnded && audioEnded;
}

// An export would only gather frames that never come while a render thread is held for good.
void refuseWhileRenderHeld() {
    auto* video = Render::RenderVideoWorker::instance();
    auto* audio = Render::RenderAudioWorker::instance();
    // A worker that does not exist counts as not held.
    if ((!video || video->stuckThreads() == 0) && (!audio || audio->stuckThreads() == 0))
        return;
    throw System::Error::refusal("Plugin::OutputService::outputFile",
                                 "export refused: a frame being rendered does not end.",
                                 System::busyNotesText(System::BusyNote::Clock::now()).c_str());
}

OutputHost& host() {
    return System::service<OutputHost>();
}

void postEvent(Event::EventCommandType type, Event::EventPayload payload = {}) {
    if (auto* events = Event::EventService::instance())
        events->postEventCommand(type, std::move(payload));
}

std::u16string completionSoundFile() {
    const auto* edit = Edit::EditService::instance();
    return edit ? edit->options.outputCompleteSoundFile : std::u16string();
}

} // namespace

ExportScene currentEditScene() {
    const Edit::Scene& scene = *System::service<Edit::EditService>().currentScene();
    // The values are matched to the fields by position, so their order must follow that of
    // ExportScene.
    return {uint32_t(scene.width), uint32_t(scene.height),    scene.videoRate,
            scene.videoScale,      uint32_t(scene.audioRate), scene.lastFrame,
            scene.cursorFrame,     scene.selectionFirst,      scene.selectionLast};
}

std::u16string progressText(uint32_t done, uint32_t total, uint64_t elapsedMs) {
    const double percent = total == 0 ? 0.0 : double(done) / double(total) * 100.0;
    std::u16string text;
    // Early rates would make the estimate jump about; requiring 15 frames also keeps the division
    // below away from zero.
    if (elapsedMs >= 15000 && done >= 15) {
        // With 100 of 300 frames done after 20000 ms, 200 * 20000 / (100 * 1000) gives 40 s left,
        // at 5 fps and 33.33%.
        const double remaining = double(total - done) * double(elapsedMs) / (double(done) * 1000.0);
        const double fps = double(done) * 1000.0 / double(elapsedMs);
        text = System::String::format(u"%3.2f%% (%d/%d) | RemainingTime %s (%1.2ffps)", percent, int(done),
                                      int(total), System::String::formatTime(remaining).c_str(), fps);
    } else {
        text = System::String::format(u"%3.2f%% (%d/%d)", percent, int(done), int(total));
    }
    if (text.size() > kMessageLength)
        text.resize(kMessageLength);
    return text;
}

OutputService::OutputService(ExportSource& source, std::function<ExportScene()> currentScene,
                             System::IniFile* settings)
    : source(source), currentScene(std::move(currentScene)), settings(settings), clock(steadyMilliseconds) {
    // The order of these calls fixes each writer's position, which outputFile takes as its index,
    // and its default menu order.
    registerPlugin("Plugin::AviFileSave", [] { return std::make_unique<AviFileSave>(); });
    registerPlugin("Plugin::PngFileSave", [] { return std::make_unique<PngFileSave>(); });
    registerPlugin("Plugin::JpgFileSave", [] { return std::make_unique<JpgFileSave>(); });
    registerPlugin("Plugin::SequentialFileSave", [] { return std::make_unique<SequentialFileSave>(); });
    if (auto* external = System::findService<ExternalOutputPlugins>())
        external->registerPlugins(*this);
}

OutputService::~OutputService() {
    // The running job is told to stop and its frames are given up before the wait below, which
    // could otherwise last as long as the whole export.
    if (current) {
        current->abort();
        if (!abandonExportFrames())
            source.abandon();
    }
    worker.waitAll();
    if (!settings)
        return;
    // Settings are written after the worker has finished, so no export is still using a writer.
    for (const auto& writer : writers)
        writer->storeSettings(*settings);
}

void OutputService::registerPlugin(const char* typeName, const Factory& make) {
    std::shared_ptr<OutputPlugin> writer;
    try {
        // A factory that throws leaves the list and nextIndex untouched, so the next writer takes
        // the index this one would have had.
        writer = make();
    } catch (const std::exception& e) {
        const std::u16string text = System::String::format(u"failed to register output plugin. [%s]\n\n%s",
                                                           System::toWideString(typeName).c_str(),
                                                           System::toWideString(e.what()).c_str());
        if (auto* dialogs = System::findService<System::ErrorDialogs>())
            dialogs->showError(text);
        else
            System::Log::error("Plugin::OutputService::registerPlugin", u"%s", text.c_str());
        return;
    }
    System::Log::info("Plugin::OutputService::registerPlugin", u"register output plugin [%s]",
                      writer->name.c_str());
    writer->bindSettings(nextIndex++, settings);
    writers.push_back(std::move(writer));
}

void OutputService::outputFile(int index) {
    if (index < 0 || size_t(index) >= writers.size())
        throw System::Error::withNote("Plugin::OutputService::outputFile", "not found output plugin.");
    // Tested before the source is reset, since the running export reads its frames from that same
    // source.
    if (current)
        return;
    OutputHost& windows = host();
    source.reset();
    refuseWhileRenderHeld();
    // A null job means the user cancelled; nothing has been marked as running yet, so there is
    // nothing to undo.
    auto job = writers[size_t(index)]->createFile(windows, currentScene(), source);
    if (!job)
        return;
    System::Log::info("Plugin::OutputService::outputFile", u"export file start : %s", job->savePath.c_str());

    // Set before the hook and the first progress message, because both do nothing without a
    // current job; the start time is needed by that message too.
    current = job;
    outputting.store(true);
    startTime = clock();
    // The first message goes up before the writer starts, so it always shows the start.
    windows.setInputHook([this](OutputHost::Input input) { onInput(input); });
    showProgress();
    // The task holds its own reference to the job, so the job outlives its removal from current.
    worker.pushTask(0, [job, &source = source] {
        try {
            job->save();
        } catch (const std::exception&) {
            // The mark is set before the end event is posted, so outputFileEnd finds the failure;
            // the exception itself travels to the UI thread in the event.
            job->markFailed();
            postEvent(Event::EventCommandType::ExceptionDialog, std::current_exception());
        }
        // The frames read ahead past the end still render; they are waited for here, not on the UI thread.
        source.drain();
        // Posted last on success and failure alike, so the UI thread's wait for the worker is
        // short.
        postEvent(Event::EventCommandType::OutputFileEnd);
    });
    timer.setInterval(kProgressInterval);
    timer.watch([this] { showProgress(); });
}

void OutputService::outputFileEnd() {
    if (!current)
        return;
    // The worker must be done with the source before it is reset.
    worker.waitAll();
    source.reset();
    timer.clear();
    // An empty callback replaces the one that captured this service.
    timer.watch({});
    OutputHost& windows = host();
    windows.setMessage({}, {}, 0.0f);
    windows.setInputHook({});

    // The job moves to a local so that its outcome can still be read, while an open abort question
    // sees that it is no longer current.
    const std::shared_ptr<OutputFile> job = std::move(current);
    current.reset();
    outputting.store(false);
    // The question whether to abort has nothing left to ask about.
    if (abortQuestion)
        std::exchange(abortQuestion, nullptr)->close();
    // Abort is tested before failure, so an export that threw while being aborted is logged as
    // cancelled.
    if (job->isAborted()) {
        System::Log::info(kPlace, "export file cancel");
        return;
    }
    if (job->hasFailed()) {
        System::Log::error(kPlace, "export file failed");
        return;
    }
    if (job->notifiesCompletion()) {
        windows.showCompletionBalloon();
        const std::u16string sound = completionSoundFile();
        if (!sound.empty() && !windows.playSound(sound))
            System::Log::error("Plugin::OutputService::outputFileEnd", u"PlaySound failed. [%s]",
                               sound.c_str());
    }
    System::Log::info(kPlace, "export file complete");
}

void OutputService::onInput(OutputHost::Input input) {
    // A right click offers a menu item first; other input goes straight to the question.
    if (input != OutputHost::Input::RightClick) {
        askAbort();
        return;
    }
    if (host().choosePopupItem(translated(Translate::Map::Menu, u"ファイル出力を中断")))
        askAbort();
}

void OutputService::askAbort() {
    // The box's loop may end this export and start another; the job stays alive while it is open.
    const std::shared_ptr<OutputFile> job = current;
    if (!job || job->isAborted())
        return;
    // Cancel is the starting value, so the export goes on unless the box returns Ok.
    auto answer = Platform::Ui::MessageAnswer::Cancel;
    Platform::Ui::MessageBoxRequest question{
        u"Zelto Sablo2", translated(Translate::Map::Message, u"ファイル出力を中断しますか？"),
        Platform::Ui::MessageIcon::Warning, Platform::Ui::MessageButtons::OkCancel};
    // The shared closer lets outputFileEnd close this box from inside its modal loop.
    question.closer = abortQuestion = std::make_shared<Platform::Ui::MessageBoxCloser>();
    host().runModal([&] { answer = Platform::Ui::showMessageBox(question); });
    // By now outputFileEnd may have cleared the closer, or a newer question may have stored its
    // own, which must stay.
    if (abortQuestion == question.closer)
        abortQuestion.reset();
    // An Ok given after the export has ended must not stop one started since.
    if (answer != Platform::Ui::MessageAnswer::Ok || job != current)
        return;
    job->abort();
    // A frame that never ends would hold the writer for good: it takes no more frames.
    if (!abandonExportFrames())
        source.abandon();
}

void OutputService::showProgress() {
    if (!current)
        return;
    // A total of 0 would divide by zero, so it shows an empty bar.
    const uint32_t done = current->done(), total = current->total();
    const float fraction = total == 0 ? 0.0f : float(done) / float(total);
    host().setMessage(u"ファイル出力中", progressText(done, total, clock() - startTime), fraction);
}

} // namespace Plugin
