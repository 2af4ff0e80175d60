#include "host/filter_table.h"

#include "filter/frame_proc.h"
#include "filter/key_crop.h"
#include "filter/settings.h"

// Every member is spelled out: the filter has no check boxes, no init or exit
// callbacks, no extra data block and no save or project callbacks. The members
// the host fills in its own instance (track, check, exfunc, hwnd, dll_hinst,
// dll_path) stay null here.
static FILTER_DLL filter_table = {
    .flag = FILTER_FLAG_WINDOW_THICKFRAME | FILTER_FLAG_WINDOW_SIZE | FILTER_FLAG_EX_INFORMATION,
    .x = 320,
    .y = 320,
    .name = "Quenfel",
    .track_n = TRACK_COUNT,
    .track_name = slider_names,
    .track_default = slider_defaults,
    .track_s = slider_min,
    .track_e = slider_max,
    .check_n = 0,
    .check_name = nullptr,
    .check_default = nullptr,
    .func_proc = func_proc,
    .func_init = nullptr,
    .func_exit = nullptr,
    .func_update = func_update,
    .func_WndProc = func_WndProc,
    .track = nullptr,
    .check = nullptr,
    .ex_data_ptr = nullptr,
    .ex_data_size = 0,
    .information = "Quenfel ver 0.0 by Ubrin",
    .func_save_start = nullptr,
    .func_save_end = nullptr,
    .exfunc = nullptr,
    .hwnd = nullptr,
    .dll_hinst = nullptr,
    .ex_data_def = nullptr,
    .func_is_saveframe = nullptr,
    .func_project_load = nullptr,
    .func_project_save = nullptr,
    .func_modify_title = nullptr,
    .dll_path = nullptr,
    .reserve = {0, 0},
};

FILTER_DLL *QUENFEL_STDCALL GetFilterTable(void) { return &filter_table; }
