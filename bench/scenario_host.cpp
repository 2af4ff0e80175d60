#include "bench/scenario_host.h"

#include <algorithm>
#include <chrono>

namespace {

uint64_t fnv1a(const std::vector<PIXEL_YC> &pixels) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(pixels.data());
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < pixels.size() * sizeof(PIXEL_YC); ++i) h = (h ^ b[i]) * 0x100000001b3u;
    return h;
}

}  // namespace

ScenarioHost::ScenarioHost(const Scenario &s, const FILTER_DLL *record, void *module, const char *path)
    : scenario_(s), picture_(make_picture(s.src_w, s.src_h, 7)) {
    // The fixed seed, 7, gives repeated runs the same picture, so their digests can be compared.
    make_host(&host_, record, module, path);
    // The larger of source and output in each direction, so that both an enlargement and a
    // reduction fit.
    set_host_limits(&host_, 32, 32, std::max(s.src_w, s.out_w), std::max(s.src_h, s.out_h));
    own_buffers(&host_);
    send_message(&host_, WM_FILTER_INIT);
    set_keys(s, &host_);
}

void ScenarioHost::load() { load_frame(&host_, scenario_.src_w, scenario_.src_h, 0, picture_); }

void ScenarioHost::process() { run_func_proc(&host_); }

double ScenarioHost::run_frame() {
    load();
    const auto t0 = std::chrono::steady_clock::now();
    process();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

Digests ScenarioHost::digests() const { return {fnv1a(picture_), fnv1a(frame_picture(&host_))}; }
