/* An output plug-in in C built without unwind tables: it asks func_get_video for the format the test
 * sets, so an error of that callback must leave it by the host's guard, never by unwinding these
 * frames. */
#include "plugin/PluginInterface.h"

/* Set by the tests: the format asked for. */
uint32_t videoFormat = 0;
/* Calls that went on past their callbacks. */
int32_t pastCallbacks = 0;

static bool output(OUTPUT_INFO* info) {
    if (!info->func_get_video(0, videoFormat))
        return false;
    ++pastCallbacks;
    return true;
}

static OUTPUT_PLUGIN_TABLE table = {
    OUTPUT_PLUGIN_FLAG_VIDEO | OUTPUT_PLUGIN_FLAG_AUDIO,
    u"No-unwind writer",
    u"Test file (*.tout)\0*.tout\0",
    u"No-unwind writer information",
    output,
    NULL,
    NULL,
};

OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void) {
    return &table;
}
