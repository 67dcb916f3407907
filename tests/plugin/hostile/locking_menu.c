/* A general plug-in whose import entries share a lock of its own: one holds it while the host refuses a
 * value it sets (an error of the host's that ends the call), the other takes it briefly. */
#include "Hostile.h"

#include <pthread.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static void setUnderLock(EDIT_SECTION* edit) {
    pthread_mutex_lock(&lock);
    hostileEvent("setting under lock");
    /* Not a number: the item cannot read it. */
    edit->set_object_item_value(edit->find_object(0, 0), u"標準描画", u"X", "nan");
    pthread_mutex_unlock(&lock);
    hostileEvent("set returned");
}

/* Does not wait for the lock, so that a test sees it left taken instead of hanging. */
static void takeLock(EDIT_SECTION* edit) {
    (void)edit;
    if (pthread_mutex_trylock(&lock) != 0) {
        hostileEvent("lock left taken");
        return;
    }
    hostileEvent("lock taken");
    pthread_mutex_unlock(&lock);
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_import_menu(u"Hostile set under lock", setUnderLock);
    host->register_import_menu(u"Hostile take lock", takeLock);
}
