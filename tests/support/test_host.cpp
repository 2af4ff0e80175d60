/*
 * Stands in for the host so tests can run func_proc in process. The constructor fills two pixel
 * buffers with a guard value, wires the service table and points the FILTER and frame record at
 * the object's own members. A test then sets sliders, calls load_frame, process and picture in
 * that order, and asks guards_intact whether the zones around the buffers were overwritten. Two
 * services find their host through editp; the window update searches live_hosts.
 */
#include "tests/support/test_host.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "filter/key_crop.h"

static const PIXEL_YC kGuard = {0x5a5a, -0x2b2b, 0x1c1c};

static BOOL host_get_select_frame(void *editp, int *s, int *e) {
    TestHost *host = static_cast<TestHost *>(editp);
    if (host->fill_selection) {
        *s = host->select_s;
        *e = host->select_e;
    }
    return host->select_result;
}

// filter_window_update gets only the FILTER; the hosts in use are found by it.
static std::vector<TestHost *> live_hosts;

static BOOL host_filter_window_update(void *fp) {
    for (TestHost *host : live_hosts)
        if (&host->filter == fp) ++host->window_updates;
    return TRUE;
}

static BOOL host_get_sys_info(void *editp, SYS_INFO *sip) {
    TestHost *host = static_cast<TestHost *>(editp);
    *sip = host->sys_info;
    return TRUE;
}

TestHost::TestHost(int max_w, int max_h) {
    live_hosts.push_back(this);
    // Room for the largest frame plus 64 guard pixels at each end; for 64 x 64 that is 4096 + 128
    // = 4224.
    const size_t pixels = static_cast<size_t>(max_w) * max_h + 2 * guard_pixels;
    for (auto &s : storage) s.assign(pixels, kGuard);
    exfunc.get_select_frame = host_get_select_frame;
    exfunc.filter_window_update = host_filter_window_update;
    exfunc.get_sys_info = host_get_sys_info;
    filter.track = track;
    filter.exfunc = &exfunc;
    fpip.ycp_edit = buffer(0);
    fpip.ycp_temp = buffer(1);
    fpip.max_w = max_w;
    fpip.max_h = max_h;
    fpip.editp = this;
    sys_info.min_w = 32;
    sys_info.min_h = 32;
    sys_info.max_w = max_w;
    sys_info.max_h = max_h;
}

// Must unregister, or host_filter_window_update would follow a dangling pointer on its next call.
TestHost::~TestHost() { std::erase(live_hosts, this); }

bool TestHost::guards_intact() const {
    for (const auto &s : storage) {
        for (int n = 0; n < guard_pixels; ++n) {
            const PIXEL_YC &head = s[n];
            const PIXEL_YC &tail = s[s.size() - 1 - n];
            if (std::memcmp(&head, &kGuard, sizeof kGuard) || std::memcmp(&tail, &kGuard, sizeof kGuard))
                return false;
        }
    }
    return true;
}

// Lines lie max_w pixels apart in the buffer but w apart in the source, so w and h must not exceed
// the constructor's limits.
void TestHost::load_frame(int w, int h, int frame, const std::vector<PIXEL_YC> &pixels) {
    fpip.w = w;
    fpip.h = h;
    fpip.frame = frame;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            fpip.ycp_edit[static_cast<size_t>(r) * fpip.max_w + c] = pixels[r * w + c];
}

// Uses w, h and ycp_edit as the record holds them now, so it follows a callback that changed the
// size or swapped the buffers.
std::vector<PIXEL_YC> TestHost::picture() const {
    std::vector<PIXEL_YC> out(static_cast<size_t>(fpip.w) * fpip.h);
    for (int r = 0; r < fpip.h; ++r)
        for (int c = 0; c < fpip.w; ++c)
            out[r * fpip.w + c] = fpip.ycp_edit[static_cast<size_t>(r) * fpip.max_w + c];
    return out;
}

BOOL TestHost::process() { return func_proc(&filter, &fpip); }

std::vector<PIXEL_YC> test_picture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-200, 200);
    std::vector<PIXEL_YC> out(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const double smooth = std::sin(c * 0.21) * std::cos(r * 0.17);
            PIXEL_YC &p = out[r * w + c];
            // The extremes stay in range: y runs from 148 to 3948, cb stays within 1900 of zero
            // and cr within 2000.
            p.y = static_cast<short>(2048 + 1700 * smooth + noise(rng));
            p.cb = static_cast<short>(-1500 * smooth + noise(rng) * 2);
            p.cr = static_cast<short>(1800 * std::cos(c * 0.05 + r * 0.3) + noise(rng));
        }
    }
    return out;
}

bool same_pixels(const std::vector<PIXEL_YC> &a, const std::vector<PIXEL_YC> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PIXEL_YC)) == 0;
}
