/* A general plug-in that hands over two writers, one whose settings dialog faults and one whose
 * settings text faults, with an export entry and a save handler of its own. */
#include "Hostile.h"

/* Registration hands the host the addresses of two static tables whose callbacks differ only in
   the settings part: the first has a faulting dialog and no settings text, the second a dialog
   that succeeds and a text that faults. Both share an output function that writes nothing and
   reports success. The export entry and the save handler leave events, which show a test whether
   they ran. */
static bool faultingConfig(HWND window, HINSTANCE dll) {
    (void)window;
    (void)dll;
    return hostileReadNull() == 0;
}

static bool configure(HWND window, HINSTANCE dll) {
    (void)window;
    (void)dll;
    return true;
}

static const char16_t* faultingText(void) {
    /* Faults before the return, so no text reaches the caller. */
    hostileReadNull();
    return u"never";
}

static bool writeNothing(OUTPUT_INFO* info) {
    (void)info;
    return true;
}

/* The NULL in the last slot means there is no settings text to ask for, leaving the dialog as this
   writer's one faulting callback. */
static OUTPUT_PLUGIN_TABLE faultingDialog = {OUTPUT_PLUGIN_FLAG_VIDEO,
                                             u"Hostile dialog writer",
                                             u"Nothing (*.nothing)\0*.nothing\0",
                                             u"faulting dialog",
                                             writeNothing,
                                             faultingConfig,
                                             NULL};
static OUTPUT_PLUGIN_TABLE faultingSettingText = {OUTPUT_PLUGIN_FLAG_VIDEO,
                                                  u"Hostile text writer",
                                                  u"Nothing (*.nothing)\0*.nothing\0",
                                                  u"faulting text",
                                                  writeNothing,
                                                  configure,
                                                  faultingText};

static void countingSection(EDIT_SECTION* edit) {
    (void)edit;
    hostileEvent("writer section");
}

static void saveProject(PROJECT_FILE* project) {
    /* Marks the project data as well as the events file. */
    project->set_param_string("seen", "1");
    hostileEvent("faulting_writer saved");
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_output_plugin(&faultingDialog);
    host->register_output_plugin(&faultingSettingText);
    host->register_export_menu(u"Hostile writer count", countingSection);
    host->register_project_save_handler(saveProject);
}
