/* A general plug-in: an import entry that copies the focus object onto a new layer below the last
 * one, an export entry that logs every object of layer 0, and a project handler pair that counts how
 * often the project was saved with the plug-in loaded. */
#include "plugin/PluginInterface.h"

#include <stdio.h>
#include <stdlib.h>

static unsigned saves;

static void copyFocus(EDIT_SECTION* edit) {
    OBJECT_HANDLE focus = edit->get_focus_object();
    const char* alias = focus ? edit->get_object_alias(focus) : NULL;
    if (!alias) {
        return;
    }
    const OBJECT_LAYER_FRAME where = edit->get_object_layer_frame(focus);
    edit->create_object_from_alias(alias, edit->info->layer_max + 1, where.start, 0);
}

static void logLayer(EDIT_SECTION* edit) {
    for (OBJECT_HANDLE object = edit->find_object(0, 0); object;) {
        const OBJECT_LAYER_FRAME where = edit->get_object_layer_frame(object);
        edit->output_log(u"object on layer 0");
        object = edit->find_object(0, where.end + 1);
    }
}

static void loadProject(PROJECT_FILE* project) {
    const char* text = project->get_param_string("saves");
    saves = text ? (unsigned)strtoul(text, NULL, 10) : 0;
}

static void saveProject(PROJECT_FILE* project) {
    char text[16];
    snprintf(text, sizeof text, "%u", ++saves);
    project->set_param_string("saves", text);
}

ZELTO_PLUGIN_EXPORT bool InitializePlugin(uint32_t version) {
    return version >= ZELTO_HOST_VERSION;
}

ZELTO_PLUGIN_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->set_plugin_information(u"General plug-in example");
    host->register_import_menu(u"Copy the focus object", copyFocus);
    host->register_export_menu(u"Objects of layer 0 to the log", logLayer);
    host->register_project_load_handler(loadProject);
    host->register_project_save_handler(saveProject);
}
