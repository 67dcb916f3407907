// A script module in C++; built with REGISTER, a general plug-in that hands two module tables over.
#include "plugin/PluginInterface.h"

#include <stdexcept>
#include <string>

#ifndef NULL_TABLE
#define NULL_TABLE 0
#endif

namespace {

void throws(SCRIPT_MODULE_PARAM*) {
    throw std::runtime_error("thrown at 100%");
}

// The text argument twice, through a string the module owns.
void twice(SCRIPT_MODULE_PARAM* param) {
    const char* text = param->get_param_string(0);
    const std::string doubled = std::string(text ? text : "") + (text ? text : "");
    param->push_result_string(doubled.c_str());
}

SCRIPT_MODULE_FUNCTION functions[] = {{u"throws", throws}, {u"twice", twice}, {nullptr, nullptr}};

#if REGISTER
SCRIPT_MODULE_TABLE table = {u"汎用プラグインのモジュール", functions};
SCRIPT_MODULE_TABLE another = {u"二つ目", functions};
#else
SCRIPT_MODULE_TABLE table = {nullptr, functions};
#endif

} // namespace

#if REGISTER
extern "C" void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_script_module(&table);
    // Named after the same plug-in: refused as a duplicate.
    host->register_script_module(&another);
}
#else
extern "C" SCRIPT_MODULE_TABLE* GetScriptModuleTable() {
    return NULL_TABLE ? nullptr : &table;
}
#endif
