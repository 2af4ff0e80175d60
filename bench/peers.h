// The two scaling libraries the frame benchmark sets beside the plug-in, each
// doing the closest equivalent work: zimg (16-bit planes, Lanczos with 3 taps,
// the same sub-pixel crop through its active region) and libswscale
// (yuv444p16, Lanczos with parameter 3, the crop rounded to whole pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/scenarios.h"
#include "host/host_abi.h"

struct SwsContext;
struct zimg_filter_graph;

// Three planes of 16-bit samples.
struct Planes {
    int w = 0, h = 0;
    ptrdiff_t stride = 0;  // bytes, a multiple of 64
    uint16_t *data[3] = {};
    void allocate(int width, int height);
    uint16_t *line(int plane, int r) const {
        return reinterpret_cast<uint16_t *>(reinterpret_cast<char *>(data[plane]) + stride * r);
    }
    Planes() = default;
    ~Planes();
    Planes(const Planes &) = delete;
    Planes &operator=(const Planes &) = delete;
};

// The host's components as unsigned 16-bit samples (chroma offset by 32768).
void fill_planes(Planes *p, const std::vector<PIXEL_YC> &picture);
void copy_planes(Planes *to, const Planes &from);

// A filter graph for the scenario's sizes and margins, with its tmp buffer.
struct Zimg {
    zimg_filter_graph *graph = nullptr;
    void *tmp = nullptr;
    Zimg() = default;
    ~Zimg();
    Zimg(const Zimg &) = delete;
    Zimg &operator=(const Zimg &) = delete;
};
bool build_zimg(Zimg *z, const Scenario &s);
void run_zimg(const Zimg *z, const Planes &in, Planes *out);

// libswscale crops whole pixels only: the leading margin rounded down, the
// span to the nearest pixel.
struct Swscale {
    SwsContext *ctx = nullptr;
    int left = 0, top = 0, crop_h = 0;
    Swscale() = default;
    ~Swscale();
    Swscale(const Swscale &) = delete;
    Swscale &operator=(const Swscale &) = delete;
};
bool build_swscale(Swscale *sw, const Scenario &s);
void run_swscale(const Swscale *sw, const Planes &in, Planes *out);
