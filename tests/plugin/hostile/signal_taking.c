/* A general plug-in whose import entries take the shutdown signals from the editor, each its own way, one
 * of them from a thread of its own. */
#define _GNU_SOURCE
#include "Hostile.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>

/* Each import entry asks the C library for a new disposition of SIGTERM or SIGINT, by signal,
   sigaction or sysv_signal. A disposition belongs to the whole process, so one set on a second
   thread counts for the editor's threads too. No entry puts the earlier disposition back. */
static void ownHandler(int signal) {
    (void)signal;
    hostileEvent("own handler ran");
}

static void defaultTerm(EDIT_SECTION* edit) {
    (void)edit;
    signal(SIGTERM, SIG_DFL);
}

static void ignoreInterrupt(EDIT_SECTION* edit) {
    (void)edit;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigaction(SIGINT, &action, NULL);
}

static void handleTerm(EDIT_SECTION* edit) {
    (void)edit;
    struct sigaction action;
    /* Zeroed flags leave out SA_RESETHAND, so the handler stays installed after its first signal. */
    memset(&action, 0, sizeof action);
    action.sa_handler = ownHandler;
    sigaction(SIGTERM, &action, NULL);
}

static void* defaultOnThread(void* unused) {
    (void)unused;
    sysv_signal(SIGTERM, SIG_DFL);
    hostileEvent("thread reset");
    return NULL;
}

static void defaultTermOnThread(EDIT_SECTION* edit) {
    (void)edit;
    pthread_t thread;
    if (pthread_create(&thread, NULL, defaultOnThread, NULL) == 0) {
        /* Joined, so the thread has made its call and told its event before the entry returns. */
        pthread_join(thread, NULL);
    }
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_import_menu(u"Hostile default SIGTERM", defaultTerm);
    host->register_import_menu(u"Hostile ignore SIGINT", ignoreInterrupt);
    host->register_import_menu(u"Hostile handle SIGTERM", handleTerm);
    host->register_import_menu(u"Hostile thread default SIGTERM", defaultTermOnThread);
}
