// Frames through func_proc: the host's side of the contract on every frame,
// cases whose result is known without computing it, and random cases whose
// output is recorded for comparing two builds.
#include <algorithm>
#include <cstring>

#include "tests/plugin_file/frame_cases.h"
#include "tests/plugin_file/plugin_checks.h"

// The host's frame limits while frames are processed.
static const int kMinSize = 16;
static const int kMaxW = 320;
static const int kMaxH = 240;

using Picture = std::vector<PIXEL_YC>;

static bool same_picture(const Picture &a, const Picture &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PIXEL_YC)) == 0;
}

// The sliders of each edge, in the edge order of KeyValues: top, bottom,
// left, right.
static const int kWholeSlider[4] = {TRACK_TOP, TRACK_BOTTOM, TRACK_LEFT, TRACK_RIGHT};
static const int kFracSlider[4] = {TRACK_TOP_FRAC, TRACK_BOTTOM_FRAC, TRACK_LEFT_FRAC, TRACK_RIGHT_FRAC};

// Sets one key through the sliders: the switch first, then all whole-pixel
// margins to 0 so that the margin limit judges the new values alone.
static void set_key(StandInHost *host, int which, const KeyValues &key) {
    move_slider(host, TRACK_SWITCH, which);
    for (int slider : kWholeSlider) move_slider(host, slider, 0);
    for (int edge = 0; edge < 4; ++edge) {
        move_slider(host, kWholeSlider[edge], key.whole[edge]);
        move_slider(host, kFracSlider[edge], key.frac[edge]);
    }
}

// The key the sliders show now, as "t12.34 b0.05 l... r...".
static std::string shown_key(const StandInHost *host) {
    const char edges[] = "tblr";
    std::string s;
    for (int edge = 0; edge < 4; ++edge)
        s += format("%s%c%d.%02d", edge ? " " : "", edges[edge], host->track[kWholeSlider[edge]],
                    host->track[kFracSlider[edge]]);
    return s;
}

// The out_w x out_h rectangle at (left, top) of an image of `stride` pixels per line.
static Picture crop(const PIXEL_YC *image, int stride, int top, int left, int out_w, int out_h) {
    Picture out;
    for (int r = 0; r < out_h; ++r)
        for (int c = 0; c < out_w; ++c)
            out.push_back(image[static_cast<size_t>(r + top) * stride + left + c]);
    return out;
}

// Runs one case as the host does and returns the picture it got back. The
// host's side of the contract is one check; the output goes into the log.
static Picture run_case(CheckLog *log, StandInHost *host, const FrameCase &c) {
    set_key(host, 0, c.keys[0]);
    const std::string key0 = shown_key(host);
    set_key(host, 1, c.keys[1]);
    const std::string key1 = shown_key(host);
    move_slider(host, TRACK_WIDTH, c.out_w);
    move_slider(host, TRACK_HEIGHT, c.out_h);
    host->select_s = c.select_s;
    host->select_e = c.select_e;
    host->fill_s = host->fill_e = c.selection_reported;
    host->select_result = c.selection_reported ? TRUE : FALSE;
    host->foreign_handles = 0;

    load_frame(host, c.w, c.h, c.frame, c.picture, c.second_buffer);
    const BOOL answer = run_func_proc(host);
    PIXEL_YC *edit = frame_buffer(host, c.second_buffer ? 1 : 0);
    PIXEL_YC *temp = frame_buffer(host, c.second_buffer ? 0 : 1);
    const FILTER_PROC_INFO &fpip = host->fpip;
    std::string faults;
    if (answer != 1) faults += format(" answered %d;", answer);
    if (fpip.w != host->track[TRACK_WIDTH] || fpip.h != host->track[TRACK_HEIGHT])
        faults += format(" frame is %dx%d, sliders say %dx%d;", fpip.w, fpip.h, host->track[TRACK_WIDTH],
                         host->track[TRACK_HEIGHT]);
    if (fpip.ycp_edit != edit || fpip.ycp_temp != temp) faults += " the buffers were left exchanged;";
    if (!guards_intact(host)) faults += " a write fell outside the buffers;";
    if (host->foreign_handles) faults += " a service got another edit handle or instance;";
    check(log, "frames." + c.name + ".host_contract", faults.empty(), faults);

    const int out_w = std::clamp(fpip.w, 0, host->max_w);
    const int out_h = std::clamp(fpip.h, 0, host->max_h);
    const std::string selection =
        c.selection_reported ? format("%d..%d", c.select_s, c.select_e) : "unreported";
    log_frame(log,
              format("frame %s src %dx%d at %d selection %s key0 %s key1 %s out %dx%d buffer %d",
                     c.name.c_str(), c.w, c.h, c.frame, selection.c_str(), key0.c_str(), key1.c_str(),
                     host->track[TRACK_WIDTH], host->track[TRACK_HEIGHT], c.second_buffer ? 1 : 0),
              edit, out_w, out_h, host->max_w);
    return crop(edit, host->max_w, 0, 0, out_w, out_h);
}

static const KeyValues kStartKey = {{12, 7, 20, 3}, {34, 5, 99, 50}};
static const KeyValues kEndKey = {{30, 2, 5, 40}, {0, 75, 5, 1}};

// Whole-pixel margins at unit scale keep exactly the rectangle inside them;
// with zero margins that is the frame itself, inside the selection or not.
struct KnownCrop {
    const char *name;
    int w;
    int h;
    PicturePattern pattern;
    int top, bottom, left, right;
    int frames[3];  // selection 100..200
};
static const KnownCrop kKnownCrops[] = {
    {"identity", 97, 61, kExtreme, 0, 0, 0, 0, {150, 50, 250}},
    {"whole_pixel_crop", 150, 100, kNoise, 3, 5, 7, 2, {100, 137, 200}},
};

static void check_known_crops(CheckLog *log, StandInHost *host, CaseRandom *r) {
    for (const KnownCrop &k : kKnownCrops) {
        FrameCase c;
        c.w = k.w;
        c.h = k.h;
        c.picture = make_picture(r, c.w, c.h, k.pattern);
        c.keys[0] = c.keys[1] = KeyValues{{k.top, k.bottom, k.left, k.right}, {0, 0, 0, 0}};
        c.out_w = c.w - k.left - k.right;
        c.out_h = c.h - k.top - k.bottom;
        c.select_s = 100;
        c.select_e = 200;
        const Picture expected = crop(c.picture.data(), c.w, k.top, k.left, c.out_w, c.out_h);
        for (int frame : k.frames) {
            c.frame = frame;
            c.name = format("%s_at_%d", k.name, frame);
            check(log, "frames." + c.name + ".is_the_rectangle",
                  same_picture(run_case(log, host, c), expected),
                  format("the output is not the %dx%d rectangle inside the margins", c.out_w, c.out_h));
        }
    }
}

// Outside the selection, or without a selection reported, nothing is cropped:
// the same as zero keys inside it. At the selection's ends the keys hold.
static void check_selection_places(CheckLog *log, StandInHost *host, CaseRandom *r) {
    FrameCase c;
    c.w = 180;
    c.h = 120;
    c.picture = make_picture(r, c.w, c.h, kEdges);
    c.keys[0] = kStartKey;
    c.keys[1] = kEndKey;
    c.out_w = 200;
    c.out_h = 90;
    c.select_s = 1000;
    c.select_e = 1060;

    c.name = "before_selection";
    c.frame = 990;
    const Picture before = run_case(log, host, c);
    c.name = "after_selection";
    c.frame = 1200;
    const Picture after = run_case(log, host, c);
    c.name = "selection_unreported";
    c.frame = 1030;
    c.selection_reported = false;
    const Picture unreported = run_case(log, host, c);
    c.selection_reported = true;
    c.name = "zero_keys_inside";
    c.keys[0] = c.keys[1] = KeyValues{};
    const Picture zero_keys = run_case(log, host, c);
    check(log, "frames.before_and_after_selection_alike", same_picture(before, after), "they differ");
    check(log, "frames.outside_selection_is_uncropped", same_picture(before, zero_keys),
          "a frame outside the selection differs from zero keys");
    check(log, "frames.unreported_selection_is_uncropped", same_picture(unreported, zero_keys),
          "a frame without a reported selection differs from zero keys");

    // (0 * start + 60 * end) / 60 at the last frame, (60 * end + 0 * end) / 60
    // at the first once the start key is the end key: the same margins.
    c.keys[0] = kStartKey;
    c.keys[1] = kEndKey;
    c.name = "end_of_selection";
    c.frame = 1060;
    const Picture at_end = run_case(log, host, c);
    c.keys[0] = kEndKey;
    c.name = "start_of_selection_with_end_key";
    c.frame = 1000;
    const Picture at_start = run_case(log, host, c);
    check(log, "frames.end_key_holds_at_last_frame", same_picture(at_end, at_start),
          "the last frame differs from the first with the end key as start key");
    check(log, "frames.keys_take_effect", !same_picture(at_end, zero_keys), "the end key did not crop");
}

void check_frames(CheckLog *log, StandInHost *host, uint64_t seed, int count) {
    set_host_limits(host, kMinSize, kMinSize, kMaxW, kMaxH);
    own_buffers(host);
    check_equal(log, "frames.init_answers_1", send_message(host, 0x467), 1);
    int ranges[TRACK_COUNT][2];
    adapted_ranges(ranges, kMinSize, kMinSize, kMaxW, kMaxH);
    check_ranges(log, "frames.init", host, ranges);

    CaseRandom r{seed};
    check_known_crops(log, host, &r);
    check_selection_places(log, host, &r);
    for (int i = 0; i < count; ++i) run_case(log, host, random_frame_case(&r, i, kMaxW, kMaxH));
}
