/* The tiny raw file of the raw output and raw input examples, and what both of them need to handle it:
 *   "ZRAW", then eight little-endian uint32: width, height, rate, scale, frames, sample rate,
 *   channels (2), samples;
 *   then every frame as bottom-up BGR rows, each padded to a multiple of 4 bytes;
 *   then the samples as interleaved 16-bit stereo.
 * Not part of the plug-in interface: a plug-in of its own format has its own such code. */
#ifndef RAW_FORMAT_H
#define RAW_FORMAT_H

#include "plugin/PluginInterface.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define RAW_HEADER_SIZE 36

static inline uint32_t raw_get32(const unsigned char* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static inline void raw_put32(unsigned char* at, uint32_t value) {
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
    at[2] = (unsigned char)(value >> 16);
    at[3] = (unsigned char)(value >> 24);
}

/* The bytes of one frame: rows of 3 bytes a pixel, padded to a multiple of 4. */
static inline uint64_t raw_frame_size(uint32_t width, uint32_t height) {
    return (((uint64_t)width * 3 + 3) & ~(uint64_t)3) * height;
}

/* Opens the host's UTF-16 path, converted to UTF-8 for fopen; null when it cannot. */
static inline FILE* raw_open(const char16_t* path, const char* mode) {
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
    FILE* file = fopen(out, mode);
    free(out);
    return file;
}

#endif
