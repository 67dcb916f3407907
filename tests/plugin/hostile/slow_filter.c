/* A filter that is slow but moves on: from the object's fourth frame on, its first calls of
 * func_proc_video sleep, each returning in the end. ZELTO_SLOW_FILTER says "<seconds>x<calls>": how long
 * each of the first calls sleeps and how many calls do (by default 4x1, one call of four seconds). Each
 * slow call is told as "slow filter call" when it begins and "slow filter returned" when it ends. */
#include "Hostile.h"

#include <time.h>

static int slowCallsLeft = -1;
static long slowSeconds = 4;

static void readSetting(void) {
    const char* setting = getenv("ZELTO_SLOW_FILTER");
    long calls = 1;
    if (setting) {
        char* end = NULL;
        slowSeconds = strtol(setting, &end, 10);
        if (end && *end == 'x') {
            calls = strtol(end + 1, NULL, 10);
        }
    }
    slowCallsLeft = (int)calls;
}

static bool proc_video(FILTER_PROC_VIDEO* video) {
    if (video->object->frame < 3) {
        return true;
    }
    /* The host calls one filter's procedure on one thread at a time. */
    if (slowCallsLeft < 0) {
        readSetting();
    }
    if (slowCallsLeft == 0) {
        return true;
    }
    --slowCallsLeft;
    hostileEvent("slow filter call");
    const struct timespec wait = {slowSeconds, 0};
    nanosleep(&wait, NULL);
    hostileEvent("slow filter returned");
    return true;
}

static FILTER_PLUGIN_TABLE table = {
    FILTER_PLUGIN_FLAG_VIDEO, u"Slow filter", NULL, u"Slow filter", NULL, proc_video, NULL,
};

HOSTILE_EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    return &table;
}
