#include "platform/module/Trial.h"

#include "platform/module/FaultSignal.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Platform::Module {

namespace {

// Set in the child's environment to the file it is to load.
constexpr char TrialVariable[] = "ZELTO_TRIAL_LIBRARY";
// Where the child writes its record.
constexpr int RecordDescriptor = 3;
// A loader that has not returned by then never will; the program starts again no slower than that.
constexpr auto TrialTimeout = std::chrono::seconds(30);

// What the child saw, written in one piece.
struct Record {
    uint32_t code = 0; // of the fault or the exception; 0 when the loader returned
    uint64_t address = 0;
    char module[256] = "unknown";
};

void copyFileName(char (&target)[256], const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    std::strncpy(target, name, sizeof target - 1);
    target[sizeof target - 1] = 0;
}

// ---- in the child ----

[[noreturn]] void sendRecord(const Record& record, int status) {
    [[maybe_unused]] const ssize_t written = write(RecordDescriptor, &record, sizeof record);
    _exit(status);
}

void onTrialFault(int signal, siginfo_t*, void* context) {
    Record record;
    record.code = codeOfSignal(signal);
    const void* address = programCounter(context);
    record.address = reinterpret_cast<uintptr_t>(address);
    // The loader's lock, which dladdr takes, is this thread's own here; the process ends next.
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname) {
        copyFileName(record.module, info.dli_fname);
    }
    sendRecord(record, 3);
}

// A program started again in place of the trial program runs the trial before its own main.
__attribute__((constructor)) void runTrialWhenAsked() {
    if (const char* path = std::getenv(TrialVariable)) {
        runLibraryTrial(path);
    }
}

// ---- in the program ----

struct FileKey {
    dev_t device;
    ino_t inode;
    off_t size;
    time_t seconds;
    long nanoseconds;
    bool operator<(const FileKey& other) const {
        return std::tie(device, inode, size, seconds, nanoseconds) <
               std::tie(other.device, other.inode, other.size, other.seconds, other.nanoseconds);
    }
};

struct Outcome {
    bool loads = false;
    std::string error;
    InitialiserFault fault;
};

std::mutex triedMutex;
std::map<FileKey, Outcome> tried;

std::string systemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Reads the record until it is whole, the child has ended or the time is up; the bytes read.
size_t readRecord(int pipe, pid_t child, Record& record, int& status, bool& ended) {
    const auto deadline = std::chrono::steady_clock::now() + TrialTimeout;
    auto* bytes = reinterpret_cast<char*>(&record);
    size_t got = 0;
    while (got < sizeof record && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{pipe, POLLIN, 0};
        if (poll(&ready, 1, 20) > 0) {
            const ssize_t count = read(pipe, bytes + got, sizeof record - got);
            if (count > 0) {
                got += static_cast<size_t>(count);
                continue;
            }
        }
        // A child that ended wrote all it ever will; a descendant may still hold the pipe open.
        if (!ended && waitpid(child, &status, WNOHANG) != 0) {
            ended = true;
            continue;
        }
        if (ended) {
            break;
        }
    }
    return got;
}

// The trial program beside this one, or this program itself.
std::string trialProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = self.parent_path() / TrialProgramName;
        if (access(beside.c_str(), X_OK) == 0) {
            return beside.string();
        }
    }
    return "/proc/self/exe";
}

Outcome runTrial(const char* path) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {false, systemError("cannot try the library", errno), {}};
    }
    // Above the descriptor it goes to, so that the child's copy loses its close-on-exec.
    const int writeEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, RecordDescriptor + 1);
    close(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, RecordDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The trial program takes the file as its argument, this program from its environment.
    const std::string program = trialProgram();
    std::string variable = std::string(TrialVariable) + "=" + path;
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, variable.c_str(), sizeof TrialVariable) != 0) {
            environment.push_back(*entry);
        }
    }
    const bool self = program == "/proc/self/exe";
    if (self) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    std::string file = path;
    char name[] = "zelto2-library-trial";
    char* arguments[] = {name, self ? nullptr : file.data(), nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(writeEnd);
    if (spawned != 0) {
        close(ends[0]);
        return {false, systemError("cannot try the library", spawned), {}};
    }
    Record record;
    int status = 0;
    bool ended = false;
    const size_t got = readRecord(ends[0], child, record, status, ended);
    close(ends[0]);
    if (!ended && got < sizeof record) {
        kill(child, SIGKILL);
    }
    if (!ended) {
        waitpid(child, &status, 0);
    }
    if (got == sizeof record) {
        if (record.code == 0) {
            return {true, {}, {}};
        }
        Outcome outcome{false, "the library's initialisers failed when it was tried", {}};
        outcome.fault.fault.code = record.code;
        outcome.fault.fault.address = reinterpret_cast<const void*>(record.address);
        record.module[sizeof record.module - 1] = 0;
        outcome.fault.module = record.module;
        return outcome;
    }
    if (!ended) {
        return {false, "the library's initialisers did not end when it was tried", {}};
    }
    if (WIFSIGNALED(status)) {
        return {false,
                "the library's initialisers ended its trial with signal " + std::to_string(WTERMSIG(status)),
                {}};
    }
    return {false,
            "the library's initialisers ended its trial with exit status " +
                std::to_string(WEXITSTATUS(status)),
            {}};
}

} // namespace

[[noreturn]] void runLibraryTrial(const char* path) {
    // A stack of its own for the handler: an initialiser may overflow the thread's.
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onTrialFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        sigaction(signal, &action, nullptr);
    }
    // An exception cannot leave the loader, which the library declares not to throw: it ends in the
    // terminate handler.
    std::set_terminate([] {
        Record thrown;
        thrown.code = LanguageException;
        sendRecord(thrown, 4);
    });
    dlopen(path, RTLD_NOW | RTLD_LOCAL);
    Record record;
    sendRecord(record, 0);
}

bool tryLibrary(const char* path, std::string& error, InitialiserFault& fault) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        // The loader gives its own text for a file it cannot open.
        return true;
    }
    const FileKey key{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                      status.st_mtim.tv_nsec};
    std::unique_lock lock(triedMutex);
    auto found = tried.find(key);
    if (found == tried.end()) {
        // Loading runs on one thread; the lock only keeps the record whole.
        lock.unlock();
        Outcome outcome = runTrial(path);
        lock.lock();
        found = tried.insert_or_assign(key, std::move(outcome)).first;
    }
    const Outcome& outcome = found->second;
    error = outcome.error;
    fault = outcome.fault;
    return outcome.loads;
}

} // namespace Platform::Module
