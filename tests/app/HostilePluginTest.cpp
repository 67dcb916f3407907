#include "HostilePlugins.h"
#include "VirtualDisplay.h"
#include "plugin/CallLimit.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::contains;
using TestSupport::Editor;
using TestSupport::hostilePlugin;
using HostilePluginTest = TestSupport::HostilePluginTest;

// A library whose initialiser faults or throws is refused with the loader's report; threads that load
// libraries or render afterwards are not held up by the loader, and the other plug-ins work.
TEST_F(HostilePluginTest, AnInitialiserThatFaultsOrThrowsIsRefusedAndNothingElseWaitsForIt) {
    struct Row {
        const char* file;
        const char* code;
    };
    for (const Row& row : {Row{"faulting_initializer.zex2", "Code: 0xC0000005"},
                           Row{"throwing_initializer.zex2", "Code: 0xE06D7363"}}) {
        SCOPED_TRACE(row.file);
        install({row.file, "witness.zex2"});
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        const std::vector<std::string> boxes = takeBoxes(*editor);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(
            contains(boxes[0], "failed to register general plugin.\\n\\nLoadLibrary() structured exception"))
            << boxes[0];
        EXPECT_TRUE(contains(boxes[0], row.code)) << boxes[0];
        EXPECT_TRUE(contains(boxes[0], row.file)) << boxes[0];
        EXPECT_EQ(reply(*editor, "plugin-state " + fs::path(row.file).stem().string(), "plugin"),
                  "plugin " + fs::path(row.file).stem().string() + " loaded=0 disabled=0");
        EXPECT_EQ(reply(*editor, "load-on-thread " + hostilePlugin("witness.zex2"), "thread"),
                  "thread loaded");
        EXPECT_EQ(reply(*editor, "render", "rendered"), "rendered ok");
        editor->command("save");
        EXPECT_TRUE(saw("witness saved"));
        EXPECT_FALSE(saw(fs::path(row.file).stem().string() + " registered"));
        expectAnsweringSavingAndEnding(*editor);
    }
}

// A library whose initialiser faults only outside the trial faults inside the editor's own loader and leaves
// its lock taken: the editor ends at once, naming the file, instead of hanging; the file keeps no trust, so
// the next start does not load it, and that start renders, saves and ends as asked.
TEST_F(HostilePluginTest, AnInitialiserFaultingOnlyInsideTheEditorEndsItAndIsNotLoadedNextTime) {
    install({"trial_dodging.zex2", "witness.zex2"});
    {
        Editor editor(home.path(), std::vector<std::string>{project()}, Editor::Kind::Driven);
        const std::string box = editor.expect("box");
        EXPECT_TRUE(contains(box, "LoadLibrary() structured exception\\n\\n[Note]\\nCode: 0xC0000005"))
            << box;
        EXPECT_TRUE(contains(box, "Module: trial_dodging.zex2")) << box;
        EXPECT_EQ(editor.waitForEnd(), "exit code 1");
    }
    const std::string trust = home.readFile("zelto2/module.ini");
    EXPECT_TRUE(contains(trust, "[trial_dodging.zex2]\r\ntrust=0\r\n")) << trust;
    EXPECT_TRUE(contains(trust, "[witness.zex2]\r\ntrust=1\r\n")) << trust;

    std::unique_ptr<Editor> editor;
    ASSERT_TRUE(start(editor));
    EXPECT_EQ(reply(*editor, "plugin-state trial_dodging", "plugin"),
              "plugin trial_dodging loaded=0 disabled=0");
    EXPECT_EQ(reply(*editor, "render", "rendered"), "rendered ok");
    editor->command("save");
    EXPECT_TRUE(saw("witness saved"));
    expectAnsweringSavingAndEnding(*editor);
}

// A fault in a plug-in's section, started from its menu entry or sent from its own thread, is reported and
// disables that plug-in alone: its other entry and its save handler are not called again, the next plug-in's
// save handler still is.
TEST_F(HostilePluginTest, AFaultingSectionIsReportedAndDisablesItsPluginAlone) {
    struct Row {
        const char* menu;
        const char* entry;
    };
    for (const Row& row : {Row{"import", "Hostile fault"}, Row{"export", "Hostile thread fault"}}) {
        SCOPED_TRACE(row.entry);
        install({"faulting_menu.zex2", "witness.zex2"});
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        EXPECT_EQ(takeBoxes(*editor), std::vector<std::string>{});
        editor->command(std::string("plugin-menu ") + row.menu + " " + row.entry);
        const std::string report = firstBox(*editor);
        EXPECT_TRUE(contains(report, "callback() structured exception\\n\\n[Note]\\nCode: 0xC0000005"))
            << report;
        EXPECT_TRUE(contains(report, "Module: faulting_menu.zex2")) << report;
        EXPECT_TRUE(saw("faulting section"));
        takeBoxes(*editor);
        EXPECT_EQ(reply(*editor, "plugin-state faulting_menu", "plugin"),
                  "plugin faulting_menu loaded=1 disabled=1");

        editor->command("plugin-menu export Hostile count");
        EXPECT_FALSE(saw("counting section"));
        editor->command("save");
        EXPECT_FALSE(saw("faulting_menu saved"));
        EXPECT_TRUE(saw("witness saved"));
        expectAnsweringSavingAndEnding(*editor);
    }
}

// A host error that ends a plug-in's section (a value its item cannot read) leaves the plug-in's frames
// unfinished, with the lock it held: the plug-in is disabled, and its other entry, which takes that lock,
// is not run.
TEST_F(HostilePluginTest, AHostErrorEndingASectionDisablesItsPlugin) {
    install({"locking_menu.zex2"});
    std::unique_ptr<Editor> editor;
    ASSERT_TRUE(start(editor));
    editor->command("add 1");
    takeBoxes(*editor);
    editor->command("plugin-menu import Hostile set under lock");
    const std::string report = firstBox(*editor);
    EXPECT_TRUE(contains(report, "callback() structured exception\\n\\n[Note]\\nCode: 0xE06D7363")) << report;
    EXPECT_TRUE(saw("setting under lock"));
    EXPECT_FALSE(saw("set returned"));
    takeBoxes(*editor);
    EXPECT_EQ(reply(*editor, "plugin-state locking_menu", "plugin"),
              "plugin locking_menu loaded=1 disabled=1");
    editor->command("plugin-menu import Hostile take lock");
    EXPECT_FALSE(saw("lock taken"));
    EXPECT_FALSE(saw("lock left taken"));
    expectAnsweringSavingAndEnding(*editor);
}

// A plug-in that asks to end the process, or the UI thread its menu entry runs on, does not end the editor:
// in its section the call is refused as a fault of the plug-in; on a thread of its own the thread is
// stopped, the work backed up and the fault reported. Either way the plug-in is disabled and the editor
// goes on.
TEST_F(HostilePluginTest, APluginAskingToEndTheProcessIsDisabledAndTheEditorGoesOn) {
    struct Row {
        const char* entry;
        const char* label;
    };
    for (const Row& row : {Row{"Hostile exit", "callback"}, Row{"Hostile _exit", "callback"},
                           Row{"Hostile quick_exit", "callback"}, Row{"Hostile abort", "callback"},
                           Row{"Hostile pthread_exit", "callback"}, Row{"Hostile thread exit", "thread"}}) {
        SCOPED_TRACE(row.entry);
        install({"ending.zex2", "witness.zex2"});
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        takeBoxes(*editor);
        editor->command(std::string("plugin-menu import ") + row.entry);
        const std::string report = firstBox(*editor);
        EXPECT_TRUE(contains(report, std::string(row.label) +
                                         "() structured exception\\n\\n[Note]\\nCode: 0x40000015"))
            << report;
        EXPECT_TRUE(contains(report, "Module: ending.zex2")) << report;
        takeBoxes(*editor);
        EXPECT_EQ(reply(*editor, "plugin-state ending", "plugin"), "plugin ending loaded=1 disabled=1");
        editor->command("save");
        EXPECT_FALSE(saw("ending saved"));
        EXPECT_TRUE(saw("witness saved"));
        expectAnsweringSavingAndEnding(*editor);
    }
}

// Whether the process is gone or a zombie of its parent: it runs no more.
bool gone(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
}

bool goneInTime(pid_t process) {
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::EditorTimeout;
    while (!gone(process) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return gone(process);
}

// The hostile plug-ins' child processes, told as "forked <pid>".
std::vector<pid_t> forkedIn(const std::vector<std::string>& events) {
    std::vector<pid_t> found;
    for (const std::string& event : events) {
        if (event.rfind("forked ", 0) == 0)
            found.push_back(std::stoi(event.substr(7)));
    }
    return found;
}

// The children go with the test, whatever it saw.
struct ChildReaper {
    std::function<std::vector<pid_t>()> children;
    ~ChildReaper() {
        for (const pid_t child : children())
            ::kill(child, SIGKILL);
    }
};

// A plug-in that sets the shutdown signals back to their default, ignores them or handles them itself, in
// its call or on a thread of its own, does not take them from the editor: a shutdown still backs up the
// unsaved work, names it for the next start and ends the editor cleanly.
TEST_F(HostilePluginTest, APluginCannotTakeTheShutdownSignalsFromTheEditor) {
    struct Row {
        const char* entry;
        int signal;
    };
    for (const Row& row :
         {Row{"Hostile default SIGTERM", SIGTERM}, Row{"Hostile ignore SIGINT", SIGINT},
          Row{"Hostile handle SIGTERM", SIGTERM}, Row{"Hostile thread default SIGTERM", SIGTERM}}) {
        SCOPED_TRACE(row.entry);
        install({"signal_taking.zex2"});
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        editor->command(std::string("plugin-menu import ") + row.entry);
        editor->command("add 1");
        editor->signal(row.signal);
        EXPECT_EQ(editor->waitForEnd(), "exit code 0");
        EXPECT_FALSE(saw("own handler ran"));
        const fs::path marker = home.path() / "zelto2" / "running.backup";
        ASSERT_TRUE(fs::exists(marker)) << "no backup named for the next start";
        const std::string backup = home.readFile("zelto2/running.backup");
        EXPECT_TRUE(fs::exists(backup)) << backup;
    }
}

// A display lost under the editor, its server ended or its connection closed by a plug-in, ends the editor:
// the unsaved work is backed up first, and the next start offers it.
TEST_F(HostilePluginTest, ALostDisplayBacksUpTheWorkBeforeTheEditorEnds) {
    for (const bool byPlugin : {false, true}) {
        SCOPED_TRACE(byPlugin ? "a plug-in closes the connection" : "the display server ends");
        install({"display_closing.zex2"});
        {
            TestSupport::VirtualDisplay display;
            if (display.name().empty())
                GTEST_SKIP() << "needs Xvfb, which scripts/setup installs";
            Editor editor(home.path(), {project()}, Editor::Kind::Driven, "xcb");
            ASSERT_FALSE(editor.expect("started").empty());
            editor.command("add 2");
            if (byPlugin)
                editor.send("plugin-menu import Hostile close display");
            else
                display.end();
            EXPECT_EQ(editor.waitForEnd(), "exit code 1");
        }
        Editor next(home.path(), {}, Editor::Kind::Driven);
        const std::string question = next.expect("ask");
        EXPECT_TRUE(contains(question, "プロジェクトを復元しますか？")) << question;
        next.send("yes");
        ASSERT_FALSE(next.expect("started").empty());
        EXPECT_EQ(next.command("state", "state"), "state objects=2 modified=1 path=" + project());
    }
}

// A child process that a plug-in starts and that outlives the editor does not hold the data folder: the
// next start runs. A quit signal sent to such a child ends the child, not the editor.
TEST_F(HostilePluginTest, AChildProcessOfAPluginDoesNotKeepTheNextStartOutNorQuitTheEditor) {
    install({"forking.zex2"});
    const auto children = [this] { return forkedIn(events()); };
    const ChildReaper reaper{children};
    {
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        editor->signal(SIGTERM);
        EXPECT_EQ(editor->waitForEnd(), "exit code 0");
    }
    const std::vector<pid_t> first = children();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(::kill(first[0], 0), 0) << "the child ended with the editor";

    std::unique_ptr<Editor> editor;
    ASSERT_TRUE(start(editor));
    const std::vector<pid_t> both = children();
    ASSERT_EQ(both.size(), 2u);
    ASSERT_EQ(::kill(both[1], SIGTERM), 0);
    // Its handler, if any, has run once it is gone or a zombie of the editor.
    ASSERT_TRUE(goneInTime(both[1]));
    expectAnsweringSavingAndEnding(*editor);
}

// A child process that a filter forks in its frame, and that returns from the frame into the editor, ends
// there instead of living on in the editor's render loop; the editor renders, saves and ends as ever.
TEST_F(HostilePluginTest, AChildThatAFilterForkedInItsFrameEndsWhereItLeavesThePlugin) {
    install({"forking_filter.zef2"});
    const auto children = [this] { return forkedIn(events()); };
    const ChildReaper reaper{children};
    home.writeFile("work/w.zep2", std::string(TestSupport::kHostileProject) +
                                      "[0]\r\nlayer=0\r\nframe=0,100\r\n[0.0]\r\neffect.name=図形\r\n"
                                      "[0.1]\r\neffect.name=Forking filter\r\n");
    std::unique_ptr<Editor> editor;
    ASSERT_TRUE(start(editor));
    EXPECT_EQ(reply(*editor, "render", "rendered"), "rendered ok");
    const std::vector<pid_t> forked = children();
    ASSERT_FALSE(forked.empty());
    for (const pid_t child : forked)
        EXPECT_TRUE(goneInTime(child)) << child;
    EXPECT_EQ(takeBoxes(*editor), std::vector<std::string>{});
    expectAnsweringSavingAndEnding(*editor);
    for (const pid_t child : children())
        EXPECT_TRUE(gone(child)) << child;
}

// A writer that a general plug-in handed over shares that plug-in's fate: a fault in its settings dialog or
// settings text is reported and disables the plug-in with everything it registered.
TEST_F(HostilePluginTest, AFaultInAHandedOverWritersSettingsDisablesTheWholePlugin) {
    struct Row {
        const char* command;
        const char* label;
    };
    for (const Row& row : {Row{"writer-setting Hostile dialog writer", "table.func_config()"},
                           Row{"writer-setting-text Hostile text writer", "table.func_get_config_text()"}}) {
        SCOPED_TRACE(row.command);
        install({"faulting_writer.zex2", "witness.zex2"});
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        takeBoxes(*editor);
        editor->command(row.command);
        const std::vector<std::string> boxes = takeBoxes(*editor);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(contains(boxes[0], std::string(row.label) + " structured exception")) << boxes[0];
        EXPECT_EQ(reply(*editor, "plugin-state faulting_writer", "plugin"),
                  "plugin faulting_writer loaded=1 disabled=1");
        editor->command("plugin-menu export Hostile writer count");
        EXPECT_FALSE(saw("writer section"));
        editor->command("save");
        EXPECT_FALSE(saw("faulting_writer saved"));
        EXPECT_TRUE(saw("witness saved"));
        expectAnsweringSavingAndEnding(*editor);
    }
}

// A plug-in whose thread sends a section while the editor uninitialises the plug-in, which waits for that
// thread, does not hold up the end: the section is refused.
TEST_F(HostilePluginTest, ASectionSentWhileThePluginIsUninitialisedIsRefusedAndTheEditorEnds) {
    install({"uninit_sender.zex2"});
    std::unique_ptr<Editor> editor;
    ASSERT_TRUE(start(editor));
    expectAnsweringSavingAndEnding(*editor);
    EXPECT_TRUE(saw("uninit_sender refused"));
    EXPECT_TRUE(saw("uninit_sender uninitialized"));
    EXPECT_FALSE(saw("uninit_sender section"));
}

// An object handle works only in the scene it came from and while its object is on a layer, and an edit
// section's or a project handler's table kept past its call answers nothing and changes nothing.
TEST_F(HostilePluginTest, KeptHandlesAndTablesAreRefusedOutsideTheirSceneAndSection) {
    install({"handle_keeper.zex2"});
    std::unique_ptr<Editor> editor;
    ASSERT_TRUE(start(editor));
    editor->command("add 1");
    const std::string before = reply(*editor, "objects", "objects");
    editor->command("plugin-menu import Keep handle");
    EXPECT_TRUE(saw("kept handle"));

    editor->command("scene 1");
    editor->command("plugin-menu import Move kept");
    EXPECT_TRUE(saw("move refused"));
    EXPECT_EQ(reply(*editor, "objects", "objects"), "objects");
    editor->command("scene 0");
    EXPECT_EQ(reply(*editor, "objects", "objects"), before);

    editor->command("plugin-menu import Delete kept");
    EXPECT_TRUE(saw("deleted"));
    EXPECT_EQ(reply(*editor, "objects", "objects"), "objects");
    editor->command("plugin-menu import Move kept");
    const std::vector<std::string> seen = events();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "move refused"), 2);
    EXPECT_FALSE(saw("moved"));

    editor->command("save");
    EXPECT_TRUE(saw("late table refused"));
    editor->command("plugin-menu import Use kept project");
    EXPECT_TRUE(saw("used kept project table"));
    editor->command("save");
    EXPECT_TRUE(saw("late project data refused"));
    EXPECT_FALSE(contains(home.readFile("work/w.zep2"), "late=")) << home.readFile("work/w.zep2");
    EXPECT_EQ(takeBoxes(*editor), std::vector<std::string>{});
    EXPECT_EQ(reply(*editor, "plugin-state handle_keeper", "plugin"),
              "plugin handle_keeper loaded=1 disabled=0");
    expectAnsweringSavingAndEnding(*editor);
}

// A thread of a plug-in's own that faults inside the C library is stopped and reported, and disables its
// plug-in; the editor goes on.
TEST_F(HostilePluginTest, APluginThreadFaultingInsideTheCLibraryDisablesItsPluginAlone) {
    install({"thread_faulting.zex2", "witness.zex2"});
    std::unique_ptr<Editor> editor;
    ASSERT_TRUE(start(editor));
    editor->command("plugin-menu import Hostile thread");
    const std::string report = firstBox(*editor);
    EXPECT_TRUE(contains(report, "thread() structured exception\\n\\n[Note]\\nCode: 0xC0000005")) << report;
    EXPECT_TRUE(contains(report, "thread_faulting.zex2")) << report;
    takeBoxes(*editor);
    EXPECT_EQ(reply(*editor, "plugin-state thread_faulting", "plugin"),
              "plugin thread_faulting loaded=1 disabled=1");
    editor->command("save");
    EXPECT_FALSE(saw("thread_faulting saved"));
    EXPECT_TRUE(saw("witness saved"));
    expectAnsweringSavingAndEnding(*editor);
}

// Plug-in code that the UI thread runs outside every call of the host (a source the plug-in attached to the
// main loop) and that faults ends the editor as a fault would, instead of stopping the UI thread and
// leaving a window that never answers.
TEST_F(HostilePluginTest, PluginCodeFaultingUnguardedOnTheUiThreadEndsTheEditorInsteadOfFreezingIt) {
    install({"ui_source_faulting.zex2"});
    // The editor it starts leaves no core file behind.
    rlimit core{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    const rlimit none{0, core.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &none), 0);
    Editor editor(home.path(), std::vector<std::string>{project()}, Editor::Kind::Driven);
    setrlimit(RLIMIT_CORE, &core);
    const std::string end = editor.waitForEnd();
    if (saw("no main loop")) {
        GTEST_SKIP() << "the editor's main loop takes no sources of this kind";
    }
    EXPECT_TRUE(saw("ui source ran"));
    EXPECT_NE(end, "still running");
    EXPECT_NE(end, "exit code 0");
}

// Plug-in code that the UI thread runs outside every call of the host and that asks to end the process can
// be neither refused nor stopped there: the editor writes the exception backup and the recovery project
// first, and ends with status 1.
TEST_F(HostilePluginTest, PluginCodeAskingToEndTheProcessUnguardedOnTheUiThreadBacksUpFirst) {
    install({"ui_source_exiting.zex2"});
    Editor editor(home.path(), std::vector<std::string>{project()}, Editor::Kind::Driven);
    const std::string end = editor.waitForEnd();
    if (saw("no main loop")) {
        GTEST_SKIP() << "the editor's main loop takes no sources of this kind";
    }
    EXPECT_TRUE(saw("ui source ran"));
    EXPECT_EQ(end, "exit code 1");
    EXPECT_TRUE(fs::exists(home.path() / "zelto2" / "recover.zep2"));
}

} // namespace

namespace {

// A case of a held call: the call and how it holds (holding_calls.c), and whether the editor cuts it.
struct HeldCall {
    const char* hold;
    bool cut;
};

// Runs an editor whose holding_calls plug-in holds as the row says; the events file tells when it holds.
class HeldCallTest : public HostilePluginTest {
protected:
    void SetUp() override {
        HostilePluginTest::SetUp();
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's interceptors stand between a held call and the system, where the cut does not
        // reach it: the cut is tried in the normal build.
        GTEST_SKIP() << "the cut of a held call is not tried under the address sanitizer";
#endif
        install({"holding_calls.zex2", "witness.zex2"});
    }
    void TearDown() override {
        ::unsetenv("ZELTO_HOSTILE_HOLD");
        HostilePluginTest::TearDown();
    }
    void hold(const char* how) {
        install({"holding_calls.zex2", "witness.zex2"});
        ::setenv("ZELTO_HOSTILE_HOLD", how, 1);
    }
    // True once the plug-in says it holds, false when the time ran out first.
    bool waitUntilHolding(const std::string& call) {
        for (auto deadline = std::chrono::steady_clock::now() + TestSupport::EditorTimeout;
             !saw("holding_calls holding " + call);) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

// A start-up call that never returns is cut after its limit and named in a box; the start goes on without
// the plug-in and everything else works. One that is slow but returns is not cut.
TEST_F(HeldCallTest, AStartUpCallThatNeverReturnsIsCutAndNamedAndTheStartGoesOn) {
    for (const auto& [hold, cut] : {HeldCall{"register:spin", true}, HeldCall{"initialize:sleep", true},
                                    HeldCall{"register:slow", false}, HeldCall{"initialize:slow", false}}) {
        SCOPED_TRACE(hold);
        this->hold(hold);
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        const std::vector<std::string> boxes = takeBoxes(*editor);
        const std::string call = std::string(hold).substr(0, std::string(hold).find(':'));
        if (cut) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(contains(boxes[0], "plugin call did not return")) << boxes[0];
            EXPECT_TRUE(contains(boxes[0], "holding_calls.zex2")) << boxes[0];
            EXPECT_TRUE(contains(boxes[0], call == "register" ? "RegisterPlugin" : "InitializePlugin"))
                << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
        EXPECT_EQ(saw("holding_calls registered"), !cut);
        EXPECT_EQ(reply(*editor, "render", "rendered"), "rendered ok");
        editor->command("save");
        EXPECT_TRUE(saw("witness saved"));
        expectAnsweringSavingAndEnding(*editor);
    }
}

// A quit signal while a plug-in's start-up call holds the start ends the editor in order at once, well
// before that call's limit; so does one while a slow call works.
TEST_F(HeldCallTest, AQuitSignalEndsTheEditorWhileAStartUpCallHoldsIt) {
    for (const char* hold : {"initialize:sleep", "register:spin", "register:slow"}) {
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(hold) + " " + strsignal(signal));
            this->hold(hold);
            Editor editor(home.path(), {project()});
            const std::string holding(hold);
            ASSERT_TRUE(waitUntilHolding(holding.substr(0, holding.find(':'))));
            const auto signalled = std::chrono::steady_clock::now();
            editor.signal(signal);
            EXPECT_EQ(editor.waitForEnd(), "exit code 0");
            EXPECT_LT(std::chrono::steady_clock::now() - signalled, Plugin::CallLimit::StartLimit / 2);
            EXPECT_FALSE(saw("holding_calls registered"));
        }
    }
}

// An uninitialiser that never returns holds the exit only up to its limit: the editor writes its settings
// and ends with status 0. One that is slow but returns finishes.
TEST_F(HeldCallTest, AnUninitialiserThatNeverReturnsHoldsTheExitOnlyUpToItsLimit) {
    for (const auto& [hold, cut] : {HeldCall{"uninitialize:sleep", true}, HeldCall{"uninitialize:spin", true},
                                    HeldCall{"uninitialize:slow", false}}) {
        SCOPED_TRACE(hold);
        this->hold(hold);
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        fs::remove(home.path() / "zelto2" / "zelto2.ini");
        expectAnsweringSavingAndEnding(*editor);
        EXPECT_TRUE(saw("holding_calls holding uninitialize"));
        EXPECT_EQ(saw("holding_calls uninitialized"), !cut);
        EXPECT_TRUE(fs::exists(home.path() / "zelto2" / "zelto2.ini"));
    }
}

// Threads of a plug-in that still run its code and call the host when the editor ends do not crash the
// exit: every exit ends with status 0.
TEST_F(HostilePluginTest, PluginThreadsStillRunningAtTheExitDoNotCrashIt) {
    install({"running_threads.zex2"});
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        std::unique_ptr<Editor> editor;
        ASSERT_TRUE(start(editor));
        expectAnsweringSavingAndEnding(*editor);
        EXPECT_TRUE(saw("running_threads uninitialized"));
    }
}

} // namespace
