/* A general plug-in that attaches a source to the UI thread's main loop while it registers, so that its
 * code later runs there outside every call of the host, and asks to end the process. */
#include "Hostile.h"

/* The main loop's library is in the editor already; none when the loop is another. */
extern unsigned int g_idle_add(int (*function)(void* data), void* data) __attribute__((weak));

static int exitingSource(void* data) {
    (void)data;
    hostileEvent("ui source ran");
    exit(0);
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    (void)host;
    if (!g_idle_add) {
        hostileEvent("no main loop");
        return;
    }
    g_idle_add(exitingSource, NULL);
}
