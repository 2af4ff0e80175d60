/*
 * Initial slider settings; the four arrays share TRACK_ numbering, so a new slider needs an entry
 * in each.
 */
#include "filter/settings.h"

const char *slider_names[TRACK_COUNT] = {"switch", "top", "", "bottom", "", "left", "", "right", "", "width", "height"};
int slider_defaults[TRACK_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 320, 240};
int slider_min[TRACK_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32};
int slider_max[TRACK_COUNT] = {1, 1024, 99, 1024, 99, 1024, 99, 1024, 99, 1920, 1080};
