// The settings window as the host drives it: window messages, statuses that
// name no slider, and slider moves that edit the two keys.
#include <vector>

#include "tests/plugin_file/plugin_checks.h"

// The message that check_messages expects to be answered with 1. Its neighbours 0x466 and 0x468,
// and 0x1467 and 0x10467 whose low digits match it, must answer 0.
static const UINT kFilterInit = 0x467;

// The phases run in a fixed order on one host that has not redrawn yet: init without the service,
// other messages, init with it, then statuses. window_updates is compared as a running total, so a
// redraw added in one phase shifts the later counts.
void check_messages(CheckLog *log, StandInHost *host) {
    int ranges[TRACK_COUNT][2];
    declared_ranges(ranges);
    const std::vector<int> defaults = host->track;

    // Without get_sys_info first: the host's own service is put back after.
    const auto get_sys_info = host->exfunc.get_sys_info;
    // Init must still answer 1 here and keep the declared ranges, since there are no limits to
    // take.
    host->exfunc.get_sys_info = nullptr;
    check_equal(log, "messages.init_without_sys_info_answers_1", send_message(host, kFilterInit), 1);
    check_ranges(log, "messages.init_without_sys_info", host, ranges);
    check_equal(log, "messages.init_without_sys_info_no_redraw", host->window_updates, 0);

    // Put back before the other messages, so that one wrongly treated as init could reach the
    // limits and change the ranges.
    host->exfunc.get_sys_info = get_sys_info;
    const UINT others[] = {0x0000, 0x0001, 0x0002, 0x000f, 0x0010, 0x0111, 0x0400, 0x0464, 0x0465,
                           0x0466, 0x0468, 0x0469, 0x046a, 0x046f, 0x0470, 0x1467, 0x10467};
    for (UINT message : others)
        check_equal(log, format("messages.message_0x%x_answers_0", message), send_message(host, message), 0);
    check_ranges(log, "messages.other_messages", host, ranges);
    check_equal(log, "messages.other_messages_no_redraw", host->window_updates, 0);
    check(log, "messages.other_messages_keep_sliders", host->track == defaults, "slider values changed");

    const SYS_INFO &limits = host->sys_info;
    adapted_ranges(ranges, limits.min_w, limits.min_h, limits.max_w, limits.max_h);
    check_equal(log, "messages.init_with_sys_info_answers_1", send_message(host, kFilterInit), 1);
    check_ranges(log, "messages.init_with_sys_info", host, ranges);
    check_equal(log, "messages.init_with_sys_info_redraws_once", host->window_updates, 1);
    check_equal(log, "messages.services_get_this_host", host->foreign_handles, 0);

    // 0x0ffff and 0x1000b lie one below and one above the eleven slider statuses 0x10000 to
    // 0x1000a; -1 covers a negative status.
    const int statuses[] = {0, 0x20000, 0x20001, 0x0ffff, 0x1000b, 0x10100, -1, 0x7fffffff};
    for (int status : statuses)
        check_equal(log, format("messages.status_0x%x_answers_0", static_cast<unsigned>(status)),
                    send_status(host, status), 0);
    check(log, "messages.other_statuses_keep_sliders", host->track == defaults, "slider values changed");
    check_equal(log, "messages.other_statuses_no_redraw", host->window_updates, 1);
}

// The margin sliders, TRACK_TOP to TRACK_RIGHT_FRAC, which show the key the
// switch selects.
static const int kMarginSliders = TRACK_RIGHT_FRAC - TRACK_TOP + 1;

// One move of a user's session. For a switch move, `shown` is what the margin
// sliders must show afterwards; for any other move only the moved slider may
// change.
struct SliderStep {
    const char *what;
    int slider;
    // What the move asks for. The stored value differs when the host clamps it or the opposite
    // margin limits it: with top at 500, bottom 1200 becomes 1533 - 500 = 1033.
    int value;
    int stored;  // the moved slider's value afterwards
    // Redraws caused by this move alone; a pull back needs one, while a value exactly at the limit
    // needs none.
    int redraws;
    // In slider order, each whole margin followed by its hundredths. It is read only for switch
    // moves, so other steps leave it empty.
    int shown[kMarginSliders];
};

// With the margins' maximum at 1533 (top, bottom) and 2045 (left, right).
static const SliderStep kSession[] = {
    {"top_500", TRACK_TOP, 500, 500, 0, {}},
    {"bottom_pulled_back_to_limit", TRACK_BOTTOM, 1200, 1033, 1, {}},
    {"bottom_exactly_at_limit", TRACK_BOTTOM, 1033, 1033, 0, {}},
    {"top_hundredths", TRACK_TOP_FRAC, 37, 37, 0, {}},
    {"bottom_hundredths", TRACK_BOTTOM_FRAC, 99, 99, 0, {}},
    {"left_2000", TRACK_LEFT, 2000, 2000, 0, {}},
    {"right_pulled_back_to_limit", TRACK_RIGHT, 100, 45, 1, {}},
    {"left_hundredths", TRACK_LEFT_FRAC, 5, 5, 0, {}},
    {"right_hundredths", TRACK_RIGHT_FRAC, 60, 60, 0, {}},
    {"width", TRACK_WIDTH, 1000, 1000, 0, {}},
    {"height_clamped_by_host", TRACK_HEIGHT, 5000, 1536, 0, {}},
    {"switch_to_end_key", TRACK_SWITCH, 1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"end_top", TRACK_TOP, 10, 10, 0, {}},
    {"end_top_hundredths", TRACK_TOP_FRAC, 25, 25, 0, {}},
    {"end_bottom", TRACK_BOTTOM, 20, 20, 0, {}},
    {"end_bottom_hundredths", TRACK_BOTTOM_FRAC, 50, 50, 0, {}},
    {"end_left", TRACK_LEFT, 300, 300, 0, {}},
    {"end_left_hundredths", TRACK_LEFT_FRAC, 75, 75, 0, {}},
    {"end_right_pulled_back", TRACK_RIGHT, 2045, 1745, 1, {}},
    {"end_right_hundredths", TRACK_RIGHT_FRAC, 1, 1, 0, {}},
    {"switch_to_start_key", TRACK_SWITCH, 0, 0, 1, {500, 37, 1033, 99, 2000, 5, 45, 60}},
    {"switch_to_end_key_again", TRACK_SWITCH, 1, 1, 1, {10, 25, 20, 50, 300, 75, 1745, 1}},
    {"switch_back_to_start_key", TRACK_SWITCH, 0, 0, 1, {500, 37, 1033, 99, 2000, 5, 45, 60}},
    {"start_top_within_limit", TRACK_TOP, 400, 400, 0, {}},
    {"width_again", TRACK_WIDTH, 64, 64, 0, {}},
    {"switch_shows_edited_start_key", TRACK_SWITCH, 0, 0, 1, {400, 37, 1033, 99, 2000, 5, 45, 60}},
};

// Plays the session in order on one host. Steps build on the keys and sliders that earlier ones
// left, so they cannot be reordered freely, and the end key must be zero at the start because the
// first switch to it expects eight zeros.
void check_slider_moves(CheckLog *log, StandInHost *host) {
    for (const SliderStep &step : kSession) {
        const std::string name = std::string("sliders.") + step.what;
        // Taken from the live sliders before the move, so a change to a slider the step does not
        // name fails the comparison.
        std::vector<int> expected = host->track;
        expected[step.slider] = step.stored;
        if (step.slider == TRACK_SWITCH)
            for (int n = 0; n < kMarginSliders; ++n) expected[TRACK_TOP + n] = step.shown[n];
        const int redraws_before = host->window_updates;
        BOOL answer = FALSE;
        move_slider(host, step.slider, step.value, &answer);
        check_equal(log, name + "_answers_1", answer, 1);
        std::string shown;
        for (int v : host->track) shown += format(" %d", v);
        check(log, name + "_sliders", host->track == expected, "sliders show" + shown);
        check_equal(log, name + "_redraws", host->window_updates - redraws_before, step.redraws);
    }
    check_equal(log, "sliders.services_get_this_host", host->foreign_handles, 0);
}

// After a reload the declared ranges must be back and both keys must be zero; edits made before it
// must not survive.
void check_fresh_state(CheckLog *log, StandInHost *host) {
    int ranges[TRACK_COUNT][2];
    declared_ranges(ranges);
    check_ranges(log, "reload", host, ranges);
    for (int which = 0; which < 2; ++which) {
        // The host restores the sliders it kept; the switch then shows the key.
        for (int n = TRACK_TOP; n <= TRACK_RIGHT_FRAC; ++n) host->track[n] = 10 + n;
        // The margin sliders hold 11 to 18 at this point, so zeros afterwards can only have been
        // written by the switch move.
        move_slider(host, TRACK_SWITCH, which);
        std::vector<int> zero_keys(host->track.begin() + TRACK_TOP,
                                   host->track.begin() + TRACK_TOP + kMarginSliders);
        check(log, format("reload.key_%d_is_zero", which), zero_keys == std::vector<int>(kMarginSliders, 0),
              "the margin sliders show a key that was set before the reload");
    }
}
