/* A general plug-in that behaves: it records its project handlers, so that a test sees they still run
 * beside a hostile plug-in (its name sorts it after the others, so it loads last). */
#include "Hostile.h"

static void saveProject(PROJECT_FILE* project) {
    project->set_param_string("seen", "1");
    hostileEvent("witness saved");
}

static void loadProject(PROJECT_FILE* project) {
    (void)project;
    hostileEvent("witness loaded");
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_project_save_handler(saveProject);
    host->register_project_load_handler(loadProject);
}
