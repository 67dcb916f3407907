/* A general plug-in whose thread sends an edit section while the UI thread uninitialises the plug-in,
 * which waits for that thread. */
#include "Hostile.h"

#include <pthread.h>
#include <stdatomic.h>
#include <unistd.h>

static EDIT_HANDLE* handle;
static pthread_t thread;
static bool started;
static atomic_int uninitializing;

static void section(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("uninit_sender section");
}

static void* sendWhileUninitializing(void* unused) {
    (void)unused;
    while (!atomic_load(&uninitializing)) {
        usleep(1000);
    }
    hostileEvent(handle->call_edit_section(section) ? "uninit_sender sent" : "uninit_sender refused");
    return NULL;
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    handle = host->create_edit_handle();
    started = pthread_create(&thread, NULL, sendWhileUninitializing, NULL) == 0;
}

HOSTILE_EXPORT void UninitializePlugin(void) {
    atomic_store(&uninitializing, 1);
    if (started) {
        pthread_join(thread, NULL);
    }
    hostileEvent("uninit_sender uninitialized");
}
