/* An input plug-in that reads the tiny raw files of the raw output example (raw_format.inc): frames as
 * bottom-up BGR rows, sound as interleaved 16-bit stereo. */
#include "raw_format.inc"

#include <stdio.h>
#include <stdlib.h>

/* The state behind an INPUT_HANDLE: open_file allocates it, close_file closes the file and frees
   it. The two format structures live here because info_get hands out pointers to them, which hold
   only until close_file. */
typedef struct RAW_FILE {
    FILE* file;
    BITMAPINFOHEADER format;
    WAVEFORMATEX audio_format;
    uint32_t rate, scale, frames, samples;
    uint64_t frame_size;
} RAW_FILE;

/* Needs the file at its start. On false the caller still owns both the file and the structure. */
static bool read_header(RAW_FILE* raw) {
    unsigned char header[RAW_HEADER_SIZE];
    if (fread(header, sizeof header, 1, raw->file) != 1 || header[0] != 'Z' || header[1] != 'R' ||
        header[2] != 'A' || header[3] != 'W')
        return false;
    /* The limit of 16384 keeps the largest frame at 49152 * 16384 = 805306368 bytes, so its size
       fits biSizeImage and the int32_t that read_video returns. */
    const uint32_t width = raw_get32(header + 4), height = raw_get32(header + 8);
    if (width == 0 || width > 16384 || height == 0 || height > 16384 || raw_get32(header + 28) != 2)
        return false;
    raw->rate = raw_get32(header + 12);
    raw->scale = raw_get32(header + 16);
    raw->frames = raw_get32(header + 20);
    raw->samples = raw_get32(header + 32);
    /* Fields not set here stay zero from the calloc in open_file. */
    raw->format.biSize = sizeof raw->format;
    raw->format.biWidth = (int32_t)width;
    raw->format.biHeight = (int32_t)height;
    raw->format.biPlanes = 1;
    raw->format.biBitCount = 24;
    /* Rows include their padding: a width of 5 takes 16 bytes a row, not 15. */
    raw->frame_size = raw_frame_size(width, height);
    raw->format.biSizeImage = (uint32_t)raw->frame_size;
    raw->audio_format.wFormatTag = 1;
    raw->audio_format.nChannels = 2;
    raw->audio_format.nSamplesPerSec = raw_get32(header + 24);
    raw->audio_format.nBlockAlign = 4;
    raw->audio_format.nAvgBytesPerSec = raw->audio_format.nSamplesPerSec * 4;
    raw->audio_format.wBitsPerSample = 16;
    return true;
}

/* The calloc leaves the file pointer null until raw_open succeeds, so the shared cleanup below can
   tell which steps to undo. */
static INPUT_HANDLE open_file(const char16_t* file) {
    RAW_FILE* raw = calloc(1, sizeof *raw);
    if (raw)
        raw->file = raw_open(file, "rb");
    if (raw && raw->file && read_header(raw))
        return raw;
    if (raw && raw->file)
        fclose(raw->file);
    free(raw);
    return NULL;
}

static bool close_file(INPUT_HANDLE ih) {
    RAW_FILE* raw = ih;
    fclose(raw->file);
    free(raw);
    return true;
}

static bool info_get(INPUT_HANDLE ih, INPUT_INFO* info) {
    RAW_FILE* raw = ih;
    info->flag = INPUT_INFO_FLAG_VIDEO | INPUT_INFO_FLAG_AUDIO;
    info->rate = (int32_t)raw->rate;
    info->scale = (int32_t)raw->scale;
    info->n = (int32_t)raw->frames;
    info->format = &raw->format;
    info->format_size = sizeof raw->format;
    info->audio_n = (int32_t)raw->samples;
    info->audio_format = &raw->audio_format;
    info->audio_format_size = sizeof raw->audio_format;
    return true;
}

/* Returns the bytes stored in buf, or 0 for a frame out of range, a failed seek or an incomplete
   frame. */
static int32_t read_video(INPUT_HANDLE ih, int32_t frame, void* buf) {
    RAW_FILE* raw = ih;
    if (frame < 0 || (uint32_t)frame >= raw->frames)
        return 0;
    /* Frames have one fixed size, so the position is computed: with 32-byte frames, frame 2 starts
       at 36 + 2 * 32 = 100. */
    if (fseek(raw->file, (long)(RAW_HEADER_SIZE + raw->frame_size * (uint64_t)frame), SEEK_SET) != 0)
        return 0;
    return fread(buf, raw->frame_size, 1, raw->file) == 1 ? (int32_t)raw->frame_size : 0;
}

/* Start, length and the result count stereo samples of 4 bytes, not bytes. */
static int32_t read_audio(INPUT_HANDLE ih, int32_t start, int32_t length, void* buf) {
    RAW_FILE* raw = ih;
    if (start < 0 || length <= 0 || (uint32_t)start >= raw->samples)
        return 0;
    /* A request past the end is shortened: start 900 and length 200 of 1000 samples give 100. The
       check above keeps the subtraction from wrapping. */
    if ((uint32_t)length > raw->samples - (uint32_t)start)
        length = (int32_t)(raw->samples - (uint32_t)start);
    /* The sound follows the last frame, so its position depends on the frame count in the header. */
    const uint64_t at = RAW_HEADER_SIZE + raw->frame_size * raw->frames + (uint64_t)start * 4;
    if (fseek(raw->file, (long)at, SEEK_SET) != 0)
        return 0;
    return (int32_t)fread(buf, 4, (size_t)length, raw->file);
}

static INPUT_PLUGIN_TABLE table = {
    INPUT_PLUGIN_FLAG_VIDEO | INPUT_PLUGIN_FLAG_AUDIO,
    u"Raw reader",
    u"Raw file (*.zraw)\0*.zraw\0",
    u"Raw reader example",
    open_file,
    close_file,
    info_get,
    read_video,
    read_audio,
    NULL,
    NULL,
    NULL,
};

ZELTO_PLUGIN_EXPORT INPUT_PLUGIN_TABLE* GetInputPluginTable(void) {
    return &table;
}
