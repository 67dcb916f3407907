/* A reader whose frames and sample frames are larger than their pixels and samples. A file named
 * "<width>x<height>.pad" has 24-bit rows followed by a tail as long as they, biSizeImage stating both,
 * and 24-bit stereo samples each in the high bytes of a 32-bit slot (nBlockAlign 8). A file
 * "<width>x<height>.huge" states a biSizeImage far past any frame and writes all of it when asked.
 * Writes go through the C library, so that a sanitizer sees them.
 * Frame f, row y (from the bottom), byte x: (f + y * 7 + x) & 0xFF; the tail is 0xEE.
 * Sample i of the file, left: (i % 4096 - 2048) * 2048; right: its negative. */
#include "plugin/PluginInterface.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kRate = 48000, kSeconds = 3 };

typedef struct PaddedFile {
    BITMAPINFOHEADER format;
    WAVEFORMATEX audio_format;
} PaddedFile;

static uint32_t stride(int32_t width) {
    return ((uint32_t)width * 3 + 3) & ~3u;
}

/* The size at the end of the name, "…/<width>x<height>.<ext>"; 0 when the name has none. */
static int parse_name(const char16_t* path, int32_t* width, int32_t* height, int* huge) {
    char name[512];
    size_t length = 0;
    for (; path[length] && length + 1 < sizeof name; ++length)
        name[length] = (char)path[length];
    name[length] = 0;
    const char* slash = strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    char extension[8] = {0};
    if (sscanf(base, "%dx%d.%7s", width, height, extension) != 3 || *width < 1 || *height < 1)
        return 0;
    *huge = strcmp(extension, "huge") == 0;
    return *huge || strcmp(extension, "pad") == 0;
}

static INPUT_HANDLE open_file(const char16_t* path) {
    int32_t width = 0, height = 0;
    int huge = 0;
    if (!parse_name(path, &width, &height, &huge))
        return NULL;
    PaddedFile* file = calloc(1, sizeof *file);
    if (!file)
        return NULL;
    file->format.biSize = sizeof file->format;
    file->format.biWidth = width;
    file->format.biHeight = height;
    file->format.biPlanes = 1;
    file->format.biBitCount = 24;
    file->format.biSizeImage = huge ? 0xFFFFFF00u : stride(width) * (uint32_t)height * 2;
    file->audio_format.wFormatTag = 1;
    file->audio_format.nChannels = 2;
    file->audio_format.nSamplesPerSec = kRate;
    file->audio_format.wBitsPerSample = 24;
    file->audio_format.nBlockAlign = 8;
    file->audio_format.nAvgBytesPerSec = kRate * 8;
    return file;
}

static bool close_file(INPUT_HANDLE handle) {
    free(handle);
    return true;
}

static bool info_get(INPUT_HANDLE handle, INPUT_INFO* info) {
    PaddedFile* file = handle;
    info->flag = INPUT_INFO_FLAG_VIDEO | INPUT_INFO_FLAG_AUDIO;
    info->rate = 30;
    info->scale = 1;
    info->n = 30 * kSeconds;
    info->format = &file->format;
    info->format_size = sizeof file->format;
    info->audio_n = kRate * kSeconds;
    info->audio_format = &file->audio_format;
    info->audio_format_size = sizeof file->audio_format;
    return true;
}

static int32_t read_video(INPUT_HANDLE handle, int32_t frame, void* buffer) {
    const PaddedFile* file = handle;
    const uint32_t size = file->format.biSizeImage;
    /* The whole frame the header states, then its rows. */
    memset(buffer, 0xEE, size);
    unsigned char* bytes = buffer;
    const uint32_t row = stride(file->format.biWidth);
    for (int32_t y = 0; y < file->format.biHeight; ++y)
        for (uint32_t x = 0; x < row; ++x)
            bytes[(uint32_t)y * row + x] = (unsigned char)(frame + y * 7 + (int32_t)x);
    return (int32_t)size;
}

static int32_t read_audio(INPUT_HANDLE handle, int32_t start, int32_t length, void* buffer) {
    (void)handle;
    int32_t* made = malloc((size_t)length * 8);
    if (!made)
        return 0;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t value = ((start + i) % 4096 - 2048) * 2048;
        made[2 * i] = (int32_t)((uint32_t)value << 8);
        made[2 * i + 1] = (int32_t)((uint32_t)-value << 8);
    }
    memcpy(buffer, made, (size_t)length * 8);
    free(made);
    return length;
}

static INPUT_PLUGIN_TABLE table = {
    INPUT_PLUGIN_FLAG_VIDEO | INPUT_PLUGIN_FLAG_AUDIO,
    u"Padded reader",
    u"Padded (*.pad)\0*.pad\0Huge (*.huge)\0*.huge\0",
    u"Padded reader information",
    open_file,
    close_file,
    info_get,
    read_video,
    read_audio,
    NULL,
    NULL,
    NULL,
};

INPUT_PLUGIN_TABLE* GetInputPluginTable(void) {
    return &table;
}
