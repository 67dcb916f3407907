#include "DrivenEditor.h"

#include "DrivenCommands.h"
#include "app/Editor.h"
#include "core/Text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TrustDialog.h"
#include "platform/ui/UiLoop.h"
#include "shell/Startup.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/UndoService.h"

#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// A disk that takes no file beyond a few pages, as one that is full but for them.
constexpr rlim_t FullDiskBytes = 4096;

void limitFileSize(rlim_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

void writeLine(const std::string& line) {
    writeDrivenLine(line);
}

std::string oneLine(const std::u16string& text) {
    std::string line;
    for (const char c : System::toUtf8String(text))
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

// The lines of the standard input, read as they are needed.
class Input {
public:
    // Waits for the next line; nothing once the input has ended.
    std::optional<std::string> readLine() {
        for (;;) {
            if (std::optional<std::string> line = takeLine())
                return line;
            if (!fill())
                return std::nullopt;
        }
    }
    // The lines that have come, without waiting for more.
    std::optional<std::string> takeLine() {
        const size_t end = buffer.find('\n');
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        return line;
    }
    bool fill() {
        char bytes[256];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0)
            return false;
        buffer.append(bytes, static_cast<size_t>(count));
        return true;
    }

private:
    std::string buffer;
};

Input& input() {
    static Input lines;
    return lines;
}

Platform::Ui::MessageAnswer answerBox(const Platform::Ui::MessageBoxRequest& request) {
    if (request.buttons == Platform::Ui::MessageButtons::Ok) {
        writeLine("box " + oneLine(request.text));
        return Platform::Ui::MessageAnswer::Ok;
    }
    writeLine("ask " + oneLine(request.text));
    const std::optional<std::string> answer = input().readLine();
    return answer == "yes" ? Platform::Ui::MessageAnswer::Ok : Platform::Ui::MessageAnswer::Cancel;
}

// With ZELTO_DRIVEN_TRUST set, the question before an untrusted plug-in or script is used is asked on the
// output as "trust <file>" and answered as a box's question is.
bool answerTrust(const Platform::Ui::TrustDialogRequest& request) {
    writeLine("trust " + System::toUtf8String(request.file));
    return input().readLine() == "yes";
}

size_t objectCount(const Edit::EditService& edit) {
    size_t count = 0;
    for (const auto& [index, slot] : edit.currentScene()->layerSlots())
        count += slot->objects.size();
    return count;
}

// Changes the project between saves, so that each file differs from the one before.
void renameScene(Edit::EditService& edit, int round) {
    edit.currentScene()->name = round % 2 == 0 ? u"even" : u"odd";
}

void saveOrBackupLoop(bool save) {
    Edit::EditService& edit = *Edit::EditService::instance();
    writeLine("looping");
    for (int round = 0;; ++round) {
        renameScene(edit, round);
        if (save)
            edit.saveProject(edit.project.path, false);
        else
            edit.backupHistory.autoBackupProject();
    }
}

Edit::EditService& editService() {
    return *Edit::EditService::instance();
}

const DrivenCommands::Add commands[] = {
    {"add",
     [](const std::string& arguments) {
         const int count = std::atoi(arguments.c_str());
         for (int i = 0; i < count; ++i)
             Edit::EditCommand::createObject(u"図形", static_cast<int32_t>(objectCount(editService())), 0);
     }},
    {"name",
     [](const std::string& arguments) {
         editService().currentScene()->name = System::toWideString(arguments);
     }},
    {"backup", [](const std::string&) { editService().backupHistory.autoBackupProject(); }},
    {"save", [](const std::string&) { editService().saveProjectOverwrite(); }},
    {"state",
     [](const std::string&) {
         const Undo::UndoService* undo = Undo::UndoService::instance();
         writeLine("state objects=" + std::to_string(objectCount(editService())) +
                   " modified=" + (undo && undo->modified ? "1" : "0") +
                   " path=" + System::toUtf8String(editService().project.path));
     }},
    {"disk-full", [](const std::string&) { limitFileSize(FullDiskBytes); }},
    {"disk-room", [](const std::string&) { limitFileSize(RLIM_INFINITY); }},
    {"save-loop", [](const std::string&) { saveOrBackupLoop(true); }},
    {"backup-loop", [](const std::string&) { saveOrBackupLoop(false); }},
};

void runCommand(const std::string& line) {
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string arguments = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    const auto found = DrivenCommands::table().find(command);
    if (found == DrivenCommands::table().end())
        writeLine("unknown " + command);
    else
        // As a window's handler runs, so that a failure reaches the loop as the user's would.
        Platform::Ui::UiLoop::instance()->runHandler([&] { found->second(arguments); });
    writeLine("done " + command);
}

// Reads the commands as they come, one at a time: a question that a command raises takes its answer from
// the same input.
std::shared_ptr<void> startDriver() {
    auto notifier = std::make_shared<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    auto busy = std::make_shared<bool>(false);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [raw = notifier.get(), busy] {
                         if (*busy)
                             return;
                         *busy = true;
                         if (!input().fill())
                             raw->setEnabled(false);
                         while (std::optional<std::string> line = input().takeLine())
                             runCommand(*line);
                         *busy = false;
                     });
    writeLine("started");
    return notifier;
}

} // namespace

void writeDrivenLine(const std::string& line) {
    const std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t count = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (count <= 0)
            return;
        done += static_cast<size_t>(count);
    }
}

int runDrivenEditor(int argc, char** argv) {
    // Writes past a file size limit fail instead of raising a signal.
    ::signal(SIGXFSZ, SIG_IGN);
    return App::runEditor(argc, argv, [](Window::StartupHost& host) {
        Platform::Ui::setMessageBoxRunner(answerBox);
        if (std::getenv("ZELTO_DRIVEN_TRUST"))
            Platform::Ui::setTrustDialogRunner(answerTrust);
        // This program started again would run the tests: the driver starts the next editor itself.
        host.relaunch = [] { writeLine("relaunch"); };
        host.after["StartupListeners"] = startDriver;
    });
}

} // namespace TestSupport
