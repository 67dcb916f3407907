#include "AviSources.h"
#include "OutputFakes.h"
#include "ProjectRoundTrip.h"
#include "TimelineFixture.h"
#include "core/ErrorDialogs.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "core/WorkerThread.h"
#include "plugin/CommonPluginService.h"
#include "plugin/FilterPlugin.h"
#include "plugin/InputPluginService.h"
#include "plugin/OutputService.h"
#include "plugin/PluginText.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"
#include "support/UiApplication.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <thread>

namespace Plugin {
namespace {

// The error boxes, written down.
class RecordedDialogs final : public System::ErrorDialogs {
public:
    void showError(const std::u16string& text) override { errors.push_back(System::toUtf8String(text)); }
    void showException(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;

private:
    System::Provider<System::ErrorDialogs> provider{*this};
};

std::vector<std::string> containing(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.find(part) != std::string::npos; });
    return found;
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

// The body a test runs as an edit section, from the test's own code.
std::function<void(EDIT_SECTION*)>* sectionBody = nullptr;
void runSectionBody(EDIT_SECTION* edit) {
    (*sectionBody)(edit);
}

class CommonPluginTest : public TestSupport::TimelineFixture {
protected:
    // Before the fixture makes its UI loop.
    static void SetUpTestSuite() { TestSupport::ensureUiApplication(); }
    void TearDown() override {
        service.reset();
        TimelineFixture::TearDown();
    }

    // Loads the listed plug-ins, in this order, from a folder of their own.
    void load(const std::vector<std::string>& names) {
        folder.makeFolder("plugins");
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The folder lists by name: a prefix keeps the given order.
            const std::string link = std::to_string(i) + names[i] + ".zex2";
            std::filesystem::create_symlink(std::string(ZELTO_TEST_GENERAL_PLUGINS) + "/" + names[i] +
                                                ".zex2",
                                            folder.path() / "plugins" / link);
        }
        service = std::make_unique<CommonPluginService>(folder.wide("plugins"));
        resetKnobs();
    }

    template <class T> T& symbol(const char* name, std::size_t plugin = 0) {
        void* found = dlsym(service->plugins().at(plugin)->module->handle(), name);
        EXPECT_NE(found, nullptr) << name;
        return *static_cast<T*>(found);
    }
    template <class F> F function(const char* name, std::size_t plugin = 0) {
        return reinterpret_cast<F>(dlsym(service->plugins().at(plugin)->module->handle(), name));
    }

    // The test plug-ins' knobs, reset after each load: a library that a fault disabled stays loaded.
    void resetKnobs() {
        for (std::size_t i = 0; i < service->plugins().size(); ++i) {
            if (!dlsym(service->plugins()[i]->module->handle(), "TestAction")) {
                continue;
            }
            symbol<int>("TestAction", i) = 0;
            symbol<int>("TestBinarySize", i) = 4;
            symbol<int>("TestSections", i) = 0;
            symbol<void (*)(PROJECT_FILE*)>("TestSaveHook", i) = nullptr;
            symbol<char>("TestLoaded", i) = 0;
        }
    }

    // A menu entry's failure is shown in an error box, not thrown into the main loop: the box's text, or
    // "(nothing shown)".
    std::string menuBox(const std::function<void()>& entry) {
        const std::size_t before = dialogs.errors.size();
        EXPECT_NO_THROW(entry());
        return dialogs.errors.size() == before ? "(nothing shown)" : dialogs.errors.back();
    }

    void section(std::function<void(EDIT_SECTION*)> body) {
        sectionBody = &body;
        service->callEditSection(runSectionBody);
    }

    std::string saveAndReload() {
        const std::u16string path = folder.wide("project.zep2");
        edit->saveProject(path, true);
        edit->project.pluginSettings.clear();
        EXPECT_TRUE(edit->loadProject(path, false, true));
        return folder.readFile("project.zep2");
    }

    TestSupport::LogCapture log;
    RecordedDialogs dialogs;
    std::unique_ptr<CommonPluginService> service;
};

TEST_F(CommonPluginTest, EachBuildRegistersThroughTheHostTable) {
    for (const char* name : {"general", "general_no_unwind", "general_cxx"}) {
        SCOPED_TRACE(name);
        log.clear();
        load({name});
        ASSERT_EQ(service->plugins().size(), 1u);
        EXPECT_EQ(service->plugins()[0]->name, u"0" + System::toWideString(name));
        EXPECT_EQ(service->pluginInformation(), std::vector<std::u16string>{u"テスト用汎用プラグイン"});
        EXPECT_EQ(service->importEntries(), std::vector<std::u16string>{u"読み込み"});
        EXPECT_EQ(service->exportEntries(), std::vector<std::u16string>{u"書き出し"});
        const auto infos = log.of(System::Log::Type::Info);
        EXPECT_EQ(containing(infos, "register import menu [読み込み]").size(), 1u);
        EXPECT_EQ(containing(infos, "register window client [窓]").size(), 1u);
        EXPECT_EQ(containing(infos, "create edit handle [").size(), 1u);
        EXPECT_EQ(containing(infos, "register project save handler [0").size(), 1u);
        const auto warnings = log.of(System::Log::Type::Warn);
        EXPECT_EQ(containing(warnings, "invalid import menu entry").size(), 1u);
        // Null tables are refused; the others find no service here.
        EXPECT_EQ(containing(warnings, "null plugin table").size(), 4u);
        EXPECT_EQ(containing(warnings, "no service takes the table").size(), 3u);
        EXPECT_TRUE(dialogs.errors.empty());
        service.reset();
        std::filesystem::remove_all(folder.path() / "plugins");
    }
}

// The reader, writer and filter a general plug-in hands over reach their services, are given no module
// handle, and keep its library loaded as long as they or a file they opened are held.
TEST_F(CommonPluginTest, TablesOfOtherKindsReachTheirServicesAndHoldTheLibrary) {
    System::IniFile settings;
    auto input =
        std::make_unique<InputPluginService>(settings, std::vector<InputPluginService::BuiltinReader>{});
    const ExportScene scene{};
    TestSupport::PatternSource source(scene);
    auto output = std::make_unique<OutputService>(source, [scene] { return scene; });
    auto filters = std::make_unique<FilterPluginService>();
    const std::size_t writersBefore = output->plugins().size();
    const std::size_t filtersBefore = filters->plugins().size();
    load({"general"});
    EXPECT_TRUE(dialogs.errors.empty());

    ASSERT_EQ(input->readers().size(), 1u);
    std::shared_ptr<InputPlugin> reader = input->readers()[0];
    EXPECT_EQ(reader->name(), u"General reader");
    // Found by extension once the maps are rebuilt, as start-up does after loading general plug-ins.
    EXPECT_FALSE(input->isMediaExtension(u"gpin"));
    input->updateExtTypeList();
    EXPECT_TRUE(input->isMediaExtension(u"gpin"));
    ASSERT_EQ(output->plugins().size(), writersBefore + 1);
    std::shared_ptr<OutputPlugin> writer = output->plugins().back();
    EXPECT_EQ(writer->name, u"General writer");
    ASSERT_EQ(filters->plugins().size(), filtersBefore + 1);
    EXPECT_EQ(filters->plugins().back()->name(), u"General filter");

    // No library of their own: the settings dialogs get a null module handle.
    HINSTANCE& dll = symbol<HINSTANCE>("TestConfigDll");
    int& configs = symbol<int>("TestConfigs");
    for (const auto& show : std::vector<std::function<void()>>{[&] { reader->showSetting(nullptr); },
                                                               [&] {
                                                                   TestSupport::FakeOutputHost host;
                                                                   writer->showSetting(host);
                                                               }}) {
        dll = &dll;
        show();
        EXPECT_EQ(dll, nullptr);
    }
    EXPECT_EQ(configs, 2);

    const std::weak_ptr<ModuleLibrary> library = service->plugins()[0]->module;
    std::shared_ptr<InputFile> file = input->openFile(u"/any/clip.gpin", InputService::kVideo);
    ASSERT_TRUE(file);
    service.reset();
    filters.reset();
    output.reset();
    input.reset();
    reader.reset();
    writer.reset();
    EXPECT_FALSE(library.expired());
    const auto frame = file->readVideo(1);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->row(0)[0], 0x40);
    file.reset();
    EXPECT_TRUE(library.expired());
}

TEST_F(CommonPluginTest, AfterLoadingEveryHostFunctionRefuses) {
    load({"general"});
    log.clear();
    // Outside a guard: each refusal is logged and the call answers null.
    function<void (*)()>("RegisterAgain")();
    const auto warnings = log.of(System::Log::Type::Warn);
    EXPECT_EQ(containing(warnings, "not register except initialize").size(), 10u);
    EXPECT_EQ(containing(warnings, "not create except initialize").size(), 1u);
    EXPECT_EQ(service->importEntries().size(), 1u);
    EXPECT_EQ(service->pluginInformation(), std::vector<std::u16string>{u"テスト用汎用プラグイン"});

    // Inside a guard the first refusal leaves the plug-in by the guard's jump, its call unfinished: it is
    // disabled.
    const auto& plugin = *service->plugins()[0];
    const std::string text = TestSupport::thrownText(
        [&] { plugin.module->call(function<void (*)()>("RegisterAgain"), "again", "test", plugin.name); });
    EXPECT_TRUE(startsWith(text, "again() structured exception\n\n[Note]\nCode: 0xE06D7363")) << text;
    EXPECT_TRUE(plugin.module->faults().disabled());
}

TEST_F(CommonPluginTest, AFileThatFailsGivesAnErrorBoxAndTheNextOneLoads) {
    struct Case {
        const char* name;
        std::string reportHead;
        bool keepsRecord;
    };
    const Case cases[] = {
        {"general_faulting_register",
         "(void(*)(HOST_APP_TABLE*))proc() structured exception\n\n[Note]\nCode: 0xC0000005", true},
        {"general_without_register", "GetProcAddress() failed.", true},
        {"general_refusing", "initialize plugin failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.errors.clear();
        load({c.name, "general"});
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_TRUE(startsWith(dialogs.errors[0], "failed to register general plugin.\n\n" + c.reportHead))
            << dialogs.errors[0];
        EXPECT_EQ(service->plugins().size(), c.keepsRecord ? 2u : 1u);
        EXPECT_EQ(service->importEntries(), std::vector<std::u16string>{u"読み込み"});
        service.reset();
        std::filesystem::remove_all(folder.path() / "plugins");
    }
}

TEST_F(CommonPluginTest, MenuEntriesRunTheirSectionsAndAnUnknownIndexIsRefused) {
    load({"general"});
    service->importMenuCallback(0);
    service->exportMenuCallback(0);
    EXPECT_EQ(symbol<int>("TestSections"), 2);
    const auto lines = log.of(System::Log::Type::Plugin);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "0general.zex2: import section");
    EXPECT_FALSE(undo->canUndo());

    EXPECT_TRUE(startsWith(TestSupport::thrownText([&] { service->importMenuCallback(1); }),
                           "not found import menu."));
    EXPECT_TRUE(startsWith(TestSupport::thrownText([&] { service->exportMenuCallback(-1); }),
                           "not found export menu."));
}

// A fault disables the plug-in for the run; a throw leaves it usable. Either way the report is shown in a
// box, the editor goes on and the project saves and reloads.
TEST_F(CommonPluginTest, AFaultOrAThrowInASectionIsReportedAndTheProjectStillSaves) {
    struct Case {
        const char* name;
        int action;
        const char* code;
        bool disables;
    };
    const Case cases[] = {
        {"general", 1, "0xC0000005", true},
        {"general_no_unwind", 1, "0xC0000005", true},
        {"general_cxx", 3, "0xE06D7363", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load({c.name});
        symbol<int>("TestAction") = c.action;
        const std::string first = menuBox([&] { service->importMenuCallback(0); });
        EXPECT_TRUE(
            startsWith(first, std::string("callback() structured exception\n\n[Note]\nCode: ") + c.code))
            << first;
        EXPECT_NE(first.find("[Place]\nPlugin::CommonPluginService::callEditSection()"), std::string::npos);
        EXPECT_FALSE(edit->updateOpenHere());
        EXPECT_EQ(service->plugins()[0]->module->faults().disabled(), c.disables);

        symbol<int>("TestAction") = 0;
        const int sections = symbol<int>("TestSections");
        if (c.disables) {
            EXPECT_EQ(menuBox([&] { service->importMenuCallback(0); }), first);
            EXPECT_EQ(symbol<int>("TestSections"), sections);
        } else {
            service->importMenuCallback(0);
            EXPECT_EQ(symbol<int>("TestSections"), sections + 1);
        }
        saveAndReload();
        service.reset();
        std::filesystem::remove_all(folder.path() / "plugins");
    }
}

TEST_F(CommonPluginTest, TwoPluginsFaultInTurnAndEachReportNamesItsOwn) {
    load({"general", "general_no_unwind"});
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 9);
    TestSupport::effectOf(*object, 0).x.fromString("12.5");
    edit->project.pluginSettings["0general"]["count"] = "7";
    const TestSupport::ProjectContents before = TestSupport::contentsOf(*edit);
    symbol<int>("TestAction", 0) = 1;
    symbol<int>("TestAction", 1) = 1;
    const std::string first = menuBox([&] { service->importMenuCallback(0); });
    const std::string second = menuBox([&] { service->importMenuCallback(1); });
    // A library a fault disabled stays loaded under the name it was first loaded with.
    EXPECT_NE(first.find("general.zex2\n"), std::string::npos) << first;
    EXPECT_NE(second.find("general_no_unwind.zex2\n"), std::string::npos) << second;
    EXPECT_TRUE(service->plugins()[0]->module->faults().disabled());
    EXPECT_TRUE(service->plugins()[1]->module->faults().disabled());
    // Neither is entered again: every entry of each raises its own first report.
    EXPECT_EQ(menuBox([&] { service->exportMenuCallback(0); }), first);
    EXPECT_EQ(menuBox([&] { service->exportMenuCallback(1); }), second);
    // Their save and load handlers raise their reports too: the project and their data come back as they
    // were.
    saveAndReload();
    EXPECT_EQ(TestSupport::contentsOf(*edit), before);
}

TEST_F(CommonPluginTest, AnEditSectionRunsOnlyWhereTheUiThreadCannotBeWaitingForIt) {
    load({"general"});
    auto call = function<bool (*)()>("CallEditSection");
    int& sections = symbol<int>("TestSections");

    EXPECT_TRUE(call());
    EXPECT_EQ(sections, 1);

    // From a thread of the plug-in's own: sent to the UI thread, which runs it.
    bool fromThread = false;
    std::thread own([&] {
        fromThread = call();
        ui.post([this] { ui.loop().quit(); });
    });
    ui.loop().run();
    own.join();
    EXPECT_TRUE(fromThread);
    EXPECT_EQ(sections, 2);

    log.clear();
    // From a worker (render, loader, export), inside an open scope, inside a section: nothing runs.
    bool fromWorker = true;
    {
        Worker::WorkerThread worker("RenderWorker");
        worker.pushTask(1, [&] { fromWorker = call(); });
        worker.waitAll();
    }
    bool insideScope = true;
    {
        Edit::UpdateSection scope = edit->beginUpdate();
        insideScope = call();
    }
    bool insideSection = true;
    section([&](EDIT_SECTION*) { insideSection = call(); });
    EXPECT_FALSE(fromWorker);
    EXPECT_FALSE(insideScope);
    EXPECT_FALSE(insideSection);
    EXPECT_EQ(sections, 2);
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 3u);
}

// A writer whose job writes nothing, so the export stays current until the test ends it.
class IdleWriter final : public OutputPlugin {
public:
    IdleWriter() : OutputPlugin(u"Idle writer", u"", u"", WritesVideo) {}
    std::shared_ptr<OutputFile> createFile(OutputHost&, const ExportScene& scene,
                                           ExportSource& source) override {
        struct Idle final : OutputFile {
            using OutputFile::OutputFile;
            void save() override {}
        };
        return std::make_shared<Idle>(u"idle", scene, source, 0, 1);
    }
};

TEST_F(CommonPluginTest, NoEditSectionRunsWhileAnExportIsCurrent) {
    load({"general"});
    auto call = function<bool (*)()>("CallEditSection");
    int& sections = symbol<int>("TestSections");
    const ExportScene scene{};
    TestSupport::PatternSource source(scene);
    TestSupport::FakeOutputHost host;
    OutputService output(source, [scene] { return scene; });
    output.registerPlugin("IdleWriter", [] { return std::make_unique<IdleWriter>(); });
    output.outputFile(int(output.plugins().size()) - 1);
    ASSERT_TRUE(output.isOutputting());

    EXPECT_FALSE(call());
    EXPECT_EQ(sections, 0);
    output.outputFileEnd();
    EXPECT_TRUE(call());
    EXPECT_EQ(sections, 1);
}

// A section a plug-in's thread sends runs on the UI thread, where a fault in it is shown in a box and
// disables the plug-in instead of ending the main loop; the thread's next request is refused without
// entering the plug-in or showing another box.
TEST_F(CommonPluginTest, AFaultInASectionSentFromAPluginThreadIsShownAndDisablesThePlugin) {
    load({"general"});
    auto call = function<bool (*)()>("CallEditSection");
    symbol<int>("TestAction") = 1;
    // The sender may hear of the section once it started: the UI thread inside the plug-in does not keep
    // it waiting. The quit it posts runs after the section either way.
    const auto fromThread = [&] {
        bool answer = true;
        std::thread own([&] {
            answer = call();
            ui.post([this] { ui.loop().quit(); });
        });
        ui.loop().run();
        own.join();
        return answer;
    };
    fromThread();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(startsWith(dialogs.errors[0], "callback() structured exception\n\n[Note]\nCode: 0xC0000005"))
        << dialogs.errors[0];
    EXPECT_TRUE(service->plugins()[0]->module->faults().disabled());
    EXPECT_FALSE(edit->updateOpenHere());

    EXPECT_FALSE(fromThread());
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(symbol<int>("TestSections"), 1);
    EXPECT_EQ(containing(log.of(System::Log::Type::Warn), "the plugin is disabled").size(), 1u);
}

// What belongs to the loading thread, to a running section or to a running project handler refuses every
// other thread, before it reads what the call passed.
TEST_F(CommonPluginTest, OtherThreadsAreRefusedByTheHostTableSectionsAndProjectHandlers) {
    // Registrations from a thread the plug-in starts while it registers.
    load({"general_thread_register"});
    auto warnings = log.of(System::Log::Type::Warn);
    EXPECT_EQ(containing(warnings, "not register except initialize").size(), 10u);
    EXPECT_EQ(containing(warnings, "not create except initialize").size(), 1u);
    EXPECT_TRUE(service->importEntries().empty());
    EXPECT_TRUE(service->pluginInformation() ==
                std::vector<std::u16string>{u"0general_thread_register.zex2"});
    service.reset();
    std::filesystem::remove_all(folder.path() / "plugins");

    load({"general"});
    make(u"画像ファイル", 0, 0, 9);
    log.clear();
    OBJECT_HANDLE here = nullptr;
    OBJECT_HANDLE there = &here;
    section([&](EDIT_SECTION* e) {
        here = e->find_object(0, 0);
        std::thread([&] { there = e->find_object(0, 0); }).join();
    });
    EXPECT_NE(here, nullptr);
    EXPECT_EQ(there, nullptr);

    symbol<void (*)(PROJECT_FILE*)>("TestSaveHook") = [](PROJECT_FILE* file) {
        // A key the host must not read from there.
        std::thread([file] { file->set_param_string(reinterpret_cast<const char*>(8), "1"); }).join();
        std::thread([file] { file->set_param_string("thread", "1"); }).join();
        file->set_param_string("handler", "1");
    };
    edit->project.pluginSettings.clear();
    Event::EventService::instance()->projectSavingListeners.notify();
    const auto& values = edit->project.pluginSettings.at("0general");
    EXPECT_EQ(values.count("thread"), 0u);
    EXPECT_EQ(values.at("handler"), "1");
    warnings = log.of(System::Log::Type::Warn);
    EXPECT_EQ(containing(warnings, "called outside an edit section").size(), 1u);
    EXPECT_EQ(containing(warnings, "called outside a project handler").size(), 2u);
}

// An export that begins after a plug-in's thread asked for a section, while the request waits for the UI
// thread, still keeps the section from running.
TEST_F(CommonPluginTest, AnExportBegunWhileASectionRequestWaitsRefusesIt) {
    load({"general"});
    auto call = function<bool (*)()>("CallEditSection");
    const ExportScene scene{};
    TestSupport::PatternSource source(scene);
    TestSupport::FakeOutputHost host;
    OutputService output(source, [scene] { return scene; });
    output.registerPlugin("IdleWriter", [] { return std::make_unique<IdleWriter>(); });
    std::atomic<bool> asking = false;
    bool answer = true;
    std::thread own([&] {
        asking = true;
        answer = call();
    });
    while (!asking) {
        std::this_thread::yield();
    }
    // Past the thread's own check by far: its request waits for this thread now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    output.outputFile(int(output.plugins().size()) - 1);
    ASSERT_TRUE(output.isOutputting());
    ui.post([this] { ui.loop().quit(); });
    ui.loop().run();
    own.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(symbol<int>("TestSections"), 0);
    output.outputFileEnd();
}

// A plug-in's thread that sends a section while the plug-in is uninitialised, which waits for that thread,
// is refused instead of waiting for the UI thread for ever.
TEST_F(CommonPluginTest, AThreadSendingWhileItsPluginIsUninitialisedIsRefused) {
    folder.makeFolder("plugins");
    std::filesystem::create_symlink(std::string(ZELTO_HOSTILE_PLUGINS) + "/uninit_sender.zex2",
                                    folder.path() / "plugins" / "uninit_sender.zex2");
    setenv("ZELTO_HOSTILE_EVENTS", (folder.path() / "events").c_str(), 1);
    service = std::make_unique<CommonPluginService>(folder.wide("plugins"));
    service.reset();
    unsetenv("ZELTO_HOSTILE_EVENTS");
    EXPECT_EQ(folder.readFile("events"), "uninit_sender refused\nuninit_sender uninitialized\n");
}

// A name the plug-in frees as soon as it has registered it is the host's own copy in the menu.
TEST_F(CommonPluginTest, MenuNamesAreCopiedWhenTheyAreRegistered) {
    folder.makeFolder("plugins");
    std::filesystem::create_symlink(std::string(ZELTO_HOSTILE_PLUGINS) + "/faulting_menu.zex2",
                                    folder.path() / "plugins" / "faulting_menu.zex2");
    service = std::make_unique<CommonPluginService>(folder.wide("plugins"));
    EXPECT_EQ(service->importEntries(), std::vector<std::u16string>{u"Hostile fault"});
    EXPECT_EQ(containing(log.of(System::Log::Type::Info), "register import menu [Hostile fault]").size(), 1u);
}

// A handle works in the scene it came from only: in another scene it is refused as if it were stale, and
// that scene's objects and undo stay as they were.
TEST_F(CommonPluginTest, AnObjectHandleWorksOnlyInItsOwnScene) {
    load({"general"});
    make(u"画像ファイル", 0, 0, 9);
    OBJECT_HANDLE kept = nullptr;
    section([&](EDIT_SECTION* e) { kept = e->find_object(0, 0); });
    ASSERT_NE(kept, nullptr);
    edit->updateScene(1);
    make(u"画像ファイル", 0, 100, 109);
    const bool couldUndo = undo->canUndo();
    bool moved = true;
    OBJECT_LAYER_FRAME there{};
    section([&](EDIT_SECTION* e) {
        moved = e->move_object(kept, 2, 40);
        e->set_focus_object(kept);
        e->delete_object(kept);
        there = e->get_object_layer_frame(kept);
    });
    EXPECT_FALSE(moved);
    EXPECT_EQ(there.layer, -1);
    EXPECT_EQ(scene().focusObject, nullptr);
    EXPECT_EQ(undo->canUndo(), couldUndo);
    edit->updateScene(0);
    OBJECT_LAYER_FRAME here{};
    section([&](EDIT_SECTION* e) { here = e->get_object_layer_frame(kept); });
    EXPECT_EQ(here.layer, 0);
    EXPECT_EQ(here.start, 0);
    EXPECT_EQ(here.end, 9);
}

// The section table is one for the run: kept past its section it only refuses, and it cannot be changed.
// The edit handle outlives the service, whose going it answers with false.
TEST_F(CommonPluginTest, KeptTablesAndHandlesRefuseOutsideTheirCallsAndOutliveTheService) {
    load({"general"});
    make(u"画像ファイル", 0, 0, 9);
    EDIT_SECTION* first = nullptr;
    EDIT_SECTION* second = nullptr;
    section([&](EDIT_SECTION* e) { first = e; });
    section([&](EDIT_SECTION* e) { second = e; });
    ASSERT_EQ(first, second);
    log.clear();
    EXPECT_EQ(first->find_object(0, 0), nullptr);
    EXPECT_FALSE(first->move_object(nullptr, 0, 0));
    EXPECT_EQ(containing(log.of(System::Log::Type::Warn), "called outside an edit section").size(), 2u);
    const std::string written = TestSupport::thrownText([&] {
        Plugin::callGuarded(
            [&] { *static_cast<void* volatile*>(static_cast<void*>(&first->find_object)) = nullptr; },
            "write", "test");
    });
    EXPECT_TRUE(startsWith(written, "write() structured exception\n\n[Note]\nCode: 0xC0000005")) << written;

    EDIT_HANDLE* handle = function<EDIT_HANDLE* (*)()>("TestHandle")();
    ASSERT_NE(handle, nullptr);
    service.reset();
    log.clear();
    EXPECT_FALSE(handle->call_edit_section(runSectionBody));
    EXPECT_EQ(containing(log.of(System::Log::Type::Warn), "no general plugin service").size(), 1u);
}

// A table a general plug-in handed over shares its fate: a fault in the writer's settings disables the
// general plug-in with the reader and the filter it handed over, whose entries are then refused and whose
// save handler is skipped, while the next plug-in's reader and handler still run.
TEST_F(CommonPluginTest, AFaultInAHandedOverTableDisablesItsGeneralPluginAlone) {
    System::IniFile settings;
    auto input =
        std::make_unique<InputPluginService>(settings, std::vector<InputPluginService::BuiltinReader>{});
    const ExportScene scene{};
    TestSupport::PatternSource source(scene);
    auto output = std::make_unique<OutputService>(source, [scene] { return scene; });
    auto filters = std::make_unique<FilterPluginService>();
    const std::size_t writersBefore = output->plugins().size();
    const std::size_t filtersBefore = filters->plugins().size();
    load({"general", "general_cxx"});
    ASSERT_GT(output->plugins().size(), writersBefore);
    ASSERT_EQ(input->readers().size(), 2u);
    ASSERT_EQ(filters->plugins().size(), filtersBefore + 2);
    std::shared_ptr<OutputPlugin> writer = output->plugins()[writersBefore];
    symbol<int>("TestAction", 0) = 1;
    TestSupport::FakeOutputHost host;
    const std::string report = menuBox([&] { writer->showSetting(host); });
    EXPECT_TRUE(startsWith(report, "table.func_config() structured exception\n\n[Note]\nCode: 0xC0000005"))
        << report;
    EXPECT_TRUE(service->plugins()[0]->module->faults().disabled());
    EXPECT_FALSE(service->plugins()[1]->module->faults().disabled());
    EXPECT_TRUE(filters->plugins()[filtersBefore]->faults().disabled());
    EXPECT_FALSE(filters->plugins()[filtersBefore + 1]->faults().disabled());

    // The same plug-in's reader is refused with the first report; the next plug-in's still opens.
    symbol<int>("TestAction", 0) = 0;
    const int shown[] = {symbol<int>("TestConfigs", 0), symbol<int>("TestConfigs", 1)};
    EXPECT_EQ(menuBox([&] { input->readers()[0]->showSetting(nullptr); }), report);
    EXPECT_EQ(symbol<int>("TestConfigs", 0), shown[0]);
    EXPECT_EQ(menuBox([&] { input->readers()[1]->showSetting(nullptr); }), "(nothing shown)");
    EXPECT_EQ(symbol<int>("TestConfigs", 1), shown[1] + 1);

    EXPECT_EQ(menuBox([&] { service->exportMenuCallback(0); }), report);
    EXPECT_EQ(symbol<int>("TestSections", 0), 0);
    service->exportMenuCallback(1);
    EXPECT_EQ(symbol<int>("TestSections", 1), 1);

    const std::size_t errors = log.of(System::Log::Type::Error).size();
    edit->project.pluginSettings.clear();
    Event::EventService::instance()->projectSavingListeners.notify();
    EXPECT_EQ(edit->project.pluginSettings.count("0general"), 0u);
    EXPECT_EQ(edit->project.pluginSettings.at("1general_cxx").at("count"), "1");
    EXPECT_EQ(log.of(System::Log::Type::Error).size(), errors);
    writer.reset();
    service.reset();
    filters.reset();
    output.reset();
    input.reset();
}

TEST_F(CommonPluginTest, ProjectDataRoundTripsUpTo4096BytesAndMoreFailsInsideTheHandler) {
    for (int size : {0, 1, 4096}) {
        SCOPED_TRACE(size);
        load({"general"});
        symbol<int>("TestBinarySize") = size;
        const std::string file = saveAndReload();
        EXPECT_NE(file.find("[plugin.0]"), std::string::npos);
        EXPECT_NE(file.find("plugin.name=0general"), std::string::npos);
        EXPECT_EQ(std::string(&symbol<char>("TestLoaded")), "1 blob");
        service.reset();
        std::filesystem::remove_all(folder.path() / "plugins");
    }
    // 4097 bytes raise inside the save handler, through C frames without unwind tables, which the error
    // leaves unfinished: the plug-in is disabled.
    load({"general_no_unwind"});
    symbol<int>("TestAction") = 2;
    const std::string file = saveAndReload();
    EXPECT_EQ(containing(log.of(System::Log::Type::Error), "invalid binary size").size(), 1u);
    EXPECT_NE(symbol<char>("TestLoaded"), 'X');
    EXPECT_TRUE(service->plugins()[0]->module->faults().disabled());
    EXPECT_NE(file.find("[project]"), std::string::npos);
}

TEST_F(CommonPluginTest, AFaultingSaveHandlerIsReportedAndTheProjectIsStillWritten) {
    load({"general"});
    make(u"画像ファイル", 0, 0, 10);
    symbol<int>("TestAction") = 1;
    const std::string file = saveAndReload();
    EXPECT_NE(file.find("[0.0]"), std::string::npos) << file;
    EXPECT_EQ(containing(log.of(System::Log::Type::Error), "funcProjectSave() structured exception").size(),
              1u);
    EXPECT_TRUE(service->plugins()[0]->module->faults().disabled());
}

TEST_F(CommonPluginTest, ProjectDataRefusesKeysAndValuesThatWouldNotReadBack) {
    load({"general"});
    const PROJECT_FILE project = *projectFileTable();
    // Outside a handler nothing is stored.
    project.set_param_string("outside", "value");
    EXPECT_TRUE(edit->project.pluginSettings.empty());

    struct Case {
        const char* key;
        const char* value;
        bool stored;
    };
    const Case cases[] = {
        {"key", "value", true},       {"", "value", false},         {"a=b", "value", false},
        {"a\rb", "value", false},     {"a\nb", "value", false},     {";comment", "value", false},
        {"[section", "value", false}, {"key", "two\nlines", false}, {"key", "cr\r", false},
        {nullptr, "value", false},    {"key", nullptr, false},      {"plugin.name", "value", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "null");
        edit->project.pluginSettings.clear();
        static const Case* current = nullptr;
        current = &c;
        symbol<void (*)(PROJECT_FILE*)>("TestSaveHook") = [](PROJECT_FILE* file) {
            file->set_param_string(current->key, current->value);
        };
        Event::EventService::instance()->projectSavingListeners.notify();
        EXPECT_EQ(!edit->project.pluginSettings.empty(), c.stored);
    }
    symbol<void (*)(PROJECT_FILE*)>("TestSaveHook") = [](PROJECT_FILE* file) {
        unsigned char data[2] = {0xAB, 0x0C};
        file->set_param_binary("bytes", data, 2);
        file->set_param_binary("negative", data, -1);
        file->set_param_binary("null", nullptr, 2);
        // Odd length or another size: false, and the buffer stays as it was.
        unsigned char read[3] = {1, 2, 3};
        file->set_param_string("odd", "abc");
        EXPECT_FALSE(file->get_param_binary("odd", read, 1));
        EXPECT_FALSE(file->get_param_binary("bytes", read, 3));
        EXPECT_FALSE(file->get_param_binary("bytes", read, -1));
        EXPECT_EQ(read[0], 1);
        EXPECT_TRUE(file->get_param_binary("bytes", read, 2));
        EXPECT_EQ(read[0], 0xAB);
        EXPECT_EQ(read[1], 0x0C);
        file->set_param_string("digits", "Fg");
        EXPECT_TRUE(file->get_param_binary("digits", read, 1));
        EXPECT_EQ(read[0], 0xF);
        file->set_param_string("digits", "gF");
        EXPECT_FALSE(file->get_param_binary("digits", read, 1));
    };
    edit->project.pluginSettings.clear();
    Event::EventService::instance()->projectSavingListeners.notify();
    const auto& values = edit->project.pluginSettings.at("0general");
    EXPECT_EQ(values.at("bytes"), "ab0c");
    EXPECT_EQ(values.count("negative") + values.count("null"), 0u);
    symbol<void (*)(PROJECT_FILE*)>("TestSaveHook") = [](PROJECT_FILE* file) { file->clear_params(); };
    Event::EventService::instance()->projectSavingListeners.notify();
    EXPECT_TRUE(edit->project.pluginSettings.empty());
}

// Texts a section or a project handler hands over end within a limit. Data past it (an alias, an item
// value, a project value or key) is refused with a WARN, as data cut short would be wrong data; a log
// line is cut there.
TEST_F(CommonPluginTest, SectionAndProjectTextsEndWithinTheirLimits) {
    load({"general"});
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 9);
    static const std::string huge(Plugin::kMaxPluginData + 1, '1');
    static const std::string longKey(Plugin::kMaxPluginText + 1, 'k');
    const std::u16string longLine(Plugin::kMaxPluginText + 10, u'x');
    const std::string before = TestSupport::effectOf(*object, 0).x.toString();
    section([&](EDIT_SECTION* e) {
        EXPECT_EQ(e->create_object_from_alias(
                      ("[Object]\r\n[Object.0]\r\neffect.name=画像ファイル\r\n;" + huge).c_str(), 1, 0, 10),
                  nullptr);
        EXPECT_FALSE(e->set_object_item_value(e->find_object(0, 0), u"画像ファイル", u"X", huge.c_str()));
        e->output_log(longLine.c_str());
    });
    EXPECT_EQ(TestSupport::effectOf(*object, 0).x.toString(), before);
    const std::string refused = "plugin data longer than 1048576 bytes refused";
    const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
    EXPECT_EQ(containing(warnings, "Plugin::CommonEditSection::create_object_from_alias: " + refused).size(),
              1u);
    EXPECT_EQ(containing(warnings, "Plugin::CommonEditSection::set_object_item_value: " + refused).size(),
              1u);
    EXPECT_EQ(
        containing(warnings, "Plugin::CommonEditSection::output_log: plugin text cut at 4096 characters")
            .size(),
        1u);
    EXPECT_EQ(containing(log.of(System::Log::Type::Plugin), "xxxx").size(), 1u);

    symbol<void (*)(PROJECT_FILE*)>("TestSaveHook") = [](PROJECT_FILE* file) {
        file->set_param_string("value", huge.c_str());
        file->set_param_string(longKey.c_str(), "v");
        file->set_param_string(longKey.substr(1).c_str(), "kept");
    };
    edit->project.pluginSettings.clear();
    Event::EventService::instance()->projectSavingListeners.notify();
    const auto& values = edit->project.pluginSettings.at("0general");
    EXPECT_EQ(values, (std::map<std::string, std::string>{{longKey.substr(1), "kept"}}));
}

TEST_F(CommonPluginTest, SectionCallbacksOnObjects) {
    load({"general"});
    const Edit::ObjectHandle wide = make(u"画像ファイル", 0, 200, 300);
    const Edit::ObjectHandle other = make(u"画像ファイル", 1, 0, 50);
    section([&](EDIT_SECTION* e) {
        EXPECT_EQ(e->info->width, scene().width);
        EXPECT_EQ(e->info->frame_max, scene().lastFrame);
        EXPECT_EQ(e->find_object(-1, 0), nullptr);
        EXPECT_EQ(e->find_object(1000, 0), nullptr);
        OBJECT_HANDLE found = e->find_object(0, 100);
        EXPECT_EQ(found, wide.get());
        EXPECT_EQ(e->find_object(0, 301), nullptr);
        const OBJECT_LAYER_FRAME where = e->get_object_layer_frame(found);
        EXPECT_EQ(where.layer, 0);
        EXPECT_EQ(where.start, 200);
        EXPECT_EQ(where.end, 300);
        // Onto another object: refused; onto itself shifted, or a new layer: moved.
        OBJECT_HANDLE second = e->find_object(1, 0);
        EXPECT_FALSE(e->move_object(found, 1, 40));
        EXPECT_TRUE(e->move_object(found, 0, 210));
        EXPECT_TRUE(e->move_object(second, 7, 0));
        // The end would pass the largest frame: refused, not wrapped round.
        EXPECT_FALSE(e->move_object(found, 0, INT_MAX - 50));
        EXPECT_EQ(e->get_object_layer_frame(second).layer, 7);
        e->delete_object(found);
    });
    EXPECT_EQ(wide->layer, -1);
    EXPECT_EQ(other->layer, 7);
    EXPECT_EQ(other->start, 0);
    EXPECT_TRUE(undo->canUndo());
    log.clear();
    int garbage = 0;
    section([&](EDIT_SECTION* e) {
        // Deleted, never handed out, made up: all refused the same way.
        for (OBJECT_HANDLE handle : {static_cast<void*>(wide.get()), static_cast<void*>(&garbage),
                                     reinterpret_cast<void*>(uintptr_t(0x10))}) {
            const OBJECT_LAYER_FRAME where = e->get_object_layer_frame(handle);
            EXPECT_EQ(where.layer, -1);
            EXPECT_EQ(where.start, -1);
            EXPECT_EQ(where.end, 0);
            const OBJECT_FRAME_INFO frames = e->deprecated_get_object_frame_info(handle);
            EXPECT_EQ(frames.start, -1);
            EXPECT_EQ(frames.end, -1);
            EXPECT_FALSE(e->move_object(handle, 3, 0));
            EXPECT_EQ(e->get_object_alias(handle), nullptr);
            e->delete_object(handle);
            e->set_focus_object(handle);
        }
    });
    EXPECT_EQ(containing(log.of(System::Log::Type::Warn), "invalid object handle").size(), 6u);
    EXPECT_EQ(scene().focusObject, nullptr);
}

TEST_F(CommonPluginTest, SectionCallbacksOnAliasesAndItems) {
    load({"general"});
    const Edit::ObjectHandle source = make(u"画像ファイル", 0, 0, 9);
    std::string alias;
    section([&](EDIT_SECTION* e) {
        const char* text = e->get_object_alias(e->find_object(0, 0));
        ASSERT_NE(text, nullptr);
        alias = text;
    });
    EXPECT_NE(alias.find("[Object]"), std::string::npos) << alias;
    EXPECT_FALSE(undo->canUndo());

    log.clear();
    Edit::ObjectHandle created;
    section([&](EDIT_SECTION* e) {
        // Onto the source's range: "object overlap".
        EXPECT_EQ(e->create_object_from_alias(alias.c_str(), 0, 5, 0), nullptr);
        OBJECT_HANDLE made = e->create_object_from_alias(alias.c_str(), 2, 100, 0);
        ASSERT_NE(made, nullptr);
        const OBJECT_LAYER_FRAME where = e->get_object_layer_frame(made);
        EXPECT_EQ(where.layer, 2);
        EXPECT_EQ(where.start, 100);
        e->set_focus_object(made);
        EXPECT_EQ(e->get_focus_object(), made);
        EXPECT_EQ(e->create_object_from_alias("not an alias", 3, 0, 10), nullptr);
    });
    EXPECT_EQ(containing(log.of(System::Log::Type::Warn), "load object alias failed (").size(), 2u);
    EXPECT_EQ(containing(log.of(System::Log::Type::Warn), "object overlap").size(), 1u);
    ASSERT_NE(scene().focusObject, nullptr);
    EXPECT_EQ(scene().focusObject->layer, 2);

    section([&](EDIT_SECTION* e) {
        OBJECT_HANDLE item = e->find_object(0, 0);
        EXPECT_EQ(e->get_object_item_value(item, u"画像ファイル", u"no such item"), nullptr);
        EXPECT_EQ(e->get_object_item_value(item, u"画像ファイル:1", u"X"), nullptr);
        // Negative indexes match nothing; the lowest one must not wrap round while counting down.
        EXPECT_EQ(e->get_object_item_value(item, u"画像ファイル:-1", u"X"), nullptr);
        EXPECT_EQ(e->get_object_item_value(item, u"画像ファイル:-9223372036854775808", u"X"), nullptr);
        EXPECT_TRUE(e->set_object_item_value(item, u"画像ファイル:0", u"X", "12.5"));
        const char* value = e->get_object_item_value(item, u"画像ファイル", u"X");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), TestSupport::effectOf(*source, 0).x.toString());
        EXPECT_FALSE(e->set_object_item_value(item, u"画像ファイル:x", u"X", "1"));
    });
    EXPECT_EQ(TestSupport::effectOf(*source, 0).x.toString(), "12.500");
    undo->undo();
    EXPECT_NE(TestSupport::effectOf(*source, 0).x.toString(), "12.500");

    // After its section, a stored table does nothing.
    EDIT_SECTION kept{};
    section([&](EDIT_SECTION* e) { kept = *e; });
    log.clear();
    EXPECT_EQ(kept.find_object(0, 0), nullptr);
    kept.delete_object(source.get());
    EXPECT_EQ(source->layer, 0);
    EXPECT_EQ(containing(log.of(System::Log::Type::Warn), "called outside an edit section").size(), 2u);
}

// Frame sums of aliases and moves run in 64 bits: past the 32-bit range an end stops at the last frame
// (or the move is refused), and where the result fits it is exact although a term passes 2^31.
TEST_F(CommonPluginTest, AliasAndMoveSumsPastTwoToTheThirtyFirstStayExact) {
    load({"general"});
    make(u"画像ファイル", 0, 0, 9);
    std::string alias;
    section([&](EDIT_SECTION* e) { alias = e->get_object_alias(e->find_object(0, 0)); });
    const std::size_t frameKey = alias.find("frame=0,9");
    ASSERT_NE(frameKey, std::string::npos) << alias;
    const auto withFrames = [&](const std::string& frames) {
        return std::string(alias).replace(frameKey, 9, frames.empty() ? "" : "frame=" + frames);
    };

    struct Placed {
        const char* frames;
        int32_t frame, length;
        int32_t start, end;
        std::vector<int32_t> sections;
    };
    const Placed placed[] = {
        // Without a frame list: frame + length - 1, and frame + 800000 / zoom for length 0.
        {"", 2000000000, 2000000000, 2000000000, INT32_MAX, {}},
        {"", INT32_MAX - 9, 10, INT32_MAX - 9, INT32_MAX, {}},
        {"", INT32_MAX - 10, 0, INT32_MAX - 10, INT32_MAX, {}},
        // A long object's own length.
        {"0,2147483000", 600, 0, 600, 2147483600, {}},
        {"0,2147483000", 1000, 0, 1000, INT32_MAX, {}},
        {"-2147483648,0", 5, 0, 5, INT32_MAX, {}},
        // The section point's offset from the list's first frame passes 2^31.
        {"-2000000000,-1000000000,100000000", 200000000, 0, 200000000, INT32_MAX, {1000000000}},
    };
    int32_t layer = 1;
    for (const Placed& c : placed) {
        SCOPED_TRACE(testing::Message() << c.frames << " at " << c.frame);
        const std::string text = withFrames(c.frames);
        OBJECT_HANDLE made = nullptr;
        section([&](EDIT_SECTION* e) {
            made = e->create_object_from_alias(text.c_str(), layer, c.frame, c.length);
        });
        ASSERT_NE(made, nullptr);
        const Edit::ObjectHandle& object = scene().getLayer(layer).objects.at(0);
        EXPECT_EQ(object->start, c.start);
        EXPECT_EQ(object->end, c.end);
        EXPECT_EQ(object->sections, c.sections);
        ++layer;
    }

    struct Moved {
        int32_t start, end, frame;
        bool moves;
        int32_t newEnd;
    };
    const Moved moved[] = {
        {0, 2147483000, 600, true, 2147483600}, {0, 2147483000, 1000, false, 2147483000},
        {2000000000, 2000000100, 0, true, 100}, {0, 100, INT32_MAX - 100, true, INT32_MAX},
        {0, 100, INT32_MAX - 99, false, 100},
    };
    for (const Moved& c : moved) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end << " to " << c.frame);
        const Edit::ObjectHandle object = make(u"画像ファイル", layer, c.start, c.end);
        bool result = !c.moves;
        section([&](EDIT_SECTION* e) { result = e->move_object(e->find_object(layer, 0), layer, c.frame); });
        EXPECT_EQ(result, c.moves);
        EXPECT_EQ(object->start, c.moves ? c.frame : c.start);
        EXPECT_EQ(object->end, c.newEnd);
        ++layer;
    }
}

TEST_F(CommonPluginTest, TheSdkExampleCopiesLogsAndCountsItsSaves) {
    load({"general_example"});
    EXPECT_EQ(service->pluginInformation(), std::vector<std::u16string>{u"General plug-in example"});
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 10, 19);
    make(u"画像ファイル", 0, 30, 39);
    scene().focusObject = object;
    service->importMenuCallback(0);
    const Edit::ObjectHandle& copy = scene().getLayer(1).objects.at(0);
    EXPECT_EQ(copy->start, 10);
    EXPECT_EQ(copy->end, 19);
    EXPECT_EQ(TestSupport::effectNames(*copy), TestSupport::effectNames(*object));

    service->exportMenuCallback(0);
    EXPECT_EQ(log.of(System::Log::Type::Plugin).size(), 2u);

    EXPECT_NE(saveAndReload().find("saves=1"), std::string::npos);
    EXPECT_NE(saveAndReload().find("saves=2"), std::string::npos);
}

} // namespace
} // namespace Plugin
