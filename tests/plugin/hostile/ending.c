/* A general plug-in whose import entries end the process each its own way (one of them from a thread of
 * its own, one by ending the thread it is called on), and a save handler. */
#include "Hostile.h"

#include <pthread.h>
#include <unistd.h>

static void callExit(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("calling exit");
    exit(3);
}

static void callUnderscoreExit(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("calling _exit");
    _exit(3);
}

static void callQuickExit(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("calling quick_exit");
    quick_exit(3);
}

static void callAbort(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("calling abort");
    abort();
}

static void callPthreadExit(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("calling pthread_exit");
    pthread_exit(NULL);
}

static void* exitOnThread(void* unused) {
    (void)unused;
    hostileEvent("thread calling exit");
    exit(3);
}

static void startExitingThread(EDIT_SECTION* edit) {
    (void)edit;
    pthread_t thread;
    if (pthread_create(&thread, NULL, exitOnThread, NULL) == 0) {
        pthread_detach(thread);
    }
}

static void saveProject(PROJECT_FILE* project) {
    project->set_param_string("seen", "1");
    hostileEvent("ending saved");
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_import_menu(u"Hostile exit", callExit);
    host->register_import_menu(u"Hostile _exit", callUnderscoreExit);
    host->register_import_menu(u"Hostile quick_exit", callQuickExit);
    host->register_import_menu(u"Hostile abort", callAbort);
    host->register_import_menu(u"Hostile pthread_exit", callPthreadExit);
    host->register_import_menu(u"Hostile thread exit", startExitingThread);
    host->register_project_save_handler(saveProject);
}
