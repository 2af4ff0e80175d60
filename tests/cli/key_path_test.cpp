// Paths of many keys: the curves, where each frame falls, the command's
// frames against a stand-in host set by hand, and the mistakes refused.
#include "cli/keys/key_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/keys/key.h"
#include "filter/key_crop.h"
#include "filter/settings.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/test_support.h"

namespace {

std::string q(const std::string &s) { return shell_quote(s); }
// Both the program's path and the file names go through a shell, so each is quoted before it is
// joined into the command line.
std::string cmd() { return q(quenfel_command()); }

// Margins are given in the order top, bottom, left, right and split into whole pixels and
// hundredths: 2.75 becomes 275, then 2 and 75. They must not be negative, since the remainder
// would then be negative too.
PathKey key_at(int frame, double t, double b, double l, double r) {
    PathKey k;
    k.frame = frame;
    const double m[4] = {t, b, l, r};
    for (int e = 0; e < 4; ++e) {
        // Rounding is needed because a product can fall just below its whole number: 0.29 * 100 is
        // 28.999... in a double and would be cut to 28.
        const int hundredths = static_cast<int>(std::lround(m[e] * 100));
        k.margins.whole[e] = hundredths / 100;
        k.margins.frac[e] = hundredths % 100;
    }
    return k;
}

// Both the expected and the reported margins are built through this one sum, which lets the tests
// compare them at the keys with exact equality.
double margin_of(const PathKey &k, int e) { return k.margins.whole[e] + k.margins.frac[e] * 0.01; }

// The plug-in's blend for what the command reports (see frame_proc.cpp).
double reported_margin(const std::vector<PathKey> &keys, const PathPlace &p, int e) {
    // a is the distance from the selection's start and b the distance to its end, and each weighs
    // the opposite key. Frame 15 of a selection 10 to 20 has a = b = 5, half of each margin.
    const int64_t a = int64_t{p.frame} - p.select_s, b = int64_t{p.select_e} - p.frame;
    const double e0 = margin_of(keys[p.start_key], e);
    // A held frame has a selection of one frame. Returning here avoids dividing 0 by 0, and also
    // keeps end_key, which is -1 for a hold, from being used as an index.
    if (a == 0 && b == 0) return e0;
    const double e1 = margin_of(keys[p.end_key], e);
    return (static_cast<double>(b) * e0 + static_cast<double>(a) * e1) / static_cast<double>(a + b);
}

// The margin meant for frame n, from the keys and the curve alone.
double intended_margin(const std::vector<PathKey> &keys, Ease ease, int64_t n, int e) {
    // Outside the keys the nearest one holds. These two returns also bound the search below: n is
    // then less than the last key's frame, so the loop stops before i + 1 runs off the end.
    if (n <= keys.front().frame) return margin_of(keys.front(), e);
    if (n >= keys.back().frame) return margin_of(keys.back(), e);
    size_t i = 0;
    while (keys[i + 1].frame <= n) ++i;
    // A frame that falls on a key belongs to the stretch that starts there, so t is 0 at it and
    // stays below 1 within a stretch.
    const double t = static_cast<double>(n - keys[i].frame) / (keys[i + 1].frame - keys[i].frame);
    // The curves are written out again here instead of calling ease_position, so that a mistake in
    // that function shows up as a deviation and is not repeated in the expected value.
    const double u = ease == Ease::in       ? t * t
                     : ease == Ease::out    ? 1 - (1 - t) * (1 - t)
                     : ease == Ease::in_out ? 3 * t * t - 2 * t * t * t
                                            : t;
    return margin_of(keys[i], e) + u * (margin_of(keys[i + 1], e) - margin_of(keys[i], e));
}

// The values follow from the formulas: at a quarter, in gives 0.25 * 0.25 = 0.0625, out gives 1 -
// 0.75 * 0.75 = 0.4375, and in-out gives 3/16 - 2/64 = 0.15625.
TEST(Ease, CurvesAtTheirEndsAndMiddle) {
    const struct {
        Ease ease;
        double quarter, middle, three_quarters;
    } cases[] = {
        {Ease::linear, 0.25, 0.5, 0.75},
        {Ease::in, 0.0625, 0.25, 0.5625},
        {Ease::out, 0.4375, 0.75, 0.9375},
        {Ease::in_out, 0.15625, 0.5, 0.84375},
    };
    for (const auto &c : cases) {
        // The ends are compared exactly, unlike the points between, because a move has to start
        // and finish on its keys without a rounding error.
        EXPECT_EQ(ease_position(c.ease, 0.0), 0.0);
        EXPECT_EQ(ease_position(c.ease, 1.0), 1.0);
        EXPECT_DOUBLE_EQ(ease_position(c.ease, 0.25), c.quarter);
        EXPECT_DOUBLE_EQ(ease_position(c.ease, 0.5), c.middle);
        EXPECT_DOUBLE_EQ(ease_position(c.ease, 0.75), c.three_quarters);
    }
}

// A Bezier curve's position against the Bezier itself: at its parameter s
// its point (x(s), y(s)), so that the position at time x(s) is y(s).
TEST(MoveCurve, BezierFollowsTheCurveItself) {
    // The third curve overshoots both ends. The last has control points almost at times 0 and 1
    // with positions far outside, so x(s) is nearly flat at its ends, where finding s from a time
    // is hardest.
    const char *texts[] = {"cubic-bezier(0.25,0.1,0.25,1)", "cubic-bezier(0.42,0,0.58,1)",
                           "cubic-bezier(0.3,-0.6,0.7,1.6)", "cubic-bezier(0.0001,10,0.9999,-10)"};
    for (const char *text : texts) {
        const MoveCurve curve = parse_curve("", text);
        ASSERT_TRUE(curve.bezier) << text;
        const double c[4] = {curve.x1, curve.y1, curve.x2, curve.y2};
        EXPECT_EQ(curve_position(curve, 0.0), 0.0) << text;
        EXPECT_EQ(curve_position(curve, 1.0), 1.0) << text;
        // The loop walks the parameter s and not the time, so both coordinates come straight from
        // the formula and the test needs no solver of its own.
        for (double s = 0.05; s < 1.0; s += 0.05) {
            const double r = 1 - s;
            // The curve runs from (0,0) to (1,1), so the first end point adds nothing and the last
            // adds s cubed. For cubic-bezier(0.42,0,0.58,1) at s = 0.5, x is 0.1575 + 0.2175 +
            // 0.125 = 0.5.
            const double x = 3 * r * r * s * c[0] + 3 * r * s * s * c[2] + s * s * s;
            const double y = 3 * r * r * s * c[1] + 3 * r * s * s * c[3] + s * s * s;
            EXPECT_NEAR(curve_position(curve, x), y, 1e-9) << text << " at s " << s;
        }
    }
    // The named curves are --ease's.
    for (const char *name : {"linear", "in", "out", "in-out"})
        EXPECT_EQ(curve_position(parse_curve("", name), 0.3), ease_position(parse_curve("", name).ease, 0.3))
            << name;
}

// A key's curve is that of the move leaving it; the rest follow --ease.
TEST(MoveCurve, EachMoveItsOwnCurve) {
    std::vector<PathKey> keys = {key_at(0, 0, 0, 0, 0), key_at(10, 8, 8, 16, 16), key_at(20, 0, 0, 30, 2)};
    keys[0].curve = parse_curve("", "cubic-bezier(0.25,0.1,0.25,1)");
    // The flag goes with the curve: a key without it, like the one at frame 10 here, follows
    // --ease for the move it starts.
    keys[0].curve_given = true;
    const int V = kVirtualFrames;
    // Frame 3 lies 0.3 of the way from frame 0 to frame 10. Its place must be the same under
    // linear and in-out, since the key's own curve overrides both.
    const double at_3 = curve_position(keys[0].curve, 0.3);
    const struct {
        Ease ease;
        int n;
        int select_e, frame;
    } cases[] = {
        {Ease::linear, 3, V, static_cast<int>(std::round(at_3 * V))},
        {Ease::in_out, 3, V, static_cast<int>(std::round(at_3 * V))},
        {Ease::linear, 15, 20, 15},  // --ease's
        {Ease::in, 15, V, V / 4},
    };
    // Frame 15 is halfway through the second move. Linear keeps the real selection and frame
    // number, while in reports a quarter of the virtual frames, 0.5 * 0.5.
    for (const auto &c : cases) {
        const PathPlace p = place_on_path(keys, c.ease, c.n, 30);
        EXPECT_EQ(p.select_e, c.select_e) << c.n;
        EXPECT_EQ(p.frame, c.frame) << c.n;
    }
    // A curve that goes past the next key stops at it, and one that goes back before the key at that key.
    keys[0].curve = parse_curve("", "cubic-bezier(0.5,3,0.5,3)");
    // Halfway, this curve's position is 2.375, which is held to 1 and so gives the last virtual
    // frame. The mirrored one below gives -2.125, held to 0. Without these limits the reported
    // frame would lie outside its selection.
    EXPECT_EQ(place_on_path(keys, Ease::linear, 5, 30).frame, V);
    keys[0].curve = parse_curve("", "cubic-bezier(0.5,-3,0.5,-3)");
    EXPECT_EQ(place_on_path(keys, Ease::linear, 5, 30).frame, 0);
}

// Keys at 10, 20 and 40 of a 50-frame clip: the selection and frame number
// that each frame is reported with.
TEST(KeyPath, EachFrameIsPlacedInItsStretch) {
    const std::vector<PathKey> keys = {key_at(10, 0, 0, 0, 0), key_at(20, 8, 8, 16, 16),
                                       key_at(40, 0, 0, 30, 2)};
    const int V = kVirtualFrames;
    // The wanted values are, in order, start key, end key, selection start, selection end, frame
    // and number of frames. A linear stretch is reported in the clip's own frames; an eased one as
    // a selection 0 to V in a clip of V + 1 frames, with the curve's position carried by the frame
    // number. Frame 25 under in-out is a quarter of the way from 20 to 40, hence 0.15625 * V.
    const struct {
        Ease ease;
        int n;
        PathPlace want;
    } cases[] = {
        {Ease::linear, 0, {0, -1, 0, 0, 0, 50}},  // before the first key: it holds
        {Ease::linear, 10, {0, 1, 10, 20, 10, 50}},
        {Ease::linear, 19, {0, 1, 10, 20, 19, 50}},
        {Ease::linear, 20, {1, 2, 20, 40, 20, 50}},
        {Ease::linear, 40, {1, 2, 20, 40, 40, 50}},   // the last key ends the last stretch
        {Ease::linear, 41, {2, -1, 41, 41, 41, 50}},  // after it, it holds
        {Ease::in, 10, {0, 1, 0, V, 0, V + 1}},
        {Ease::in, 15, {0, 1, 0, V, V / 4, V + 1}},
        {Ease::out, 15, {0, 1, 0, V, V / 4 * 3, V + 1}},
        {Ease::in_out, 30, {1, 2, 0, V, V / 2, V + 1}},
        {Ease::in_out, 25, {1, 2, 0, V, static_cast<int>(std::lround(0.15625 * V)), V + 1}},
        {Ease::in_out, 40, {1, 2, 0, V, V, V + 1}},
        {Ease::in_out, 45, {2, -1, 45, 45, 45, 50}},
    };
    for (const auto &c : cases) {
        const PathPlace p = place_on_path(keys, c.ease, c.n, 50);
        const std::string what = "frame " + std::to_string(c.n) + " ease " + std::to_string(int(c.ease));
        EXPECT_EQ(p.start_key, c.want.start_key) << what;
        EXPECT_EQ(p.end_key, c.want.end_key) << what;
        EXPECT_EQ(p.select_s, c.want.select_s) << what;
        EXPECT_EQ(p.select_e, c.want.select_e) << what;
        EXPECT_EQ(p.frame, c.want.frame) << what;
        EXPECT_EQ(p.frame_n, c.want.frame_n) << what;
    }
    // One key holds everywhere.
    const PathPlace p = place_on_path({key_at(3, 1, 2, 3, 4)}, Ease::in_out, 7, 9);
    EXPECT_EQ(p.start_key, 0);
    // With nothing to move towards, the selection is the frame itself whatever the ease, which is
    // the form that a hold takes after the last key too.
    EXPECT_EQ(p.select_s, 7);
    EXPECT_EQ(p.select_e, 7);
    EXPECT_EQ(p.frame, 7);
}

// A long pan and zoom over the largest frame: every frame's margins, as the
// plug-in blends them from what the command reports, against the intended
// path. Keys come out exact, a monotone stretch never steps back, and no
// frame strays by 0.005 pixels or more.
TEST(KeyPath, LongPathsMoveWithoutJitter) {
    // The keys cover the awkward stretches: a top margin that stays at 4000.37 while the others
    // move, a jump within a single frame from 3001 to 3002, and a slow move of almost 6000 frames.
    const std::vector<PathKey> keys = {key_at(0, 0, 0, 0, 0), key_at(997, 4000.37, 12.5, 30000.01, 2.75),
                                       key_at(3001, 4000.37, 9000.99, 1.03, 32000.5),
                                       key_at(3002, 0.01, 0, 16000, 16000), key_at(9000, 16383, 16382, 0, 0)};
    // The clip goes on for 499 frames past the last key, so the hold at the end is measured as
    // well.
    const int64_t total = 9500;
    for (Ease ease : {Ease::linear, Ease::in, Ease::out, Ease::in_out}) {
        double worst = 0;
        for (int64_t n = 0; n < total; ++n) {
            const PathPlace p = place_on_path(keys, ease, n, total);
            for (int e = 0; e < 4; ++e) {
                const double got = reported_margin(keys, p, e);
                worst = std::max(worst, std::abs(got - intended_margin(keys, ease, n, e)));
                for (const PathKey &k : keys) {
                    // Being close is not enough on a key: its margins must come back exactly as
                    // typed, whichever stretch the frame is placed in.
                    if (k.frame == n) {
                        EXPECT_EQ(got, margin_of(k, e)) << "frame " << n;
                    }
                }
                // Steps are measured only inside a stretch: the first frame has none before it,
                // and an end key of -1 marks a hold.
                if (n == 0 || p.end_key < 0) continue;
                const PathPlace before = place_on_path(keys, ease, n - 1, total);
                // Across a key the direction may turn, so a step is compared only when both frames
                // lie between the same two keys.
                if (before.start_key != p.start_key || before.end_key != p.end_key) continue;
                // The sign of the whole move says which way each step may go. From 4000.37 to 0.01
                // it is negative, so a step there may be zero or negative, and one upward would be
                // seen as jitter.
                const double rise = margin_of(keys[p.end_key], e) - margin_of(keys[p.start_key], e);
                const double step = got - reported_margin(keys, before, e);
                // A margin that stays put may wobble by the blend's rounding.
                if (rise == 0)
                    EXPECT_LT(std::abs(step), 1e-9) << "frame " << n << " edge " << e;
                else
                    EXPECT_GE(rise < 0 ? -step : step, 0.0) << "frame " << n << " edge " << e;
            }
        }
        // The limit is half of a hundredth of a pixel, the finest step in which a margin can be
        // set.
        EXPECT_LT(worst, 0.005) << "ease " << int(ease);
        std::printf("ease %d: largest deviation from the path %.3g pixels\n", int(ease), worst);
    }
}

// The command on a 12-frame clip with keys at 2, 5 and 9, against a host
// whose user sets each stretch by hand: keys, selection and frame number.
TEST(KeyPath, ManyKeysMatchTheFramesATestHostGets) {
    const int w = 48, h = 36, out_w = 40, out_h = 30, frames = 12;
    ScratchDir dir;
    const std::string clip = noise_clip(w, h, "444", frames, 33);
    write_file(dir.file("in.y4m"), clip);
    // The file mixes in a comment line, a blank line and a comment after a key, all of which the
    // command has to pass over.
    write_file(dir.file("keys.txt"),
               "# a pan\n2 1,0.5,2.25,0\n\n5 4.25,2.5,8.75,3.01  # the middle\n9 0,6,0.01,12\n");
    // The same keys as slider positions, whole pixels and hundredths in turn for top, bottom, left
    // and right: 2.25 in the first key is the pair 2, 25. These must be kept in step with the text
    // file above.
    const int key[3][8] = {
        {1, 0, 0, 50, 2, 25, 0, 0}, {4, 25, 2, 50, 8, 75, 3, 1}, {0, 0, 6, 0, 0, 1, 12, 0}};
    const int key_frame[3] = {2, 5, 9};
    for (const char *ease : {"linear", "in", "out", "in-out"}) {
        const RunResult r = run_shell(cmd() + " --size 40x30 --keys " + q(dir.file("keys.txt")) + " --ease " +
                                      ease + " " + q(dir.file("in.y4m")) + " " + q(dir.file("out.y4m")));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string out = read_file(dir.file("out.y4m"));
        const Ease curve = std::string(ease) == "in"       ? Ease::in
                           : std::string(ease) == "out"    ? Ease::out
                           : std::string(ease) == "in-out" ? Ease::in_out
                                                           : Ease::linear;

        // The filter's keys are shared state that outlives the host, so they are cleared before
        // each ease, lest a slot from the last round be used, and again at the end of the round.
        std::memset(key_crop, 0, sizeof key_crop);
        StandInHost host;
        start_test_host(&host, w, h);
        host.sys_info.min_w = host.sys_info.min_h = 1;
        send_message(&host, WM_FILTER_INIT);
        host.track[TRACK_WIDTH] = out_w;
        host.track[TRACK_HEIGHT] = out_h;
        // Puts key k into one of the filter's slots. The switch has to move first so that the
        // eight margin sliders act on that slot; the loop relies on their numbers being
        // consecutive and in the order of the key table.
        const auto set = [&](int slot, int k) {
            move_slider(&host, TRACK_SWITCH, slot);
            for (int n = TRACK_TOP; n <= TRACK_RIGHT_FRAC; ++n) move_slider(&host, n, key[k][n - TRACK_TOP]);
        };
        const size_t in_header = clip.find('\n') + 1, out_header = out.find('\n') + 1;
        // A frame is the six bytes of "FRAME" and its newline, then three planes of full size, as
        // 4:4:4 has: 6 + 3 * 48 * 36 = 5190 bytes in and 6 + 3 * 40 * 30 = 3606 out.
        const size_t in_frame = 6 + 3 * static_cast<size_t>(w) * h,
                     out_frame = 6 + 3 * static_cast<size_t>(out_w) * out_h;
        // The size is settled first, since each comparison below reaches its frame by offset; a
        // missing or extra frame would otherwise show up as wrong pixels.
        ASSERT_EQ(out.size(), out_header + frames * out_frame);
        for (int f = 0; f < frames; ++f) {
            // Held before the first key and after the last; a stretch between.
            int frame = f;
            // Frames 2 and 9 are left to the other branch, as the start of the first stretch and
            // the end of the last. A hold needs only slot 0 and a selection of the one frame.
            if (f < 2 || f > 9) {
                set(0, f < 2 ? 0 : 2);
                host.select_s = host.select_e = f;
            } else {
                // Frame 5 is the start of the second stretch and not the end of the first, as on
                // the command's side.
                const int i = f < 5 ? 0 : 1;
                set(0, i);
                set(1, i + 1);
                const double t = double(f - key_frame[i]) / (key_frame[i + 1] - key_frame[i]);
                const double u = curve == Ease::in       ? t * t
                                 : curve == Ease::out    ? 1 - (1 - t) * (1 - t)
                                 : curve == Ease::in_out ? 3 * t * t - 2 * t * t * t
                                                         : t;
                if (curve == Ease::linear) {
                    host.select_s = key_frame[i];
                    host.select_e = key_frame[i + 1];
                } else {
                    // An eased stretch is played as a very long selection in which the frame
                    // number stands for the curve's position. Frame 7 is halfway from 5 to 9, so
                    // under in it becomes 0.25 * 2^30 = 268435456. So fine a scale keeps the
                    // rounding far below a hundredth of a pixel.
                    host.select_s = 0;
                    host.select_e = 1 << 30;
                    frame = static_cast<int>(std::lround(u * (1 << 30)));
                }
            }
            const uint8_t *src =
                reinterpret_cast<const uint8_t *>(clip.data() + in_header + f * in_frame + 6);
            // The pixels come from the clip's frame f, while the number passed may be the eased
            // one. The result is compared over the full length of an output frame, so it includes
            // the "FRAME" line.
            const std::string expected = host_frame_444(&host, src, w, h, frame);
            EXPECT_TRUE(out.compare(out_header + f * out_frame, out_frame, expected) == 0)
                << ease << " frame " << f;
        }
        std::memset(key_crop, 0, sizeof key_crop);
    }
}

// Two keys at the clip's ends are the move of --start, --end and --select,
// byte for byte, and linear easing is no easing.
TEST(KeyPath, TwoKeysGiveTheBytesOfStartAndEnd) {
    // The clip has 7 frames, so keys at 0 and 6 are its ends. The second case also checks the
    // --key= spelling, and that leaving out --start is the same as a start of 0,0,0,0.
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(64, 48, "420jpeg", 7, 5));
    const std::string in = q(dir.file("in.y4m"));
    const struct {
        std::string keys, moves;
    } cases[] = {
        {"--key 0:1.5,2,3.25,0 --key 6:10,0.75,20.01,4", "--start 1.5,2,3.25,0 --end 10,0.75,20.01,4"},
        {"--key=0:0,0,0,0 --key=6:9,9,9,9 --ease linear", "--end 9,9,9,9 --select 0:6"},
    };
    for (const auto &c : cases) {
        const RunResult a =
            run_shell(cmd() + " -q --size 50x30 " + c.keys + " " + in + " " + q(dir.file("a.y4m")));
        const RunResult b =
            run_shell(cmd() + " -q --size 50x30 " + c.moves + " " + in + " " + q(dir.file("b.y4m")));
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        // Whole files are compared, headers included, so the two ways of giving a move may not
        // differ in anything they write.
        EXPECT_EQ(read_file(dir.file("a.y4m")), read_file(dir.file("b.y4m"))) << c.keys;
    }
}

TEST(KeyPath, BadKeysAreRefusedNamingTheLineOrOption) {
    const struct {
        const char *name, *keys_file, *options;
        int status;
        const char *message;
    } cases[] = {
        {"not rising", "", "--key 4:0,0,0,0 --key 2:1,1,1,1", 2,
         "--key 2:1,1,1,1: frame 2 does not come after the key before it, at frame 4"},
        {"same frame in a file", "0 1,1,1,1\n3 0,0,0,0\n3 2,2,2,2\n", "--keys keys.txt", 2,
         "keys.txt:3: frame 3 does not come after the key before it"},
        {"outside the clip", "", "--key 0:0,0,0,0 --key 5:1,1,1,1", 2,
         "--key 5:1,1,1,1: frame 5 is past the clip's end: in.y4m has 3 frames, numbered 0 to 2"},
        {"outside the clip, in a file", "# keys\n0 0,0,0,0\n7 1,1,1,1\n", "--keys keys.txt", 2,
         "keys.txt:3: frame 7 is past the clip's end"},
        {"over its limit", "0 0,0,0,0\n\n2 60,0,0,0\n", "--limits 64x48 --keys keys.txt", 2,
         "keys.txt:3: the top margin 60 is outside the plug-in's range 0 to 45"},
        {"opposite margins over the limit", "", "--limits 64x48 --key 0:0,0,0,0 --key 1:30,20,0,0", 2,
         "--key 1:30,20,0,0: top 30 and bottom 20 add up to 50, more than 45"},
        {"negative", "1 0,0,-3,0\n", "--keys keys.txt", 2,
         "keys.txt:1: 0,0,-3,0: the left margin \"-3\" is negative"},
        {"negative frame", "", "--key -1:0,0,0,0", 2, "--key -1:0,0,0,0: frame numbers cannot be negative"},
        {"malformed line", "0 0,0,0,0\n2 1,1,1\n", "--keys keys.txt", 2,
         "keys.txt:2: 1,1,1: four margins T,B,L,R or a rectangle WxH+X+Y expected, got 3 values"},
        {"three words", "0 0,0,0,0 extra\n", "--keys keys.txt", 2,
         "keys.txt:1: extra: a move's curve expected after the key"},
        {"no frame", "", "--key 1,2,3,4", 2, "--key 1,2,3,4: FRAME:T,B,L,R expected"},
        {"empty file", "# nothing\n\n", "--keys keys.txt", 2, "--keys keys.txt: the file holds no keys"},
        {"no file", nullptr, "--keys keys.txt", 1, "--keys keys.txt: cannot open"},
        {"mixed with --start", "", "--start 1,1,1,1 --key 0:0,0,0,0", 2,
         "--start and --key: a path of keys replaces --start, --end and --select"},
        {"mixed with --select", "0 0,0,0,0\n", "--keys keys.txt --select 0:1", 2, "--select and --keys"},
        {"both ways", "0 0,0,0,0\n", "--key 0:0,0,0,0 --keys keys.txt", 2,
         "--keys keys.txt: give the keys with --key or with --keys, not both"},
        {"a keys file twice", "0 0,0,0,0\n", "--keys keys.txt --keys=keys.txt", 2,
         "--keys keys.txt: --keys given twice, first as --keys keys.txt: give one keys file"},
        {"ease without a path", "", "--ease in", 2, "--ease applies to a path of keys"},
        {"unknown ease", "", "--key 0:0,0,0,0 --ease fast", 2,
         "--ease fast: linear, in, out or in-out expected"},
    };
    for (const auto &c : cases) {
        // Each case has a folder of its own, so a keys file or an output from one case cannot
        // decide the next.
        ScratchDir dir;
        write_file(dir.file("in.y4m"), noise_clip(64, 48, "444", 3, 1));
        // Null and the empty string both leave keys.txt unwritten; it matters only to the case
        // that names the file and expects it to be missing.
        if (c.keys_file && *c.keys_file) write_file(dir.file("keys.txt"), c.keys_file);
        // Running inside the folder lets the arguments, and so the expected messages, hold bare
        // file names and not the scratch path.
        const RunResult r =
            run_shell("cd " + q(dir.path) + " && " + cmd() + " " + c.options + " in.y4m out.y4m");
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // A refusal must come before the output is created, or be cleaned up after, so that no
        // partial file is left behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.y4m"))) << c.name;
    }
}

}  // namespace

// A time is the frame whose start is nearest it; halfway between two
// starts, the later frame.
TEST(KeyFrameWord, ATimeFallsOnTheNearestFrameStart) {
    struct Case {
        int64_t ms, num, den, frame;
    };
    // The frame is ms * num / (den * 1000), rounded with halves going up: 2500 ms at 25 is 62.5
    // and gives 63, while 2485 ms at 30000/1001 is 74.48 and gives 74. The last case has a product
    // of about 2.1e18, which still fits in 64 bits, and a result far too large for an int.
    const Case cases[] = {
        {0, 25, 1, 0},           {2500, 25, 1, 63},       {1500, 25, 1, 38},
        {1480, 25, 1, 37},       {2500, 30000, 1001, 75}, {2502, 30000, 1001, 75},
        {2485, 30000, 1001, 74}, {62500, 24, 1, 1500},    {999999999, 2147483647, 1, 2147483644852516},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frame_at_time(c.ms, c.num, c.den), c.frame) << c.ms << " ms at " << c.num << "/" << c.den;
}

TEST(KeyFrameWord, EndAndTimesBecomeFramesOnTheClipOrAreRefused) {
    // Parses only the frame words, as margins play no part here. The label is set by hand because
    // the refusals quote it.
    const auto keys_at = [](std::vector<std::string> words) {
        std::vector<PathKey> keys;
        for (const std::string &w : words) {
            PathKey k;
            parse_key_frame("", w, &k);
            k.where = "--key " + w;
            keys.push_back(k);
        }
        return keys;
    };
    std::vector<PathKey> keys = keys_at({"0", "1.5s", "0:02", "end"});
    // Words become frames only here, once the clip's count and rate are known. At 25 frames a
    // second 1.5s is 37.5 and goes up to 38, 0:02 is 50, and end is the last of 100 frames, 99.
    place_key_frames(&keys, {100, 25, 1, "in.mp4"});
    std::vector<int> frames;
    for (const PathKey &k : keys) frames.push_back(k.frame);
    EXPECT_EQ(frames, (std::vector<int>{0, 38, 50, 99}));
    // A time in the last frame's later half is that frame, not the clip's
    // end; at the end, it is past the frames (which the run then refuses).
    keys = keys_at({"0", "3.99s", "4s"});
    place_key_frames(&keys, {100, 25, 1, "in.mp4"});
    // 3.99s is 99.75 frames, which plain rounding would turn into 100, a frame the clip does not
    // have. 4s is exactly 100 and is left so, because it does not lie within the clip.
    EXPECT_EQ(keys[1].frame, 99);
    EXPECT_EQ(keys[2].frame, 100);

    struct Refusal {
        std::vector<std::string> words;
        int64_t count;
        const char *message;
    };
    // A count of -1 means that the number is unknown and 0 that there are no frames; end has no
    // meaning in either. Order is judged on the resolved frames: 3s is 75 and 1s is 25, and the
    // message adds that frame to a time, whereas a plain 50 is quoted as it is.
    const std::vector<Refusal> refusals = {
        {{"end"}, -1, "end is the clip's last frame, and stdin is a pipe whose number of frames is unknown"},
        {{"end"}, 0, "end is the clip's last frame, and stdin has none"},
        {{"3s", "1s"},
         100,
         "--key 1s (frame 25): frame 25 does not come after the key before it, at frame 75"},
        {{"end", "50"}, 100, "--key 50: frame 50 does not come after the key before it, at frame 99"},
    };
    for (const Refusal &r : refusals) {
        std::vector<PathKey> k = keys_at(r.words);
        try {
            place_key_frames(&k, {r.count, 25, 1, "stdin"});
            // Reached only when nothing was thrown; without it a mistake that is let through would
            // pass the test unnoticed.
            ADD_FAILURE() << r.message << ": not refused";
        } catch (const CliError &e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
            EXPECT_EQ(e.status, EXIT_USAGE);
        }
    }
}
