// The groups of checks that drive a loaded plug-in through its record. They run
// in this order in one process, since the plug-in's ranges and keys persist.
#pragma once

#include <cstdint>

#include "filter/key_crop.h"
#include "host/filter_table.h"
#include "hostkit/stand_in_host.h"
#include "tests/plugin_file/check_log.h"

// The declared values of the eleven sliders.
struct DeclaredSlider {
    const char *name;
    int def;
    int min;
    int max;
};
extern const DeclaredSlider kDeclaredSliders[TRACK_COUNT];

// The slider ranges as declared, and as 0x467 sets them for a host whose
// frames are min_w x min_h to max_w x max_h.
void declared_ranges(int (*ranges)[2]);
void adapted_ranges(int (*ranges)[2], int min_w, int min_h, int max_w, int max_h);

// Checks the ranges that the instance's track_s and track_e arrays show now.
void check_ranges(CheckLog *log, const char *group, StandInHost *host, const int (*expected)[2]);

// The record itself: every member as declared, the same on every call.
void check_declaration(CheckLog *log, GET_FILTER_TABLE_FN get_filter_table);

// Window messages and statuses: 0x467 with and without get_sys_info.
void check_messages(CheckLog *log, StandInHost *host);

// Slider moves: the switch, both keys and the margin limit.
void check_slider_moves(CheckLog *log, StandInHost *host);

// Frames: fixed cases with known results, then `count` random cases.
void check_frames(CheckLog *log, StandInHost *host, uint64_t seed, int count);

// After a reload: declared ranges and zero keys again.
void check_fresh_state(CheckLog *log, StandInHost *host);
