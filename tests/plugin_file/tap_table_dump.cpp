// The tap tables of many random frames' axis plans, made by the plug-in's own
// plan and table code, one digest line per plan, and before them the raw
// kernel values (kernel_values.h). Natively and in the Windows build the lines
// must be the same: the kernel is where floating point could differ between
// builds, so this asserts bit-identical kernel values, normalised weights and
// 16.16 weights, over far larger geometry than whole frames can.
//
//   quenfel_tap_dump OUTPUT_FILE [--seed N] [--frames N]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filter/frame_proc.h"
#include "filter/key_crop.h"
#include "resample/axis_plan.h"
#include "resample/taps.h"
#include "tests/plugin_file/case_random.h"
#include "tests/plugin_file/check_log.h"
#include "tests/plugin_file/digest.h"
#include "tests/plugin_file/kernel_values.h"

static const int kLargest = 2048;

static void random_key(CaseRandom *r, int w, int h, KEY_CROP *key) {
    int32_t *whole[4] = {&key->top, &key->bottom, &key->left, &key->right};
    int32_t *frac[4] = {&key->top_frac, &key->bottom_frac, &key->left_frac, &key->right_frac};
    for (int edge = 0; edge < 4; ++edge) {
        const int dim = edge < 2 ? h : w;
        *whole[edge] = random_chance(r, 10) ? 0 : random_in(r, 0, random_chance(r, 90) ? dim * 2 / 5 : dim);
        *frac[edge] = random_in(r, 0, 99);
    }
}

static int random_length(CaseRandom *r) {
    const int kind = random_in(r, 0, 99);
    if (kind < 15) return random_in(r, 1, 16);
    if (kind < 30) return random_in(r, kLargest / 2, kLargest);
    return random_in(r, 1, kLargest);
}

// The normalised weights of every window of the plan, before truncation.
static uint64_t normalised_digest(const AXIS_PLAN *plan) {
    std::vector<double> row(static_cast<size_t>(plan->taps));
    uint64_t h = kDigestStart;
    for (int32_t i = 0; i < plan->out_len; ++i) {
        h = digest_add(h, sample_window(plan, i, row.data()));
        for (double w : row) h = digest_add(h, w);
    }
    return h;
}

// One plan's tables as a line; false when the plan was refused or its tables
// could not be had.
static bool log_plan(CheckLog *log, int frame, const char *axis, AXIS_PLAN *plan, long long *weights) {
    if (plan->taps == 0 || !alloc_tap_tables(plan)) return false;
    AXIS_PLAN *plans[1] = {plan};
    int32_t threads = 0;
    const bool built = build_taps_of(plans, 1, nullptr, &threads);
    uint64_t h = kDigestStart;
    int64_t sum = 0;
    for (int32_t i = 0; built && i < plan->out_len; ++i) {
        for (int32_t k = 0; k < plan->taps; ++k) {
            h = digest_add(digest_add(h, plan->weights[i][k]), plan->indices[i][k]);
            sum += plan->weights[i][k];
        }
    }
    free_tap_tables(plan);
    if (!built) return false;
    *weights += static_cast<long long>(plan->out_len) * plan->taps;
    log_line(
        log,
        format("plan %d %s src %d out %d crop_start %016llx crop_len %016llx taps %d weight_sum %lld "
               "digest %016llx normalised %016llx",
               frame, axis, plan->src_len, plan->out_len, bits_of(plan->crop_start), bits_of(plan->crop_len),
               plan->taps, static_cast<long long>(sum), static_cast<unsigned long long>(h),
               static_cast<unsigned long long>(normalised_digest(plan))));
    return true;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: quenfel_tap_dump OUTPUT_FILE [--seed N] [--frames N]\n");
        return 2;
    }
    unsigned long long seed = 20261222;
    int frames = 1000;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
    }
    CheckLog log;
    if (!open_log(&log, argv[1])) {
        std::fprintf(stderr, "quenfel_tap_dump: cannot write %s\n", argv[1]);
        return 2;
    }
    const int kernel_values = log_kernel_values(&log, seed);
    CaseRandom r{seed};
    int track[TRACK_COUNT] = {};
    FILTER fp{};
    fp.track = track;
    FILTER_PROC_INFO fpip{};
    long long weights = 0;
    int plans = 0;
    for (int frame = 0; frame < frames; ++frame) {
        fpip.w = random_length(&r);
        fpip.h = random_length(&r);
        track[TRACK_WIDTH] = random_length(&r);
        track[TRACK_HEIGHT] = random_length(&r);
        fpip.max_w = fpip.w > track[TRACK_WIDTH] ? fpip.w : track[TRACK_WIDTH];
        random_key(&r, fpip.w, fpip.h, &key_crop[0]);
        random_key(&r, fpip.w, fpip.h, &key_crop[1]);
        // a and b: at the start, inside, at the end of a selection, or outside.
        const int length = random_in(&r, 0, 500);
        const int a = random_chance(&r, 10) ? -1 : random_in(&r, 0, length);
        AXIS_PLAN plan_h, plan_v;
        plan_axes(&fp, &fpip, a, length - a, &plan_h, &plan_v);
        plans += log_plan(&log, frame, "h", &plan_h, &weights);
        plans += log_plan(&log, frame, "v", &plan_v, &weights);
    }
    const bool written = close_log(&log);
    std::printf("tap tables: %d kernel and sine values, %d plans, %lld weights and indices, digests in %s\n",
                kernel_values, plans, weights, argv[1]);
    return written ? 0 : 2;
}
