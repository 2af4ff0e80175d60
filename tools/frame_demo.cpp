// Processes a built-in test frame through the per-frame callback, as the host
// would, and writes the source and the result as PPM pictures.
//
//   quenfel_frame_demo [DIR]   (default: the current directory)
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/key_crop.h"
#include "host/filter_table.h"
#include "hostkit/stand_in_host.h"

namespace {

const int kSrcW = 640, kSrcH = 360, kOutW = 480, kOutH = 270;

// A zone plate with colour bars: fine detail to show the resampling.
void draw_scene(PIXEL_YC *image, int stride) {
    for (int r = 0; r < kSrcH; ++r) {
        for (int c = 0; c < kSrcW; ++c) {
            const double dx = c - kSrcW / 2.0, dy = r - kSrcH / 2.0;
            const double zone = std::cos((dx * dx + dy * dy) * 0.0009);
            PIXEL_YC &p = image[r * stride + c];
            p.y = static_cast<short>(2048 + 1900 * zone);
            p.cb = static_cast<short>(((c / 80) % 2 ? 1 : -1) * 900);
            p.cr = static_cast<short>(((r / 60) % 2 ? 1 : -1) * 700);
        }
    }
}

int clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The host's scale to 8-bit YCbCr, then BT.601 studio range to RGB.
bool write_ppm(const std::string &path, const PIXEL_YC *image, int w, int h, int stride) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> line(static_cast<size_t>(w) * 3);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const PIXEL_YC &p = image[r * stride + c];
            const int y8 = clamp8(((p.y * 219 + 383) >> 12) + 16);
            const int cb8 = clamp8((((p.cb + 2048) * 7 + 66) >> 7) + 16);
            const int cr8 = clamp8((((p.cr + 2048) * 7 + 66) >> 7) + 16);
            const double yl = 1.164 * (y8 - 16), u = cb8 - 128.0, v = cr8 - 128.0;
            line[c * 3 + 0] =
                static_cast<unsigned char>(clamp8(static_cast<int>(std::lround(yl + 1.596 * v))));
            line[c * 3 + 1] =
                static_cast<unsigned char>(clamp8(static_cast<int>(std::lround(yl - 0.392 * u - 0.813 * v))));
            line[c * 3 + 2] =
                static_cast<unsigned char>(clamp8(static_cast<int>(std::lround(yl + 2.017 * u))));
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    std::vector<PIXEL_YC> edit(kSrcW * kSrcH), temp(kSrcW * kSrcH);
    draw_scene(edit.data(), kSrcW);

    // The frame is the whole clip, selected: frame 0 of 0..0.
    StandInHost host;
    make_host(&host, GetFilterTable(), nullptr, nullptr);
    set_host_limits(&host, 32, 32, kSrcW, kSrcH);
    host.track[TRACK_WIDTH] = kOutW;
    host.track[TRACK_HEIGHT] = kOutH;

    // A sub-pixel crop around the zone plate's centre.
    key_crop[0] = KEY_CROP{40, 40, 80, 80, 25, 75, 50, 50};

    const std::string src_path = dir + "/frame_demo_source.ppm";
    const std::string out_path = dir + "/frame_demo_output.ppm";
    if (!write_ppm(src_path, edit.data(), kSrcW, kSrcH, kSrcW)) {
        std::fprintf(stderr, "quenfel_frame_demo: cannot write %s\n", src_path.c_str());
        return 1;
    }
    process_frame(&host, edit.data(), temp.data(), kSrcW, kSrcH, 0, 1);
    const FILTER_PROC_INFO &fpip = host.fpip;
    if (!write_ppm(out_path, fpip.ycp_edit, fpip.w, fpip.h, fpip.max_w)) {
        std::fprintf(stderr, "quenfel_frame_demo: cannot write %s\n", out_path.c_str());
        return 1;
    }
    std::printf("source %dx%d: %s\nresult %dx%d: %s\n", kSrcW, kSrcH, src_path.c_str(), fpip.w, fpip.h,
                out_path.c_str());
    return 0;
}
