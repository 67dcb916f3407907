/* The interface a plug-in library is built against, in C. A plug-in is a shared library whose
 * extension names its kind (zex2, zef2, zei2, zeo2, mod2); the host finds these exports by name. */
#ifndef ZELTO_PLUGIN_INTERFACE_H
#define ZELTO_PLUGIN_INTERFACE_H

#include <stdbool.h>
#include <stdint.h>

/* Handed to InitializePlugin; the project file records the same number as its version. */
#define ZELTO_HOST_VERSION 2001801u

/* The tables of each kind, laid out for 64-bit with natural alignment. */
typedef struct HOST_APP_TABLE HOST_APP_TABLE;
typedef struct FILTER_PLUGIN_TABLE FILTER_PLUGIN_TABLE;
typedef struct INPUT_PLUGIN_TABLE INPUT_PLUGIN_TABLE;
typedef struct OUTPUT_PLUGIN_TABLE OUTPUT_PLUGIN_TABLE;
typedef struct SCRIPT_MODULE_TABLE SCRIPT_MODULE_TABLE;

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
