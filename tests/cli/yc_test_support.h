// Pictures and converters for the tests of the conversions.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/yc/yc_convert.h"

const Chroma kAllFormats[] = {Chroma::c444,      Chroma::c422,      Chroma::c420jpeg, Chroma::c420,
                              Chroma::c420mpeg2, Chroma::c420paldv, Chroma::mono};
const Chroma kTenBitFormats[] = {Chroma::c444p10, Chroma::c422p10, Chroma::c420p10};
// The 8-bit formats, then the 10-bit ones.
std::vector<Chroma> every_format();

// A frame of noise in every plane: any 8-bit values, or any 10-bit ones.
Y4mFrame noise_y4m_frame(int w, int h, Chroma chroma, uint32_t seed);
// YC noise a little beyond the nominal ranges, as filters leave it; with
// `extremes`, one pixel in eight takes any 16-bit values at all.
std::vector<PIXEL_YC> noise_yc(int w, int h, uint32_t seed, bool extremes = false);

// A converter with its own pool of `threads` threads.
struct TestConverter {
    WorkerPool pool;
    YcConverter converter;
    TestConverter(const YcKernels *kernels, int threads);
    ~TestConverter();
    TestConverter(const TestConverter &) = delete;
    TestConverter &operator=(const TestConverter &) = delete;
};

// The kernel tables this processor runs: SSE2, and AVX2 when present.
std::vector<const YcKernels *> runnable_kernels();
