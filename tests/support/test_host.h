// A stand-in for the host, for driving the plug-in's callbacks in tests: a FILTER
// instance with slider values and a service table, and a frame record whose two
// buffers sit between guard zones that must never change.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "filter/key_crop.h"
#include "host/host_abi.h"

struct TestHost {
    // What get_select_frame reports. fill_selection false leaves the
    // out-parameters untouched; select_result is its return value.
    int select_s = 0;
    int select_e = 0;
    bool fill_selection = true;
    BOOL select_result = TRUE;

    int window_updates = 0;  // calls of filter_window_update
    bool has_sys_info = true;
    SYS_INFO sys_info{};

    int track[TRACK_COUNT] = {};
    EXFUNC exfunc{};
    FILTER filter{};
    FILTER_PROC_INFO fpip{};

    // Two buffers of max_w * max_h pixels, each between guard zones.
    std::vector<PIXEL_YC> storage[2];

    TestHost(int max_w, int max_h);
    ~TestHost();
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    // The buffer that is ycp_edit now, as the two buffers were laid out.
    PIXEL_YC *buffer(int n) { return storage[n].data() + guard_pixels; }
    bool guards_intact() const;

    // Sets the frame record for a w x h frame at `frame` and fills ycp_edit.
    void load_frame(int w, int h, int frame, const std::vector<PIXEL_YC> &pixels);
    // The w x h picture that ycp_edit holds now, without the line padding.
    std::vector<PIXEL_YC> picture() const;
    BOOL process();  // func_proc on this host's instance and record

    static const int guard_pixels = 64;
};

// Pixels of a w x h picture: smooth detail plus noise in the host's nominal
// range (y 0..4096, cb/cr -2048..2048), negative chroma included.
std::vector<PIXEL_YC> test_picture(int w, int h, uint32_t seed);

bool same_pixels(const std::vector<PIXEL_YC> &a, const std::vector<PIXEL_YC> &b);
