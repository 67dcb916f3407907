// An output plug-in whose misbehaviour the tests choose through the exported outputState; func_output
// runs the test's body. Its table is const (read-only memory) with CONST_TABLE and lacks its getter with
// NO_GETTER, and hands out none with NULL_TABLE.
#include "TestOutputState.h"
#include "TestPluginSupport.h"
#include "plugin/PluginInterface.h"

#ifndef NULL_TABLE
#define NULL_TABLE 0
#endif
#if CONST_TABLE
#define TABLE_CONST const
#else
#define TABLE_CONST
#endif

extern "C" {
TestOutput::State outputState;
}

namespace {

// False when the call is to fail; a fault and a throw leave it here.
bool behave(TestOutput::Call call) {
    return TestPlugin::behave(outputState.call == call, outputState.action);
}

bool output(OUTPUT_INFO* info) {
    ++outputState.outputs;
    if (!behave(TestOutput::Output))
        return false;
    return outputState.body ? outputState.body(info) : true;
}

const char16_t* configText() {
    ++outputState.configTexts;
    return behave(TestOutput::ConfigText) ? outputState.configText : nullptr;
}

[[maybe_unused]] TABLE_CONST OUTPUT_PLUGIN_TABLE table = {
    3,       u"" NAME " writer", u"Test file (*.tout)\0*.tout\0", u"" NAME " writer information", output,
    nullptr, configText};

} // namespace

#if !NO_GETTER
extern "C" OUTPUT_PLUGIN_TABLE* GetOutputPluginTable() {
    if (NULL_TABLE)
        return nullptr;
    return const_cast<OUTPUT_PLUGIN_TABLE*>(&table);
}
#endif
