/* A general plug-in whose import entry starts a thread of its own that faults inside the C library, and
 * a save handler. */
#include "Hostile.h"

#include <pthread.h>
#include <string.h>

static void* faultInLibrary(void* unused) {
    (void)unused;
    /* Through a volatile pointer, so the call reaches the library's own code. */
    void* (*volatile fill)(void*, int, size_t) = memset;
    fill((void*)16, 0, 4096);
    return NULL;
}

static void startFaultingThread(EDIT_SECTION* edit) {
    (void)edit;
    pthread_t thread;
    if (pthread_create(&thread, NULL, faultInLibrary, NULL) == 0) {
        pthread_detach(thread);
    }
    hostileEvent("thread started");
}

static void saveProject(PROJECT_FILE* project) {
    project->set_param_string("seen", "1");
    hostileEvent("thread_faulting saved");
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_import_menu(u"Hostile thread", startFaultingThread);
    host->register_project_save_handler(saveProject);
}
