// The settings callbacks as the host drives them: slider moves, the switch,
// the margin limit and the ranges taken from the host's frame limits.
#include "filter/settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_support.h"

namespace {

// Indexed by slider number: switch, the four margins each followed by its hundredths, width,
// height. reset() copies by the size of slider_min and slider_max, so these arrays need the same
// element type and count.
const int kDeclaredMin[TRACK_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32};
const int kDeclaredMax[TRACK_COUNT] = {1, 1024, 99, 1024, 99, 1024, 99, 1024, 99, 1920, 1080};

// Gives each test a fresh host with a 64 x 64 limit. The keys and slider ranges are globals of the
// plug-in code, not part of the host, so they are reset both before and after a test to keep edits
// from leaking into the next.
class Settings : public ::testing::Test {
   protected:
    StandInHost host;
    void SetUp() override {
        reset();
        start_test_host(&host, 64, 64);
    }
    void TearDown() override { reset(); }
    static void reset() {
        std::memset(key_crop, 0, sizeof key_crop);
        std::memcpy(slider_min, kDeclaredMin, sizeof slider_min);
        std::memcpy(slider_max, kDeclaredMax, sizeof slider_max);
    }
    // Moves slider n to value as a host that does not clamp it: track
    // first, then the callback.
    BOOL move(int n, int value) {
        host.track[n] = value;
        return send_status(&host, FILTER_UPDATE_STATUS_TRACK + n);
    }
};

TEST_F(Settings, SlidersAreDeclaredWithTheirNamesDefaultsAndRanges) {
    const char *names[] = {"switch", "top", "", "bottom", "", "left", "", "right", "", "width", "height"};
    const int defaults[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 320, 240};
    for (int n = 0; n < TRACK_COUNT; ++n) {
        EXPECT_STREQ(slider_names[n], names[n]);
        EXPECT_EQ(slider_defaults[n], defaults[n]);
    }
}

// The limit is the moved slider's maximum less the opposite margin: with bottom at 600, top stops
// at 1024 - 600 = 424. Asking for 500 stores 424 and redraws once; asking for 424 needs no
// correction and no redraw.
TEST_F(Settings, OppositeMarginsAreHeldWithinTheMovedSlidersMaximum) {
    struct Case {
        int moved, other, other_value, value;
        int stored;
        bool redraw;
    } cases[] = {
        {TRACK_TOP, TRACK_BOTTOM, 600, 500, 424, true}, {TRACK_TOP, TRACK_BOTTOM, 600, 424, 424, false},
        {TRACK_BOTTOM, TRACK_TOP, 1000, 30, 24, true},  {TRACK_LEFT, TRACK_RIGHT, 0, 1024, 1024, false},
        {TRACK_RIGHT, TRACK_LEFT, 1, 1024, 1023, true},
    };
    for (const Case &c : cases) {
        reset();
        host.window_updates = 0;
        // Set without a callback, so the key still holds zero for this margin and the expected
        // limit can only come from the slider.
        host.track[c.other] = c.other_value;
        EXPECT_EQ(move(c.moved, c.value), TRUE);
        EXPECT_EQ(host.track[c.moved], c.stored);
        EXPECT_EQ(host.window_updates, c.redraw ? 1 : 0) << "slider " << c.moved << " to " << c.value;
    }
    reset();
    host.track[TRACK_BOTTOM] = 600;
    move(TRACK_TOP, 500);
    EXPECT_EQ(key_crop[0].top, 424);
}

TEST_F(Settings, APullBackNeverStoresANegativeMargin) {
    // A range narrowed under the sliders: bottom already exceeds top's maximum.
    slider_max[TRACK_TOP] = slider_max[TRACK_BOTTOM] = 200;
    // The plain difference would be 200 - 300 = -100, which has to end as 0 in both slider and
    // key.
    host.track[TRACK_BOTTOM] = 300;
    move(TRACK_TOP, 10);
    EXPECT_EQ(host.track[TRACK_TOP], 0);
    EXPECT_EQ(key_crop[0].top, 0);
    EXPECT_EQ(host.window_updates, 1);
}

TEST_F(Settings, EachSliderEditsItsMemberOfTheSelectedKeyOnly) {
    // Set directly, so the margin sliders are not refilled and the edits must find their key by
    // reading the switch from the track.
    host.track[TRACK_SWITCH] = 1;
    const int values[] = {0, 11, 22, 33, 44, 55, 66, 77, 88};
    for (int n = TRACK_TOP; n <= TRACK_RIGHT_FRAC; ++n) EXPECT_EQ(move(n, values[n]), TRUE);
    // KEY_CROP holds the four whole margins first and then the four hundredths, while the sliders
    // alternate them, so slider 2 (value 22) lands in the fifth member.
    const KEY_CROP expected = {11, 33, 55, 77, 22, 44, 66, 88};
    EXPECT_EQ(std::memcmp(&key_crop[1], &expected, sizeof expected), 0);
    const KEY_CROP zero = {};
    EXPECT_EQ(std::memcmp(&key_crop[0], &zero, sizeof zero), 0);
    EXPECT_EQ(host.window_updates, 0);
}

TEST_F(Settings, TheSwitchShowsTheSelectedKeyOnTheMarginSliders) {
    key_crop[0] = KEY_CROP{1, 2, 3, 4, 5, 6, 7, 8};
    key_crop[1] = KEY_CROP{10, 20, 30, 40, 50, 60, 70, 80};
    const int shown0[] = {0, 1, 5, 2, 6, 3, 7, 4, 8};
    const int shown1[] = {1, 10, 50, 20, 60, 30, 70, 40, 80};
    // Going to key 1, to key 0 and back to key 1 shows that displaying a key does not alter either
    // of them.
    for (const int *shown : {shown1, shown0, shown1}) {
        const int before = host.window_updates;
        EXPECT_EQ(move(TRACK_SWITCH, shown[0]), TRUE);
        for (int n = TRACK_TOP; n <= TRACK_RIGHT_FRAC; ++n)
            EXPECT_EQ(host.track[n], shown[n]) << "switch " << shown[0] << " slider " << n;
        EXPECT_EQ(host.window_updates, before + 1);
    }
}

// A width or height status is answered TRUE because it names a slider, yet it edits no key and
// needs no redraw. TRACK_COUNT is one past the last slider, so its status is answered FALSE like
// the negative ones.
TEST_F(Settings, SizeSlidersAndOtherStatusesChangeNothing) {
    struct Case {
        int status;
        BOOL result;
    } cases[] = {{FILTER_UPDATE_STATUS_TRACK + TRACK_WIDTH, TRUE},
                 {FILTER_UPDATE_STATUS_TRACK + TRACK_HEIGHT, TRUE},
                 {FILTER_UPDATE_STATUS_ALL, FALSE},
                 {0xFFFF, FALSE},
                 {FILTER_UPDATE_STATUS_TRACK + TRACK_COUNT, FALSE},
                 {FILTER_UPDATE_STATUS_CHECK, FALSE},
                 {-1, FALSE},
                 {INT32_MIN, FALSE}};
    for (int n = 0; n < TRACK_COUNT; ++n) host.track[n] = 7 + n;
    for (const Case &c : cases) {
        int track_before[TRACK_COUNT];
        std::memcpy(track_before, host.track.data(), sizeof track_before);
        EXPECT_EQ(send_status(&host, c.status), c.result) << c.status;
        EXPECT_EQ(std::memcmp(track_before, host.track.data(), sizeof track_before), 0);
    }
    const KEY_CROP zero = {};
    EXPECT_EQ(std::memcmp(&key_crop[0], &zero, sizeof zero), 0);
    EXPECT_EQ(host.window_updates, 0);
}

// A slider move is still answered TRUE when the switch selects no key, but the switch value must
// not be used as an index then, or the write would land outside the two keys.
TEST_F(Settings, ASwitchValueThatNamesNoKeyEditsNothing) {
    for (int which : {2, -1, 1 << 30}) {
        host.track[TRACK_SWITCH] = which;
        for (int n = TRACK_SWITCH; n <= TRACK_RIGHT_FRAC; ++n) EXPECT_EQ(move(n, 5), TRUE);
    }
    host.track[TRACK_SWITCH] = 0;
    const KEY_CROP zero = {};
    EXPECT_EQ(std::memcmp(key_crop, &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(key_crop + 1, &zero, sizeof zero), 0);
}

// The margins' maximum is the host's largest size less 3: 1536 gives 1533 and 2048 gives 2045. As
// opposite whole margins together stay within it, hundredths at 99 on both sides still leave 2048
// - 2045 - 1.98 = 1.02 pixels of the widest frame.
TEST_F(Settings, InitialisationTakesTheRangesFromTheHostsLimits) {
    host.sys_info.min_w = 64;
    host.sys_info.min_h = 48;
    host.sys_info.max_w = 2048;
    host.sys_info.max_h = 1536;
    EXPECT_EQ(send_message(&host, WM_FILTER_INIT), TRUE);
    const int min[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 48};
    const int max[] = {1, 1533, 99, 1533, 99, 2045, 99, 2045, 99, 2048, 1536};
    EXPECT_EQ(std::memcmp(slider_min, min, sizeof min), 0);
    EXPECT_EQ(std::memcmp(slider_max, max, sizeof max), 0);
    EXPECT_EQ(host.window_updates, 1);
}

TEST_F(Settings, WithoutTheHostsSysInfoOrForOtherMessagesNothingChanges) {
    host.sys_info.max_w = 2048;
    const auto get_sys_info = host.exfunc.get_sys_info;
    host.exfunc.get_sys_info = nullptr;
    EXPECT_EQ(send_message(&host, WM_FILTER_INIT), TRUE);
    host.exfunc.get_sys_info = get_sys_info;
    for (UINT message : {0u, 0x0001u, 0x0111u, WM_FILTER_INIT - 1, WM_FILTER_INIT + 1})
        EXPECT_EQ(send_message(&host, message), FALSE) << message;
    EXPECT_EQ(std::memcmp(slider_min, kDeclaredMin, sizeof slider_min), 0);
    EXPECT_EQ(std::memcmp(slider_max, kDeclaredMax, sizeof slider_max), 0);
    EXPECT_EQ(host.window_updates, 0);
}

// A user's pan: start key at switch 0, end key at switch 1, then the frames of
// the selection. Each frame must equal one processed with its blended margins
// set directly as both keys.
TEST_F(Settings, KeysSetOnTheSlidersDriveTheFramesAcrossTheSelection) {
    const int w = 160, h = 90;
    const auto picture = test_picture(w, h, 21);
    // Each frame gets its own host, so nothing from the fixture's sliders reaches it except
    // through the global keys.
    auto render = [&](int frame) {
        StandInHost frame_host;
        start_test_host(&frame_host, w, h);
        frame_host.select_s = 100;
        frame_host.select_e = 104;
        load_frame(&frame_host, w, h, frame, picture);
        frame_host.track[TRACK_WIDTH] = 128;
        frame_host.track[TRACK_HEIGHT] = 72;
        run_func_proc(&frame_host);
        EXPECT_TRUE(guards_intact(&frame_host));
        return frame_picture(&frame_host);
    };
    // Start: left 10.25, top 4; end: left 30.25, right 20, top 4, bottom 8.50.
    move(TRACK_SWITCH, 0);
    move(TRACK_LEFT, 10);
    move(TRACK_LEFT_FRAC, 25);
    move(TRACK_TOP, 4);
    move(TRACK_SWITCH, 1);
    move(TRACK_LEFT, 30);
    move(TRACK_LEFT_FRAC, 25);
    move(TRACK_RIGHT, 20);
    // The switch replaced the start key's values on the sliders with the end key's zeros, so top
    // has to be set again.
    move(TRACK_TOP, 4);
    move(TRACK_BOTTOM, 8);
    move(TRACK_BOTTOM_FRAC, 50);
    // Rendered now, because the loop below overwrites both keys.
    std::vector<std::vector<PIXEL_YC>> through_sliders;
    for (int frame = 100; frame <= 104; ++frame) through_sliders.push_back(render(frame));

    // Frame 100 + a of 100..104 has left 10.25 + 5a, right 5a, top 4 and
    // bottom 2.125a; for a = 0, 2, 4 these are whole hundredths.
    const struct {
        // Odd steps are left out, since a = 1 would need a bottom margin of 2.125, finer than a
        // hundredth.
        int a;
        KEY_CROP key;
    } blended[] = {{0, {4, 0, 10, 0, 0, 0, 25, 0}},
                   {2, {4, 4, 20, 10, 0, 25, 25, 0}},
                   {4, {4, 8, 30, 20, 0, 50, 25, 0}}};
    for (const auto &b : blended) {
        key_crop[0] = key_crop[1] = b.key;
        EXPECT_TRUE(same_pixels(render(100 + b.a), through_sliders[b.a])) << "frame " << 100 + b.a;
    }
    // Without this, the comparisons above would also pass if the keys had no effect on the
    // picture.
    EXPECT_FALSE(same_pixels(through_sliders[0], through_sliders[4]));
}

}  // namespace
