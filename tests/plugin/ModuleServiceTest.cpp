/*
 * Tests how plug-in and script files come to be trusted and installed, with a temporary folder as
 * the user's home and scripted answers in place of the dialog. A test usually writes module.ini,
 * lets a ModuleService load it, asks about some files, saves, and compares the dialogs shown and
 * the bytes of the list. Making a second service on the same folder plays the next program start,
 * so what carries over does so through the files. The install tests add dropped files and recorded
 * restart hooks, and look at the folders once the service is gone.
 */
#include "plugin/ModuleService.h"

#include "core/ErrorDialogs.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "platform/ui/TrustDialog.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace Plugin {
namespace {

// Answers the trust dialog in the user's place and keeps what each dialog showed.
class DialogAnswers {
public:
    // The runner captures `this` and reads `answer` when a dialog is asked for, so a test may
    // change the answer between two calls on the same service.
    DialogAnswers() {
        previous =
            Platform::Ui::setTrustDialogRunner([this](const Platform::Ui::TrustDialogRequest& request) {
                shown.push_back(request);
                return answer;
            });
    }
    ~DialogAnswers() { Platform::Ui::setTrustDialogRunner(previous); }
    // The installed runner points at this very object, and a copy would put the previous runner
    // back a second time.
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // Just the file names, in the order asked; a file asked about twice appears twice.
    std::vector<std::u16string> files() const {
        std::vector<std::u16string> keys;
        for (const auto& request : shown) {
            keys.push_back(request.file);
        }
        return keys;
    }

    bool answer = true;
    std::vector<Platform::Ui::TrustDialogRequest> shown;

private:
    Platform::Ui::TrustDialogRunner previous;
};

// Collects the exception texts that would otherwise go to error boxes. An object must exist before
// the action whose failure it is to record.
class ExceptionBoxes : public System::ErrorDialogs {
public:
    void showError(const std::u16string&) override {}
    void showException(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;

private:
    System::Provider<System::ErrorDialogs> provider_{*this};
};

// Members are destroyed in reverse order, so the dialog runner is put back before the folder
// object goes.
class ModuleServiceTest : public testing::Test {
protected:
    ModuleServiceTest() {
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        appData = folder.path() / "home" / "zelto2";
    }

    // A file that doesn't exist reads as an empty string; tests that care about the difference ask
    // std::filesystem::exists.
    std::string read(const std::string& name) const {
        std::ifstream in(appData / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole file. The stream is a temporary, closed at the end of the statement, so
    // the bytes can be read by the next one.
    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((appData / name).parent_path());
        std::ofstream(appData / name, std::ios::binary) << bytes;
    }
    // The name is appended as plain text, so a backslash or a line break in it reaches the service
    // unchanged.
    std::u16string pluginPath(const char16_t* name) const {
        return System::toWideString((appData / "Plugin").string()) + u"/" + name;
    }
    // A service as start-up makes it: the list read, each library asked about, the list saved.
    std::vector<bool> startWith(const std::vector<std::u16string>& names) {
        // A new service for each call: a second startWith() knows of the first only what
        // saveTrustList() left in module.ini. The answers come back in the order of `names`.
        ModuleService service;
        service.loadTrustList();
        std::vector<bool> trusted;
        for (const auto& name : names) {
            trusted.push_back(service.confirmTrust(pluginPath(name.c_str())));
        }
        service.saveTrustList();
        return trusted;
    }

    TestSupport::TempFolder folder;
    std::filesystem::path appData;
    DialogAnswers dialog;
};

// Covers the three states of a file: trust=1 passes without a dialog, trust=0 and an unlisted name
// are both asked about. Confirming sets either to 1, and the saved sections come out sorted by
// name: distrusted, new, trusted.
TEST_F(ModuleServiceTest, TheListDecidesWhoIsAskedAndRemembersConfirmations) {
    write("module.ini", "[trusted.zef2]\r\ntrust=1\r\n[distrusted.zef2]\r\ntrust=0\r\n");
    dialog.answer = true;
    EXPECT_EQ(startWith({u"trusted.zef2", u"distrusted.zef2", u"new.zei2"}),
              (std::vector<bool>{true, true, true}));
    EXPECT_EQ(dialog.files(), (std::vector<std::u16string>{u"distrusted.zef2", u"new.zei2"}));
    EXPECT_EQ(read("module.ini"),
              "[distrusted.zef2]\r\ntrust=1\r\n[new.zei2]\r\ntrust=1\r\n[trusted.zef2]\r\ntrust=1\r\n");

    // Cleared so that the check below sees the second start alone, which finds all three files at
    // trust=1.
    dialog.shown.clear();
    EXPECT_EQ(startWith({u"trusted.zef2", u"distrusted.zef2", u"new.zei2"}),
              (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(dialog.shown.empty());
}

// Declining gives the unlisted file no section and leaves the listed one at 0, so two starts with
// two files make four dialogs.
TEST_F(ModuleServiceTest, ADeclinedFileIsLeftOffTheListAndAskedAgain) {
    write("module.ini", "[kept.zef2]\r\ntrust=0\r\n");
    dialog.answer = false;
    EXPECT_EQ(startWith({u"kept.zef2", u"new.zef2"}), (std::vector<bool>{false, false}));
    EXPECT_EQ(startWith({u"kept.zef2", u"new.zef2"}), (std::vector<bool>{false, false}));
    EXPECT_EQ(dialog.files(),
              (std::vector<std::u16string>{u"kept.zef2", u"new.zef2", u"kept.zef2", u"new.zef2"}));
    EXPECT_EQ(read("module.ini"), "[kept.zef2]\r\ntrust=0\r\n");
}

// A script's key is its folder, a backslash and its file name, or the file name alone when the
// folder is empty. So the entry for Sub\x.obj2 covers neither x.obj2 nor Other\x.obj2.
TEST_F(ModuleServiceTest, ScriptDiscoveryAsksByFolderAndFileName) {
    write("module.ini", "[Sub\\x.obj2]\r\ntrust=1\r\n");
    ModuleService service;
    service.loadTrustList();
    Effect::ScriptFileTrust* trust = System::findService<Effect::ScriptFileTrust>();
    // The service is reached through the interface script discovery looks up, which shows that
    // making a ModuleService is enough to provide it.
    ASSERT_EQ(trust, &service);
    EXPECT_TRUE(trust->confirmFileTrust(u"/scripts/Sub/x.obj2", u"Sub"));
    EXPECT_TRUE(dialog.shown.empty());
    dialog.answer = false;
    EXPECT_FALSE(trust->confirmFileTrust(u"/scripts/x.obj2", u""));
    dialog.answer = true;
    EXPECT_TRUE(trust->confirmFileTrust(u"/scripts/Other/x.obj2", u"Other"));
    EXPECT_EQ(dialog.files(), (std::vector<std::u16string>{u"x.obj2", u"Other\\x.obj2"}));
    EXPECT_EQ(dialog.shown.back().title, u"スクリプト・プラグインの追加");
    EXPECT_EQ(dialog.shown.back().confirm, u"このプラグイン・スクリプトを信頼して使用する");
}

// A key is the whole name of a file: a backslash in it ends no folder, and a line break in it ends no
// section of the list. Such a name is asked about at every start and never finds or writes another's key.
TEST_F(ModuleServiceTest, KeysAreWholeNames) {
    // Already in the form and order the service saves, so the comparison at the end can be byte
    // for byte.
    const std::string list = "[Sub\\x.obj2]\r\ntrust=1\r\n[good.zex2]\r\ntrust=1\r\n";
    write("module.ini", list);
    struct Case {
        const char* what;
        std::function<bool(ModuleService&)> ask;
        std::u16string shown;
    };
    // Put between brackets unaltered, this name would become two sections, [new.zex2] and
    // [evil.zex2], each followed by trust=1, and evil.zex2 would be trusted without a question.
    const std::u16string sectionWriter = u"new.zex2]\r\ntrust=1\r\n[evil.zex2";
    const Case cases[] = {
        {"a plug-in named after a trusted one behind a backslash",
         [&](ModuleService& s) { return s.confirmTrust(pluginPath(u"x\\good.zex2")); }, u"x\\good.zex2"},
        {"a script named after one of a folder",
         [](ModuleService& s) { return s.confirmFileTrust(u"/scripts/Sub\\x.obj2", u""); }, u"Sub\\x.obj2"},
        {"a folder named with a backslash",
         [](ModuleService& s) { return s.confirmFileTrust(u"/scripts/a\\Sub/x.obj2", u"a\\Sub"); },
         u"a\\Sub\\x.obj2"},
        {"a name that would write a section of its own",
         [&](ModuleService& s) { return s.confirmTrust(pluginPath(sectionWriter.c_str())); }, sectionWriter},
    };
    // The second round shows that the confirmations of the first were not kept: each odd name is
    // asked about again.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        dialog.shown.clear();
        ModuleService service;
        service.loadTrustList();
        // Two ordinary names first, to show that the list was read and that their entries still
        // answer without a dialog.
        EXPECT_TRUE(service.confirmTrust(pluginPath(u"good.zex2")));
        EXPECT_TRUE(service.confirmFileTrust(u"/scripts/Sub/x.obj2", u"Sub"));
        EXPECT_TRUE(dialog.shown.empty());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_TRUE(c.ask(service));
            ASSERT_FALSE(dialog.shown.empty());
            // The dialog shows the full name. For the second case that is the same text as the
            // listed key Sub\x.obj2, and yet the question is asked.
            EXPECT_EQ(dialog.shown.back().file, c.shown);
        }
        // Exactly one dialog for each case, counted before the extra question below adds another.
        EXPECT_EQ(dialog.shown.size(), std::size(cases));
        dialog.answer = false;
        // With the answer set to no, true could only come from an entry for evil.zex2, so false
        // shows that confirming the crafted name created none.
        EXPECT_FALSE(service.confirmTrust(pluginPath(u"evil.zex2")));
        dialog.answer = true;
        service.saveTrustList();
        EXPECT_EQ(read("module.ini"), list);
    }
}

// The handwritten comment line serves as a marker: it survives the first start, where both files
// are listed and nothing changes. In the second, the new b.zef2 forces a rewrite, which drops the
// comment and also gone.zef2, as that start never asked about it.
TEST_F(ModuleServiceTest, TheListIsRewrittenOnlyWhenSomethingChangedAndThenDropsFilesNotSeen) {
    const std::string original = "; written by hand\r\n[a.zef2]\r\ntrust=1\r\n[gone.zef2]\r\ntrust=1\r\n";
    write("module.ini", original);
    startWith({u"a.zef2", u"gone.zef2"});
    EXPECT_EQ(read("module.ini"), original);

    startWith({u"a.zef2", u"b.zef2"});
    EXPECT_EQ(read("module.ini"), "[a.zef2]\r\ntrust=1\r\n[b.zef2]\r\ntrust=1\r\n");
}

// The c.zef2 section stands last in each list, so whether it is asked about tells whether reading
// got that far. A b.zef2 section with no trust value or a non-integer one ends the reading; a
// repeated section or an empty value does not.
TEST_F(ModuleServiceTest, ReadingStopsAtADamagedSectionKeepingWhatCameBefore) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::u16string> asked;
    };
    const Case cases[] = {
        {"first of two sections counts", "[a.zef2]\ntrust=1\n[a.zef2]\ntrust=0\n[c.zef2]\ntrust=1\n", {}},
        {"section without trust", "[a.zef2]\ntrust=1\n[b.zef2]\nother=1\n[c.zef2]\ntrust=1\n", {u"c.zef2"}},
        {"trust not an integer", "[a.zef2]\ntrust=1\n[b.zef2]\ntrust=yes\n[c.zef2]\ntrust=1\n", {u"c.zef2"}},
        {"empty trust counts as 0", "[a.zef2]\ntrust=1\n[b.zef2]\ntrust=\n[c.zef2]\ntrust=1\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("module.ini", c.file);
        dialog.shown.clear();
        // With every dialog declined, the true expected for a.zef2 can only come from the list. In
        // the first case it also shows that the earlier trust=1 wins over the later 0.
        dialog.answer = false;
        ModuleService service;
        service.loadTrustList();
        EXPECT_TRUE(service.confirmTrust(pluginPath(u"a.zef2")));
        // The result is ignored because a declined dialog and an entry of 0 both give false; the
        // dialogs shown tell them apart.
        service.confirmTrust(pluginPath(u"c.zef2"));
        EXPECT_EQ(dialog.files(), c.asked);
    }
}

// The last argument of confirmModule picks the wording: false for a file found in place, true for
// one being installed. The first call is confirmed, yet the second still asks, so trust already
// given doesn't stand in for consent to an install.
TEST_F(ModuleServiceTest, TheDialogTellsTrustFromInstall) {
    ModuleService service;
    service.confirmModule(u"a.anm2", u"effects", false);
    service.confirmModule(u"a.anm2", u"effects", true);
    ASSERT_EQ(dialog.shown.size(), 2u);
    const auto& trust = dialog.shown[0];
    const auto& install = dialog.shown[1];
    EXPECT_EQ(trust.file, u"effects\\a.anm2");
    EXPECT_EQ(trust.title, u"スクリプト・プラグインの追加");
    EXPECT_EQ(trust.headline, u"下記のプラグインまたはスクリプトのファイルが追加されています");
    EXPECT_EQ(trust.note, u"※使用しない場合はファイルを削除してください");
    EXPECT_EQ(trust.decline, u"使用しない");
    EXPECT_EQ(install.title, u"プラグイン・スクリプトのインストール");
    EXPECT_EQ(install.headline, u"下記のプラグインまたはスクリプトのファイルをインストールします");
    EXPECT_EQ(install.note, u"※インストール後にアプリケーションを再起動します");
    EXPECT_EQ(install.decline, u"インストールしない");
    // The confirm button and the risk text are the same in both dialogs.
    EXPECT_EQ(install.confirm, trust.confirm);
    EXPECT_EQ(install.risk, trust.risk);
}

// An empty list passes, and upper or lower case makes no difference. One foreign file rejects the
// whole list, a bare name such as "zef2" has no extension, and the extension of a folder doesn't
// count for the file inside it.
TEST(ModuleServiceFiles, InstallListsAndTypesGoByExtension) {
    struct Case {
        std::vector<std::u16string> paths;
        bool install;
    };
    const Case cases[] = {
        {{}, true},
        {{u"/a/x.zef2", u"/a/y.ZEI2", u"c:\\b\\z.Anm2", u"w.tra2"}, true},
        {{u"/a/x.zef2", u"/a/readme.txt"}, false},
        {{u"/a/zef2"}, false},
        {{u"/a.zef2/x"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModuleService::isInstallFileList(c.paths), c.install);
    }
    EXPECT_EQ(ModuleService::getInstallFileType(u"x.ZEX2"), ModuleService::PluginFile);
    EXPECT_EQ(ModuleService::getInstallFileType(u"x.cam2"), ModuleService::ScriptFile);
    EXPECT_EQ(TestSupport::thrownText([] { ModuleService::getInstallFileType(u"x.txt"); }),
              "invalid install file type\n\n[Place]\nPlugin::ModuleService::getInstallFileType()");
    // The %Script% variable is returned unexpanded, with the folder added and a slash at the end.
    EXPECT_EQ(ModuleService::getInstallPluginScriptPath(ModuleService::ScriptFile, u"sub"), u"%Script%/sub/");
    // 3 is neither of the two file types, so the call throws instead of returning some default
    // folder.
    EXPECT_EQ(TestSupport::thrownText([] { ModuleService::getInstallPluginScriptPath(3, u""); }),
              "invalid install file type\n\n[Place]\nPlugin::ModuleService::getInstallPluginScriptPath()");
}

class InstallTest : public ModuleServiceTest {
protected:
    // Of the three dropped files only s.anm2 has a namesake already installed, in the effects
    // folder. That lets the tests tell replacing a script where it lies from adding a new one at
    // the top of Script.
    InstallTest() {
        folder.writeFile("drop/p.zef2", "new plug-in");
        folder.writeFile("drop/s.anm2", "new script");
        folder.writeFile("drop/t.obj2", "another script");
        write("Script/effects/s.anm2", "old script");
    }
    std::u16string dropped(const char* name) const { return folder.wide(std::string("drop/") + name); }

    // Drops the files on a service, then lets it go as shutdown does.
    void install(const std::vector<std::u16string>& paths) {
        ModuleService service;
        service.loadTrustList();
        // The hooks only record, so no project is saved and no program restarted. They write to
        // the fixture, which outlives the service made here.
        service.setRestartHooks(
            {[this](const std::u16string& path) { savedProjects.push_back(path); }, [this] { ++restarts; }});
        service.restartAfterInstall(paths);
    }

    std::vector<std::u16string> savedProjects;
    int restarts = 0;
};

TEST_F(InstallTest, ConfirmedFilesAreCopiedAtShutdownAndTrustedAfterTheRestart) {
    install({dropped("p.zef2"), dropped("s.anm2"), dropped("t.obj2")});

    // The script that replaces an installed one is shown with that one's folder, effects\s.anm2;
    // the new script has none.
    EXPECT_EQ(dialog.files(), (std::vector<std::u16string>{u"p.zef2", u"effects\\s.anm2", u"t.obj2"}));
    // One restart serves all three files, and the project is saved once, under a fixed name in the
    // data folder.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(savedProjects,
              std::vector<std::u16string>{System::toWideString((appData / "restart.zep2").string())});
    EXPECT_EQ(read("Plugin/p.zef2"), "new plug-in");
    EXPECT_EQ(read("Script/effects/s.anm2"), "new script");
    EXPECT_EQ(read("Script/t.obj2"), "another script");

    dialog.shown.clear();
    // Has only the saved list to go by. That no dialog appears shows the confirmation given at the
    // drop was stored under the same keys start-up asks for.
    ModuleService restarted;
    restarted.loadTrustList();
    EXPECT_TRUE(restarted.confirmTrust(pluginPath(u"p.zef2")));
    EXPECT_TRUE(restarted.confirmModule(u"s.anm2", u"effects", false));
    EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(InstallTest, DecliningEveryFileNeitherRestartsNorCopies) {
    dialog.answer = false;
    install({dropped("p.zef2"), dropped("s.anm2")});
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(savedProjects.empty());
    EXPECT_FALSE(std::filesystem::exists(appData / "Plugin" / "p.zef2"));
    EXPECT_EQ(read("Script/effects/s.anm2"), "old script");
    EXPECT_FALSE(std::filesystem::exists(appData / "module.ini"));
}

// The old file is replaced by a new one, never written over: a library loaded from it keeps
// its pages, as a reader opened before the install keeps its bytes.
TEST_F(InstallTest, AReplacedFileIsANewFileBesideTheOldOnesReaders) {
    write("Plugin/p.zef2", "old plug-in");
    // Opened before the install but first read after it. On Linux an open file stays with its old
    // contents when another takes over its name, whereas writing into it would make this reader
    // see the new bytes.
    std::ifstream before(appData / "Plugin" / "p.zef2", std::ios::binary);
    install({dropped("p.zef2")});
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "old plug-in");
    EXPECT_EQ(read("Plugin/p.zef2"), "new plug-in");
    // No half-finished copy may remain under the temporary name next to the installed file.
    EXPECT_FALSE(std::filesystem::exists(appData / "Plugin" / "p.zef2.installing"));
}

TEST_F(InstallTest, AFailedCopyIsShownOnceAndTheOthersAreStillMade) {
    ExceptionBoxes boxes;
    // A folder with something in it stands where the plug-in should go, so a file can't take its
    // place and this one copy must fail.
    std::filesystem::create_directories(appData / "Plugin" / "p.zef2" / "in the way");
    install({dropped("p.zef2"), dropped("t.obj2")});
    ASSERT_EQ(boxes.texts.size(), 1u);
    // rfind with position 0 tests for a prefix, since the rest of the text depends on the system
    // and the paths.
    EXPECT_EQ(boxes.texts[0].rfind("CopyFile() failed.", 0), 0u) << boxes.texts[0];
    EXPECT_EQ(read("Script/t.obj2"), "another script");
    // The failed copy prevents neither the restart nor the script that comes after it.
    EXPECT_EQ(restarts, 1);
}

} // namespace
} // namespace Plugin
