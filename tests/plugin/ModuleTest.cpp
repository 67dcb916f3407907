#include "plugin/Module.h"

#include "core/Text.h"
#include "plugin/PluginInterface.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Plugin {
namespace {

constexpr const char* Record = "Plugin::FilterPlugin";
constexpr const char* GetterLabel = "(FILTER_PLUGIN_TABLE* (*)())proc";

std::string pluginFile(const std::string& name) {
    return std::string(ZELTO_TEST_PLUGINS) + "/" + name + ".zef2";
}

// Whether the loader still holds a library.
bool isLoaded(const std::string& file) {
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library) {
        dlclose(library);
    }
    return library;
}

FILTER_PLUGIN_TABLE* loadTable(const ModuleLibrary& module) {
    return module.getTable<FILTER_PLUGIN_TABLE>("GetFilterPluginTable", GetterLabel);
}

class ModuleTest : public testing::Test {
protected:
    void SetUp() override { setenv("ZELTO_TEST_PLUGIN_EVENTS", events().c_str(), 1); }
    void TearDown() override { unsetenv("ZELTO_TEST_PLUGIN_EVENTS"); }

    std::string events() const { return (folder.path() / "events").string(); }
    std::string recorded() const { return folder.readFile("events"); }
    static std::u16string wide(const std::string& file) { return System::toWideString(file); }

    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
};

TEST_F(ModuleTest, LoadsInitialisesHandsOutItsTableAndReleases) {
    const std::string file = pluginFile("plain");
    {
        ModuleLibrary module(wide(file), Record);
        EXPECT_EQ(recorded(), "initialize 2001801\n");
        EXPECT_EQ(static_cast<void*>(loadTable(module)), dlsym(module.handle(), "tableMarker"));
        EXPECT_TRUE(isLoaded(file));
    }
    EXPECT_EQ(recorded(), "initialize 2001801\nuninitialize 0\n");
    EXPECT_FALSE(isLoaded(file));
    const auto infos = log.of(System::Log::Type::Info);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.front(), "Plugin::FilterPlugin::FilterPlugin: LoadLibrary: " + file);
}

TEST_F(ModuleTest, ALibraryWithoutEntryPointsLoadsAndIsFreed) {
    const std::string file = pluginFile("bare");
    {
        ModuleLibrary module(wide(file), Record);
        EXPECT_NE(loadTable(module), nullptr);
    }
    EXPECT_EQ(recorded(), "");
    EXPECT_FALSE(isLoaded(file));
}

TEST_F(ModuleTest, ARefusingInitializerFailsTheLoadAndFreesTheLibrary) {
    const std::string file = pluginFile("refusing");
    EXPECT_EQ(TestSupport::thrownText([&] { ModuleLibrary(wide(file), Record); }),
              "initialize plugin failed\n\n[Note]\nPlugin: " + file +
                  "\n\n[Place]\nPlugin::FilterPlugin::FilterPlugin()");
    EXPECT_EQ(recorded(), "initialize 2001801\n");
    EXPECT_FALSE(isLoaded(file));
}

// The report of a fault inside a plug-in call, up to its address, and the rest after it.
struct Report {
    std::string head;
    std::string tail;
};

Report faultReport(const char* label, const char* code, const std::string& module, const std::string& file) {
    return {std::string(label) + "() structured exception\n\n[Note]\nCode: " + code + "\nAddress 0x",
            "\nModule: " + module + "\n\n[Place]\nPlugin::FilterPlugin::FilterPlugin()\n\n[Plugin]\n" + file};
}

void expectReport(const std::string& text, const Report& report) {
    EXPECT_EQ(text.substr(0, report.head.size()), report.head) << text;
    ASSERT_GE(text.size(), report.tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - report.tail.size()), report.tail) << text;
}

void throwFromHost() {
    throw std::runtime_error("host error");
}

TEST_F(ModuleTest, AFaultingGetterGivesTheReportWithItsLabelCodeAndModule) {
    struct Case {
        const char* name;
        const char* code;
        const char* module;
    };
    const Case cases[] = {
        {"faulting_getter", "0xC0000005", "faulting_getter.zef2"},
        {"dividing_getter", "0xC0000094", "dividing_getter.zef2"},
        {"throwing_getter", "0xE06D7363", "unknown"},
        {"calling_getter", "0xE06D7363", "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = pluginFile(c.name);
        ModuleLibrary module(wide(file), Record);
        auto setCallback = reinterpret_cast<void (*)(void (*)())>(dlsym(module.handle(), "SetHostCallback"));
        ASSERT_NE(setCallback, nullptr);
        setCallback(throwFromHost);
        expectReport(TestSupport::thrownText([&] { loadTable(module); }),
                     faultReport(GetterLabel, c.code, c.module, file));
        // The guard gave the thread back whole: the module still answers.
        EXPECT_THROW(loadTable(module), std::runtime_error);
    }
}

// A fault may leave the plug-in holding its own locks: it is never entered again, not even to
// uninitialise it. A throw leaves it usable.
TEST_F(ModuleTest, AFaultDisablesThePluginForTheRunAndAThrowDoesNot) {
    struct Case {
        const char* name;
        bool disables;
    };
    const Case cases[] = {{"faulting_getter", true}, {"dividing_getter", true}, {"throwing_getter", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(events().c_str());
        const std::string file = pluginFile(c.name);
        {
            ModuleLibrary module(wide(file), Record);
            const std::string first = TestSupport::thrownText([&] { loadTable(module); });
            const std::size_t errors = log.of(System::Log::Type::Error).size();
            const std::string second = TestSupport::thrownText([&] { loadTable(module); });
            EXPECT_EQ(module.faults().disabled(), c.disables);
            if (c.disables) {
                EXPECT_EQ(second, first);
                // The first report raised again, without a new fault of its own.
                EXPECT_EQ(log.of(System::Log::Type::Error).size(), errors);
            } else {
                EXPECT_EQ(log.of(System::Log::Type::Error).size(), errors + 1);
            }
        }
        EXPECT_EQ(recorded(), c.disables ? "" : "uninitialize 0\n");
        EXPECT_EQ(isLoaded(file), c.disables);
    }
}

// Not through null, which the undefined-behaviour checker stops before it faults.
void faultInTheHost() {
    volatile int* volatile address = reinterpret_cast<int*>(16);
    *address = 1;
}

// A fault on a thread the plug-in started itself, in its own code or in code it called there (the C
// library, a host callback), stops that thread, is reported with the module that faulted and disables the
// plug-in; the program goes on.
TEST_F(ModuleTest, AFaultOnThePluginsOwnThreadIsReportedAndDisablesIt) {
    struct Case {
        const char* name;
        std::string module;
    };
    const Case cases[] = {
        {"thread_faulting", "thread_faulting.zef2"},
        {"thread_faulting_in_libc", "libc.so.6"},
        {"thread_faulting_in_host", std::filesystem::read_symlink("/proc/self/exe").filename().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = pluginFile(c.name);
        ModuleLibrary module(wide(file), Record);
        // Before the getter starts the thread.
        if (auto* set = reinterpret_cast<void (*)(void (*)())>(dlsym(module.handle(), "SetHostCallback"))) {
            set(faultInTheHost);
        }
        EXPECT_NE(loadTable(module), nullptr);
        pollfd wait{Platform::Module::threadFaultPipe(), POLLIN, 0};
        ASSERT_EQ(poll(&wait, 1, 20000), 1);
        handleThreadFaults();
        EXPECT_TRUE(module.faults().disabled());
        expectReport(
            TestSupport::thrownText([&] { loadTable(module); }),
            {"thread() structured exception\n\n[Note]\nCode: 0xC0000005\nAddress 0x",
             "\nModule: " + c.module + "\n\n[Place]\nPlugin::handleThreadFaults()\n\n[Plugin]\n" + file});
        // The thread went no further.
        EXPECT_EQ(recorded(), "");
    }
}

// The thread that loads plug-ins (the UI thread) is never stopped: plug-in code it runs outside every guard
// that faults ends the program as a fault would without the guard, with a line that names the plug-in,
// instead of freezing it.
TEST_F(ModuleTest, PluginCodeFaultingUnguardedOnTheLoadingThreadEndsTheProgramInsteadOfFreezingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto endedByTheFault = [](int status) {
        // A freeze would end by the alarm.
        return WIFSIGNALED(status) ? WTERMSIG(status) != SIGALRM : WEXITSTATUS(status) != 0;
    };
    EXPECT_EXIT(
        {
            alarm(20);
            ModuleLibrary module(wide(pluginFile("plain")), Record);
            reinterpret_cast<void (*)()>(dlsym(module.handle(), "FaultNow"))();
        },
        endedByTheFault,
        "plug-in code faulted outside every guard on a thread that cannot stop \\[Code: "
        "0xC0000005 Module: plain.zef2\\]");
}

TEST_F(ModuleTest, AFaultingInitializerFailsTheLoadAndFreesTheLibrary) {
    const std::string file = pluginFile("faulting_initializer");
    expectReport(
        TestSupport::thrownText([&] { ModuleLibrary(wide(file), Record); }),
        faultReport("(bool (*)(DWORD))initializeProc", "0xC0000005", "faulting_initializer.zef2", file));
    EXPECT_FALSE(isLoaded(file));
}

TEST_F(ModuleTest, AFaultingUninitializerIsLoggedAndItsLibraryStaysLoaded) {
    const std::string file = pluginFile("faulting_uninitializer");
    { ModuleLibrary module(wide(file), Record); }
    EXPECT_EQ(recorded(), "initialize 2001801\nuninitialize 0\n");
    EXPECT_TRUE(isLoaded(file));
    const auto errors = log.of(System::Log::Type::Error);
    ASSERT_EQ(errors.size(), 1u);
    const std::string expected = "Exception: (void (*)())uninitializeProc() structured exception in "
                                 "Plugin::FilterPlugin::~FilterPlugin() [Code: 0xC0000005 Address: 0x";
    EXPECT_EQ(errors[0].substr(0, expected.size()), expected) << errors[0];
    EXPECT_NE(errors[0].find("Module: faulting_uninitializer.zef2]"), std::string::npos) << errors[0];
}

TEST_F(ModuleTest, AMissingGetterGivesTheGetProcAddressReport) {
    const std::string file = pluginFile("without_getter");
    ModuleLibrary module(wide(file), Record);
    const std::string text = TestSupport::thrownText([&] { loadTable(module); });
    EXPECT_EQ(text.rfind("GetProcAddress() failed.\n\n[Note]\nHRESULT: 0x8007007F\n", 0), 0u) << text;
    EXPECT_NE(text.find("GetFilterPluginTable"), std::string::npos) << text;
}

// What the loader says about a file, to compare the report with.
std::string loaderText(const std::string& file) {
    EXPECT_EQ(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
    return dlerror();
}

TEST_F(ModuleTest, FilesTheLoaderRefusesGiveTheLoadLibraryReportAndTheNextFileLoads) {
    folder.writeFile("text.zef2", "not a library at all\n");
    std::ifstream whole(pluginFile("plain"), std::ios::binary);
    std::string elf(std::istreambuf_iterator<char>(whole), {});
    // Cut inside the headers, the loader says so itself; cut inside a segment, it would fault.
    folder.writeFile("headers_cut.zef2", elf.substr(0, 40));
    folder.writeFile("segments_cut.zef2", elf.substr(0, elf.size() / 3));
    const auto path = [&](const char* name) { return (folder.path() / name).string(); };

    struct Case {
        std::string file;
        const char* hresult;
        std::string loaderText;
    };
    const Case cases[] = {
        {path("text.zef2"), "0x800700C1", loaderText(path("text.zef2"))},
        {path("headers_cut.zef2"), "0x800700C1", loaderText(path("headers_cut.zef2"))},
        {path("segments_cut.zef2"), "0x800700C1", path("segments_cut.zef2") + ": file too short"},
        {path("missing.zef2"), "0x8007007E", loaderText(path("missing.zef2"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string expected = std::string("LoadLibrary() failed.\n\n[Note]\nHRESULT: ") + c.hresult +
                                     "\n" + c.loaderText +
                                     "\n\n[Place]\nPlugin::FilterPlugin::FilterPlugin()";
        EXPECT_EQ(TestSupport::thrownText([&] { ModuleLibrary(wide(c.file), Record); }), expected);
    }
    ModuleLibrary next(wide(pluginFile("plain")), Record);
    EXPECT_NE(loadTable(next), nullptr);
}

// Whether another thread can load a library and keep a thread-local object with a destructor, both of
// which take the loader's own lock, within the time.
bool anotherThreadLoads(const std::string& file) {
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> loaded = result->get_future();
    // Detached: a thread that hangs on the lock is left behind instead of hanging the test.
    std::thread([file, result] {
        thread_local std::string kept(64, 'x');
        void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        result->set_value(library && !kept.empty());
        if (library) {
            dlclose(library);
        }
    }).detach();
    return loaded.wait_for(std::chrono::seconds(20)) == std::future_status::ready && loaded.get();
}

// A fault or a throw in the library's own initialisers, inside the loader, happens in the trial process:
// the load gives the LoadLibrary report with its code and module, and the loader stays free for every
// thread here.
TEST_F(ModuleTest, AnInitialiserThatFaultsOrThrowsWhileLoadingGivesTheLoadLibraryReport) {
    struct Case {
        const char* name;
        const char* code;
        std::string module;
    };
    for (const Case& c : {Case{"faulting_load", "0xC0000005", "faulting_load.zef2"},
                          Case{"throwing_load", "0xE06D7363", "unknown"}}) {
        SCOPED_TRACE(c.name);
        const std::string file = pluginFile(c.name);
        const std::string text = TestSupport::thrownText([&] { ModuleLibrary(wide(file), Record); });
        expectReport(text, {"LoadLibrary() structured exception\n\n[Note]\nCode: " + std::string(c.code) +
                                "\nAddress 0x",
                            "\nModule: " + c.module +
                                "\n\n[Place]\nPlugin::FilterPlugin::FilterPlugin()\n\n[Plugin]\n" + file});
        EXPECT_FALSE(isLoaded(file));
        EXPECT_TRUE(anotherThreadLoads(pluginFile("plain")));
        // Tried once: the second load gives the same report without a second trial.
        EXPECT_EQ(TestSupport::thrownText([&] { ModuleLibrary(wide(file), Record); }), text);
    }
    ModuleLibrary next(wide(pluginFile("plain")), Record);
    EXPECT_NE(loadTable(next), nullptr);
}

} // namespace
} // namespace Plugin
