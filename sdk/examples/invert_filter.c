/* A filter plug-in that turns the object's colours towards their inverse and its sound down by the
 * same amount. */
#include "plugin/PluginInterface.h"

#include <stdlib.h>

/* Both callbacks divide this value by 100. From 0 to 100 the share stays within 0 to 1, which
   keeps the table entries of proc_video inside a byte. */
static FILTER_ITEM_TRACK amount = {u"track", u"Amount", 100.0, 0.0, 100.0, 1.0};
static void* items[] = {&amount, NULL};

static bool proc_video(FILTER_PROC_VIDEO* video) {
    const int32_t width = video->object->width, height = video->object->height;
    /* An empty object counts as done, and a negative size must not reach the casts to size_t
       below. */
    if (width <= 0 || height <= 0)
        return true;
    const size_t bytes = (size_t)width * (size_t)height * 4;
    unsigned char* pixels = malloc(bytes);
    if (!pixels)
        return false;
    video->get_image_data(pixels);
    /* One result per byte value, so the pixels take a look-up each instead of arithmetic in double. */
    const double share = amount.value / 100.0;
    unsigned char inverted[256];
    /* At 100 percent 0 becomes 255; at 25 percent 200 becomes 200 - 145 * 0.25 + 0.5 = 164.25,
       stored as 164. The 0.5 rounds, since the cast cuts off the fraction. */
    for (int value = 0; value < 256; ++value)
        inverted[value] = (unsigned char)(value + (255.0 - 2.0 * value) * share + 0.5);
    /* Four bytes a pixel; the fourth is written back as it was read. */
    for (size_t i = 0; i < bytes; i += 4) {
        pixels[i] = inverted[pixels[i]];
        pixels[i + 1] = inverted[pixels[i + 1]];
        pixels[i + 2] = inverted[pixels[i + 2]];
    }
    video->set_image_data(pixels, width, height);
    free(pixels);
    return true;
}

static bool proc_audio(FILTER_PROC_AUDIO* audio) {
    const int32_t count = audio->object->sample_num;
    if (count <= 0)
        return true;
    float* samples = malloc((size_t)count * sizeof *samples);
    if (!samples)
        return false;
    const float gain = (float)(1.0 - amount.value / 100.0);
    /* One buffer serves both channels, so each must be written back before the next is fetched. */
    for (int32_t channel = 0; channel < audio->object->channel_num && channel < 2; ++channel) {
        audio->get_sample_data(samples, channel);
        for (int32_t i = 0; i < count; ++i)
            samples[i] *= gain;
        audio->set_sample_data(samples, channel);
    }
    free(samples);
    return true;
}

static FILTER_PLUGIN_TABLE table = {
    FILTER_PLUGIN_FLAG_VIDEO | FILTER_PLUGIN_FLAG_AUDIO,
    u"Invert example",
    NULL,
    u"Invert filter example",
    items,
    proc_video,
    proc_audio,
};

ZELTO_PLUGIN_EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    return &table;
}
