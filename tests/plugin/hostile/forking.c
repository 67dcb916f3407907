/* A general plug-in that starts a child process of its own while it registers; the child outlives the
 * editor (until it is killed, or a minute has passed) and keeps every descriptor it was given but the
 * standard ones. */
#include "Hostile.h"

#include <stdio.h>
#include <unistd.h>

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    (void)host;
    const pid_t child = fork();
    if (child == 0) {
        /* The test's output stays free of it. */
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        sleep(60);
        _exit(0);
    }
    char event[64];
    snprintf(event, sizeof event, "forked %d", (int)child);
    hostileEvent(event);
}
