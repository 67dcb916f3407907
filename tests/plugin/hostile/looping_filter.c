/* A filter whose frame never returns from the object's fourth frame on, picture or sound: it sleeps in
 * func_proc_video or func_proc_audio for good, out of every reach of the host. Each call that holds is
 * told as "looping filter held". */
#include "Hostile.h"

#include <time.h>

static bool holdFrom(int32_t frame) {
    if (frame < 3)
        return true;
    hostileEvent("looping filter held");
    for (;;) {
        const struct timespec second = {1, 0};
        nanosleep(&second, NULL);
    }
}

static bool proc_video(FILTER_PROC_VIDEO* video) {
    return holdFrom(video->object->frame);
}

static bool proc_audio(FILTER_PROC_AUDIO* audio) {
    return holdFrom(audio->object->frame);
}

static FILTER_PLUGIN_TABLE table = {
    FILTER_PLUGIN_FLAG_VIDEO | FILTER_PLUGIN_FLAG_AUDIO,
    u"Looping filter",
    NULL,
    u"Looping filter",
    NULL,
    proc_video,
    proc_audio,
};

HOSTILE_EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    return &table;
}
