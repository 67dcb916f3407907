/* The interface a plug-in library is built against, in C. A plug-in is a shared library whose
 * extension names its kind (zex2, zef2, zei2, zeo2, mod2); the host finds these exports by name. */
#ifndef ZELTO_PLUGIN_INTERFACE_H
#define ZELTO_PLUGIN_INTERFACE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/* Handed to InitializePlugin; the project file records the same number as its version. */
#define ZELTO_HOST_VERSION 2001801u

/* The tables of each kind, laid out for 64-bit with natural alignment. */
typedef struct HOST_APP_TABLE HOST_APP_TABLE;
typedef struct FILTER_PLUGIN_TABLE FILTER_PLUGIN_TABLE;
typedef struct INPUT_PLUGIN_TABLE INPUT_PLUGIN_TABLE;
typedef struct OUTPUT_PLUGIN_TABLE OUTPUT_PLUGIN_TABLE;
typedef struct SCRIPT_MODULE_TABLE SCRIPT_MODULE_TABLE;

/* Layouts are checked by both languages at every build of host and plug-in. */
#ifdef __cplusplus
#define ZELTO_LAYOUT(condition) static_assert(condition, #condition)
#else
#define ZELTO_LAYOUT(condition) _Static_assert(condition, #condition)
#endif

/* Types of the tables. Texts are UTF-16 (char16_t) unless a member says UTF-8; bool is one byte.
 * A window is an X11 window id; an instance is the plug-in's dlopen handle. Identical typedefs may be
 * repeated in C11 and C++. */
typedef uint32_t DWORD;
typedef uint64_t HWND;
typedef void* HINSTANCE;
ZELTO_LAYOUT(sizeof(bool) == 1);
ZELTO_LAYOUT(sizeof(char16_t) == 2);
ZELTO_LAYOUT(sizeof(void*) == 8);

/* ---- General plug-ins, edit sections and project data ---- */

/* An object of the project; valid while it is on a layer. */
typedef void* OBJECT_HANDLE;

typedef struct OBJECT_FRAME_INFO {
    int32_t start;
    int32_t end;
} OBJECT_FRAME_INFO;

typedef struct OBJECT_LAYER_FRAME {
    int32_t layer;
    int32_t start;
    int32_t end;
} OBJECT_LAYER_FRAME;

/* The current scene, filled at the start of each edit section. */
typedef struct EDIT_INFO {
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t sample_rate;
    int32_t frame;
    int32_t layer;
    int32_t frame_max;
    int32_t layer_max;
} EDIT_INFO;

/* Valid only during the edit section's callback; returned texts until the next such call. */
typedef struct EDIT_SECTION {
    EDIT_INFO* info;
    OBJECT_HANDLE(*create_object_from_alias)
    (const char* alias, int32_t layer, int32_t frame, int32_t length);
    OBJECT_HANDLE (*find_object)(int32_t layer, int32_t frame);
    OBJECT_FRAME_INFO (*deprecated_get_object_frame_info)(OBJECT_HANDLE object);
    OBJECT_LAYER_FRAME (*get_object_layer_frame)(OBJECT_HANDLE object);
    const char* (*get_object_alias)(OBJECT_HANDLE object);
    const char* (*get_object_item_value)(OBJECT_HANDLE object, const char16_t* effect, const char16_t* item);
    bool (*set_object_item_value)(OBJECT_HANDLE object, const char16_t* effect, const char16_t* item,
                                  const char* value);
    bool (*move_object)(OBJECT_HANDLE object, int32_t layer, int32_t frame);
    void (*delete_object)(OBJECT_HANDLE object);
    OBJECT_HANDLE (*get_focus_object)(void);
    void (*set_focus_object)(OBJECT_HANDLE object);
    void (*output_log)(const char16_t* text);
} EDIT_SECTION;

/* Valid only inside a project load or save handler; keys and values UTF-8. */
typedef struct PROJECT_FILE {
    const char* (*get_param_string)(const char* key);
    void (*set_param_string)(const char* key, const char* value);
    bool (*get_param_binary)(const char* key, void* data, int32_t size);
    void (*set_param_binary)(const char* key, const void* data, int32_t size);
    void (*clear_params)(void);
} PROJECT_FILE;

/* Runs func on the UI thread as one edit section; false when it cannot run now. Any thread. */
typedef struct EDIT_HANDLE {
    bool (*call_edit_section)(void (*func)(EDIT_SECTION* edit));
} EDIT_HANDLE;

/* Handed to RegisterPlugin; its functions work only while RegisterPlugin runs. */
struct HOST_APP_TABLE {
    void (*set_plugin_information)(const char16_t* information);
    void (*register_input_plugin)(INPUT_PLUGIN_TABLE* table);
    void (*register_output_plugin)(OUTPUT_PLUGIN_TABLE* table);
    void (*register_filter_plugin)(FILTER_PLUGIN_TABLE* table);
    void (*register_script_module)(SCRIPT_MODULE_TABLE* table);
    void (*register_import_menu)(const char16_t* name, void (*func)(EDIT_SECTION* edit));
    void (*register_export_menu)(const char16_t* name, void (*func)(EDIT_SECTION* edit));
    void (*register_window_client)(const char16_t* name, HWND window);
    EDIT_HANDLE* (*create_edit_handle)(void);
    void (*register_project_load_handler)(void (*func)(PROJECT_FILE* project));
    void (*register_project_save_handler)(void (*func)(PROJECT_FILE* project));
};

ZELTO_LAYOUT(sizeof(OBJECT_FRAME_INFO) == 8);
ZELTO_LAYOUT(offsetof(OBJECT_FRAME_INFO, end) == 4);
ZELTO_LAYOUT(sizeof(OBJECT_LAYER_FRAME) == 12);
ZELTO_LAYOUT(offsetof(OBJECT_LAYER_FRAME, start) == 4);
ZELTO_LAYOUT(offsetof(OBJECT_LAYER_FRAME, end) == 8);
ZELTO_LAYOUT(sizeof(EDIT_INFO) == 36);
ZELTO_LAYOUT(offsetof(EDIT_INFO, height) == 4);
ZELTO_LAYOUT(offsetof(EDIT_INFO, rate) == 8);
ZELTO_LAYOUT(offsetof(EDIT_INFO, scale) == 12);
ZELTO_LAYOUT(offsetof(EDIT_INFO, sample_rate) == 16);
ZELTO_LAYOUT(offsetof(EDIT_INFO, frame) == 20);
ZELTO_LAYOUT(offsetof(EDIT_INFO, layer) == 24);
ZELTO_LAYOUT(offsetof(EDIT_INFO, frame_max) == 28);
ZELTO_LAYOUT(offsetof(EDIT_INFO, layer_max) == 32);
ZELTO_LAYOUT(sizeof(EDIT_SECTION) == 104);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, create_object_from_alias) == 8);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, find_object) == 16);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, deprecated_get_object_frame_info) == 24);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, get_object_layer_frame) == 32);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, get_object_alias) == 40);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, get_object_item_value) == 48);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, set_object_item_value) == 56);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, move_object) == 64);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, delete_object) == 72);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, get_focus_object) == 80);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, set_focus_object) == 88);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, output_log) == 96);
ZELTO_LAYOUT(sizeof(PROJECT_FILE) == 40);
ZELTO_LAYOUT(offsetof(PROJECT_FILE, set_param_string) == 8);
ZELTO_LAYOUT(offsetof(PROJECT_FILE, get_param_binary) == 16);
ZELTO_LAYOUT(offsetof(PROJECT_FILE, set_param_binary) == 24);
ZELTO_LAYOUT(offsetof(PROJECT_FILE, clear_params) == 32);
ZELTO_LAYOUT(sizeof(EDIT_HANDLE) == 8);
ZELTO_LAYOUT(sizeof(HOST_APP_TABLE) == 88);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_input_plugin) == 8);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_output_plugin) == 16);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_filter_plugin) == 24);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_script_module) == 32);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_import_menu) == 40);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_export_menu) == 48);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_window_client) == 56);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, create_edit_handle) == 64);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_project_load_handler) == 72);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_project_save_handler) == 80);

/* ---- End of general plug-ins ---- */

#ifdef __cplusplus
extern "C" {
#endif

/* Optional: called once after loading with ZELTO_HOST_VERSION; false refuses the load. */
bool InitializePlugin(uint32_t version);
/* Optional: called once before the library is unloaded. */
void UninitializePlugin(void);
/* Required for *.zex2: registers everything the general plug-in offers. */
void RegisterPlugin(HOST_APP_TABLE* host);
/* Required for *.zef2, *.zei2, *.zeo2 and *.mod2 in turn: the kind's table, read once. */
FILTER_PLUGIN_TABLE* GetFilterPluginTable(void);
INPUT_PLUGIN_TABLE* GetInputPluginTable(void);
OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void);
SCRIPT_MODULE_TABLE* GetScriptModuleTable(void);

#ifdef __cplusplus
}
#endif

#endif
