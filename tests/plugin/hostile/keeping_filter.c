/* A filter that keeps the records of its first calls and works through them ever after, and that
 * rewrites sample_num to four times the block before it asks for the samples, into a buffer that large
 * (or hands no buffer for an empty block).
 * It inverts the colours and halves the sound. It counts the calls whose kept record told another
 * picture size than the call's own, and the samples the host wrote past the block. */
#include "plugin/PluginInterface.h"

#include <stdlib.h>
#include <string.h>

int32_t keeping_video_calls;
int32_t keeping_audio_calls;
int32_t keeping_stale_sizes;
int32_t keeping_samples_past_block;

static FILTER_PROC_VIDEO* kept_video;
static FILTER_PROC_AUDIO* kept_audio;

static bool proc_video(FILTER_PROC_VIDEO* video) {
    if (!kept_video)
        kept_video = video;
    ++keeping_video_calls;
    const int32_t width = kept_video->object->width, height = kept_video->object->height;
    if (width != video->object->width || height != video->object->height)
        ++keeping_stale_sizes;
    if (width <= 0 || height <= 0)
        return true;
    const size_t bytes = (size_t)width * (size_t)height * 4;
    unsigned char* pixels = malloc(bytes);
    if (!pixels)
        return false;
    kept_video->get_image_data(pixels);
    for (size_t i = 0; i < bytes; i += 4) {
        pixels[i] = (unsigned char)(255 - pixels[i]);
        pixels[i + 1] = (unsigned char)(255 - pixels[i + 1]);
        pixels[i + 2] = (unsigned char)(255 - pixels[i + 2]);
    }
    kept_video->set_image_data(pixels, width, height);
    free(pixels);
    return true;
}

static bool proc_audio(FILTER_PROC_AUDIO* audio) {
    if (!kept_audio)
        kept_audio = audio;
    ++keeping_audio_calls;
    OBJECT_INFO* object = (OBJECT_INFO*)kept_audio->object;
    const int32_t count = object->sample_num;
    if (count <= 0) {
        /* An empty block: no buffer to hand over either. */
        kept_audio->get_sample_data(NULL, 0);
        kept_audio->set_sample_data(NULL, 0);
        return true;
    }
    object->sample_num = count * 4;
    const float untouched = 12345.0f;
    float* samples = malloc((size_t)count * 4 * sizeof *samples);
    if (!samples)
        return false;
    for (int32_t channel = 0; channel < 2; ++channel) {
        for (int32_t i = 0; i < count * 4; ++i)
            samples[i] = untouched;
        kept_audio->get_sample_data(samples, channel);
        for (int32_t i = count; i < count * 4; ++i)
            keeping_samples_past_block += samples[i] != untouched;
        for (int32_t i = 0; i < count; ++i)
            samples[i] *= 0.5f;
        kept_audio->set_sample_data(samples, channel);
    }
    free(samples);
    return true;
}

static FILTER_PLUGIN_TABLE table = {
    FILTER_PLUGIN_FLAG_VIDEO | FILTER_PLUGIN_FLAG_AUDIO,
    u"Keeping filter",
    NULL,
    u"Keeping filter information",
    NULL,
    proc_video,
    proc_audio,
};

FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    return &table;
}
