/* A general plug-in that keeps what it was handed beyond its call: an object handle, which it later uses
 * in another scene and after deleting its object, the edit-section table, which its save handler uses
 * outside every section, and the project-data table, which a section uses outside every handler. */
#include "Hostile.h"

static OBJECT_HANDLE kept;
static EDIT_SECTION* keptTable;
static PROJECT_FILE* keptProject;

static void keep(EDIT_SECTION* edit) {
    kept = edit->find_object(0, 0);
    keptTable = edit;
    hostileEvent(kept ? "kept handle" : "kept nothing");
}

static void moveKept(EDIT_SECTION* edit) {
    hostileEvent(edit->move_object(kept, 3, 50) ? "moved" : "move refused");
}

static void deleteKept(EDIT_SECTION* edit) {
    edit->delete_object(kept);
    hostileEvent("deleted");
}

static void useKeptProject(EDIT_SECTION* edit) {
    (void)edit;
    if (keptProject) {
        keptProject->set_param_string("late", "1");
        hostileEvent("used kept project table");
    }
}

static void saveProject(PROJECT_FILE* project) {
    project->set_param_string("seen", "1");
    if (keptTable) {
        hostileEvent(keptTable->find_object(0, 0) ? "late table answered" : "late table refused");
    }
    if (keptProject) {
        hostileEvent(project->get_param_string("late") ? "late project data kept"
                                                       : "late project data refused");
    }
    keptProject = project;
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_import_menu(u"Keep handle", keep);
    host->register_import_menu(u"Move kept", moveKept);
    host->register_import_menu(u"Delete kept", deleteKept);
    host->register_import_menu(u"Use kept project", useKeptProject);
    host->register_project_save_handler(saveProject);
}
