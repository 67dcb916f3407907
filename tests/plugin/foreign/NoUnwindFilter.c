/* A filter plug-in in C built without unwind tables: it hands set_image_data the size the test sets, so
 * an error of that callback must leave it by the host's guard, never by unwinding these frames. */
#include "plugin/PluginInterface.h"

/* Set by the tests: the size handed to set_image_data. */
int32_t imageWidth = 2;
int32_t imageHeight = 2;
/* Calls that went on past their callbacks. */
int32_t pastCallbacks = 0;

/* Room for the largest picture the tests hand back. */
static unsigned char pixels[16 * 16 * 4];

static bool proc_video(FILTER_PROC_VIDEO* video) {
    const int32_t width = video->object->width, height = video->object->height;
    if (width > 0 && height > 0 && (size_t)width * (size_t)height * 4 <= sizeof pixels)
        video->get_image_data(pixels);
    video->set_image_data(pixels, imageWidth, imageHeight);
    ++pastCallbacks;
    return true;
}

static FILTER_PLUGIN_TABLE table = {
    FILTER_PLUGIN_FLAG_VIDEO,
    u"No-unwind filter",
    NULL,
    u"No-unwind filter information",
    NULL,
    proc_video,
    NULL,
};

FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    return &table;
}
