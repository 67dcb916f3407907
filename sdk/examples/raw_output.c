/* An output plug-in that writes the export as a tiny raw file:
 *   "ZRAW", then eight little-endian uint32: width, height, rate, scale, frames, sample rate,
 *   channels (2), samples;
 *   then every frame as bottom-up BGR rows, each padded to a multiple of 4 bytes;
 *   then the samples as interleaved 16-bit stereo.
 * The raw input example reads it back. */
#include "plugin/PluginInterface.h"

#include <stdio.h>
#include <stdlib.h>

#define AUDIO_CHUNK 48000

static void put32(unsigned char* at, uint32_t value) {
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
    at[2] = (unsigned char)(value >> 16);
    at[3] = (unsigned char)(value >> 24);
}

/* The host's UTF-16 path as UTF-8 for fopen; null when it does not fit. */
static char* utf8_path(const char16_t* path) {
    size_t length = 0;
    while (path[length])
        ++length;
    char* out = malloc(length * 3 + 1);
    if (!out)
        return NULL;
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = path[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && path[i + 1] >= 0xDC00 && path[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00u);
            ++i;
        }
        if (c < 0x80) {
            out[n++] = (char)c;
        } else if (c < 0x800) {
            out[n++] = (char)(0xC0 | c >> 6);
            out[n++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[n++] = (char)(0xE0 | c >> 12);
            out[n++] = (char)(0x80 | (c >> 6 & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
        } else {
            out[n++] = (char)(0xF0 | c >> 18);
            out[n++] = (char)(0x80 | (c >> 12 & 0x3F));
            out[n++] = (char)(0x80 | (c >> 6 & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[n] = 0;
    return out;
}

static bool write_header(FILE* file, const OUTPUT_INFO* info) {
    unsigned char header[36] = {'Z', 'R', 'A', 'W'};
    const int32_t fields[8] = {info->width,          info->height,       info->rate,
                               info->scale,          info->frame_count,  info->audio_rate,
                               info->audio_channels, info->audio_samples};
    for (int i = 0; i < 8; ++i)
        put32(header + 4 + i * 4, (uint32_t)fields[i]);
    return fwrite(header, sizeof header, 1, file) == 1;
}

static bool write_frames(FILE* file, OUTPUT_INFO* info) {
    const size_t row = ((size_t)info->width * 3 + 3) & ~(size_t)3;
    const size_t size = row * (size_t)info->height;
    info->func_set_progress(0, info->frame_count);
    for (int32_t frame = 0; frame < info->frame_count; ++frame) {
        if (info->func_is_aborted())
            return false;
        const void* rows = info->func_get_video(frame, 0);
        if (!rows || fwrite(rows, size, 1, file) != 1)
            return false;
        info->func_set_progress(frame + 1, info->frame_count);
    }
    return true;
}

static bool write_samples(FILE* file, OUTPUT_INFO* info) {
    for (int32_t start = 0; start < info->audio_samples;) {
        int32_t length = info->audio_samples - start;
        if (length > AUDIO_CHUNK)
            length = AUDIO_CHUNK;
        int32_t read = 0;
        const void* samples = info->func_get_audio(start, length, &read, 1);
        if (read <= 0)
            return false;
        if (fwrite(samples, (size_t)read * 4, 1, file) != 1)
            return false;
        start += read;
    }
    return true;
}

static bool output(OUTPUT_INFO* info) {
    char* path = utf8_path(info->save_path);
    FILE* file = path ? fopen(path, "wb") : NULL;
    free(path);
    if (!file)
        return false;
    const bool written = write_header(file, info) && write_frames(file, info) && write_samples(file, info);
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

OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void) {
    return &table;
}
