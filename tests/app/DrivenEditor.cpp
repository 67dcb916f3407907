#include "DrivenEditor.h"

#include "app/Editor.h"
#include "core/Text.h"
#include "platform/ui/MessageBox.h"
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
    const std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t count = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (count <= 0)
            return;
        done += static_cast<size_t>(count);
    }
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

void runCommand(const std::string& line) {
    Edit::EditService& edit = *Edit::EditService::instance();
    const std::string command = line.substr(0, line.find(' '));
    if (command == "add") {
        const int count = std::atoi(line.substr(command.size()).c_str());
        for (int i = 0; i < count; ++i)
            Edit::EditCommand::createObject(u"図形", static_cast<int32_t>(objectCount(edit)), 0);
    } else if (command == "name") {
        edit.currentScene()->name = System::toWideString(line.substr(command.size() + 1));
    } else if (command == "backup") {
        edit.backupHistory.autoBackupProject();
    } else if (command == "save") {
        edit.saveProjectOverwrite();
    } else if (command == "state") {
        const Undo::UndoService* undo = Undo::UndoService::instance();
        writeLine("state objects=" + std::to_string(objectCount(edit)) + " modified=" +
                  (undo && undo->modified ? "1" : "0") + " path=" + System::toUtf8String(edit.project.path));
    } else if (command == "disk-full") {
        limitFileSize(FullDiskBytes);
    } else if (command == "disk-room") {
        limitFileSize(RLIM_INFINITY);
    } else if (command == "save-loop" || command == "backup-loop") {
        writeLine("looping");
        for (int round = 0;; ++round) {
            renameScene(edit, round);
            if (command == "save-loop")
                edit.saveProject(edit.project.path, false);
            else
                edit.backupHistory.autoBackupProject();
        }
    }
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

int runDrivenEditor(int argc, char** argv) {
    // Writes past a file size limit fail instead of raising a signal.
    ::signal(SIGXFSZ, SIG_IGN);
    return App::runEditor(argc, argv, [](Window::StartupHost& host) {
        Platform::Ui::setMessageBoxRunner(answerBox);
        host.after["StartupListeners"] = startDriver;
    });
}

} // namespace TestSupport
