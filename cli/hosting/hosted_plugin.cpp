#include "cli/hosting/hosted_plugin.h"

#include <algorithm>
#include <string>

#include "cli/cli_error.h"
#include "cli/hosting/plugin_library.h"
#include "cli/keys/key_path.h"
#include "cli/output_file.h"
#include "cli/shown_text.h"
#include "filter/key_crop.h"

namespace {

const char *const kEdgeNames[4] = {"top", "bottom", "left", "right"};
// Each margin's sliders: whole pixels and hundredths.
const int kMarginSlider[4] = {TRACK_TOP, TRACK_BOTTOM, TRACK_LEFT, TRACK_RIGHT};
const int kHundredthsSlider[4] = {TRACK_TOP_FRAC, TRACK_BOTTOM_FRAC, TRACK_LEFT_FRAC, TRACK_RIGHT_FRAC};

std::string range_text(const StandInHost *host, int n) {
    return std::to_string(slider_lowest(host, n)) + " to " + std::to_string(slider_highest(host, n));
}

std::string size_text(int64_t w, int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The checks of set_key, before any slider moves: each margin within its
// slider's range (0, each slider's least and the key's default, is taken even
// where the limits leave a margin slider no room), and no two opposite whole
// margins adding up to more than the slider maximum, past which the plug-in
// would pull one back: an error here, not a silent change.
void check_key(const StandInHost *host, const KeyMargins &m, const std::string &given,
               const std::string &limits_origin) {
    for (int e = 0; e < 4; ++e) {
        const int n = kMarginSlider[e];
        if (m.whole[e] != 0 &&
            (m.whole[e] < slider_lowest(host, n) || m.whole[e] > slider_highest(host, n))) {
            const std::string margin = std::string("the ") + kEdgeNames[e] + " margin " + shown(m.given[e]);
            if (slider_highest(host, n) < slider_lowest(host, n))
                usage_error(given + ": " + margin + " does not fit: the largest frame, " + limits_origin +
                            ", leaves the margin sliders no room (they reach 3 pixels less than it)");
            usage_error(given + ": " + margin + " is outside the plug-in's range " + range_text(host, n) +
                        " (the largest frame less 3 pixels; the largest frame is " + limits_origin + ")");
        }
    }
    for (int e = 1; e < 4; e += 2) {
        const int64_t sum = int64_t{m.whole[e - 1]} + m.whole[e];
        if (m.whole[e] != 0 && sum > slider_highest(host, kMarginSlider[e]))
            usage_error(given + ": " + kEdgeNames[e - 1] + " " + std::to_string(m.whole[e - 1]) + " and " +
                        kEdgeNames[e] + " " + std::to_string(m.whole[e]) + " add up to " +
                        std::to_string(sum) + ", more than " +
                        std::to_string(slider_highest(host, kMarginSlider[e])) +
                        ", the most the plug-in allows for two opposite whole-pixel margins (it would pull " +
                        kEdgeNames[e] + " back to " +
                        std::to_string(std::max(slider_lowest(host, kMarginSlider[e]),
                                                slider_highest(host, kMarginSlider[e]) - m.whole[e - 1])) +
                        ")");
    }
}

// Sets one key through the sliders: the switch, then each margin and its
// hundredths. Of two opposite margins, one that shrinks is moved first, so
// that the plug-in never sees the pair, half old and half new, past its limit.
void set_key(StandInHost *host, int key, const KeyMargins &m, const std::string &given,
             const std::string &limits_origin) {
    check_key(host, m, given, limits_origin);
    move_slider(host, TRACK_SWITCH, key);
    for (int pair = 0; pair < 4; pair += 2) {
        const bool second_first = m.whole[pair + 1] < host->track[kMarginSlider[pair + 1]];
        for (int k = 0; k < 2; ++k) {
            const int e = pair + (k == 0 ? second_first : !second_first);
            const int n = kMarginSlider[e];
            const int got = move_slider(host, n, m.whole[e]);
            if (got != m.whole[e])
                usage_error(given + ": the plug-in pulled the " + kEdgeNames[e] + " margin " +
                            std::to_string(m.whole[e]) + " back to " + std::to_string(got));
            move_slider(host, kHundredthsSlider[e], m.frac[e]);
        }
    }
}

// One size slider. The output defaults to the input's size, which the
// default limits hold, so --size is named only when it was given.
void set_size(StandInHost *host, int n, int value, const char *what, const RunPlan &plan) {
    if (value < slider_lowest(host, n) || value > slider_highest(host, n))
        usage_error(plan.size_origin + ": the " + what + " " + std::to_string(value) +
                    " is outside the plug-in's range " + range_text(host, n) +
                    " (the host's smallest and largest frame; the largest is " + plan.limits_origin + ")");
    move_slider(host, n, value);
}

// The frame buffers hold the larger input or output side each way; they
// are refused past the largest frame before any is taken.
void check_buffers(const RunPlan &plan, const ClipSource &source) {
    if (frame_within_limits(plan.buffer_w, plan.buffer_h)) return;
    const Y4mHeader &in = source.header;
    const std::string pixels = std::to_string(int64_t{plan.buffer_w} * plan.buffer_h) +
                               " pixels, more than the " + frame_limit_text() + " quenfel handles";
    if (!plan.size_given)
        fail(source.name + ": frames of " + size_text(in.width, in.height) + " have " + pixels);
    const std::string given = "--size " + size_text(plan.out_w, plan.out_h) + ": ";
    if (!frame_within_limits(plan.out_w, plan.out_h))
        usage_error(given + "frames of that size have " + pixels);
    usage_error(given + "with the input's " + size_text(in.width, in.height) +
                " frames, the frame buffers take " + size_text(plan.buffer_w, plan.buffer_h) + ", " + pixels);
}

}  // namespace

void host_plugin(const RunPlan &plan, const ClipSource &source, HostedPlugin *p) {
    const FILTER_DLL *record = load_plugin(plan.plugin_path, &p->file);
    {
        EndingSignalsHeld held;  // the pool's threads hold them for good
        start_pool(&p->workers, plan.threads);
    }
    StandInHost *host = &p->host;
    start_host(host, record, p->file.path, plan.max_w, plan.max_h, plan.buffer_w, plan.buffer_h, &p->workers);
    host->select_s = plan.select_s;
    host->select_e = plan.select_e;
    set_size(host, TRACK_WIDTH, plan.out_w, "width", plan);
    set_size(host, TRACK_HEIGHT, plan.out_h, "height", plan);
    check_buffers(plan, source);
    // Keys not given stay as the plug-in starts them, at zero.
    if (!plan.start.margins.text.empty())
        set_key(host, 0, plan.start.margins, plan.start.where, plan.limits_origin);
    if (!plan.end.margins.text.empty())
        set_key(host, 1, plan.end.margins, plan.end.where, plan.limits_origin);
    // A path's keys are set frame by frame (follow_path); each is checked now,
    // before anything is written.
    for (const PathKey &k : plan.path) check_key(host, k.margins, k.where, plan.limits_origin);
}

void follow_path(const RunPlan &plan, HostedPlugin *p, int64_t n, int64_t total, int *frame, int *frame_n) {
    const PathPlace place = place_on_path(plan.path, plan.ease, n, total);
    StandInHost *host = &p->host;
    // The keys are moved only when the stretch changes, as a user would.
    if (place.start_key != p->start_key) {
        const PathKey &key = plan.path[place.start_key];
        set_key(host, 0, key.margins, key.where, plan.limits_origin);
        p->start_key = place.start_key;
    }
    if (place.end_key >= 0 && place.end_key != p->end_key) {
        const PathKey &key = plan.path[place.end_key];
        set_key(host, 1, key.margins, key.where, plan.limits_origin);
        p->end_key = place.end_key;
    }
    host->select_s = place.select_s;
    host->select_e = place.select_e;
    *frame = place.frame;
    *frame_n = place.frame_n;
}
