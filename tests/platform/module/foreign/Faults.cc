// Foreign code that faults in each way the guard catches, built without the sanitizers.
#include <cstdlib>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

extern "C" {

int readAt(const volatile int* address) {
    return *address;
}

int divide(int dividend, int divisor) {
    volatile int kept = divisor;
    return dividend / kept;
}

void trap() {
    __builtin_trap();
}

void throwError() {
    throw std::runtime_error("thrown inside the module");
}

void callBack(void (*callback)()) {
    callback();
}

// Asks to end the process with the status: 0 by exit, 1 quick_exit, 2 _exit, 3 _Exit, 5 ends the thread by
// pthread_exit, anything else abort.
void endProcess(int how, int status) {
    switch (how) {
    case 0:
        std::exit(status);
    case 1:
        std::quick_exit(status);
    case 2:
        _exit(status);
    case 3:
        std::_Exit(status);
    case 5:
        pthread_exit(nullptr);
    default:
        std::abort();
    }
}

pid_t forkProcess() {
    return fork();
}

// Never a tail call, so every level keeps its frame until the stack runs out long before the limit.
int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth > (1 << 30)) {
        return frame[0];
    }
    return recurse(depth + 1) + frame[0];
}
}
