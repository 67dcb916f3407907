/* The general plug-in of the general plug-in driver: its project handlers only call the driver's hooks,
 * so the driver decides what the plug-in hands the host. */
#include "plugin/PluginInterface.h"

#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void (*FuzzLoadHook)(PROJECT_FILE* project) = NULL;
EXPORT void (*FuzzSaveHook)(PROJECT_FILE* project) = NULL;

static void loadProject(PROJECT_FILE* project) {
    if (FuzzLoadHook)
        FuzzLoadHook(project);
}

static void saveProject(PROJECT_FILE* project) {
    if (FuzzSaveHook)
        FuzzSaveHook(project);
}

EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_project_load_handler(loadProject);
    host->register_project_save_handler(saveProject);
}
