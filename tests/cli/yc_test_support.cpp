/*
 * Builds what the conversion tests run on: noise frames and YC pictures from a seed, the list of
 * formats, the available kernel tables, and a converter tied to a thread pool that lives and ends
 * with it.
 */
#include "tests/cli/yc_test_support.h"

#include <random>

#include "tests/cli/cli_test_support.h"

Y4mFrame noise_y4m_frame(int w, int h, Chroma chroma, uint32_t seed) {
    Y4mFrame f;
    f.sizes = plane_sizes(w, h, chroma);
    f.data = noise_frame(f.sizes.frame_bytes(), seed);
    // Samples are stored low byte first, so masking the odd bytes with 3 keeps each word within 0
    // to 1023: FF FF becomes FF 03.
    if (f.sizes.sample_bytes == 2)
        for (size_t i = 1; i < f.data.size(); i += 2) f.data[i] &= 3;
    return f;
}

std::vector<Chroma> every_format() {
    std::vector<Chroma> out(std::begin(kAllFormats), std::end(kAllFormats));
    out.insert(out.end(), std::begin(kTenBitFormats), std::end(kTenBitFormats));
    return out;
}

std::vector<PIXEL_YC> noise_yc(int w, int h, uint32_t seed, bool extremes) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> y(-600, 4700), c(-2400, 2400), any(-32768, 32767), pick(0, 7);
    std::vector<PIXEL_YC> out(static_cast<size_t>(w) * h);
    for (PIXEL_YC &p : out) {
        const bool wild = extremes && pick(rng) == 0;
        p = PIXEL_YC{static_cast<short>(wild ? any(rng) : y(rng)),
                     static_cast<short>(wild ? any(rng) : c(rng)),
                     static_cast<short>(wild ? any(rng) : c(rng))};
    }
    return out;
}

TestConverter::TestConverter(const YcKernels *kernels, int threads) {
    // The pool comes first because the converter is given its address.
    start_pool(&pool, threads);
    start_converter(&converter, kernels, &pool);
}

// The body runs before the members are destroyed, so the pool is stopped while both still exist.
TestConverter::~TestConverter() { stop_pool(&pool); }

std::vector<const YcKernels *> runnable_kernels() {
    std::vector<const YcKernels *> out;
    for (const YcKernels *k : {sse2_yc_kernels(), avx2_yc_kernels()})
        if (k) out.push_back(k);
    return out;
}
