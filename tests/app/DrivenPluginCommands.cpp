// Commands of the driven editor for the plug-in tests (DrivenEditor.h lists the first ones):
//   plugin-menu <import|export> <text>
//                  the File menu's import or export entry with that text, chosen as the menu bar chooses
//                  it; "no entry" when the File menu has none
//   plugin-state <name>
//                  "plugin <name> loaded=<0|1> disabled=<0|1>" for the general plug-in of that file stem
//   writer-setting <name>, writer-setting-text <name>
//                  the settings button of the writer of that name in the save dialog, or the text its
//                  row shows ("setting <text>"); "no writer" when there is none
//   render         the current frame through the render lanes: "rendered ok", "rendered failed" or
//                  "rendered hung" when nothing came back in time
//   load-on-thread <file>
//                  a thread of its own loads the library, reads its thread-local storage and unloads it
//                  again: "thread loaded", "thread failed <text>", or "thread hung" when it did not end in
//                  time
//   scene <id>     the scene of that number becomes the current one, made when missing
//   objects        "objects" and each object of the current scene as " <layer>:<start>-<end>", by layer
#include "DrivenCommands.h"
#include "core/Text.h"
#include "platform/ui/UiLoop.h"
#include "plugin/CommonPluginService.h"
#include "plugin/OutputPlugin.h"
#include "plugin/OutputService.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <chrono>
#include <dlfcn.h>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace TestSupport {

namespace {

// Longer than any step takes under the sanitizers, short enough that the driver's own wait is longer.
constexpr auto StepTimeout = std::chrono::seconds(10);

std::pair<std::string, std::string> firstWord(const std::string& arguments) {
    const size_t blank = arguments.find(' ');
    if (blank == std::string::npos)
        return {arguments, {}};
    return {arguments.substr(0, blank), arguments.substr(blank + 1)};
}

QAction* findAction(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The menu bar of the main window, whose choices run the menu commands.
QMenuBar* mainMenuBar() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* bar = window->findChild<QMenuBar*>())
            return bar;
    }
    return nullptr;
}

void runPluginMenu(const std::string& arguments) {
    const auto [kind, text] = firstWord(arguments);
    QMenuBar* bar = mainMenuBar();
    const QList<QAction*> menus = bar ? bar->actions() : QList<QAction*>();
    QMenu* file = menus.isEmpty() ? nullptr : menus.front()->menu();
    QAction* list = file ? findAction(*file, kind == "import" ? "インポート" : "エクスポート") : nullptr;
    QAction* entry = list && list->menu() ? findAction(*list->menu(), QString::fromStdString(text)) : nullptr;
    if (!entry) {
        writeDrivenLine("no entry");
        return;
    }
    emit bar->triggered(entry);
}

void pluginState(const std::string& name) {
    bool loaded = false;
    bool disabled = false;
    if (auto* service = Plugin::CommonPluginService::instance()) {
        for (const auto& plugin : service->plugins()) {
            if (System::toUtf8String(plugin->name) == name) {
                loaded = true;
                disabled = plugin->module->faults().disabled();
            }
        }
    }
    writeDrivenLine("plugin " + name + " loaded=" + (loaded ? "1" : "0") +
                    " disabled=" + (disabled ? "1" : "0"));
}

Plugin::OutputPlugin* findWriter(const std::string& name) {
    auto* output = Plugin::OutputService::instance();
    if (!output)
        return nullptr;
    for (const auto& writer : output->plugins()) {
        if (System::toUtf8String(writer->name) == name)
            return writer.get();
    }
    return nullptr;
}

void writerSetting(const std::string& name, bool text) {
    Plugin::OutputPlugin* writer = findWriter(name);
    auto* host = System::findService<Plugin::OutputHost>();
    if (!writer || !host) {
        writeDrivenLine("no writer");
        return;
    }
    if (text)
        writeDrivenLine("setting " + System::toUtf8String(writer->getSettingText()));
    else
        writer->showSetting(*host);
}

void renderFrame() {
    auto* worker = Render::RenderVideoWorker::instance();
    if (!worker) {
        writeDrivenLine("rendered failed");
        return;
    }
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> rendered = result->get_future();
    worker->requestRenderingFrame(Render::RenderTaskType::Export, 0,
                                  [result](int32_t, Media::RenderBuffer&, Anchor::AnchorList&, bool failed) {
                                      result->set_value(!failed);
                                  });
    // The lanes may send to this thread meanwhile.
    Platform::Ui::UiLoop::BlockingWait waiting;
    if (rendered.wait_for(StepTimeout) != std::future_status::ready)
        writeDrivenLine("rendered hung");
    else
        writeDrivenLine(rendered.get() ? "rendered ok" : "rendered failed");
}

// A thread-local object with a destructor: the first use on a thread registers it with the loader.
struct Counted {
    ~Counted() { ++ended; }
    int uses = 0;
    static inline std::atomic<int> ended{0};
};

void loadOnThread(const std::string& file) {
    auto result = std::make_shared<std::promise<std::string>>();
    std::future<std::string> loaded = result->get_future();
    std::thread([file, result] {
        thread_local Counted counted;
        ++counted.uses;
        void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* error = dlerror();
            result->set_value(std::string("thread failed ") + (error ? error : "?"));
            return;
        }
        dlclose(library);
        result->set_value("thread loaded");
    }).detach();
    writeDrivenLine(loaded.wait_for(StepTimeout) == std::future_status::ready ? loaded.get() : "thread hung");
}

void listObjects() {
    std::string line = "objects";
    const auto* edit = Edit::EditService::instance();
    for (const auto& [index, slot] : edit->currentScene()->layerSlots()) {
        for (const Edit::ObjectHandle& object : slot->objects)
            line += " " + std::to_string(object->layer) + ":" + std::to_string(object->start) + "-" +
                    std::to_string(object->end);
    }
    writeDrivenLine(line);
}

const DrivenCommands::Add commands[] = {
    {"plugin-menu", runPluginMenu},
    {"plugin-state", pluginState},
    {"writer-setting", [](const std::string& name) { writerSetting(name, false); }},
    {"writer-setting-text", [](const std::string& name) { writerSetting(name, true); }},
    {"render", [](const std::string&) { renderFrame(); }},
    {"load-on-thread", loadOnThread},
    {"scene", [](const std::string& id) { Edit::EditService::instance()->updateScene(std::stoi(id)); }},
    {"objects", [](const std::string&) { listObjects(); }},
};

} // namespace

} // namespace TestSupport
