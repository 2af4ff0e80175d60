/*
 * Converts frames between planar 8-bit samples and interleaved YC pixels. frame_to_yc goes row by
 * row: luma passes through a lookup table, while upsample_row widens subsampled chroma, first
 * across lines, then along the row. yc_to_frame goes the other way, with downsample_row filtering
 * in the same axis order. up_taps and down_taps pick positions and weights for one axis and must
 * stay a matched pair. Both directions keep intermediate rows in the caller's scratch, so
 * conversions running at the same time need separate ones.
 */
#include "cli/yc_convert.h"

#include <algorithm>
#include <array>

namespace {

// Up to five source samples of one axis and their integer weights.
struct Taps {
    // upsample_row reads the first two slots without looking at count, so a spare second slot
    // needs weight 0 and a valid position.
    int count;
    int shift;  // the weights sum to 1 << shift
    int pos[5];
    int weight[5];
};

// Needs n >= 1: an empty axis has no valid index to clamp to.
int clamp_index(int i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// Full-resolution sample p from the chroma samples of one axis (weights sum
// to 4). `subsampled` false: one to one. Centred sites: chroma i sits at luma
// 2i + 0.5, so p leans 3:1 towards its own chroma sample. Co-sited: chroma i
// sits at luma 2i + offset; p between two sites takes both halves.
Taps up_taps(int p, int chroma_len, bool subsampled, bool cosited, int offset) {
    Taps t{2, 2, {0, 0}, {4, 0}};
    if (!subsampled) {
        t.pos[0] = t.pos[1] = p;
    } else if (!cosited) {
        // Pixel 5 has own = 2 and, being odd, neighbour 3: (3 * c2 + c3) / 4. Pixel 0 has
        // neighbour -1, which clamps to 0 and leaves c0 unmixed.
        const int own = p >> 1;
        t.pos[0] = clamp_index(own, chroma_len);
        t.pos[1] = clamp_index(p & 1 ? own + 1 : own - 1, chroma_len);
        t.weight[0] = 3;
        t.weight[1] = 1;
    } else {
        const int d = p - offset;
        // A line just before the first site has d = -1: both positions clamp to sample 0, and
        // weights 2 and 2 return it unchanged.
        const int below = d >= 0 ? d >> 1 : -1;
        t.pos[0] = clamp_index(below, chroma_len);
        if (d & 1) {
            t.pos[1] = clamp_index(below + 1, chroma_len);
            t.weight[0] = t.weight[1] = 2;
        } else {
            t.pos[1] = t.pos[0];
        }
    }
    return t;
}

// Chroma sample i from full-resolution samples of one axis: the filters that
// undo up_taps' interpolation, reaching past the edges by repeating them.
Taps down_taps(int i, int full_len, bool subsampled, bool cosited, int offset) {
    Taps t{};
    if (!subsampled) {
        t = {1, 0, {i}, {1}};
    } else if (!cosited) {
        // For chroma a, b, c the four inputs, times 4, are 3a + b, a + 3b, 3b + c and b + 3c. The
        // weighted sum is 16b, so the neighbours cancel.
        t = {4, 2, {2 * i - 1, 2 * i, 2 * i + 1, 2 * i + 2}, {-1, 3, 3, -1}};
    } else {
        const int c = 2 * i + offset;
        // The inputs are a, (a + b) / 2, b, (b + c) / 2 and c, which the weights sum to 8b.
        t = {5, 3, {c - 2, c - 1, c, c + 1, c + 2}, {-1, 2, 6, 2, -1}};
    }
    for (int k = 0; k < t.count; ++k) t.pos[k] = clamp_index(t.pos[k], full_len);
    return t;
}

// Lookup tables of the 8-bit to YC formulas.
struct ToYcTables {
    std::array<short, 256> luma;
    std::array<short, 256> chroma;
    ToYcTables() {
        for (int v = 0; v < 256; ++v) {
            // 16 gives 299 - 299 = 0 and 235 gives 4395 - 299 = 4096.
            luma[v] = static_cast<short>(((v * 1197) >> 6) - 299);
            // 128 gives 0, 16 gives -2048 and 240 gives 2048.
            chroma[v] = static_cast<short>(((v - 128) * 4681 + 164) >> 8);
        }
    }
};
const ToYcTables kToYc;

uint8_t clamp_u8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One full-resolution chroma row in the YC scale, from one 8-bit plane.
void upsample_row(const uint8_t *plane, const PlaneSizes &s, const ChromaLayout &layout, int row, int line_offset,
                  short *out, YcScratch *scratch) {
    const Taps v = up_taps(row, s.chroma_h, layout.shift_y != 0, layout.cosited_y, line_offset);
    const uint8_t *r0 = plane + static_cast<size_t>(v.pos[0]) * s.chroma_w;
    const uint8_t *r1 = plane + static_cast<size_t>(v.pos[1]) * s.chroma_w;
    // Holds the vertical blend still scaled by 4, so rounding happens once, after the horizontal
    // step.
    int32_t *mix = scratch->row.data();
    for (int x = 0; x < s.chroma_w; ++x)
        mix[x] = v.weight[0] * kToYc.chroma[r0[x]] + v.weight[1] * kToYc.chroma[r1[x]];
    if (layout.shift_x == 0) {
        // The factor 4 replaces the horizontal weights, so the total is 16 as below. This path
        // reads mix up to luma_w, so chroma_w must equal it.
        for (int p = 0; p < s.luma_w; ++p) out[p] = static_cast<short>((mix[p] * 4 + 8) >> 4);
        return;
    }
    for (int p = 0; p < s.luma_w; ++p) {
        const Taps h = up_taps(p, s.chroma_w, true, layout.cosited_x, 0);
        out[p] = static_cast<short>((h.weight[0] * mix[h.pos[0]] + h.weight[1] * mix[h.pos[1]] + 8) >> 4);
    }
}

}  // namespace

// The mask keeps the index inside the table; a value outside 0..255 wraps instead of clamping.
short luma_to_yc(int y8) { return kToYc.luma[y8 & 255]; }
short chroma_to_yc(int c8) { return kToYc.chroma[c8 & 255]; }
// 4096 gives (897407 >> 12) + 16 = 235; values beyond the 8-bit range clamp.
uint8_t luma_from_yc(int y) { return clamp_u8(((y * 219 + 383) >> 12) + 16); }
uint8_t chroma_from_yc(int c) { return clamp_u8((((c + 2048) * 7 + 66) >> 7) + 16); }

// Pixels between luma_w and stride are left untouched. `chroma` must describe the same format as
// frame.sizes, since the branches below consult both.
void frame_to_yc(const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride, YcScratch *scratch) {
    const PlaneSizes &s = frame.sizes;
    const ChromaLayout layout = chroma_layout(chroma);
    const bool full = chroma == Chroma::c444;
    scratch->row.resize(static_cast<size_t>(s.luma_w));
    scratch->chroma_row.resize(2 * static_cast<size_t>(s.luma_w));
    // Taken after the resize, which may move the storage. Cb uses the first half, Cr the second.
    short *cb_row = scratch->chroma_row.data();
    short *cr_row = cb_row + s.luma_w;
    for (int r = 0; r < s.luma_h; ++r) {
        const uint8_t *y = frame.y() + static_cast<size_t>(r) * s.luma_w;
        PIXEL_YC *out = dst + static_cast<size_t>(r) * stride;
        if (!s.has_chroma) {
            for (int c = 0; c < s.luma_w; ++c) out[c] = PIXEL_YC{kToYc.luma[y[c]], 0, 0};
        } else if (full) {
            const uint8_t *cb = frame.cb() + static_cast<size_t>(r) * s.luma_w;
            const uint8_t *cr = frame.cr() + static_cast<size_t>(r) * s.luma_w;
            for (int c = 0; c < s.luma_w; ++c)
                out[c] = PIXEL_YC{kToYc.luma[y[c]], kToYc.chroma[cb[c]], kToYc.chroma[cr[c]]};
        } else {
            // Both calls overwrite scratch->row, so each must finish its output row before the
            // next starts. The planes may have different vertical sites, hence the separate
            // offsets.
            upsample_row(frame.cb(), s, layout, r, layout.cb_line_offset, cb_row, scratch);
            upsample_row(frame.cr(), s, layout, r, layout.cr_line_offset, cr_row, scratch);
            for (int c = 0; c < s.luma_w; ++c) out[c] = PIXEL_YC{kToYc.luma[y[c]], cb_row[c], cr_row[c]};
        }
    }
}

namespace {

// One row of one chroma plane at chroma resolution, from the YC image.
void downsample_row(const PIXEL_YC *src, int stride, const PlaneSizes &s, const ChromaLayout &layout, int row,
                    int line_offset, bool take_cb, uint8_t *out, YcScratch *scratch) {
    const Taps v = down_taps(row, s.luma_h, layout.shift_y != 0, layout.cosited_y, line_offset);
    int32_t *mix = scratch->row.data();
    // The loop below accumulates, and the previous call's sums are still in the row.
    std::fill(mix, mix + s.luma_w, 0);
    for (int k = 0; k < v.count; ++k) {
        const PIXEL_YC *line = src + static_cast<size_t>(v.pos[k]) * stride;
        const int w = v.weight[k];
        if (take_cb)
            for (int x = 0; x < s.luma_w; ++x) mix[x] += w * line[x].cb;
        else
            for (int x = 0; x < s.luma_w; ++x) mix[x] += w * line[x].cr;
    }
    for (int i = 0; i < s.chroma_w; ++i) {
        const Taps h = down_taps(i, s.luma_w, layout.shift_x != 0, layout.cosited_x, 0);
        int32_t acc = 0;
        for (int k = 0; k < h.count; ++k) acc += h.weight[k] * mix[h.pos[k]];
        const int shift = v.shift + h.shift;
        // Both axes are rounded together: shifts 2 and 3 add 16 and shift by 5. With shift 0 there
        // is nothing to round, and 1 << -1 would be undefined.
        out[i] = chroma_from_yc(shift ? (acc + (1 << (shift - 1))) >> shift : acc);
    }
}

}  // namespace

void yc_to_frame(const PIXEL_YC *src, int stride, int w, int h, Chroma chroma, Y4mFrame *frame,
                 YcScratch *scratch) {
    // The sizes come first because the byte count is computed from them, and the plane pointers
    // are taken only after the resize.
    frame->sizes = plane_sizes(w, h, chroma);
    frame->data.resize(frame->sizes.frame_bytes());
    const PlaneSizes &s = frame->sizes;
    for (int r = 0; r < h; ++r) {
        const PIXEL_YC *in = src + static_cast<size_t>(r) * stride;
        uint8_t *y = frame->y() + static_cast<size_t>(r) * w;
        for (int c = 0; c < w; ++c) y[c] = luma_from_yc(in[c].y);
    }
    if (!s.has_chroma) return;
    if (chroma == Chroma::c444) {
        for (int r = 0; r < h; ++r) {
            const PIXEL_YC *in = src + static_cast<size_t>(r) * stride;
            uint8_t *cb = frame->cb() + static_cast<size_t>(r) * w;
            uint8_t *cr = frame->cr() + static_cast<size_t>(r) * w;
            for (int c = 0; c < w; ++c) {
                cb[c] = chroma_from_yc(in[c].cb);
                cr[c] = chroma_from_yc(in[c].cr);
            }
        }
        return;
    }
    const ChromaLayout layout = chroma_layout(chroma);
    // Luma width, not chroma width: downsample_row sums whole lines before narrowing them.
    scratch->row.resize(static_cast<size_t>(w));
    for (int j = 0; j < s.chroma_h; ++j) {
        downsample_row(src, stride, s, layout, j, layout.cb_line_offset, true,
                       frame->cb() + static_cast<size_t>(j) * s.chroma_w, scratch);
        downsample_row(src, stride, s, layout, j, layout.cr_line_offset, false,
                       frame->cr() + static_cast<size_t>(j) * s.chroma_w, scratch);
    }
}
