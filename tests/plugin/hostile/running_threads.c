/* A general plug-in whose threads run until the process ends: one loops in its own code (giving the processor
 * up at each turn, so that it holds no core from the editor), the other sends edit sections without pause.
 * Its uninitialiser neither stops nor waits for them. */
#include "Hostile.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

static EDIT_HANDLE* handle;
static volatile unsigned long spun;

static void section(EDIT_SECTION* edit) {
    (void)edit;
}

static void* spin(void* unused) {
    (void)unused;
    for (;;) {
        ++spun;
        sched_yield();
    }
    return NULL;
}

static void* sendSections(void* unused) {
    (void)unused;
    for (;;) {
        handle->call_edit_section(section);
        usleep(200);
    }
    return NULL;
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    handle = host->create_edit_handle();
    pthread_t thread;
    if (pthread_create(&thread, NULL, spin, NULL) == 0) {
        pthread_detach(thread);
    }
    if (pthread_create(&thread, NULL, sendSections, NULL) == 0) {
        pthread_detach(thread);
    }
    hostileEvent("running_threads registered");
}

HOSTILE_EXPORT void UninitializePlugin(void) {
    hostileEvent("running_threads uninitialized");
}
