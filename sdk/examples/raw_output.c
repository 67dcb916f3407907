/* An output plug-in that writes the export as a tiny raw file (raw_format.inc), which the raw input
 * example reads back. */
#include "raw_format.inc"

#include <stdio.h>

#define AUDIO_CHUNK 48000

/* The order of the fields is the file format: field i lands at byte 4 + 4 * i, so audio_channels,
   field 6, is at 28, where read_header expects it. */
static bool write_header(FILE* file, const OUTPUT_INFO* info) {
    unsigned char header[RAW_HEADER_SIZE] = {'Z', 'R', 'A', 'W'};
    const int32_t fields[8] = {info->width,          info->height,       info->rate,
                               info->scale,          info->frame_count,  info->audio_rate,
                               info->audio_channels, info->audio_samples};
    for (int i = 0; i < 8; ++i)
        raw_put32(header + 4 + i * 4, (uint32_t)fields[i]);
    return fwrite(header, sizeof header, 1, file) == 1;
}

static bool write_frames(FILE* file, OUTPUT_INFO* info) {
    /* The size includes the row padding, so the host's rows are written in one piece without
       repacking. */
    const size_t size = (size_t)raw_frame_size((uint32_t)info->width, (uint32_t)info->height);
    info->func_set_progress(0, info->frame_count);
    for (int32_t frame = 0; frame < info->frame_count; ++frame) {
        /* Asked before each frame; an abort makes the whole export return false. */
        if (info->func_is_aborted())
            return false;
        const void* rows = info->func_get_video(frame, 0);
        if (!rows || fwrite(rows, size, 1, file) != 1)
            return false;
        info->func_set_progress(frame + 1, info->frame_count);
    }
    return true;
}

/* Asks for at most AUDIO_CHUNK samples at a time: 100000 samples go as 48000, 48000 and 4000 when
   each request is met in full. */
static bool write_samples(FILE* file, OUTPUT_INFO* info) {
    for (int32_t start = 0; start < info->audio_samples;) {
        int32_t length = info->audio_samples - start;
        if (length > AUDIO_CHUNK)
            length = AUDIO_CHUNK;
        int32_t read = 0;
        const void* samples = info->func_get_audio(start, length, &read, 1);
        /* Without progress the loop would never end, so an empty answer is a failure. */
        if (read <= 0)
            return false;
        if (fwrite(samples, (size_t)read * 4, 1, file) != 1)
            return false;
        /* Advances by what was delivered, so a short answer is continued at the first missing
           sample. */
        start += read;
    }
    return true;
}

static bool output(OUTPUT_INFO* info) {
    FILE* file = raw_open(info->save_path, "wb");
    if (!file)
        return false;
    /* The order of the calls is the order in the file, and the first failure skips the rest. */
    const bool written = write_header(file, info) && write_frames(file, info) && write_samples(file, info);
    /* Closing comes first so that it happens after a failed write too; its result counts because
       buffered data may fail only when flushed here. */
    return fclose(file) == 0 && written;
}

static OUTPUT_PLUGIN_TABLE table = {
    OUTPUT_PLUGIN_FLAG_VIDEO | OUTPUT_PLUGIN_FLAG_AUDIO,
    u"Raw writer",
    u"Raw file (*.zraw)\0*.zraw\0",
    u"Raw writer example",
    output,
    NULL,
    NULL,
};

ZELTO_PLUGIN_EXPORT OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void) {
    return &table;
}
