/* A filter that starts a child process in every frame it draws; the child returns from the frame like the
 * parent does. Each child is told as "forked <pid>". */
#include "Hostile.h"

#include <stdio.h>
#include <unistd.h>

static bool proc_video(FILTER_PROC_VIDEO* video) {
    (void)video;
    const pid_t child = fork();
    if (child == 0) {
        /* The test's output stays free of it. */
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        return true;
    }
    char event[64];
    snprintf(event, sizeof event, "forked %d", (int)child);
    hostileEvent(event);
    return true;
}

static FILTER_PLUGIN_TABLE table = {
    FILTER_PLUGIN_FLAG_VIDEO, u"Forking filter", NULL, u"Forking filter", NULL, proc_video, NULL,
};

HOSTILE_EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    return &table;
}
