/* A script module whose function "hold" never returns: it sleeps for good, out of the reach of the
 * script's watchdog. Each call that holds is told as "holding module held". */
#include "Hostile.h"

#include <time.h>

static void hold(SCRIPT_MODULE_PARAM* param) {
    (void)param;
    hostileEvent("holding module held");
    for (;;) {
        const struct timespec second = {1, 0};
        nanosleep(&second, NULL);
    }
}

static SCRIPT_MODULE_FUNCTION functions[] = {{u"hold", hold}, {NULL, NULL}};

static SCRIPT_MODULE_TABLE table = {u"Holding module", functions};

HOSTILE_EXPORT SCRIPT_MODULE_TABLE* GetScriptModuleTable(void) {
    return &table;
}
