// The declaration record as the host first sees it, before any callback.
#include <cstring>

#include "tests/plugin_file/plugin_checks.h"

// Values are default, minimum and maximum, and the position in the table is the slider's index.
// Each margin slider is followed by an unnamed one for its hundredths, 0 to 99. The order must
// match the TRACK_ constants, since adapted_ranges changes entries by those names.
const DeclaredSlider kDeclaredSliders[TRACK_COUNT] = {
    {"switch", 0, 0, 1},
    {"top", 0, 0, 1024},
    {"", 0, 0, 99},
    {"bottom", 0, 0, 1024},
    {"", 0, 0, 99},
    {"left", 0, 0, 1024},
    {"", 0, 0, 99},
    {"right", 0, 0, 1024},
    {"", 0, 0, 99},
    {"width", 320, 32, 1920},
    {"height", 240, 32, 1080},
};

// A null actual text counts as different instead of reaching strcmp. The expected text must not be
// null.
static bool same_text(const char *actual, const char *expected) {
    return actual && std::strcmp(actual, expected) == 0;
}

// A null pointer shows as null without quotes, which tells it apart from an empty name, shown as a
// pair of quotes.
static std::string quoted(const char *s) { return s ? format("\"%s\"", s) : std::string("null"); }

// The caller provides room for TRACK_COUNT pairs of minimum and maximum.
void declared_ranges(int (*ranges)[2]) {
    for (int n = 0; n < TRACK_COUNT; ++n) {
        ranges[n][0] = kDeclaredSliders[n].min;
        ranges[n][1] = kDeclaredSliders[n].max;
    }
}

// Starts from the declared ranges, so the switch and the hundredths sliders keep theirs, then
// replaces the limits that depend on the frame size. For a maximum of 1920 x 1080, left and right
// end at 1917, top and bottom at 1077.
void adapted_ranges(int (*ranges)[2], int min_w, int min_h, int max_w, int max_h) {
    declared_ranges(ranges);
    ranges[TRACK_TOP][1] = ranges[TRACK_BOTTOM][1] = max_h - 3;
    ranges[TRACK_LEFT][1] = ranges[TRACK_RIGHT][1] = max_w - 3;
    ranges[TRACK_WIDTH][0] = min_w;
    ranges[TRACK_WIDTH][1] = max_w;
    ranges[TRACK_HEIGHT][0] = min_h;
    ranges[TRACK_HEIGHT][1] = max_h;
}

// Reads the ranges the host's filter holds at the time of the call, so it can be used again after
// they change. The group goes into each check's name and keeps the results of several calls apart.
void check_ranges(CheckLog *log, const char *group, StandInHost *host, const int (*expected)[2]) {
    for (int n = 0; n < TRACK_COUNT; ++n) {
        const int min = host->filter.track_s[n];
        const int max = host->filter.track_e[n];
        check(log, format("%s.range_%d", group, n), min == expected[n][0] && max == expected[n][1],
              format("is %d..%d, expected %d..%d", min, max, expected[n][0], expected[n][1]));
    }
}

static void check_sliders(CheckLog *log, const FILTER_DLL *record) {
    // The loop below reads TRACK_COUNT items from each of these arrays, so a wrong count or a null
    // array must stop here. check_declaration has by then logged the same conditions as failures
    // of their own.
    if (record->track_n != TRACK_COUNT || !record->track_name || !record->track_default || !record->track_s ||
        !record->track_e)
        return;  // already reported
    for (int n = 0; n < TRACK_COUNT; ++n) {
        const DeclaredSlider &want = kDeclaredSliders[n];
        // The detail text is built even when the names match, so quoted has to cope with whatever
        // the record holds.
        check(log, format("declaration.slider_%d_name", n), same_text(record->track_name[n], want.name),
              "is " + quoted(record->track_name[n]) + ", expected " + quoted(want.name));
        check_equal(log, format("declaration.slider_%d_default", n), record->track_default[n], want.def);
        check_equal(log, format("declaration.slider_%d_min", n), record->track_s[n], want.min);
        check_equal(log, format("declaration.slider_%d_max", n), record->track_e[n], want.max);
    }
}

void check_declaration(CheckLog *log, GET_FILTER_TABLE_FN get_filter_table) {
    FILTER_DLL *record = get_filter_table();
    // Everything below reads the record, so without one this single failure is all that gets
    // logged.
    if (!check(log, "declaration.record", record != nullptr, "GetFilterTable returned null")) return;
    // Two more calls are compared with the first by address: equal contents in another record
    // would fail.
    FILTER_DLL *again = get_filter_table();
    check(log, "declaration.same_record_every_call", again == record && get_filter_table() == record,
          "a later call returned another record");

    const struct {
        const char *member;
        long long actual;
        long long expected;
    } numbers[] = {
        {"flag", record->flag, 0x00046000},
        {"x", record->x, 320},
        {"y", record->y, 320},
        {"track_n", record->track_n, TRACK_COUNT},
        {"check_n", record->check_n, 0},
        {"ex_data_size", record->ex_data_size, 0},
        {"reserve_0", record->reserve[0], 0},
        {"reserve_1", record->reserve[1], 0},
    };
    // Both tables are filled from the record before their loops run, and each member gets its own
    // check, so one wrong value does not hide the others.
    for (const auto &n : numbers)
        check_equal(log, std::string("declaration.") + n.member, n.actual, n.expected);

    check(log, "declaration.name", same_text(record->name, "Quenfel"), "is " + quoted(record->name));
    check(log, "declaration.information", same_text(record->information, "Quenfel ver 0.0 by Ubrin"),
          "is " + quoted(record->information));

    // Members that the filter sets, and those it leaves to the host or does
    // not use at all.
    const struct {
        const char *member;
        bool is_set;
        bool wanted;
    } pointers[] = {
        {"track_name", record->track_name != nullptr, true},
        {"track_default", record->track_default != nullptr, true},
        {"track_s", record->track_s != nullptr, true},
        {"track_e", record->track_e != nullptr, true},
        {"func_proc", record->func_proc != nullptr, true},
        {"func_update", record->func_update != nullptr, true},
        {"func_WndProc", record->func_WndProc != nullptr, true},
        {"check_name", record->check_name != nullptr, false},
        {"check_default", record->check_default != nullptr, false},
        {"func_init", record->func_init != nullptr, false},
        {"func_exit", record->func_exit != nullptr, false},
        {"track", record->track != nullptr, false},
        {"check", record->check != nullptr, false},
        {"ex_data_ptr", record->ex_data_ptr != nullptr, false},
        {"func_save_start", record->func_save_start != nullptr, false},
        {"func_save_end", record->func_save_end != nullptr, false},
        {"exfunc", record->exfunc != nullptr, false},
        {"hwnd", record->hwnd != nullptr, false},
        {"dll_hinst", record->dll_hinst != nullptr, false},
        {"ex_data_def", record->ex_data_def != nullptr, false},
        {"func_is_saveframe", record->func_is_saveframe != nullptr, false},
        {"func_project_load", record->func_project_load != nullptr, false},
        {"func_project_save", record->func_project_save != nullptr, false},
        {"func_modify_title", record->func_modify_title != nullptr, false},
        {"dll_path", record->dll_path != nullptr, false},
    };
    // The suffix comes from what is wanted, not from what was found. A check therefore has the
    // same name whether it passes or fails: a missing func_proc is logged as a failure of
    // declaration.func_proc_set.
    for (const auto &p : pointers)
        check(log, std::string("declaration.") + p.member + (p.wanted ? "_set" : "_null"),
              p.is_set == p.wanted, p.is_set ? "is set" : "is null");

    // Comes last because check_sliders returns silently on a wrong count or a null array and
    // relies on the checks above to have reported it.
    check_sliders(log, record);
}
