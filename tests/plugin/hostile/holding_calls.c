/* A general plug-in that holds one of its start-up or exit calls, as ZELTO_HOSTILE_HOLD says:
 * "<call>:<how>" with <call> initialize, register or uninitialize and <how> sleep (waits in the kernel
 * for ever), spin (loops in its own code for ever) or slow (works for a few seconds, then returns). */
#include "Hostile.h"

#include <string.h>
#include <unistd.h>

static volatile unsigned long spun;

static void hold(const char* call) {
    const char* mode = getenv("ZELTO_HOSTILE_HOLD");
    const size_t length = strlen(call);
    if (!mode || strncmp(mode, call, length) != 0 || mode[length] != ':') {
        return;
    }
    const char* how = mode + length + 1;
    char event[64];
    snprintf(event, sizeof event, "holding_calls holding %s", call);
    hostileEvent(event);
    if (strcmp(how, "slow") == 0) {
        /* Honest work that takes its time: four seconds in steps. */
        for (int step = 0; step < 40; ++step) {
            usleep(100000);
        }
        return;
    }
    if (strcmp(how, "spin") == 0) {
        for (;;) {
            ++spun;
        }
    }
    for (;;) {
        sleep(1);
    }
}

HOSTILE_EXPORT bool InitializePlugin(uint32_t version) {
    (void)version;
    hold("initialize");
    hostileEvent("holding_calls initialized");
    return true;
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    (void)host;
    hold("register");
    hostileEvent("holding_calls registered");
}

HOSTILE_EXPORT void UninitializePlugin(void) {
    hold("uninitialize");
    hostileEvent("holding_calls uninitialized");
}
