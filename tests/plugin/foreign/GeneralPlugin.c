/* A general plug-in in C, built in several behaviours by the definitions of its target:
 * REGISTER (0 absent, 1 registers everything, 2 faults, 3 registers from a thread of its own),
 * INIT (0 absent, 1 true, 2 refuses the host version). What its sections and handlers do is set by the
 * tests through TestAction. */
#include "plugin/PluginInterface.h"

#include <pthread.h>
#include <stddef.h>
#include <string.h>

#ifndef REGISTER
#define REGISTER 0
#endif
#ifndef INIT
#define INIT 0
#endif

#define EXPORT __attribute__((visibility("default")))

enum { ActNormally = 0, ActFault = 1, ActHostError = 2, ActThrow = 3 };

EXPORT int TestAction = ActNormally;
/* How many bytes the save handler stores under "blob". */
EXPORT int TestBinarySize = 4;
/* What the load handler read: "count" and the bytes of "blob", as text. */
EXPORT char TestLoaded[64];
EXPORT int TestSections = 0;
/* When set, the save handler only calls it. */
EXPORT void (*TestSaveHook)(PROJECT_FILE* project) = NULL;
/* Set by the C++ build: throws a language exception. */
void (*TestThrow)(void) = NULL;

/* The module handle the last settings dialog was given, and how many were asked for. */
EXPORT HINSTANCE TestConfigDll = NULL;
EXPORT int TestConfigs = 0;

static HOST_APP_TABLE* host;
static EDIT_HANDLE* handle;

static int readNull(void) {
    volatile int* volatile address = NULL;
    return *address;
}

static void act(void) {
    if (TestAction == ActFault) {
        readNull();
    }
    if (TestAction == ActThrow && TestThrow) {
        TestThrow();
    }
}

static void importSection(EDIT_SECTION* edit) {
    ++TestSections;
    act();
    edit->output_log(u"import section");
}

static void exportSection(EDIT_SECTION* edit) {
    (void)edit;
    ++TestSections;
}

static void loadProject(PROJECT_FILE* project) {
    act();
    unsigned char blob[4096];
    const char* count = project->get_param_string("count");
    strcpy(TestLoaded, count ? count : "none");
    const int size = TestBinarySize < 0 ? 0 : TestBinarySize;
    strcat(TestLoaded, project->get_param_binary("blob", blob, size) ? " blob" : " noblob");
}

static void saveProject(PROJECT_FILE* project) {
    if (TestSaveHook) {
        TestSaveHook(project);
        return;
    }
    act();
    unsigned char blob[4097];
    for (int i = 0; i < (int)sizeof blob; ++i) {
        blob[i] = (unsigned char)i;
    }
    if (TestAction == ActHostError) {
        project->set_param_binary("blob", blob, 4097);
        TestLoaded[0] = 'X'; /* never reached: the host error leaves by the guard's jump */
        return;
    }
    project->set_param_string("count", "1");
    project->set_param_binary("blob", blob, TestBinarySize);
}

#if REGISTER
/* The tables of other kinds it hands over: a reader of 2x2 grey "*.gpin" frames, a writer that writes
 * nothing and a filter that keeps the picture. */
static bool config(HWND window, HINSTANCE dll) {
    (void)window;
    act();
    TestConfigDll = dll;
    ++TestConfigs;
    return true;
}

static BITMAPINFOHEADER frameFormat = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};

static INPUT_HANDLE openFile(const char16_t* file) {
    (void)file;
    return &frameFormat;
}

static bool closeFile(INPUT_HANDLE file) {
    return file == &frameFormat;
}

static bool describeFile(INPUT_HANDLE file, INPUT_INFO* info) {
    (void)file;
    info->flag = INPUT_INFO_FLAG_VIDEO;
    info->rate = 30;
    info->scale = 1;
    info->n = 3;
    info->format = &frameFormat;
    return true;
}

static int32_t readFrame(INPUT_HANDLE file, int32_t frame, void* buffer) {
    (void)file;
    (void)frame;
    /* Two rows of 2 pixels, each padded to 8 bytes. */
    memset(buffer, 0x40, 16);
    return 16;
}

static INPUT_PLUGIN_TABLE inputTable = {INPUT_PLUGIN_FLAG_VIDEO,
                                        u"General reader",
                                        u"General file (*.gpin)\0*.gpin\0",
                                        u"General reader information",
                                        openFile,
                                        closeFile,
                                        describeFile,
                                        readFrame,
                                        NULL,
                                        config,
                                        NULL,
                                        NULL};

static bool writeNothing(OUTPUT_INFO* info) {
    (void)info;
    return true;
}

static OUTPUT_PLUGIN_TABLE outputTable = {OUTPUT_PLUGIN_FLAG_VIDEO | OUTPUT_PLUGIN_FLAG_AUDIO,
                                          u"General writer",
                                          u"General output (*.gpout)\0*.gpout\0",
                                          u"General writer information",
                                          writeNothing,
                                          config,
                                          NULL};

static bool keepPicture(FILTER_PROC_VIDEO* video) {
    (void)video;
    return true;
}

static FILTER_PLUGIN_TABLE filterTable = {FILTER_PLUGIN_FLAG_VIDEO,
                                          u"General filter",
                                          NULL,
                                          u"General filter information",
                                          NULL,
                                          keepPicture,
                                          NULL};
#endif

#if INIT
EXPORT bool InitializePlugin(uint32_t version) {
    return INIT == 1 && version == ZELTO_HOST_VERSION;
}
#endif

#if REGISTER
EXPORT void RegisterAgain(void);

static void* registerAgain(void* unused) {
    (void)unused;
    RegisterAgain();
    return NULL;
}

EXPORT void RegisterPlugin(HOST_APP_TABLE* table) {
    host = table;
    if (REGISTER == 2) {
        readNull();
    }
    if (REGISTER == 3) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, registerAgain, NULL) == 0) {
            pthread_join(thread, NULL);
        }
        return;
    }
    /* Refused without a function; the rest goes on. */
    table->register_import_menu(u"名前だけ", NULL);
    table->set_plugin_information(u"テスト用汎用プラグイン");
    table->register_input_plugin(NULL);
    table->register_output_plugin(NULL);
    table->register_filter_plugin(NULL);
    table->register_script_module(NULL);
    table->register_input_plugin(&inputTable);
    table->register_output_plugin(&outputTable);
    table->register_filter_plugin(&filterTable);
    table->register_import_menu(u"読み込み", importSection);
    table->register_export_menu(u"書き出し", exportSection);
    table->register_window_client(u"窓", 0);
    handle = table->create_edit_handle();
    table->register_project_load_handler(loadProject);
    table->register_project_save_handler(saveProject);
}
#endif

/* Runs an edit section through the edit handle, from whichever thread calls it. */
EXPORT bool CallEditSection(void) {
    return handle && handle->call_edit_section(importSection);
}

/* The edit handle the host gave, to be used after the plug-in has gone. */
EXPORT EDIT_HANDLE* TestHandle(void) {
    return handle;
}

/* Calls each function of the host table again, after loading. */
EXPORT void RegisterAgain(void) {
    host->set_plugin_information(u"later");
    host->register_input_plugin(NULL);
    host->register_output_plugin(NULL);
    host->register_filter_plugin(NULL);
    host->register_script_module(NULL);
    host->register_import_menu(u"later", importSection);
    host->register_export_menu(u"later", exportSection);
    host->register_window_client(u"later", 0);
    (void)host->create_edit_handle();
    host->register_project_load_handler(loadProject);
    host->register_project_save_handler(saveProject);
}
