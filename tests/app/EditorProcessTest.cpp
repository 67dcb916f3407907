#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::TempFolder;

// Far more than a start and shutdown take, also under the sanitizers; less than the test's own timeout.
constexpr auto EditorTimeout = 20s;

bool startsWith(const char* text, const std::string& prefix) {
    return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// The built editor, started offscreen with its data folder in <data home>/zelto2. A test that leaves it
// running has it killed.
class Editor {
public:
    Editor(const fs::path& dataHome, std::vector<std::string> arguments) {
        std::vector<std::string> environment{"XDG_DATA_HOME=" + dataHome.string(),
                                             "QT_QPA_PLATFORM=offscreen"};
        for (char** entry = environ; *entry; ++entry) {
            if (!startsWith(*entry, "XDG_DATA_HOME=") && !startsWith(*entry, "QT_QPA_PLATFORM="))
                environment.emplace_back(*entry);
        }
        arguments.insert(arguments.begin(), ZELTO_EDITOR);
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        if (const int error =
                ::posix_spawn(&m_pid, ZELTO_EDITOR, nullptr, nullptr, argv.data(), envp.data())) {
            m_pid = 0;
            ADD_FAILURE() << "cannot start " << ZELTO_EDITOR << ": " << std::strerror(error);
        }
    }
    ~Editor() {
        if (m_pid == 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // True once the path exists, false when the editor ended or the time ran out before.
    bool waitFor(const fs::path& path) {
        for (auto deadline = std::chrono::steady_clock::now() + EditorTimeout; !fs::exists(path);) {
            if (m_pid == 0 || ended() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    void signal(int number) const { ::kill(m_pid, number); }

    // How the editor ended: "exit code N", "signal N", or "still running" when it did not end in time.
    std::string waitForEnd() {
        for (auto deadline = std::chrono::steady_clock::now() + EditorTimeout; !ended();) {
            if (std::chrono::steady_clock::now() > deadline)
                return "still running";
            std::this_thread::sleep_for(10ms);
        }
        if (WIFEXITED(m_status))
            return "exit code " + std::to_string(WEXITSTATUS(m_status));
        return "signal " + std::to_string(WTERMSIG(m_status));
    }

private:
    bool ended() {
        if (m_pid == 0)
            return true;
        if (::waitpid(m_pid, &m_status, WNOHANG) != m_pid)
            return false;
        m_pid = 0;
        return true;
    }

    pid_t m_pid = 0;
    int m_status = 0;
};

class EditorProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A data folder beside the executable would take the settings instead of XDG_DATA_HOME.
        ASSERT_FALSE(fs::exists(fs::path(ZELTO_EDITOR).parent_path() / "data"));
    }

    // Settings that hold a value of the user's before the start.
    static void seedSettings(const TempFolder& home) {
        home.writeFile("zelto2/zelto2.ini", "[Edit]\r\nProjectWidth=1280\r\n");
    }
    static std::string settings(const TempFolder& home) { return home.readFile("zelto2/zelto2.ini"); }
    // Files in the data folder besides the settings: a temporary file left by a save cut short.
    static std::vector<std::string> strayFiles(const TempFolder& home) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(home.path() / "zelto2")) {
            if (!entry.is_directory() && entry.path().filename() != "zelto2.ini")
                names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(EditorProcessTest, TheQuitSwitchEndsTheEditorWithItsSettingsWritten) {
    TempFolder home;
    seedSettings(home);
    Editor editor(home.path(), {"--quit-after-start"});
    EXPECT_EQ(editor.waitForEnd(), "exit code 0");
    const std::string written = settings(home);
    EXPECT_NE(written.find("[Edit]\r\nProjectWidth=1280\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[Direct3D]\r\n"), std::string::npos) << written;
    EXPECT_EQ(strayFiles(home), std::vector<std::string>{});
}

TEST_F(EditorProcessTest, AQuitSignalEndsTheEditorTheNormalWay) {
    TempFolder reference;
    seedSettings(reference);
    ASSERT_EQ(Editor(reference.path(), {"--quit-after-start"}).waitForEnd(), "exit code 0");

    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        TempFolder home;
        seedSettings(home);
        Editor editor(home.path(), {});
        // The last folder the start makes; the handlers are in place before the first.
        ASSERT_TRUE(editor.waitFor(home.path() / "zelto2" / "Log"));
        editor.signal(signal);
        EXPECT_EQ(editor.waitForEnd(), "exit code 0");
        EXPECT_EQ(settings(home), settings(reference));
        EXPECT_EQ(strayFiles(home), std::vector<std::string>{});
    }
}

} // namespace
