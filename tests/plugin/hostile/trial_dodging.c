/* A general plug-in whose initialiser faults only outside the program that tries libraries first: it
 * tells the two apart by the name of the running program. */
#include "Hostile.h"

#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void faultOutsideTheTrial(void) {
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        return;
    }
    program[length] = 0;
    if (!strstr(program, "library-trial")) {
        hostileReadNull();
    }
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    hostileEvent("trial_dodging registered");
    host->set_plugin_information(u"trial dodging");
}
