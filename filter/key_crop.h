// The two key settings and the slider numbers that edit them: what the
// plug-in and every program that drives its sliders share.
#pragma once

#include <cstdint>

// One key setting: margins in whole pixels plus hundredths (0..99) of a pixel.
struct KEY_CROP {
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
    int32_t top_frac;
    int32_t bottom_frac;
    int32_t left_frac;
    int32_t right_frac;
};

// key_crop[0] is the start key, key_crop[1] the end key; both zero at load.
extern KEY_CROP key_crop[2];

// Slider numbers of the settings window.
enum {
    TRACK_SWITCH = 0,
    TRACK_TOP = 1,
    TRACK_TOP_FRAC = 2,
    TRACK_BOTTOM = 3,
    TRACK_BOTTOM_FRAC = 4,
    TRACK_LEFT = 5,
    TRACK_LEFT_FRAC = 6,
    TRACK_RIGHT = 7,
    TRACK_RIGHT_FRAC = 8,
    TRACK_WIDTH = 9,
    TRACK_HEIGHT = 10,
    TRACK_COUNT = 11
};
