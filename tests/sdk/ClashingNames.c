/* A reader whose other headers define the Windows type names their own way: with
 * ZELTO_PLUGIN_NO_WINDOWS_NAMES the interface's prefixed names stand beside them. */
typedef unsigned long DWORD;
typedef void* HWND;
typedef int HINSTANCE;
struct BITMAPINFOHEADER {
    char other;
};
typedef struct WAVEFORMATEX {
    char other;
} WAVEFORMATEX;

#define ZELTO_PLUGIN_NO_WINDOWS_NAMES
#include "plugin/PluginInterface.h"

#include <string.h>

/* Two by two pixels at 16 bits each take 2 * 2 * 2 = 8 bytes, the image size that read_video fills
   and returns. */
static ZELTO_BITMAPINFOHEADER format = {sizeof format, 2, 2, 1, 16, ZELTO_FOURCC_YUY2, 8, 0, 0, 0, 0};
/* Two channels of 16 bits make a block of 4 bytes, and 48000 blocks a second make 192000 bytes. */
static ZELTO_WAVEFORMATEX audio_format = {1, 2, 48000, 192000, 4, 16, 0};
/* No file is opened: the address of this static is the non-null handle given out for any path. */
static int file_marker;

static INPUT_HANDLE open_file(const char16_t* path) {
    (void)path;
    return &file_marker;
}

static bool close_file(INPUT_HANDLE handle) {
    (void)handle;
    return true;
}

static bool info_get(INPUT_HANDLE handle, INPUT_INFO* info) {
    (void)handle;
    info->flag = INPUT_INFO_FLAG_VIDEO | INPUT_INFO_FLAG_AUDIO;
    info->rate = 30;
    info->scale = 1;
    info->n = 1;
    /* Both formats are handed out by address, so they are statics that outlive this call. */
    info->format = &format;
    info->format_size = sizeof format;
    info->audio_n = 48000;
    info->audio_format = &audio_format;
    info->audio_format_size = sizeof audio_format;
    return true;
}

static int32_t read_video(INPUT_HANDLE handle, int32_t frame, void* buffer) {
    (void)handle;
    (void)frame;
    /* In YUY2 a byte of 0x80 is middle luma or neutral chroma, so the picture is plain grey. */
    memset(buffer, 0x80, format.biSizeImage);
    return (int32_t)format.biSizeImage;
}

static int32_t read_audio(INPUT_HANDLE handle, int32_t start, int32_t length, void* buffer) {
    (void)handle;
    (void)start;
    /* The length counts sample blocks, not bytes: 100 blocks clear 400 bytes. */
    memset(buffer, 0, (size_t)length * audio_format.nBlockAlign);
    return length;
}

static bool config(ZELTO_HWND window, ZELTO_HINSTANCE dll) {
    (void)window;
    (void)dll;
    return false;
}

static INPUT_PLUGIN_TABLE table = {
    INPUT_PLUGIN_FLAG_VIDEO | INPUT_PLUGIN_FLAG_AUDIO,
    u"Clashing names reader",
    u"Clashing (*.clash)\0*.clash\0",
    u"Clashing names reader",
    open_file,
    close_file,
    info_get,
    read_video,
    read_audio,
    config,
    NULL,
    NULL,
};

ZELTO_PLUGIN_EXPORT INPUT_PLUGIN_TABLE* GetInputPluginTable(void) {
    /* Declared after the include, these show that the file's own type names still stand and can be
       used there. */
    DWORD own = 0;
    HWND window = NULL;
    HINSTANCE instance = 0;
    struct BITMAPINFOHEADER header = {0};
    WAVEFORMATEX wave = {0};
    (void)own, (void)window, (void)instance, (void)header, (void)wave;
    return &table;
}
