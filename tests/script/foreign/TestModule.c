/* A script module in C whose functions exercise every callback of the parameter table. */
#include "plugin/PluginInterface.h"

#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

/* The integer argument at the index the first argument names. */
static void intAt(SCRIPT_MODULE_PARAM* param) {
    param->push_result_int(param->get_param_int(param->get_param_int(0)));
}

/* Every reader at one index past the arguments and at -1: each gives its empty value. */
static void outside(SCRIPT_MODULE_PARAM* param) {
    const int32_t at[2] = {param->get_param_num(), -1};
    for (int i = 0; i < 2; ++i) {
        const int32_t index = at[i];
        param->push_result_int(param->get_param_int(index));
        param->push_result_double(param->get_param_double(index));
        param->push_result_boolean(param->get_param_string(index) == NULL);
        param->push_result_boolean(param->get_param_data(index) == NULL);
        param->push_result_boolean(param->get_param_boolean(index));
        param->push_result_int(param->get_param_table_int(index, "a"));
        param->push_result_double(param->get_param_table_double(index, "a"));
        param->push_result_boolean(param->get_param_table_string(index, "a") == NULL);
        param->push_result_int(param->get_param_array_num(index));
        param->push_result_int(param->get_param_array_int(index, 0));
        param->push_result_double(param->get_param_array_double(index, 0));
        param->push_result_boolean(param->get_param_array_string(index, 0) == NULL);
    }
}

/* Arguments: a number, a text, a boolean, a light userdata handed back, a table, an array. */
static void reads(SCRIPT_MODULE_PARAM* param) {
    param->push_result_int(param->get_param_num());
    param->push_result_int(param->get_param_int(0));
    param->push_result_double(param->get_param_double(0));
    param->push_result_string(param->get_param_string(1));
    param->push_result_boolean(param->get_param_boolean(2));
    param->push_result_data(param->get_param_data(3));
    param->push_result_int(param->get_param_table_int(4, "i"));
    param->push_result_double(param->get_param_table_double(4, "d"));
    param->push_result_string(param->get_param_table_string(4, "s"));
    param->push_result_string(param->get_param_table_string(4, "n"));
    param->push_result_boolean(param->get_param_table_string(4, "missing") == NULL);
    param->push_result_int(param->get_param_array_num(5));
    param->push_result_int(param->get_param_array_int(5, 0));
    param->push_result_double(param->get_param_array_double(5, 1));
    param->push_result_string(param->get_param_array_string(5, 2));
    param->push_result_int(param->get_param_array_int(5, 3));
}

static int marker;

/* Hands back the address of a static, for reads to return. */
static void data(SCRIPT_MODULE_PARAM* param) {
    param->push_result_data(&marker);
}

static void pushes(SCRIPT_MODULE_PARAM* param) {
    const char* keys[] = {"a", NULL, "b"};
    int32_t ints[] = {1, 9, 2};
    double doubles[] = {0.5, 9.0, -1.25};
    const char* texts[] = {"x", "skipped", "y"};
    param->push_result_table_int(keys, ints, 3);
    param->push_result_table_double(keys, doubles, 3);
    param->push_result_table_string(keys, texts, 3);
    param->push_result_array_int(ints, 3);
    param->push_result_array_double(doubles, 2);
    param->push_result_array_string(texts, 3);
    param->push_result_array_int(ints, 0);
    param->push_result_table_int(keys, ints, -1);
    param->push_result_boolean(true);
}

static void nothing(SCRIPT_MODULE_PARAM* param) {
    (void)param;
}

/* Pushes two values, then fails with a text that holds format characters. */
static void fails(SCRIPT_MODULE_PARAM* param) {
    param->push_result_int(1);
    param->push_result_int(2);
    param->set_error("100% failed: %s %d");
}

/* As many results as the first argument says: 1, 2, 3 … */
static void many(SCRIPT_MODULE_PARAM* param) {
    const int32_t count = param->get_param_int(0);
    for (int32_t i = 1; i <= count; ++i) {
        param->push_result_int(i);
    }
}

static void faults(SCRIPT_MODULE_PARAM* param) {
    volatile int* nowhere = NULL;
    param->push_result_int(*nowhere);
}

static void first(SCRIPT_MODULE_PARAM* param) {
    param->push_result_int(1);
}

static void second(SCRIPT_MODULE_PARAM* param) {
    param->push_result_int(2);
}

static SCRIPT_MODULE_FUNCTION functions[] = {
    {u"int_at", intAt},    {u"outside", outside}, {u"reads", reads}, {u"data", data},
    {u"pushes", pushes},   {u"nothing", nothing}, {u"fails", fails}, {u"many", many},
    {u"faults", faults},   {u"same", first},      {u"same", second}, {NULL, NULL},
    {u"after_end", first},
};

static SCRIPT_MODULE_TABLE table = {u"テスト用モジュール", functions};

EXPORT SCRIPT_MODULE_TABLE* GetScriptModuleTable(void) {
    return &table;
}
