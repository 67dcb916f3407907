#pragma once

#include "DrivenEditor.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

// Far more than a start and shutdown take, and as much longer as the sanitizers make them; less than the
// test's own timeout.
constexpr auto EditorTimeout = std::chrono::seconds(20) * ZELTO_TEST_SLOWDOWN;

// The built editor, started offscreen with its data folder in <data home>/zelto2, or the same editor driven
// through its standard input and output (DrivenEditor.h). A test that leaves it running has it killed.
// Another Qt platform may be named: "minimal" shows boxes and dialogs that wait for an answer nobody
// gives.
class Editor {
public:
    enum class Kind { Plain, Driven };

    Editor(const std::filesystem::path& dataHome, std::vector<std::string> arguments, Kind kind = Kind::Plain,
           const std::string& platform = "offscreen") {
        std::vector<std::string> environment{"XDG_DATA_HOME=" + dataHome.string(),
                                             "QT_QPA_PLATFORM=" + platform};
        for (char** entry = environ; *entry; ++entry) {
            if (!startsWith(*entry, "XDG_DATA_HOME=") && !startsWith(*entry, "QT_QPA_PLATFORM="))
                environment.emplace_back(*entry);
        }
        const std::string program = kind == Kind::Driven ? ownProgram() : std::string(ZELTO_EDITOR);
        if (kind == Kind::Driven)
            arguments.insert(arguments.begin(), DrivenEditorSwitch);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int input[2] = {-1, -1}, output[2] = {-1, -1};
        if (kind == Kind::Driven) {
            if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
                ADD_FAILURE() << "no pipes";
            posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        }
        const int error = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error) {
            m_pid = 0;
            ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(error);
        }
        if (kind == Kind::Driven) {
            ::close(input[0]);
            ::close(output[1]);
            m_input = input[1];
            m_output = output[0];
        }
    }
    ~Editor() {
        kill();
        if (m_input >= 0)
            ::close(m_input);
        if (m_output >= 0)
            ::close(m_output);
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // True once the path exists, false when the editor ended or the time ran out before.
    bool waitFor(const std::filesystem::path& path) {
        for (auto deadline = std::chrono::steady_clock::now() + EditorTimeout;
             !std::filesystem::exists(path);) {
            if (m_pid == 0 || ended() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void signal(int number) const { ::kill(m_pid, number); }
    // As the system ends a process that it may not ask: nothing of the editor runs any more.
    void kill() {
        if (m_pid == 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

    // How the editor ended: "exit code N", "signal N", or "still running" when it did not end in time.
    std::string waitForEnd() {
        for (auto deadline = std::chrono::steady_clock::now() + EditorTimeout; !ended();) {
            if (std::chrono::steady_clock::now() > deadline)
                return "still running";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (WIFEXITED(m_status))
            return "exit code " + std::to_string(WEXITSTATUS(m_status));
        return "signal " + std::to_string(WTERMSIG(m_status));
    }

    // Driven: the next line that begins with the prefix, the lines before it kept in `lines`; an empty
    // text when the output ended or the time ran out first.
    std::string expect(const std::string& prefix) {
        for (;;) {
            const std::optional<std::string> line = readLine();
            if (!line) {
                ADD_FAILURE() << "no line \"" << prefix << "\" from the editor";
                return {};
            }
            if (line->rfind(prefix, 0) == 0)
                return *line;
            lines.push_back(*line);
        }
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(m_input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Sends one command and returns the first line of its reply that begins with the prefix; the lines
    // after it, up to its "done", are read by the next expect.
    std::string command(const std::string& line, const std::string& reply = "done") {
        send(line);
        return expect(reply);
    }
    // The lines that begin with the prefix among those kept.
    std::vector<std::string> kept(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        }
        return found;
    }

    std::vector<std::string> lines;

private:
    static bool startsWith(const char* text, const std::string& prefix) {
        return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
    }
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& text : texts)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    }
    static std::string ownProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

    bool ended() {
        if (m_pid == 0)
            return true;
        if (::waitpid(m_pid, &m_status, WNOHANG) != m_pid)
            return false;
        m_pid = 0;
        return true;
    }

    std::optional<std::string> readLine() {
        const auto deadline = std::chrono::steady_clock::now() + EditorTimeout;
        for (;;) {
            if (const size_t end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char bytes[4096];
            const ssize_t count = ::read(m_output, bytes, sizeof bytes);
            if (count <= 0)
                return std::nullopt;
            m_buffer.append(bytes, static_cast<size_t>(count));
        }
    }

    pid_t m_pid = 0;
    int m_status = 0;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

} // namespace TestSupport
