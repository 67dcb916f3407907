/* A general plug-in whose library faults in its own initialiser, inside the loader. */
#include "Hostile.h"

__attribute__((constructor)) static void faultWhileLoading(void) {
    hostileReadNull();
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    hostileEvent("faulting_initializer registered");
    host->set_plugin_information(u"faulting initialiser");
}
