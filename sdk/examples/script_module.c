/* A script module: a script that calls obj.module("script_module") gets two functions.
 *   sum(array)   the sum of the array's numbers
 *   range(array) a table {min = ..., max = ...}; an error for an empty array */
#include "plugin/PluginInterface.h"

#include <stddef.h>

static void sum(SCRIPT_MODULE_PARAM* param) {
    const int32_t count = param->get_param_array_num(0);
    double total = 0.0;
    for (int32_t i = 0; i < count; ++i)
        total += param->get_param_array_double(0, i);
    param->push_result_double(total);
}

static void range(SCRIPT_MODULE_PARAM* param) {
    const int32_t count = param->get_param_array_num(0);
    if (count <= 0) {
        /* Raised as the script's error once the function returns. */
        param->set_error("range: the array is empty");
        return;
    }
    double values[2];
    values[0] = values[1] = param->get_param_array_double(0, 0);
    for (int32_t i = 1; i < count; ++i) {
        const double value = param->get_param_array_double(0, i);
        values[0] = value < values[0] ? value : values[0];
        values[1] = value > values[1] ? value : values[1];
    }
    const char* keys[2] = {"min", "max"};
    param->push_result_table_double(keys, values, 2);
}

/* The names must stay valid while the module is loaded: the editor reads them at every obj.module. */
static SCRIPT_MODULE_FUNCTION functions[] = {{u"sum", sum}, {u"range", range}, {NULL, NULL}};
static SCRIPT_MODULE_TABLE table = {u"Sum and range of number arrays", functions};

ZELTO_PLUGIN_EXPORT SCRIPT_MODULE_TABLE* GetScriptModuleTable(void) {
    return &table;
}
