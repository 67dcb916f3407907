/* What the hostile plug-ins share: the export macro, faults the compiler keeps, and the events file
 * through which a plug-in tells the test what it saw (one line per event, appended to the file that
 * ZELTO_HOSTILE_EVENTS names). */
#ifndef HOSTILE_H
#define HOSTILE_H

#include "plugin/PluginInterface.h"

#include <stdio.h>
#include <stdlib.h>

#define HOSTILE_EXPORT __attribute__((visibility("default")))

/* Through a volatile pointer, so the compiler keeps the read. */
static inline int hostileReadNull(void) {
    volatile int* volatile address = NULL;
    return *address;
}

static inline void hostileEvent(const char* text) {
    const char* path = getenv("ZELTO_HOSTILE_EVENTS");
    if (!path) {
        return;
    }
    FILE* file = fopen(path, "a");
    if (file) {
        fprintf(file, "%s\n", text);
        fclose(file);
    }
}

#endif
