/* A general plug-in whose import entry faults, registered under a name it frees at once, with an export
 * entry that sends the faulting section from a thread of its own and one that only counts, and a save
 * handler. */
#include "Hostile.h"

#include <pthread.h>
#include <string.h>
#include <unistd.h>

static EDIT_HANDLE* handle;

static void faultingSection(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("faulting section");
    hostileReadNull();
}

static void countingSection(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("counting section");
}

/* Sends until the host runs the section or gives up on the plug-in: the UI thread may still be in the
 * entry that started it. */
static void* sendFaultingSection(void* unused) {
    (void)unused;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (handle->call_edit_section(faultingSection)) {
            hostileEvent("thread section ran");
            return NULL;
        }
        usleep(10000);
    }
    hostileEvent("thread section refused");
    return NULL;
}

static void startSender(EDIT_SECTION* edit) {
    (void)edit;
    pthread_t thread;
    if (pthread_create(&thread, NULL, sendFaultingSection, NULL) == 0) {
        pthread_detach(thread);
    }
}

static void saveProject(PROJECT_FILE* project) {
    project->set_param_string("seen", "1");
    hostileEvent("faulting_menu saved");
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    static const char16_t name[] = u"Hostile fault";
    char16_t* freed = malloc(sizeof name);
    memcpy(freed, name, sizeof name);
    host->register_import_menu(freed, faultingSection);
    /* Whatever the host kept of it now reads another text. */
    for (size_t i = 0; i + 1 < sizeof name / sizeof name[0]; ++i) {
        freed[i] = u'X';
    }
    free(freed);
    host->register_export_menu(u"Hostile count", countingSection);
    host->register_export_menu(u"Hostile thread fault", startSender);
    host->register_project_save_handler(saveProject);
    handle = host->create_edit_handle();
}
