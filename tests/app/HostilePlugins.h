#pragma once

#include "EditorProcess.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

// A project of one scene, 640 by 480, without objects.
inline constexpr const char* kHostileProject =
    "[project]\r\nversion=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=640\r\n"
    "video.height=480\r\nvideo.rate=24\r\nvideo.scale=1\r\n";

inline std::string hostilePlugin(const std::string& file) {
    return std::string(ZELTO_HOSTILE_PLUGINS) + "/" + file;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The hostile plug-ins of tests/plugin/hostile in the plug-in folder of a driven editor's own data folder,
// trusted, with the events they write collected in a file of the test.
class HostilePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.writeFile("work/w.zep2", kHostileProject);
        ::setenv("ZELTO_HOSTILE_EVENTS", (home.path() / "events").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("ZELTO_HOSTILE_EVENTS"); }

    // A fresh data folder with these plug-ins and no events yet: each row of a table starts anew.
    void install(const std::vector<std::string>& files) {
        std::filesystem::remove_all(home.path() / "zelto2");
        std::filesystem::remove(home.path() / "events");
        std::string trust;
        for (const std::string& file : files) {
            home.makeFolder("zelto2/Plugin");
            std::filesystem::copy_file(hostilePlugin(file), home.path() / "zelto2/Plugin" / file);
            trust += "[" + file + "]\r\ntrust=1\r\n";
        }
        home.writeFile("zelto2/module.ini", trust);
    }
    std::string project() const { return (home.path() / "work" / "w.zep2").string(); }
    // Started on the project; false when it never said so.
    bool start(std::unique_ptr<Editor>& editor) {
        editor =
            std::make_unique<Editor>(home.path(), std::vector<std::string>{project()}, Editor::Kind::Driven);
        return !editor->expect("started").empty();
    }
    std::vector<std::string> events() const {
        std::vector<std::string> lines;
        std::istringstream text(home.readFile("events"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    bool saw(const std::string& event) const {
        const std::vector<std::string> all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    // The reply of a command that begins with the prefix, read up to the command's "done".
    static std::string reply(Editor& editor, const std::string& command, const std::string& prefix) {
        const std::string line = editor.command(command, prefix);
        editor.expect("done");
        return line;
    }
    // The first box shown since the last takeBoxes, waited for when none has come yet.
    std::string firstBox(Editor& editor) {
        const std::vector<std::string> boxes = editor.kept("box");
        return boxes.empty() ? editor.expect("box") : boxes.front();
    }
    // The boxes shown since the last call.
    std::vector<std::string> takeBoxes(Editor& editor) {
        std::vector<std::string> boxes = editor.kept("box");
        editor.lines.clear();
        return boxes;
    }
    // What every case ends with: the editor still answers, saves the project with every object in it,
    // and ends as asked.
    void expectAnsweringSavingAndEnding(Editor& editor) {
        editor.command("add 2");
        editor.command("save");
        const std::string state = reply(editor, "state", "state");
        if (state.empty())
            return;
        const size_t objects = std::stoul(state.substr(std::string("state objects=").size()));
        EXPECT_GE(objects, 2u) << state;
        EXPECT_TRUE(contains(state, " modified=0 ")) << state;
        const std::string saved = home.readFile("work/w.zep2");
        size_t written = 0;
        for (size_t at = saved.find("\r\nlayer="); at != std::string::npos;
             at = saved.find("\r\nlayer=", at + 1))
            ++written;
        EXPECT_EQ(written, objects);
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.waitForEnd(), "exit code 0");
    }

    TempFolder home;
};

} // namespace TestSupport
