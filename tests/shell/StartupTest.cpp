/*
 * Runs the whole application in a temporary folder, once per test, and watches it from outside.
 * The host supplies the message loop, an observer told of each step made and released, and hooks
 * that run after a named step. Most checks of the live program happen in the hook after the last
 * start-up step, which copies what it needs into locals and posts the window's closing; the tests
 * compare after runApplication has returned, when the services are gone. Message boxes are
 * recorded and answered at once, so none can hold up a run.
 */
#include "shell/Startup.h"

#include "MenuRecorder.h"
#include "ShellFolders.h"
#include "controls/DialogItems.h"
#include "controls/MessageBox.h"
#include "core/EventService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "objects/ScriptInput.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiLoop.h"
#include "plugin/CommonPluginService.h"
#include "render/CacheService.h"
#include "render/RenderVideoWorker.h"
#include "shell/EtcMenu.h"
#include "shell/NotifyIcon.h"
#include "shell/SettingMenu.h"
#include "shell/ShortcutService.h"
#include "shell/WindowService.h"
#include "support/UiAdapters.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/ProjectTargets.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The steps in the order the program makes them; the services of later work keep their places.
const std::vector<std::string> Steps = {
    "ComApartment",        "OleInitialize",
    "DpiAwareness",        "SettingService",
    "MainThreadPriority",  "LogService",
    "TranslateService",    "ModuleService",
    "ImageService",        "Direct2DService",
    "Direct3DService",     "AudioService",
    "ResourceHolder",      "EventService",
    "ShortcutService",     "WindowMouseService",
    "WindowService",       "InitializingMessage",
    "InputService",        "OutputService",
    "ScriptService",       "FilterPluginService",
    "ScriptModuleService", "CommonPluginService",
    "CacheService",        "EffectService",
    "UndoService",         "EditService",
    "RenderService",       "Panes",
    "ExplorerPanes",       "LogPane",
    "MainMenus",           "SaveTrustList",
    "UpdateLayout",        "ClearMessage",
    "StartupListeners",
};

// What start-up releases, the reverse of what it made.
const std::vector<std::string> Releases = {
    "MainMenus",           "LogPane",
    "ExplorerPanes",       "Panes",
    "RenderService",       "EditService",
    "UndoService",         "EffectService",
    "CacheService",        "CommonPluginService",
    "ScriptModuleService", "FilterPluginService",
    "ScriptService",       "OutputService",
    "InputService",        "WindowService",
    "WindowMouseService",  "ShortcutService",
    "EventService",        "ResourceHolder",
    "AudioService",        "Direct3DService",
    "Direct2DService",     "ImageService",
    "ModuleService",       "TranslateService",
    "LogService",          "SettingService",
};

// Read as binary to keep the file's own line ends. A file that is not there gives an empty string.
std::string shippedOption(const std::string& name) {
    std::ifstream file(std::string(ZELTO_OPTIONS_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A run of the program in a data folder of its own, with the boxes it shows recorded.
class StartupTest : public testing::Test {
protected:
    StartupTest() {
        TestSupport::ensureUiApplication();
        host.ui = &ui;
        host.runLoop = [this] { loop.run(); };
        // Making and releasing are told through the same call and sorted into two lists by the
        // flag. Tests that set their own observer replace this one and fill the lists themselves
        // if they need them.
        host.observer = [this](std::string_view step, bool made) {
            (made ? steps : releases).emplace_back(step);
        };
        previousRunner =
            Platform::Ui::setMessageBoxRunner([this](const Platform::Ui::MessageBoxRequest& box) {
                boxes.push_back(box);
                // Answered without showing anything, as no user is there to close a box.
                return Platform::Ui::MessageAnswer::Ok;
            });
    }
    ~StartupTest() override {
        Platform::Ui::setMessageBoxRunner(previousRunner);
        // The flag is static and outlives the run. Left set by the crash test, it would still be
        // true in the tests that follow.
        Edit::EditService::crashed = false;
    }

    // The shipped option files, with the style changed as given.
    void installOptions(const std::string& from = {}, const std::string& to = {}) {
        for (const char* name : {"system.conf", "effect.conf"})
            folders.install.writeFile(name, shippedOption(name));
        std::string style = shippedOption("style.conf");
        if (!from.empty()) {
            // The text to replace must occur in the shipped style, otherwise the test would run
            // with an unchanged file and prove nothing. Only its first occurrence is replaced.
            const size_t at = style.find(from);
            ASSERT_NE(at, std::string::npos);
            style.replace(at, from.size(), to);
        }
        folders.install.writeFile("style.conf", style);
    }

    void quitWhenRunning() {
        // A hook may return an object for the program to hold; an empty pointer means there is
        // none. The closing is posted, not called, so it happens inside the running message loop
        // and the run takes its ordinary way out.
        host.after["StartupListeners"] = [this] {
            loop.post([] { Window::WindowService::instance()->close(); });
            return std::shared_ptr<void>();
        };
    }

    ShellTest::DataFolders folders;
    App::UiLoopAdapter ui;
    // Refers to the loop inside ui, so it has to be declared after it.
    Platform::Ui::UiLoop& loop = ui.loop();
    Window::StartupHost host;
    std::vector<std::string> steps;
    std::vector<std::string> releases;
    std::vector<Platform::Ui::MessageBoxRequest> boxes;
    Platform::Ui::MessageBoxRunner previousRunner;
};

TEST_F(StartupTest, MakesTheServicesInOrderAndReleasesThemInReverse) {
    installOptions();
    quitWhenRunning();
    EXPECT_EQ(Window::runApplication(host), 0);
    std::vector<std::string> expected = Steps;
    // These three belong to the end of a normal run and are reported as made, which is why they
    // follow the start-up steps in the same list.
    expected.insert(expected.end(), {"MessageLoop", "ExitListeners", "StopWorkers"});
    EXPECT_EQ(steps, expected);
    // Not every step has a counterpart here: the first three and the messages, for example, hold
    // nothing that is reported as released.
    EXPECT_EQ(releases, Releases);
    EXPECT_TRUE(boxes.empty());
    // Leaving the program writes the layout: the main window and its panes each have a section in
    // the file.
    const std::string written = folders.readData("zelto2.ini");
    for (const char* section : {"[Window]", "[Window.edit]", "[Window.preview]", "[Window.explorer:1]"})
        EXPECT_NE(written.find(section), std::string::npos) << section;
}

TEST_F(StartupTest, TheRenderThreadsAndTheWaveformLoaderStopBeforeTheServicesGo) {
    installOptions();
    quitWhenRunning();
    std::vector<std::string> ran;
    host.observer = [&](std::string_view step, bool made) {
        (made ? steps : releases).emplace_back(step);
        // The panes go before the render service: by then nothing queued on its threads runs.
        if (made || step != "Panes")
            return;
        auto* video = Render::RenderVideoWorker::instance();
        ASSERT_NE(video, nullptr);
        for (Worker::WorkerThread* thread : {&video->renderThread(), &video->objectThread()}) {
            // A thread that still worked would run the task and add its name. The task captures
            // the list by reference, and the list outlives the run.
            thread->pushTask(0, [&ran, thread] { ran.push_back(thread->name()); });
            thread->waitAll();
        }
        auto* caches = Cache::CacheService::instance();
        ASSERT_NE(caches, nullptr);
        // A waveform loader that has stopped accepts no further request, so the reservation is
        // refused.
        EXPECT_FALSE(caches->waveformCache().cache().reserve(System::MediaCacheKey{}));
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    EXPECT_TRUE(ran.empty());
}

TEST_F(StartupTest, TheStripSaysInitializingUntilTheFirstLayoutIsDone) {
    installOptions();
    quitWhenRunning();
    std::vector<std::u16string> messages;
    host.observer = [&](std::string_view step, bool made) {
        // Looks at three moments: soon after the window exists, at the first layout and at the
        // last step. ClearMessage lies between the last two, which is why only the third text is
        // empty.
        if (made && (step == "InputService" || step == "UpdateLayout" || step == "StartupListeners"))
            messages.push_back(Window::WindowService::instance()->messageStrip().message());
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    EXPECT_EQ(messages, (std::vector<std::u16string>{u"Initializing...", u"Initializing...", u""}));
}

TEST_F(StartupTest, TheMenuBarComesUpWithTheFileAndEditMenusAndTheirKeys) {
    installOptions();
    std::string file, edit;
    bool saveKey = false;
    host.after["StartupListeners"] = [&] {
        Window::WindowMenuManager& menus = Window::WindowService::instance()->menus();
        // Brings the items up to date as opening a menu does, and so comes before the recording.
        menus.initMenuPopup();
        file = ShellTest::recordMenu(menus.windowMenu(Window::WindowMenuManager::File).menu().native());
        edit = ShellTest::recordMenu(menus.windowMenu(Window::WindowMenuManager::Edit).menu().native());
        // Asked while the program runs, because the shortcut service is released before
        // runApplication returns.
        saveKey = Window::ShortcutService::instance()->find(Window::KeyCode::Ctrl | 'S') != nullptr;
        loop.post([] { Window::WindowService::instance()->close(); });
        return std::shared_ptr<void>();
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    // rfind with position 0 tests whether the text starts with the given lines. The keys in
    // brackets show that the shortcuts were registered with the items.
    EXPECT_EQ(file.rfind("プロジェクトを新規作成 [Ctrl+N]\nプロジェクトを開く [Ctrl+O]\n", 0), 0u) << file;
    // The shipped writers are listed.
    EXPECT_NE(file.find("ファイル出力 >\n  "), std::string::npos) << file;
    EXPECT_EQ(edit.rfind("移動 >\n  次のフレームに移動 [→]\n", 0), 0u) << edit;
    EXPECT_TRUE(saveKey);
}

TEST_F(StartupTest, AGeneralPluginInThePluginFolderBringsItsEntriesToTheFileMenu) {
    installOptions();
    std::ifstream example(ZELTO_SDK_GENERAL_EXAMPLE, std::ios::binary);
    // Copied under the name that the section in module.ini uses; the two have to agree for the
    // entry to apply to this file.
    folders.writeData("Plugin/general_example.zex2",
                      std::string(std::istreambuf_iterator<char>(example), {}));
    folders.writeData("module.ini", "[general_example.zex2]\ntrust=1\n");
    std::string file;
    std::vector<std::u16string> information;
    host.after["StartupListeners"] = [&] {
        Window::WindowMenuManager& menus = Window::WindowService::instance()->menus();
        menus.initMenuPopup();
        file = ShellTest::recordMenu(menus.windowMenu(Window::WindowMenuManager::File).menu().native());
        information = Plugin::CommonPluginService::instance()->pluginInformation();
        loop.post([] { Window::WindowService::instance()->close(); });
        return std::shared_ptr<void>();
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    // The leading spaces are the recorder's indent for a submenu, so the plug-in's entry must be
    // the first one inside its menu.
    EXPECT_NE(file.find("インポート >\n  Copy the focus object\n"), std::string::npos) << file;
    EXPECT_NE(file.find("エクスポート >\n  Objects of layer 0 to the log\n"), std::string::npos) << file;
    EXPECT_EQ(information, std::vector<std::u16string>{u"General plug-in example"});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartupTest, AScriptFileOfTheScriptFolderIsAnEffectAndTheCacheDiscardReadsItAgain) {
    installOptions();
    folders.writeData("Script/Dot.obj2", "--track0:Size,0,100,25\nold()\n");
    folders.writeData("module.ini", "[Dot.obj2]\ntrust=1\n");
    std::string before;
    std::string after;
    host.after["StartupListeners"] = [&] {
        // A reference to the effect's prototype, taken once and used on both sides of the discard,
        // so the test shows the same effect picking up the new text. A wrong type would throw
        // here.
        const auto& dot = dynamic_cast<const Effect::ScriptInput&>(
            *Effect::EffectService::instance()->findEffect(u"Dot").prototype());
        before = dot.resource()->scriptText;
        // The file changes first and the caches are cleared after it. The resource is then asked
        // for again, since the one fetched before belongs to the old text.
        folders.writeData("Script/Dot.obj2", "--track0:Size,0,100,25\nnew()\n");
        Cache::CacheService::instance()->clearAllCaches();
        after = dot.resource()->scriptText;
        loop.post([] { Window::WindowService::instance()->close(); });
        return std::shared_ptr<void>();
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    EXPECT_EQ(before, "--track0:Size,0,100,25\nold()\n");
    EXPECT_EQ(after, "--track0:Size,0,100,25\nnew()\n");
    // Reports the text of each unexpected box, which says more about a failed script than a count
    // would.
    for (const auto& box : boxes)
        ADD_FAILURE() << System::toUtf8String(box.text);
}

// The readers a general plug-in hands over open files by extension as soon as start-up is done.
TEST_F(StartupTest, AGeneralPluginsReaderIsFoundByItsExtensionAfterStartUp) {
    installOptions();
    std::ifstream plugin(ZELTO_TEST_GENERAL_PLUGIN, std::ios::binary);
    folders.writeData("Plugin/general.zex2", std::string(std::istreambuf_iterator<char>(plugin), {}));
    folders.writeData("module.ini", "[general.zex2]\ntrust=1\n");
    bool found = false;
    host.after["StartupListeners"] = [&] {
        // Asked in the hook of the last step, the earliest moment at which the extension has to be
        // known.
        found = System::findService<Effect::MediaInput>()->isMediaExtension(u"gpin");
        loop.post([] { Window::WindowService::instance()->close(); });
        return std::shared_ptr<void>();
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    EXPECT_TRUE(found);
    EXPECT_TRUE(boxes.empty());
}

// Each menu of the bar as the user opens it.
std::string recordBarMenu(int position) {
    Window::WindowMenuManager& menus = Window::WindowService::instance()->menus();
    menus.initMenuPopup();
    return ShellTest::recordMenu(menus.windowMenu(position).menu().native());
}

TEST_F(StartupTest, TheDisplaySettingAndEtcMenusComeUpAndFollowALanguageChange) {
    installOptions();
    // The built-in texts first, whatever the user's language.
    folders.writeData("zelto2.ini", "[Translate]\nLanguage=\n");
    // Each line maps a built-in text to its translation. Texts without a line, such as those of
    // the setting menu, are not part of this check.
    folders.writeData("Language/eo.zel2",
                      "[Menu]\n表示=View\nレイヤー編集=Timeline\nズームイン=Zoom in\nその他=More\n"
                      "バージョン情報=About\n");
    std::string display, setting, etc, viewTitle, translatedDisplay, translatedEtc;
    bool notifyIcon = false, openBox = false, dialogHooks = false;
    host.after["StartupListeners"] = [&] {
        notifyIcon = System::findService<Window::NotifyIcon>() != nullptr;
        openBox = System::findService<Edit::ProjectOpenDialog>() != nullptr;
        dialogHooks =
            System::findService<Menu::SettingDialogs>() && System::findService<Menu::InformationListDialog>();
        using Manager = Window::WindowMenuManager;
        display = recordBarMenu(Manager::Display);
        setting = recordBarMenu(Manager::Setting);
        etc = recordBarMenu(Manager::Etc);
        auto* translate = Translate::TranslateService::instance();
        // Three steps in this order: choose the language, load its file, then rebuild the texts
        // already on screen. The recordings above are made before them and the ones below after,
        // so both states can be compared.
        translate->setLanguage(u"eo");
        translate->loadLanguage();
        System::service<Translate::LanguageShell>().rebuildTranslatedTexts();
        // Read from the bar itself, because the recorded menus contain their items but not their
        // own titles.
        viewTitle =
            System::toUtf8String(Window::WindowService::instance()->menus().bar().textAt(Manager::Display));
        translatedDisplay = recordBarMenu(Manager::Display);
        translatedEtc = recordBarMenu(Manager::Etc);
        loop.post([] { Window::WindowService::instance()->close(); });
        return std::shared_ptr<void>();
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    EXPECT_EQ(display.rfind("レイヤー編集 (on)\n", 0), 0u) << display;
    EXPECT_NE(display.find("メディアエクスプローラー >\n  メディアエクスプローラー:1 (on)\n"),
              std::string::npos)
        << display;
    EXPECT_NE(display.find("  ズームイン [+ (NumPad)]\n"), std::string::npos) << display;
    EXPECT_EQ(setting.rfind("ショートカットキーの設定\n", 0), 0u) << setting;
    // The line breaks on both sides make this match a whole line at the top level of the menu, not
    // a part of a longer text.
    EXPECT_NE(etc.find("\nバージョン情報\n"), std::string::npos) << etc;
    EXPECT_EQ(viewTitle, "View");
    EXPECT_EQ(translatedDisplay.rfind("Timeline (on)\n", 0), 0u) << translatedDisplay;
    // The key text is still there after the rebuild, so the shortcuts were applied to the new item
    // texts as well.
    EXPECT_NE(translatedDisplay.find("  Zoom in [+ (NumPad)]\n"), std::string::npos) << translatedDisplay;
    EXPECT_NE(translatedEtc.find("\nAbout\n"), std::string::npos) << translatedEtc;
    EXPECT_TRUE(notifyIcon);
    EXPECT_TRUE(openBox);
    EXPECT_TRUE(dialogHooks);
    // Both were found during the run, so null here means that they were taken back with the menus'
    // owners.
    EXPECT_EQ(System::findService<Menu::SettingDialogs>(), nullptr);
    EXPECT_EQ(System::findService<Menu::InformationListDialog>(), nullptr);
}

TEST_F(StartupTest, ABrokenColourFailsAtTheFirstLayoutAndReleasesWhatWasMade) {
    // Only the value becomes unreadable; the key stays, and its name is looked for in the error
    // text below.
    installOptions("Background=202020", "Background=nocolour");
    bool ran = false;
    // Replaces the loop to prove that it is never entered after a failed start.
    host.runLoop = [&ran] { ran = true; };
    EXPECT_EQ(Window::runApplication(host), 1);
    EXPECT_FALSE(ran);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "UpdateLayout");
    // The failing step comes after all steps that have something to release, so the list is the
    // same complete one as after a normal run.
    EXPECT_EQ(releases, Releases);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Zelto Sablo2 [2.0vazi18d] : Application Exception");
    EXPECT_NE(boxes[0].text.find(u"Background"), std::u16string::npos);
    // A failed start shows its box without an owner, unlike the errors of a running program below.
    EXPECT_EQ(boxes[0].owner, nullptr);
}

TEST_F(StartupTest, AThrowingCommandRunsTheCrashPath) {
    installOptions();
    host.after["StartupListeners"] = [this] {
        // Thrown from inside the message loop, as a failing menu command would be, and not during
        // start-up.
        loop.post([] { throw std::runtime_error("command failed"); });
        return std::shared_ptr<void>();
    };
    bool windowKept = false;
    host.observer = [&](std::string_view step, bool made) {
        (made ? steps : releases).emplace_back(step);
        // The exit listeners must still find the window alive and the crash flag set, so both are
        // read at this step; afterwards the window service is gone.
        if (step == "ExitListeners")
            windowKept = !Window::WindowService::instance()->destroyed() && Edit::EditService::crashed;
    };
    EXPECT_EQ(Window::runApplication(host), 1);
    EXPECT_TRUE(windowKept);
    ASSERT_EQ(boxes.size(), 1u);
    // The exception's text comes first, followed by the notice that the project is backed up and
    // the program ends.
    EXPECT_EQ(boxes[0].text, u"command failed\n\nプロジェクトをバックアップしてアプリケーションを終了します");
    EXPECT_NE(boxes[0].owner, nullptr);
    EXPECT_EQ(releases, Releases);
}

TEST_F(StartupTest, AnErrorPostedByAnotherThreadShowsOverTheMainWindow) {
    installOptions();
    host.after["StartupListeners"] = [this] {
        std::thread worker([] { Dialog::postError(u"%s: 100%% failed", u"export"); });
        // Joined before the closing is posted, so the error is already waiting when the window is
        // told to close. The box must still appear before the run ends.
        worker.join();
        loop.post([] { Window::WindowService::instance()->close(); });
        return std::shared_ptr<void>();
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Zelto Sablo2");
    // The text is formatted like printf: the argument replaces "%s" and "%%" becomes a single
    // percent sign.
    EXPECT_EQ(boxes[0].text, u"export: 100% failed");
    EXPECT_NE(boxes[0].owner, nullptr);
}

TEST_F(StartupTest, EditCommandsAskTheirQuestionsThroughTheDialogs) {
    installOptions();
    std::vector<std::u16string> titles;
    Dialog::DialogRunner previous = Dialog::setDialogRunner([&titles](Dialog::DialogTemplate& dialog) {
        titles.push_back(dialog.title);
        // One script answers both questions by the kind of item: a dialog that starts with a text
        // gets the name, otherwise one that ends with a number gets 45. A dialog with neither is
        // cancelled.
        auto* text = dynamic_cast<Dialog::DialogItemText*>(dialog.items.at(0).get());
        auto* frames = dynamic_cast<Dialog::DialogItemInteger*>(dialog.items.back().get());
        if (text)
            text->value = u"Intro";
        else if (frames)
            frames->value = 45;
        return text || frames;
    });
    std::u16string renamed;
    std::optional<int32_t> length;
    host.after["StartupListeners"] = [&] {
        Edit::EditService& edit = *Edit::EditService::instance();
        // The dialog is answered within the call, so the new name can be read on the next line.
        edit.renameScene(edit.currentScene()->id);
        renamed = edit.currentScene()->displayName();
        length = System::service<Edit::CommandDialogs>().askFrameLength(u"指定時間に移動", 0);
        loop.post([] { Window::WindowService::instance()->close(); });
        return std::shared_ptr<void>();
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    // Put back by hand once the run is over. The script refers to the local list of titles and
    // must not stay installed after this test.
    Dialog::setDialogRunner(std::move(previous));
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"シーン名を変更", u"指定時間に移動"}));
    EXPECT_EQ(renamed, u"Intro");
    EXPECT_EQ(length, std::optional<int32_t>(45));
    EXPECT_EQ(System::findService<Edit::ProjectDialogs>(), nullptr);
}

TEST_F(StartupTest, APaneOfALayerAboveIsMadeAndReleasedInItsPlaceholdersPlace) {
    installOptions();
    quitWhenRunning();
    // A pane factory under the window's section name takes the placeholder's place. The integer
    // only gives the pointer something to own: its deleter marks the moment at which the program
    // lets the pane go.
    host.panes["Window.edit"] = [this] {
        steps.emplace_back("timeline");
        return std::shared_ptr<void>(new int(0), [this](int* made) {
            releases.emplace_back("timeline");
            delete made;
        });
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    const auto at = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    // Counted first, since a search for a missing name would give the list's length instead of a
    // position.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "timeline"), 1);
    // The pane comes directly after the "Panes" step when made and directly before it when
    // released, so it lives within that step.
    EXPECT_EQ(at(steps, "timeline"), at(steps, "Panes") + 1);
    EXPECT_EQ(at(releases, "timeline"), at(releases, "Panes") - 1);
}

TEST_F(StartupTest, ALanguageChangeIsAnsweredOverTheMainWindow) {
    installOptions();
    host.after["StartupListeners"] = [this] {
        Translate::LanguageShell& shell = System::service<Translate::LanguageShell>();
        // Rebuilding the texts shows nothing to the user, so the one box expected below is that of
        // showInformation.
        shell.rebuildTranslatedTexts();
        shell.showInformation(u"言語ファイルを設定しました");
        loop.post([] { Window::WindowService::instance()->close(); });
        return std::shared_ptr<void>();
    };
    EXPECT_EQ(Window::runApplication(host), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Zelto Sablo2");
    EXPECT_EQ(boxes[0].text, u"言語ファイルを設定しました");
    EXPECT_EQ(boxes[0].icon, Platform::Ui::MessageIcon::Information);
    EXPECT_NE(boxes[0].owner, nullptr);
    EXPECT_EQ(System::findService<Translate::LanguageShell>(), nullptr);
}

TEST_F(StartupTest, TheRestartFlagRelaunchesAfterEverythingWasReleased) {
    installOptions();
    quitWhenRunning();
    size_t releasedBefore = 0;
    // Notes how many releases were reported by the time of the relaunch. If the relaunch never
    // came, the count would stay 0 and the comparison would fail.
    host.relaunch = [&] { releasedBefore = releases.size(); };
    Window::restartRequested = true;
    EXPECT_EQ(Window::runApplication(host), 0);
    // The flag is global and is cleared here so that the next run in this process does not ask for
    // a restart.
    Window::restartRequested = false;
    EXPECT_EQ(releasedBefore, Releases.size());
}

} // namespace
