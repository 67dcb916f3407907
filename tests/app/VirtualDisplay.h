#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport {

// A virtual X server of the test's own, which the test may end; its display is named in DISPLAY while it
// lives. Empty when none could start (no Xvfb installed).
class VirtualDisplay {
public:
    VirtualDisplay() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        // The server picks a free display itself and writes its number to the descriptor.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {
            const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),   const_cast<char*>("3"),
            const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),          const_cast<char*>("-screen"),
            const_cast<char*>("0"),         const_cast<char*>("1280x1024x24"), nullptr};
        if (::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        std::string number;
        pollfd ready{ends[0], POLLIN, 0};
        char byte = 0;
        while (m_pid != 0 && ::poll(&ready, 1, 20000) > 0 && ::read(ends[0], &byte, 1) == 1 && byte != '\n')
            number += byte;
        ::close(ends[0]);
        if (number.empty()) {
            end();
            return;
        }
        m_name = ":" + number;
        if (const char* before = std::getenv("DISPLAY"))
            m_before = before;
        ::setenv("DISPLAY", m_name.c_str(), 1);
    }
    ~VirtualDisplay() {
        end();
        if (m_before.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", m_before.c_str(), 1);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_name; }
    // The server ends at once, as one that crashed.
    void end() {
        if (m_pid == 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    std::string m_name;
    std::string m_before;
};

} // namespace TestSupport
