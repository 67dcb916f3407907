/* The interface a plug-in library is built against, in C. A plug-in is a shared library whose
 * extension names its kind (zex2, zef2, zei2, zeo2, mod2); the host finds these exports by name. */
#ifndef ZELTO_PLUGIN_INTERFACE_H
#define ZELTO_PLUGIN_INTERFACE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/* Handed to InitializePlugin; the project file records the same number as its version. */
#define ZELTO_HOST_VERSION 2001801u

/* The tables of each kind, laid out for 64-bit with natural alignment. */
typedef struct HOST_APP_TABLE HOST_APP_TABLE;
typedef struct FILTER_PLUGIN_TABLE FILTER_PLUGIN_TABLE;
typedef struct INPUT_PLUGIN_TABLE INPUT_PLUGIN_TABLE;
typedef struct OUTPUT_PLUGIN_TABLE OUTPUT_PLUGIN_TABLE;
typedef struct SCRIPT_MODULE_TABLE SCRIPT_MODULE_TABLE;

/* An entry point the host looks up by name. The declarations at the end of this header carry it, so a
 * plug-in's definitions of them are exported even from a library built with -fvisibility=hidden; put it
 * on the definitions too, to say so where they stand. */
#if defined(__GNUC__) || defined(__clang__)
#define ZELTO_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define ZELTO_PLUGIN_EXPORT
#endif

/* Layouts are checked by both languages at every build of host and plug-in. */
#ifdef __cplusplus
#define ZELTO_LAYOUT(condition) static_assert(condition, #condition)
#else
#define ZELTO_LAYOUT(condition) _Static_assert(condition, #condition)
#endif

/* Types of the tables. Texts are UTF-16 (char16_t) unless a member says UTF-8; bool is one byte.
 * A window is an X11 window id; an instance is the plug-in's dlopen handle. Every name this header
 * gives a type that other systems' headers also define starts with ZELTO_; the shorter names the tables
 * are described with follow below, unless ZELTO_PLUGIN_NO_WINDOWS_NAMES is defined before this header
 * (for a plug-in that includes another header defining them). */
typedef uint32_t ZELTO_DWORD;
typedef uint64_t ZELTO_HWND;
typedef void* ZELTO_HINSTANCE;
ZELTO_LAYOUT(sizeof(bool) == 1);
ZELTO_LAYOUT(sizeof(char16_t) == 2);
ZELTO_LAYOUT(sizeof(void*) == 8);

/* ---- General plug-ins, edit sections and project data ---- */

/* An object of the project; valid while it is on a layer. */
typedef void* OBJECT_HANDLE;

typedef struct OBJECT_FRAME_INFO {
    int32_t start;
    int32_t end;
} OBJECT_FRAME_INFO;

typedef struct OBJECT_LAYER_FRAME {
    int32_t layer;
    int32_t start;
    int32_t end;
} OBJECT_LAYER_FRAME;

/* The current scene, filled at the start of each edit section. */
typedef struct EDIT_INFO {
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t sample_rate;
    int32_t frame;
    int32_t layer;
    int32_t frame_max;
    int32_t layer_max;
} EDIT_INFO;

/* Valid only during the edit section's callback; returned texts until the next such call. */
typedef struct EDIT_SECTION {
    EDIT_INFO* info;
    OBJECT_HANDLE(*create_object_from_alias)
    (const char* alias, int32_t layer, int32_t frame, int32_t length);
    OBJECT_HANDLE (*find_object)(int32_t layer, int32_t frame);
    OBJECT_FRAME_INFO (*deprecated_get_object_frame_info)(OBJECT_HANDLE object);
    OBJECT_LAYER_FRAME (*get_object_layer_frame)(OBJECT_HANDLE object);
    const char* (*get_object_alias)(OBJECT_HANDLE object);
    const char* (*get_object_item_value)(OBJECT_HANDLE object, const char16_t* effect, const char16_t* item);
    bool (*set_object_item_value)(OBJECT_HANDLE object, const char16_t* effect, const char16_t* item,
                                  const char* value);
    bool (*move_object)(OBJECT_HANDLE object, int32_t layer, int32_t frame);
    void (*delete_object)(OBJECT_HANDLE object);
    OBJECT_HANDLE (*get_focus_object)(void);
    void (*set_focus_object)(OBJECT_HANDLE object);
    void (*output_log)(const char16_t* text);
} EDIT_SECTION;

/* Valid only inside a project load or save handler; keys and values UTF-8. */
typedef struct PROJECT_FILE {
    const char* (*get_param_string)(const char* key);
    void (*set_param_string)(const char* key, const char* value);
    bool (*get_param_binary)(const char* key, void* data, int32_t size);
    void (*set_param_binary)(const char* key, const void* data, int32_t size);
    void (*clear_params)(void);
} PROJECT_FILE;

/* Runs func on the UI thread as one edit section; false when it cannot run now. Any thread. */
typedef struct EDIT_HANDLE {
    bool (*call_edit_section)(void (*func)(EDIT_SECTION* edit));
} EDIT_HANDLE;

/* Handed to RegisterPlugin; its functions work only while RegisterPlugin runs. */
struct HOST_APP_TABLE {
    void (*set_plugin_information)(const char16_t* information);
    void (*register_input_plugin)(INPUT_PLUGIN_TABLE* table);
    void (*register_output_plugin)(OUTPUT_PLUGIN_TABLE* table);
    void (*register_filter_plugin)(FILTER_PLUGIN_TABLE* table);
    void (*register_script_module)(SCRIPT_MODULE_TABLE* table);
    void (*register_import_menu)(const char16_t* name, void (*func)(EDIT_SECTION* edit));
    void (*register_export_menu)(const char16_t* name, void (*func)(EDIT_SECTION* edit));
    void (*register_window_client)(const char16_t* name, ZELTO_HWND window);
    EDIT_HANDLE* (*create_edit_handle)(void);
    void (*register_project_load_handler)(void (*func)(PROJECT_FILE* project));
    void (*register_project_save_handler)(void (*func)(PROJECT_FILE* project));
};

ZELTO_LAYOUT(sizeof(OBJECT_FRAME_INFO) == 8);
ZELTO_LAYOUT(offsetof(OBJECT_FRAME_INFO, end) == 4);
ZELTO_LAYOUT(sizeof(OBJECT_LAYER_FRAME) == 12);
ZELTO_LAYOUT(offsetof(OBJECT_LAYER_FRAME, start) == 4);
ZELTO_LAYOUT(offsetof(OBJECT_LAYER_FRAME, end) == 8);
ZELTO_LAYOUT(sizeof(EDIT_INFO) == 36);
ZELTO_LAYOUT(offsetof(EDIT_INFO, height) == 4);
ZELTO_LAYOUT(offsetof(EDIT_INFO, rate) == 8);
ZELTO_LAYOUT(offsetof(EDIT_INFO, scale) == 12);
ZELTO_LAYOUT(offsetof(EDIT_INFO, sample_rate) == 16);
ZELTO_LAYOUT(offsetof(EDIT_INFO, frame) == 20);
ZELTO_LAYOUT(offsetof(EDIT_INFO, layer) == 24);
ZELTO_LAYOUT(offsetof(EDIT_INFO, frame_max) == 28);
ZELTO_LAYOUT(offsetof(EDIT_INFO, layer_max) == 32);
ZELTO_LAYOUT(sizeof(EDIT_SECTION) == 104);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, create_object_from_alias) == 8);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, find_object) == 16);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, deprecated_get_object_frame_info) == 24);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, get_object_layer_frame) == 32);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, get_object_alias) == 40);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, get_object_item_value) == 48);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, set_object_item_value) == 56);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, move_object) == 64);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, delete_object) == 72);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, get_focus_object) == 80);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, set_focus_object) == 88);
ZELTO_LAYOUT(offsetof(EDIT_SECTION, output_log) == 96);
ZELTO_LAYOUT(sizeof(PROJECT_FILE) == 40);
ZELTO_LAYOUT(offsetof(PROJECT_FILE, set_param_string) == 8);
ZELTO_LAYOUT(offsetof(PROJECT_FILE, get_param_binary) == 16);
ZELTO_LAYOUT(offsetof(PROJECT_FILE, set_param_binary) == 24);
ZELTO_LAYOUT(offsetof(PROJECT_FILE, clear_params) == 32);
ZELTO_LAYOUT(sizeof(EDIT_HANDLE) == 8);
ZELTO_LAYOUT(sizeof(HOST_APP_TABLE) == 88);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_input_plugin) == 8);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_output_plugin) == 16);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_filter_plugin) == 24);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_script_module) == 32);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_import_menu) == 40);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_export_menu) == 48);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_window_client) == 56);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, create_edit_handle) == 64);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_project_load_handler) == 72);
ZELTO_LAYOUT(offsetof(HOST_APP_TABLE, register_project_save_handler) == 80);

/* ---- End of general plug-ins ---- */

/* ---- Filter, input and output plug-ins: their tables and the records the host hands them ---- */

/* The header of a device-independent bitmap. biCompression is 0 for RGB or a FourCC in
 * little-endian byte order (ZELTO_FOURCC below). */
typedef struct ZELTO_BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} ZELTO_BITMAPINFOHEADER;

/* A sound format; wFormatTag 1 is integer PCM, 3 IEEE float. Packed: 18 bytes. */
#pragma pack(push, 1)
typedef struct ZELTO_WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} ZELTO_WAVEFORMATEX;
#pragma pack(pop)

#ifndef ZELTO_PLUGIN_NO_WINDOWS_NAMES
typedef ZELTO_DWORD DWORD;
typedef ZELTO_HWND HWND;
typedef ZELTO_HINSTANCE HINSTANCE;
typedef ZELTO_BITMAPINFOHEADER BITMAPINFOHEADER;
typedef ZELTO_WAVEFORMATEX WAVEFORMATEX;
#endif

/* Image formats other than RGB rows (format 0: 3 bytes B, G, R a pixel, rows bottom-up, each padded to a
 * multiple of 4 bytes): a FourCC, its four characters in little-endian byte order. */
#define ZELTO_FOURCC(a, b, c, d)                                                                             \
    ((ZELTO_DWORD)(uint8_t)(a) | ((ZELTO_DWORD)(uint8_t)(b) << 8) | ((ZELTO_DWORD)(uint8_t)(c) << 16) |      \
     ((ZELTO_DWORD)(uint8_t)(d) << 24))
#define ZELTO_FOURCC_YUY2 ZELTO_FOURCC('Y', 'U', 'Y', '2') /* 4 bytes a pair of pixels, rows top-down */
#define ZELTO_FOURCC_PA64 ZELTO_FOURCC('P', 'A', '6', '4') /* 8 bytes a pixel: 16-bit R G B A, top-down */
#define ZELTO_FOURCC_HF64 ZELTO_FOURCC('H', 'F', '6', '4') /* 8 bytes a pixel: half-float RGBA, top-down */
#define ZELTO_FOURCC_YC48 ZELTO_FOURCC('Y', 'C', '4', '8') /* 6 bytes a pixel: 16-bit Y Cb Cr, top-down */

/* Filter plug-ins (*.zef2). */

#define FILTER_PLUGIN_FLAG_VIDEO 1
#define FILTER_PLUGIN_FLAG_AUDIO 2
#define FILTER_PLUGIN_FLAG_INPUT 4 /* an object of its own instead of a filter */

typedef struct SCENE_INFO {
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t sample_rate;
} SCENE_INFO;

/* The object a call works on; the fields of the other medium stay 0. */
typedef struct OBJECT_INFO {
    int64_t id;
    int32_t frame;       /* from the object's start */
    int32_t frame_total; /* the object's length in frames */
    double time;         /* seconds from the object's start */
    double time_total;
    int32_t width; /* video: the picture's size */
    int32_t height;
    int64_t sample_index; /* audio: the block's first sample from the object's start */
    int64_t sample_total;
    int32_t sample_num; /* audio: samples and channels of the block */
    int32_t channel_num;
    int64_t effect_id;
} OBJECT_INFO;

/* Pictures travel as rows of R, G, B, A bytes (straight colour), top row first, width * 4 bytes
 * each without gaps. */
typedef struct FILTER_PROC_VIDEO {
    const SCENE_INFO* scene;
    const OBJECT_INFO* object;
    void (*get_image_data)(void* buffer);
    void (*set_image_data)(const void* buffer, int32_t width, int32_t height);
} FILTER_PROC_VIDEO;

/* Sound travels as sample_num floats of one channel (0 left, else right). */
typedef struct FILTER_PROC_AUDIO {
    const SCENE_INFO* scene;
    const OBJECT_INFO* object;
    void (*get_sample_data)(float* buffer, int32_t channel);
    void (*set_sample_data)(const float* buffer, int32_t channel);
} FILTER_PROC_AUDIO;

/* Item records: each starts with its type text and its name. The host writes the current value
 * into `value` before every call, so the records must stay writable while the plug-in is loaded. */
typedef struct FILTER_ITEM_TRACK { /* type u"track" */
    const char16_t* type;
    const char16_t* name;
    double value;
    double min;
    double max;
    double step;
} FILTER_ITEM_TRACK;

typedef struct FILTER_ITEM_CHECK { /* type u"check" */
    const char16_t* type;
    const char16_t* name;
    bool value;
} FILTER_ITEM_CHECK;

typedef struct FILTER_ITEM_COLOR { /* type u"color" */
    const char16_t* type;
    const char16_t* name;
    int32_t value; /* 0xRRGGBB */
} FILTER_ITEM_COLOR;

typedef struct FILTER_ITEM_SELECT_ITEM {
    const char16_t* name; /* null ends the list */
    int32_t value;
} FILTER_ITEM_SELECT_ITEM;

typedef struct FILTER_ITEM_SELECT { /* type u"select" */
    const char16_t* type;
    const char16_t* name;
    int32_t value;
    const FILTER_ITEM_SELECT_ITEM* list;
} FILTER_ITEM_SELECT;

typedef struct FILTER_ITEM_FILE { /* type u"file" */
    const char16_t* type;
    const char16_t* name;
    const char16_t* value; /* the host's copy of the path, valid until the next call */
    const char16_t* filefilter;
} FILTER_ITEM_FILE;

struct FILTER_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;        /* the effect's name */
    const char16_t* label;       /* its menu category; null for the default */
    const char16_t* information; /* names the plug-in in reports */
    void** items;                /* item records, ended by a null pointer; null for none */
    bool (*func_proc_video)(FILTER_PROC_VIDEO* video);
    bool (*func_proc_audio)(FILTER_PROC_AUDIO* audio);
};

/* Input plug-ins (*.zei2). */

#define INPUT_PLUGIN_FLAG_VIDEO 1
#define INPUT_PLUGIN_FLAG_AUDIO 2
#define INPUT_PLUGIN_FLAG_CONCURRENT 0x10 /* the host may call it from several threads at once */
#define INPUT_PLUGIN_FLAG_MULTI_TRACK 0x20

#define INPUT_INFO_FLAG_VIDEO 1
#define INPUT_INFO_FLAG_AUDIO 2
#define INPUT_INFO_FLAG_TIME_TO_FRAME 0x10

typedef struct INPUT_INFO {
    int32_t flag;
    int32_t rate;
    int32_t scale;
    int32_t n; /* frames */
    ZELTO_BITMAPINFOHEADER* format;
    int32_t format_size;
    int32_t audio_n; /* samples */
    ZELTO_WAVEFORMATEX* audio_format;
    int32_t audio_format_size;
} INPUT_INFO;

typedef void* INPUT_HANDLE;

struct INPUT_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;
    const char16_t* filefilter; /* pairs of description and patterns, each ended by a zero, then a zero */
    const char16_t* information;
    INPUT_HANDLE (*func_open)(const char16_t* file);
    bool (*func_close)(INPUT_HANDLE ih);
    bool (*func_info_get)(INPUT_HANDLE ih, INPUT_INFO* info);
    /* Frames as DIB rows of the format; sound as interleaved samples of the audio format. */
    int32_t (*func_read_video)(INPUT_HANDLE ih, int32_t frame, void* buf);
    int32_t (*func_read_audio)(INPUT_HANDLE ih, int32_t start, int32_t length, void* buf);
    bool (*func_config)(ZELTO_HWND window, ZELTO_HINSTANCE dll);
    /* type 0 video, 1 audio; index -1 asks for the number of tracks. */
    int32_t (*func_set_track)(INPUT_HANDLE ih, int32_t type, int32_t index);
    int32_t (*func_time_to_frame)(INPUT_HANDLE ih, double time);
};

/* Output plug-ins (*.zeo2). */

#define OUTPUT_PLUGIN_FLAG_VIDEO 1
#define OUTPUT_PLUGIN_FLAG_AUDIO 2

/* The export the host hands to func_output; the callbacks act on it and only during that call, on
 * its thread. */
typedef struct OUTPUT_INFO {
    int32_t flag;
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t frame_count;
    int32_t audio_rate;
    int32_t audio_channels;
    int32_t audio_samples;
    const char16_t* save_path;
    /* The frame's DIB rows in the format (0 for BGR bottom-up, else a FourCC), valid until the next
     * call. */
    void* (*func_get_video)(int32_t frame, ZELTO_DWORD format);
    /* Interleaved stereo of tag 1 (16-bit) or 3 (float); *read_count gets the samples delivered. */
    void* (*func_get_audio)(int32_t start, int32_t length, int32_t* read_count, ZELTO_DWORD format);
    bool (*func_is_aborted)(void);
    void (*func_set_progress)(int32_t now, int32_t total);
    void (*func_set_buffer_size)(int32_t video_size, int32_t audio_size);
} OUTPUT_INFO;

struct OUTPUT_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;
    const char16_t* filefilter;
    const char16_t* information;
    bool (*func_output)(OUTPUT_INFO* info);
    bool (*func_config)(ZELTO_HWND window, ZELTO_HINSTANCE dll);
    const char16_t* (*func_get_config_text)(void);
};

/* The layouts the host relies on. */
ZELTO_LAYOUT(sizeof(ZELTO_BITMAPINFOHEADER) == 40);
ZELTO_LAYOUT(offsetof(ZELTO_BITMAPINFOHEADER, biBitCount) == 14);
ZELTO_LAYOUT(offsetof(ZELTO_BITMAPINFOHEADER, biCompression) == 16);
ZELTO_LAYOUT(offsetof(ZELTO_BITMAPINFOHEADER, biClrImportant) == 36);
ZELTO_LAYOUT(sizeof(ZELTO_WAVEFORMATEX) == 18);
ZELTO_LAYOUT(offsetof(ZELTO_WAVEFORMATEX, nSamplesPerSec) == 4);
ZELTO_LAYOUT(offsetof(ZELTO_WAVEFORMATEX, nBlockAlign) == 12);
ZELTO_LAYOUT(offsetof(ZELTO_WAVEFORMATEX, wBitsPerSample) == 14);
ZELTO_LAYOUT(offsetof(ZELTO_WAVEFORMATEX, cbSize) == 16);
ZELTO_LAYOUT(ZELTO_FOURCC_YUY2 == 0x32595559u);

ZELTO_LAYOUT(sizeof(SCENE_INFO) == 20);
ZELTO_LAYOUT(offsetof(SCENE_INFO, sample_rate) == 16);
ZELTO_LAYOUT(sizeof(OBJECT_INFO) == 72);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, frame) == 8);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, frame_total) == 12);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, time) == 16);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, time_total) == 24);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, width) == 32);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, height) == 36);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, sample_index) == 40);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, sample_total) == 48);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, sample_num) == 56);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, channel_num) == 60);
ZELTO_LAYOUT(offsetof(OBJECT_INFO, effect_id) == 64);
ZELTO_LAYOUT(sizeof(FILTER_PROC_VIDEO) == 32);
ZELTO_LAYOUT(offsetof(FILTER_PROC_VIDEO, get_image_data) == 16);
ZELTO_LAYOUT(offsetof(FILTER_PROC_VIDEO, set_image_data) == 24);
ZELTO_LAYOUT(sizeof(FILTER_PROC_AUDIO) == 32);
ZELTO_LAYOUT(offsetof(FILTER_PROC_AUDIO, get_sample_data) == 16);
ZELTO_LAYOUT(offsetof(FILTER_PROC_AUDIO, set_sample_data) == 24);
ZELTO_LAYOUT(sizeof(FILTER_ITEM_TRACK) == 48);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_TRACK, value) == 16);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_TRACK, step) == 40);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_CHECK, value) == 16);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_COLOR, value) == 16);
ZELTO_LAYOUT(sizeof(FILTER_ITEM_SELECT_ITEM) == 16);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_SELECT_ITEM, value) == 8);
ZELTO_LAYOUT(sizeof(FILTER_ITEM_SELECT) == 32);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_SELECT, value) == 16);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_SELECT, list) == 24);
ZELTO_LAYOUT(sizeof(FILTER_ITEM_FILE) == 32);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_FILE, value) == 16);
ZELTO_LAYOUT(offsetof(FILTER_ITEM_FILE, filefilter) == 24);
ZELTO_LAYOUT(sizeof(FILTER_PLUGIN_TABLE) == 56);
ZELTO_LAYOUT(offsetof(FILTER_PLUGIN_TABLE, name) == 8);
ZELTO_LAYOUT(offsetof(FILTER_PLUGIN_TABLE, label) == 16);
ZELTO_LAYOUT(offsetof(FILTER_PLUGIN_TABLE, information) == 24);
ZELTO_LAYOUT(offsetof(FILTER_PLUGIN_TABLE, items) == 32);
ZELTO_LAYOUT(offsetof(FILTER_PLUGIN_TABLE, func_proc_video) == 40);
ZELTO_LAYOUT(offsetof(FILTER_PLUGIN_TABLE, func_proc_audio) == 48);

ZELTO_LAYOUT(sizeof(INPUT_INFO) == 48);
ZELTO_LAYOUT(offsetof(INPUT_INFO, n) == 12);
ZELTO_LAYOUT(offsetof(INPUT_INFO, format) == 16);
ZELTO_LAYOUT(offsetof(INPUT_INFO, format_size) == 24);
ZELTO_LAYOUT(offsetof(INPUT_INFO, audio_n) == 28);
ZELTO_LAYOUT(offsetof(INPUT_INFO, audio_format) == 32);
ZELTO_LAYOUT(offsetof(INPUT_INFO, audio_format_size) == 40);
ZELTO_LAYOUT(sizeof(INPUT_PLUGIN_TABLE) == 96);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, name) == 8);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, filefilter) == 16);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, information) == 24);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, func_open) == 32);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, func_close) == 40);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, func_info_get) == 48);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, func_read_video) == 56);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, func_read_audio) == 64);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, func_config) == 72);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, func_set_track) == 80);
ZELTO_LAYOUT(offsetof(INPUT_PLUGIN_TABLE, func_time_to_frame) == 88);

ZELTO_LAYOUT(sizeof(OUTPUT_INFO) == 88);
ZELTO_LAYOUT(offsetof(OUTPUT_INFO, frame_count) == 20);
ZELTO_LAYOUT(offsetof(OUTPUT_INFO, audio_samples) == 32);
ZELTO_LAYOUT(offsetof(OUTPUT_INFO, save_path) == 40);
ZELTO_LAYOUT(offsetof(OUTPUT_INFO, func_get_video) == 48);
ZELTO_LAYOUT(offsetof(OUTPUT_INFO, func_get_audio) == 56);
ZELTO_LAYOUT(offsetof(OUTPUT_INFO, func_is_aborted) == 64);
ZELTO_LAYOUT(offsetof(OUTPUT_INFO, func_set_progress) == 72);
ZELTO_LAYOUT(offsetof(OUTPUT_INFO, func_set_buffer_size) == 80);
ZELTO_LAYOUT(sizeof(OUTPUT_PLUGIN_TABLE) == 56);
ZELTO_LAYOUT(offsetof(OUTPUT_PLUGIN_TABLE, name) == 8);
ZELTO_LAYOUT(offsetof(OUTPUT_PLUGIN_TABLE, filefilter) == 16);
ZELTO_LAYOUT(offsetof(OUTPUT_PLUGIN_TABLE, information) == 24);
ZELTO_LAYOUT(offsetof(OUTPUT_PLUGIN_TABLE, func_output) == 32);
ZELTO_LAYOUT(offsetof(OUTPUT_PLUGIN_TABLE, func_config) == 40);
ZELTO_LAYOUT(offsetof(OUTPUT_PLUGIN_TABLE, func_get_config_text) == 48);

/* Script modules (*.mod2): functions that scripts reach through obj.module. */

/* Handed to a module function for the length of its call, on the script's thread. "index" is the
 * argument's 0-based position; an index outside the arguments reads 0, 0.0, null or false. Texts are
 * the script's own narrow texts, valid during the call. Each push adds one result; set_error ends the
 * call with that message once the function returns, and drops the results. */
typedef struct SCRIPT_MODULE_PARAM {
    int32_t (*get_param_num)(void);
    int32_t (*get_param_int)(int32_t index);
    double (*get_param_double)(int32_t index);
    const char* (*get_param_string)(int32_t index);
    void* (*get_param_data)(int32_t index);
    int32_t (*get_param_table_int)(int32_t index, const char* key);
    double (*get_param_table_double)(int32_t index, const char* key);
    const char* (*get_param_table_string)(int32_t index, const char* key);
    int32_t (*get_param_array_num)(int32_t index);
    int32_t (*get_param_array_int)(int32_t index, int32_t key); /* key 0 is the first element */
    double (*get_param_array_double)(int32_t index, int32_t key);
    const char* (*get_param_array_string)(int32_t index, int32_t key);
    void (*push_result_int)(int32_t value);
    void (*push_result_double)(double value);
    void (*push_result_string)(const char* value);
    void (*push_result_data)(void* value);
    void (*push_result_table_int)(const char** keys, int32_t* values, int32_t num);
    void (*push_result_table_double)(const char** keys, double* values, int32_t num);
    void (*push_result_table_string)(const char** keys, const char** values, int32_t num);
    void (*push_result_array_int)(int32_t* values, int32_t num);
    void (*push_result_array_double)(double* values, int32_t num);
    void (*push_result_array_string)(const char** values, int32_t num);
    void (*set_error)(const char* message);
    bool (*get_param_boolean)(int32_t index);
    void (*push_result_boolean)(bool value);
} SCRIPT_MODULE_PARAM;

/* One function; the name is read again at every obj.module, so it must stay valid while loaded. */
typedef struct SCRIPT_MODULE_FUNCTION {
    const char16_t* name; /* null ends the list */
    void (*func)(SCRIPT_MODULE_PARAM* param);
} SCRIPT_MODULE_FUNCTION;

struct SCRIPT_MODULE_TABLE {
    const char16_t* information;
    SCRIPT_MODULE_FUNCTION* functions; /* null for none */
};

ZELTO_LAYOUT(sizeof(SCRIPT_MODULE_PARAM) == 200);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_int) == 8);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_double) == 16);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_string) == 24);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_data) == 32);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_table_int) == 40);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_table_double) == 48);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_table_string) == 56);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_array_num) == 64);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_array_int) == 72);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_array_double) == 80);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_array_string) == 88);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_int) == 96);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_double) == 104);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_string) == 112);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_data) == 120);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_table_int) == 128);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_table_double) == 136);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_table_string) == 144);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_array_int) == 152);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_array_double) == 160);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_array_string) == 168);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, set_error) == 176);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, get_param_boolean) == 184);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_PARAM, push_result_boolean) == 192);
ZELTO_LAYOUT(sizeof(SCRIPT_MODULE_FUNCTION) == 16);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_FUNCTION, func) == 8);
ZELTO_LAYOUT(sizeof(SCRIPT_MODULE_TABLE) == 16);
ZELTO_LAYOUT(offsetof(SCRIPT_MODULE_TABLE, functions) == 8);
#ifdef __cplusplus
extern "C" {
#endif

/* Optional: called once after loading with ZELTO_HOST_VERSION; false refuses the load. */
ZELTO_PLUGIN_EXPORT bool InitializePlugin(uint32_t version);
/* Optional: called once before the library is unloaded. */
ZELTO_PLUGIN_EXPORT void UninitializePlugin(void);
/* Required for *.zex2: registers everything the general plug-in offers. */
ZELTO_PLUGIN_EXPORT void RegisterPlugin(HOST_APP_TABLE* host);
/* Required for *.zef2, *.zei2, *.zeo2 and *.mod2 in turn: the kind's table, read once. */
ZELTO_PLUGIN_EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable(void);
ZELTO_PLUGIN_EXPORT INPUT_PLUGIN_TABLE* GetInputPluginTable(void);
ZELTO_PLUGIN_EXPORT OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void);
ZELTO_PLUGIN_EXPORT SCRIPT_MODULE_TABLE* GetScriptModuleTable(void);

#ifdef __cplusplus
}
#endif

#endif
