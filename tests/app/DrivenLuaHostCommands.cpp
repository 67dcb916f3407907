#include "DrivenCommands.h"
#include "core/LogService.h"
#include "render/RenderVideoWorker.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Commands of the driven editor for the script host's process tests:
//   lua-host-frame <n>  renders frame n of the current scene as an export asks for it and waits for it
//                       while the UI thread goes on: "lua-host-frame rendered <n>", or "lua-host-frame
//                       unfinished <n>" when it did not come within a minute
//   lua-host-log        the warnings and script lines of the log view since the last call, oldest first,
//                       one "lua-host-log <line>" each (line breaks written as "\n")
namespace TestSupport {

namespace {

std::string oneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
    return line;
}

void renderFrame(const std::string& arguments) {
    Render::RenderVideoWorker* worker = Render::RenderVideoWorker::instance();
    if (!worker) {
        writeDrivenLine("lua-host-frame unfinished " + arguments);
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    worker->requestRenderingFrame(
        Render::RenderTaskType::Export, std::atoi(arguments.c_str()),
        [done](int32_t, Media::RenderBuffer&, Anchor::AnchorList&, bool) { done->store(true); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1) * ZELTO_TEST_SLOWDOWN;
    while (!done->load() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    writeDrivenLine(std::string("lua-host-frame ") + (done->load() ? "rendered " : "unfinished ") +
                    arguments);
}

void logLines(const std::string&) {
    System::LogService* service = System::LogService::instance();
    if (!service)
        return;
    std::vector<std::string> lines;
    service->readViewLines([&](const System::LogService::ViewLines& view, uint32_t) {
        for (auto line = view.rbegin(); line != view.rend(); ++line) {
            if (line->type == &System::Log::Type::Warn || line->type == &System::Log::Type::Script)
                lines.push_back(line->text);
        }
    });
    service->clearViewLines();
    for (const std::string& line : lines)
        writeDrivenLine("lua-host-log " + oneLine(line));
}

const DrivenCommands::Add commands[] = {
    {"lua-host-frame", renderFrame},
    {"lua-host-log", logLines},
};

} // namespace

} // namespace TestSupport
