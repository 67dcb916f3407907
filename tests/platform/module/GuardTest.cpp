#include "platform/module/Guard.h"

#include "platform/module/Library.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// The C library's report of a failed assertion, declared here for builds without assertions too.
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                           const char* function) noexcept;

namespace Platform::Module {
namespace {

// The faulting functions of the foreign test library.
struct Faults {
    int (*readAt)(const volatile int*);
    int (*divide)(int, int);
    void (*trap)();
    void (*throwError)();
    void (*callBack)(void (*)());
    int (*recurse)(int);
    void (*endProcess)(int, int);
    pid_t (*forkProcess)();
};

template <class T> void bind(void* library, const char* name, T& function) {
    std::string error;
    function = reinterpret_cast<T>(findSymbol(library, name, error));
    ASSERT_NE(function, nullptr) << error;
}

class GuardTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = loadLibrary(ZELTO_FAULTS_MODULE, error);
        ASSERT_NE(library, nullptr) << error;
        bind(library, "readAt", faults.readAt);
        bind(library, "divide", faults.divide);
        bind(library, "trap", faults.trap);
        bind(library, "throwError", faults.throwError);
        bind(library, "callBack", faults.callBack);
        bind(library, "recurse", faults.recurse);
        bind(library, "endProcess", faults.endProcess);
        bind(library, "forkProcess", faults.forkProcess);
    }
    void TearDown() override {
        std::string error;
        if (library) {
            EXPECT_TRUE(freeLibrary(library, error)) << error;
        }
    }

    // The file name of the library holding an address, as the reports name it.
    static std::string libraryOf(const void* address) {
        Dl_info info{};
        if (!address || !dladdr(address, &info) || !info.dli_fname) {
            return "unknown";
        }
        const char* slash = std::strrchr(info.dli_fname, '/');
        return slash ? slash + 1 : info.dli_fname;
    }

    void* library = nullptr;
    Faults faults{};
};

// The library counts as a plug-in's while the object lives: its own calls that end the process are its.
class Watched {
public:
    explicit Watched(void* library) : library(library) { watchLibrary(library); }
    ~Watched() { unwatchLibrary(library); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

private:
    void* library;
};

// A page past the end of a mapped file: reading it raises SIGBUS.
class PastFileEnd {
public:
    PastFileEnd() {
        char path[] = "/tmp/zelto-guard-XXXXXX";
        const int file = mkstemp(path);
        EXPECT_GE(file, 0);
        unlink(path);
        const long page = sysconf(_SC_PAGESIZE);
        EXPECT_EQ(ftruncate(file, page), 0);
        size = 2 * page;
        mapping = static_cast<char*>(mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0));
        ::close(file);
        EXPECT_NE(mapping, MAP_FAILED);
        address = reinterpret_cast<const int*>(mapping + page);
    }
    ~PastFileEnd() { munmap(mapping, size); }
    const int* address;

private:
    char* mapping;
    std::size_t size;
};

TEST_F(GuardTest, EachFaultComesBackWithItsCodeAndTheFaultingModule) {
    PastFileEnd pastEnd;
    const Watched watched(library);
    struct Case {
        const char* what;
        std::function<void()> body;
        uint32_t code;
        bool insideModule;
        // Left by the jump rather than by unwinding.
        bool unfinished;
    };
    const Case cases[] = {
        {"null read", [&] { faults.readAt(nullptr); }, AccessViolation, true, true},
        {"read past a mapped file", [&] { faults.readAt(pastEnd.address); }, AccessViolation, true, true},
        {"integer division by zero", [&] { faults.divide(1, 0); }, IntegerDivideByZero, true, true},
        {"illegal instruction", [&] { faults.trap(); }, IllegalInstruction, true, true},
        {"stack overflow", [&] { faults.recurse(0); }, AccessViolation, true, true},
        {"exception thrown inside", [&] { faults.throwError(); }, LanguageException, false, false},
        {"host error through the module", [&] { faults.callBack([] { throw std::runtime_error("host"); }); },
         LanguageException, false, false},
        {"jump to address zero", [] { reinterpret_cast<void (*)()>(0)(); }, AccessViolation, false, true},
        // A status that fails the test run should the call end it.
        {"exit", [&] { faults.endProcess(0, 3); }, ProcessEndCall, true, true},
        {"quick_exit", [&] { faults.endProcess(1, 3); }, ProcessEndCall, true, true},
        {"_exit", [&] { faults.endProcess(2, 3); }, ProcessEndCall, true, true},
        {"_Exit", [&] { faults.endProcess(3, 3); }, ProcessEndCall, true, true},
        {"abort", [&] { faults.endProcess(4, 3); }, ProcessEndCall, true, true},
        {"pthread_exit", [&] { faults.endProcess(5, 3); }, ProcessEndCall, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fault fault;
        EXPECT_FALSE(runGuarded(c.body, fault));
        EXPECT_EQ(fault.code, c.code);
        EXPECT_EQ(fault.unfinished, c.unfinished);
        const std::string where = libraryOf(fault.address);
        if (c.insideModule) {
            EXPECT_EQ(where, "zelto_test_faults.so");
        } else {
            EXPECT_EQ(where, "unknown");
        }
    }
}

TEST_F(GuardTest, AGuardThatRunsThroughLeavesTheFaultAlone) {
    Fault fault;
    int result = 0;
    EXPECT_TRUE(runGuarded([&] { result = faults.divide(12, 4); }, fault));
    EXPECT_EQ(result, 3);
    EXPECT_EQ(fault.code, 0u);
}

TEST_F(GuardTest, AnInnerGuardCatchesItsOwnFaultAndTheOuterOneGoesOn) {
    Fault outer;
    Fault inner;
    bool innerRan = true;
    const bool outerRan = runGuarded(
        [&] {
            innerRan = runGuarded([&] { faults.readAt(nullptr); }, inner);
            faults.divide(1, 0);
        },
        outer);
    EXPECT_FALSE(innerRan);
    EXPECT_EQ(inner.code, AccessViolation);
    EXPECT_FALSE(outerRan);
    EXPECT_EQ(outer.code, IntegerDivideByZero);
}

// After each caught fault the thread's signal mask is the one it had before the guard: the caught signal
// unblocked, a signal it had blocked still blocked. On a thread of its own, so a signal left blocked
// fails this test only.
TEST_F(GuardTest, TheSignalMaskComesBackAfterEachCaughtFault) {
    PastFileEnd pastEnd;
    const Faults& f = faults;
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"null read", [&] { f.readAt(nullptr); }},
        {"read past a mapped file", [&] { f.readAt(pastEnd.address); }},
        {"integer division by zero", [&] { f.divide(1, 0); }},
        {"illegal instruction", [&] { f.trap(); }},
        {"host error through the module", [&] { f.callBack([] { throw std::runtime_error("host"); }); }},
    };
    std::vector<std::string> wrong;
    std::thread([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        for (const auto& [what, body] : cases) {
            for (int round = 0; round < 2; ++round) {
                Fault fault;
                if (runGuarded(body, fault)) {
                    wrong.push_back(std::string(what) + ": ran through");
                }
                sigset_t now;
                pthread_sigmask(SIG_SETMASK, nullptr, &now);
                for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
                    if (sigismember(&now, signal)) {
                        wrong.push_back(std::string(what) + ": left " + strsignal(signal) + " blocked");
                    }
                }
                if (!sigismember(&now, SIGUSR2)) {
                    wrong.push_back(std::string(what) + ": unblocked what the thread had blocked");
                }
            }
        }
    }).join();
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

// Each thread has its own jump buffer: two threads faulting over and over at once each get back
// their own fault, and the signal mask comes back after every catch.
TEST_F(GuardTest, TwoThreadsFaultAtOnceAndEachKeepsItsOwnRecord) {
    constexpr int Rounds = 500;
    auto run = [&](auto body, uint32_t code, int& wrong) {
        for (int i = 0; i < Rounds; ++i) {
            Fault fault;
            if (runGuarded(body, fault) || fault.code != code) {
                ++wrong;
            }
        }
    };
    int wrongReads = 0;
    int wrongDivisions = 0;
    std::thread reader(
        run, [&] { faults.readAt(nullptr); }, AccessViolation, std::ref(wrongReads));
    std::thread divider(
        run, [&] { faults.divide(1, 0); }, IntegerDivideByZero, std::ref(wrongDivisions));
    reader.join();
    divider.join();
    EXPECT_EQ(wrongReads, 0);
    EXPECT_EQ(wrongDivisions, 0);
}

TEST_F(GuardTest, AFaultOutsideEveryGuardStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Fault fault;
            runGuarded([&] { faults.readAt(nullptr); }, fault);
            faults.readAt(nullptr);
        },
        "");
}

// A child process that foreign code forked inside a guard ends as it asks, or by its fault, instead of
// coming back into the program by the guard's jump.
TEST_F(GuardTest, AChildProcessOfForeignCodeEndsAsItAsks) {
    struct Case {
        const char* what;
        std::function<void()> body;
        bool signalled;
        int end; // the status or the signal
    };
    const Case cases[] = {
        {"exit", [&] { faults.endProcess(0, 7); }, false, 7},
        {"_exit", [&] { faults.endProcess(2, 7); }, false, 7},
        {"abort", [&] { faults.endProcess(4, 7); }, true, SIGABRT},
        {"fault", [&] { faults.readAt(nullptr); }, true, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = fork();
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            Fault fault;
            runGuarded(c.body, fault);
            _exit(99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's own handler reports a fault in the child and ends it with its exit code.
        if (c.end == SIGSEGV) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            continue;
        }
#endif
        if (c.signalled) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.end) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.end) << status;
        }
    }
}

// A process-ending call that the watched library did not make itself ends the process as in any program,
// after the backup when it passes through the program's functions: inside a guard, and on a thread whose
// stack still holds an address of the library's code (it ran the library's code, and keeps its pointer).
// A refused call or a parked thread ends the process with status 90 instead.
TEST_F(GuardTest, AProcessEndingCallOfOtherCodeEndsTheProcessAndBlamesNoLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        bool guarded;
        void (*end)();
        const char* told; // on the standard error
    };
    const Case cases[] = {
        {"the C++ runtime's terminate in a host callback of the library", true, [] { std::terminate(); },
         "backed up"},
        {"the C++ runtime's terminate on a thread that ran the library's code", false,
         [] { std::terminate(); }, "backed up"},
        {"a failed assertion inside the C library on a thread that ran the library's code", false,
         [] { __assert_fail("asserted", __FILE__, __LINE__, "end"); }, "asserted"},
    };
    const auto endBy = [this](const Case& c) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        setBackupBeforeEnding([] { std::fputs("backed up\n", stderr); });
        watchLibrary(library);
        if (c.guarded) {
            Fault fault;
            runGuarded([&] { faults.callBack(c.end); }, fault);
            _exit(90);
        }
        std::thread([&] {
            int (*volatile kept)(int, int) = faults.divide;
            kept(4, 2);
            c.end();
        }).detach();
        pollfd parked{threadFaultPipe(), POLLIN, 0};
        poll(&parked, 1, -1);
        _exit(90);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(endBy(c), testing::KilledBySignal(SIGABRT), c.told);
    }
}

// A child process that the library's code forked inside a guard ends when it would come back out of the
// guard into the program; the parent goes on.
TEST_F(GuardTest, AChildProcessForkedByTheLibraryEndsAtTheGuard) {
    const Watched watched(library);
    pid_t child = -1;
    Fault fault;
    EXPECT_TRUE(runGuarded([&] { child = faults.forkProcess(); }, fault));
    if (child == 0) {
        _exit(99);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Foreign C code without unwind tables that calls the host back, and starts a thread of its own.
class ForeignCallbackTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = loadLibrary(ZELTO_NO_UNWIND_MODULE, error);
        ASSERT_NE(library, nullptr) << error;
        bind(library, "callBackPlain", callBackPlain);
        bind(library, "startFaultingThread", startFaultingThread);
    }
    void TearDown() override {
        unwatchLibrary(library);
        std::string error;
        EXPECT_TRUE(freeLibrary(library, error)) << error;
    }

    static int hostCallback(int value) {
        return runCallback(
            [value]() -> int {
                if (value < 0) {
                    throw std::runtime_error("refused by the host");
                }
                return value * 2;
            },
            [](const std::exception_ptr& error) { unguardedErrors += error ? 1 : 0; });
    }
    static void throwingCallback() { hostCallback(-1); }
    static void answeringCallback() { answer = hostCallback(21); }

    void* library = nullptr;
    void (*callBackPlain)(void (*)()) = nullptr;
    int (*startFaultingThread)() = nullptr;
    static inline int unguardedErrors = 0;
    static inline int answer = 0;
};

TEST_F(ForeignCallbackTest, AHostErrorLeavesFramesWithoutUnwindTablesByTheJump) {
    Fault fault;
    bool after = false;
    EXPECT_FALSE(runGuarded(
        [&] {
            callBackPlain(throwingCallback);
            after = true;
        },
        fault));
    EXPECT_FALSE(after);
    EXPECT_EQ(fault.code, LanguageException);
    EXPECT_EQ(fault.address, nullptr);
    EXPECT_TRUE(fault.unfinished);
    EXPECT_FALSE(insideGuard());

    // The guard is whole again: the next call answers.
    EXPECT_TRUE(runGuarded([&] { callBackPlain(answeringCallback); }, fault));
    EXPECT_EQ(answer, 42);
}

TEST_F(ForeignCallbackTest, WithNoGuardOpenACallbackErrorIsHandedOverAndGivesZero) {
    unguardedErrors = 0;
    EXPECT_EQ(hostCallback(-1), 0);
    EXPECT_EQ(hostCallback(5), 10);
    EXPECT_EQ(unguardedErrors, 1);
}

TEST_F(ForeignCallbackTest, AFaultOnAThreadOfAWatchedLibraryParksItAndWakesThePipe) {
    watchLibrary(library);
    const int pipe = threadFaultPipe();
    ASSERT_GE(pipe, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(startFaultingThread(), 0);
        pollfd wait{pipe, POLLIN, 0};
        ASSERT_EQ(poll(&wait, 1, -1), 1);
        ThreadFault fault;
        ASSERT_TRUE(takeThreadFault(fault));
        EXPECT_EQ(fault.library, library);
        EXPECT_EQ(fault.fault.code, AccessViolation);
        Dl_info info{};
        ASSERT_TRUE(dladdr(fault.fault.address, &info));
        EXPECT_NE(std::string(info.dli_fname).find("zelto_test_no_unwind"), std::string::npos);
        EXPECT_FALSE(takeThreadFault(fault));
    }
}

TEST(LibraryTest, LoaderErrorsCarryTheLoadersText) {
    std::string error;
    EXPECT_EQ(loadLibrary("/nonexistent/library.so", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/library.so"), std::string::npos) << error;

    void* library = loadLibrary(ZELTO_FAULTS_MODULE, error);
    ASSERT_NE(library, nullptr) << error;
    error.clear();
    EXPECT_EQ(findSymbol(library, "noSuchExport", error), nullptr);
    EXPECT_NE(error.find("noSuchExport"), std::string::npos) << error;
    EXPECT_TRUE(freeLibrary(library, error));
}

// The loader would map the missing part of each segment and fault on it.
TEST(LibraryTest, ALibraryCutInsideItsSegmentsIsRefusedBeforeLoading) {
    std::ifstream whole(ZELTO_FAULTS_MODULE, std::ios::binary);
    const std::string image(std::istreambuf_iterator<char>(whole), {});
    const std::string path = testing::TempDir() + "cut-library.so";
    for (std::size_t size : {image.size() / 3, image.size() * 2 / 3}) {
        SCOPED_TRACE(size);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << image.substr(0, size);
        std::string error;
        EXPECT_EQ(loadLibrary(path.c_str(), error), nullptr);
        EXPECT_EQ(error, path + ": file too short");
    }
    std::remove(path.c_str());
}

} // namespace
} // namespace Platform::Module
