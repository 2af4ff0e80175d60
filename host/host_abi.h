// The host's records and services, declared from its published binary layout.
//
// On 32-bit Windows every member is 4 bytes and the offsets below are pinned by
// static assertions. Elsewhere (the native build used by tests and Linux hosts)
// the member order is the same, with the platform's pointer-sized types.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
typedef int32_t BOOL;
typedef uint32_t UINT;
typedef void *HWND;
typedef void *HINSTANCE;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#endif

// One pixel of the host's YC images: y 0..4096 nominal, cb/cr -2048..2048
// nominal; values outside occur and are carried unchanged.
struct PIXEL_YC {
    short y;
    short cb;
    short cr;
};

struct SYS_INFO {
    int flag;
    char *info;
    int filter_n;
    int min_w;
    int min_h;
    int max_w;
    int max_h;
    int max_frame;
    char *edit_name;
    char *project_name;
    char *output_name;
    int vram_w;
    int vram_h;
    int vram_yc_size;
    int vram_line_size;
    void *hfont;
    int build;
    int reserve[2];
};

struct FILTER_PROC_INFO {
    int flag;
    PIXEL_YC *ycp_edit;
    PIXEL_YC *ycp_temp;
    int w;
    int h;
    int max_w;  // pixels per buffer line
    int max_h;  // lines each buffer holds
    int frame;
    int frame_n;
    int org_w;
    int org_h;
    short *audiop;
    int audio_n;
    int audio_ch;
    void *pixelp;
    void *editp;
    int yc_size;
    int line_size;
    int reserve[8];
};

typedef void (*MULTI_THREAD_FUNC)(int thread_id, int thread_num, void *param1, void *param2);

// exec_multi_thread_func: runs func once on each of the host's worker threads
// and returns when all have finished.
typedef BOOL (*EXEC_MULTI_THREAD_FN)(MULTI_THREAD_FUNC func, void *param1, void *param2);

// The host's service table: 80 pointer-sized slots. Only the services the
// plug-in calls are typed; the rest hold their place.
struct EXFUNC {
    void *slots_0_20[21];
    BOOL (*filter_window_update)(void *fp);  // slot 21
    void *slots_22_27[6];
    BOOL (*get_select_frame)(void *editp, int *s, int *e);  // slot 28
    void *slots_29_39[11];
    BOOL (*get_sys_info)(void *editp, SYS_INFO *sip);  // slot 40
    void *slots_41_50[10];
    EXEC_MULTI_THREAD_FN exec_multi_thread_func;  // slot 51
    void *slots_52_79[28];
};

// The host builds a FILTER instance from the plug-in's FILTER_DLL record; both
// have the same members in the same order, so one declaration serves both.
struct FILTER {
    int flag;
    int x;
    int y;
    const char *name;
    int track_n;
    const char **track_name;
    int *track_default;
    int *track_s;  // slider minima
    int *track_e;  // slider maxima
    int check_n;
    const char **check_name;
    int *check_default;
    BOOL (*func_proc)(FILTER *fp, FILTER_PROC_INFO *fpip);
    BOOL (*func_init)(FILTER *fp);
    BOOL (*func_exit)(FILTER *fp);
    BOOL (*func_update)(FILTER *fp, int status);
    BOOL (*func_WndProc)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void *editp, FILTER *fp);
    int *track;  // current slider values (host)
    int *check;  // current check-box values (host)
    void *ex_data_ptr;
    int ex_data_size;
    const char *information;
    BOOL (*func_save_start)(FILTER *fp, int s, int e, void *editp);
    BOOL (*func_save_end)(FILTER *fp, void *editp);
    EXFUNC *exfunc;  // host service table (host)
    HWND hwnd;       // settings window (host)
    HINSTANCE dll_hinst;
    void *ex_data_def;
    BOOL (*func_is_saveframe)(FILTER *fp, void *editp, int saveno, int frame, int fps, int edit, int inter);
    BOOL (*func_project_load)(FILTER *fp, void *editp, void *data, int size);
    BOOL (*func_project_save)(FILTER *fp, void *editp, void *data, int *size);
    BOOL (*func_modify_title)(FILTER *fp, void *editp, int frame, char *title, int max_title);
    char *dll_path;
    int reserve[2];
};
typedef FILTER FILTER_DLL;

// Flags of FILTER_DLL::flag.
const int FILTER_FLAG_WINDOW_THICKFRAME = 0x2000;
const int FILTER_FLAG_WINDOW_SIZE = 0x4000;
const int FILTER_FLAG_EX_INFORMATION = 0x40000;

// func_update statuses: slider n moved is FILTER_UPDATE_STATUS_TRACK + n.
const int FILTER_UPDATE_STATUS_ALL = 0;
const int FILTER_UPDATE_STATUS_TRACK = 0x10000;
const int FILTER_UPDATE_STATUS_CHECK = 0x20000;

const UINT WM_FILTER_INIT = 0x400 + 103;  // WM_USER + 103

static_assert(sizeof(PIXEL_YC) == 6, "PIXEL_YC is three packed shorts");
static_assert(sizeof(EXFUNC) == 80 * sizeof(void *), "EXFUNC has 80 slots");
static_assert(offsetof(EXFUNC, filter_window_update) == 21 * sizeof(void *), "slot 21");
static_assert(offsetof(EXFUNC, get_select_frame) == 28 * sizeof(void *), "slot 28");
static_assert(offsetof(EXFUNC, get_sys_info) == 40 * sizeof(void *), "slot 40");
static_assert(offsetof(EXFUNC, exec_multi_thread_func) == 51 * sizeof(void *), "slot 51");

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(FILTER) == 140, "FILTER size");
static_assert(offsetof(FILTER, flag) == 0 && offsetof(FILTER, x) == 4 && offsetof(FILTER, y) == 8);
static_assert(offsetof(FILTER, name) == 12 && offsetof(FILTER, track_n) == 16);
static_assert(offsetof(FILTER, track_name) == 20 && offsetof(FILTER, track_default) == 24);
static_assert(offsetof(FILTER, track_s) == 28 && offsetof(FILTER, track_e) == 32);
static_assert(offsetof(FILTER, check_n) == 36 && offsetof(FILTER, check_name) == 40);
static_assert(offsetof(FILTER, check_default) == 44 && offsetof(FILTER, func_proc) == 48);
static_assert(offsetof(FILTER, func_init) == 52 && offsetof(FILTER, func_exit) == 56);
static_assert(offsetof(FILTER, func_update) == 60 && offsetof(FILTER, func_WndProc) == 64);
static_assert(offsetof(FILTER, track) == 68 && offsetof(FILTER, check) == 72);
static_assert(offsetof(FILTER, ex_data_ptr) == 76 && offsetof(FILTER, ex_data_size) == 80);
static_assert(offsetof(FILTER, information) == 84 && offsetof(FILTER, func_save_start) == 88);
static_assert(offsetof(FILTER, func_save_end) == 92 && offsetof(FILTER, exfunc) == 96);
static_assert(offsetof(FILTER, hwnd) == 100 && offsetof(FILTER, dll_hinst) == 104);
static_assert(offsetof(FILTER, ex_data_def) == 108 && offsetof(FILTER, func_is_saveframe) == 112);
static_assert(offsetof(FILTER, func_project_load) == 116);
static_assert(offsetof(FILTER, func_project_save) == 120);
static_assert(offsetof(FILTER, func_modify_title) == 124 && offsetof(FILTER, dll_path) == 128);
static_assert(offsetof(FILTER, reserve) == 132);

static_assert(sizeof(FILTER_PROC_INFO) == 104, "FILTER_PROC_INFO size");
static_assert(offsetof(FILTER_PROC_INFO, ycp_edit) == 4 && offsetof(FILTER_PROC_INFO, ycp_temp) == 8);
static_assert(offsetof(FILTER_PROC_INFO, w) == 12 && offsetof(FILTER_PROC_INFO, h) == 16);
static_assert(offsetof(FILTER_PROC_INFO, max_w) == 20 && offsetof(FILTER_PROC_INFO, max_h) == 24);
static_assert(offsetof(FILTER_PROC_INFO, frame) == 28 && offsetof(FILTER_PROC_INFO, frame_n) == 32);
static_assert(offsetof(FILTER_PROC_INFO, org_w) == 36 && offsetof(FILTER_PROC_INFO, org_h) == 40);
static_assert(offsetof(FILTER_PROC_INFO, audiop) == 44 && offsetof(FILTER_PROC_INFO, audio_n) == 48);
static_assert(offsetof(FILTER_PROC_INFO, audio_ch) == 52 && offsetof(FILTER_PROC_INFO, pixelp) == 56);
static_assert(offsetof(FILTER_PROC_INFO, editp) == 60 && offsetof(FILTER_PROC_INFO, yc_size) == 64);
static_assert(offsetof(FILTER_PROC_INFO, line_size) == 68 && offsetof(FILTER_PROC_INFO, reserve) == 72);

static_assert(sizeof(SYS_INFO) == 76, "SYS_INFO size");
static_assert(offsetof(SYS_INFO, info) == 4 && offsetof(SYS_INFO, filter_n) == 8);
static_assert(offsetof(SYS_INFO, min_w) == 12 && offsetof(SYS_INFO, min_h) == 16);
static_assert(offsetof(SYS_INFO, max_w) == 20 && offsetof(SYS_INFO, max_h) == 24);
static_assert(offsetof(SYS_INFO, max_frame) == 28 && offsetof(SYS_INFO, edit_name) == 32);
static_assert(offsetof(SYS_INFO, project_name) == 36 && offsetof(SYS_INFO, output_name) == 40);
static_assert(offsetof(SYS_INFO, vram_w) == 44 && offsetof(SYS_INFO, vram_h) == 48);
static_assert(offsetof(SYS_INFO, vram_yc_size) == 52 && offsetof(SYS_INFO, vram_line_size) == 56);
static_assert(offsetof(SYS_INFO, hfont) == 60 && offsetof(SYS_INFO, build) == 64);
static_assert(offsetof(SYS_INFO, reserve) == 68);

static_assert(sizeof(EXFUNC) == 320, "EXFUNC size");
#endif
