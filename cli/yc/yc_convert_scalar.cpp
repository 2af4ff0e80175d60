// The scalar conversions, one sample at a time: the reference that the vector
// path (yc_convert.cpp) must match bit for bit.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "cli/yc/chroma_taps.h"
#include "cli/yc/yc_convert.h"

namespace {

// One sample of a plane at index i, converted to or from the YC scale: 8-bit
// samples as bytes, 10-bit ones as little-endian words.
struct Bits8 {
    static short luma_in(const uint8_t *p, size_t i) { return luma_to_yc(p[i]); }
    static short chroma_in(const uint8_t *p, size_t i) { return chroma_to_yc(p[i]); }
    static void luma_out(uint8_t *p, size_t i, int y) { p[i] = luma_from_yc(y); }
    static void chroma_out(uint8_t *p, size_t i, int c) { p[i] = chroma_from_yc(c); }
    // A filtered value sum / 2^shift, rounded to nearest first.
    static void chroma_out(uint8_t *p, size_t i, int32_t sum, int shift) {
        p[i] = chroma_from_yc(shift ? (sum + (1 << (shift - 1))) >> shift : sum);
    }
};

struct Bits10 {
    static int load(const uint8_t *p, size_t i) { return p[2 * i] | p[2 * i + 1] << 8; }
    static void store(uint8_t *p, size_t i, uint16_t v) {
        p[2 * i] = static_cast<uint8_t>(v);
        p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    static short luma_in(const uint8_t *p, size_t i) { return luma10_to_yc(load(p, i)); }
    static short chroma_in(const uint8_t *p, size_t i) { return chroma10_to_yc(load(p, i)); }
    static void luma_out(uint8_t *p, size_t i, int y) { store(p, i, luma10_from_yc(y)); }
    static void chroma_out(uint8_t *p, size_t i, int c) { store(p, i, chroma10_from_yc(c)); }
    // A filtered value sum / 2^shift, unrounded: the narrow 10-bit margins
    // leave no room for a rounding step of its own.
    static void chroma_out(uint8_t *p, size_t i, int32_t sum, int shift) {
        store(p, i, chroma10_nearest(sum, shift));
    }
};

// Work rows of one band of lines.
struct YcScratch {
    std::vector<int32_t> row;
    std::vector<short> chroma_row;
};

// One full-resolution chroma row in the YC scale from one plane. The chroma
// row is mixed vertically first (weights summing to 4), padded by one sample
// each side, then interpolated horizontally (weights summing to 4).
template <class Bits>
void upsample_row(const uint8_t *plane, const PlaneSizes &s, const ChromaLayout &layout, int row,
                  int line_offset, short *out, YcScratch *scratch) {
    const Taps v = up_taps(row, s.chroma_h, layout.shift_y != 0, layout.cosited_y, line_offset);
    const size_t r0 = static_cast<size_t>(v.pos[0]) * s.chroma_w;
    const size_t r1 = static_cast<size_t>(v.pos[1]) * s.chroma_w;
    const int n = s.chroma_w;
    int32_t *mix = scratch->row.data() + 1;
    const int w0 = v.weight[0], w1 = v.weight[1];
    for (int x = 0; x < n; ++x)
        mix[x] = w0 * Bits::chroma_in(plane, r0 + x) + w1 * Bits::chroma_in(plane, r1 + x);
    mix[-1] = mix[0];
    mix[n] = mix[n - 1];
    short *full = scratch->chroma_row.data() + 2 * static_cast<size_t>(s.luma_w + 2);
    if (layout.cosited_x) {
        for (int i = 0; i < n; ++i) {
            full[2 * i] = static_cast<short>((4 * mix[i] + 8) >> 4);
            full[2 * i + 1] = static_cast<short>((2 * mix[i] + 2 * mix[i + 1] + 8) >> 4);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            full[2 * i] = static_cast<short>((3 * mix[i] + mix[i - 1] + 8) >> 4);
            full[2 * i + 1] = static_cast<short>((3 * mix[i] + mix[i + 1] + 8) >> 4);
        }
    }
    std::copy(full, full + s.luma_w, out);
}

// Writes one line of pixels from three rows of members. On little-endian
// machines each pixel goes out as one 8-byte store whose top two bytes the
// next pixel overwrites; the last pixel of the line is stored plainly, so
// nothing is written past it.
void interleave_row(const short *y, const short *cb, const short *cr, size_t w, PIXEL_YC *out) {
    size_t c = 0;
    if constexpr (std::endian::native == std::endian::little) {
        unsigned char *bytes = reinterpret_cast<unsigned char *>(out);
        for (; c + 1 < w; ++c) {
            const uint64_t v = static_cast<uint16_t>(y[c]) |
                               static_cast<uint64_t>(static_cast<uint16_t>(cb[c])) << 16 |
                               static_cast<uint64_t>(static_cast<uint16_t>(cr[c])) << 32;
            std::memcpy(bytes + sizeof(PIXEL_YC) * c, &v, sizeof v);
        }
    }
    for (; c < w; ++c) out[c] = PIXEL_YC{y[c], cb[c], cr[c]};
}

// Lines r0..r1 of the frame into dst.
template <class Bits>
void frame_to_yc_lines(const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride, int r0, int r1) {
    const PlaneSizes &s = frame.sizes;
    const ChromaLayout layout = chroma_layout(chroma);
    const bool full = chroma_8bit(chroma) == Chroma::c444;
    const size_t w = static_cast<size_t>(s.luma_w);
    YcScratch scratch;
    scratch.row.resize(w + 2);
    scratch.chroma_row.resize(5 * (w + 2));
    short *cb_row = scratch.chroma_row.data();
    short *cr_row = cb_row + w + 2;
    short *y_row = cr_row + 3 * (w + 2);
    for (int r = r0; r < r1; ++r) {
        const size_t at = r * w;
        for (size_t c = 0; c < w; ++c) y_row[c] = Bits::luma_in(frame.y(), at + c);
        if (full) {
            for (size_t c = 0; c < w; ++c) cb_row[c] = Bits::chroma_in(frame.cb(), at + c);
            for (size_t c = 0; c < w; ++c) cr_row[c] = Bits::chroma_in(frame.cr(), at + c);
        } else if (s.has_chroma) {
            upsample_row<Bits>(frame.cb(), s, layout, r, layout.cb_line_offset, cb_row, &scratch);
            upsample_row<Bits>(frame.cr(), s, layout, r, layout.cr_line_offset, cr_row, &scratch);
        }
        interleave_row(y_row, cb_row, cr_row, w, dst + static_cast<size_t>(r) * stride);
    }
}

// The vertical taps of one chroma row over the N full-resolution rows they
// reach, for all three members of each pixel: a pixel row read as 3w shorts
// is contiguous, which lets the loop run on vectors. mix[3x + 1] is then Cb
// and mix[3x + 2] Cr.
template <int N>
void mix_rows_n(const short *const *lines, const int *weights, int w, int32_t *__restrict mix) {
    for (int x = 0; x < 3 * w; ++x) {
        int32_t sum = 0;
        for (int k = 0; k < N; ++k) sum += weights[k] * lines[k][x];
        mix[x] = sum;
    }
}

void mix_rows(const PIXEL_YC *src, int stride, int w, const Taps &v, int32_t *mix) {
    static_assert(sizeof(PIXEL_YC) == 3 * sizeof(short));
    const short *lines[6];
    for (int k = 0; k < v.count; ++k)
        lines[k] = reinterpret_cast<const short *>(src + static_cast<size_t>(v.pos[k]) * stride);
    switch (v.count) {
        case 1:
            mix_rows_n<1>(lines, v.weight, w, mix);
            break;
        case 2:
            mix_rows_n<2>(lines, v.weight, w, mix);
            break;
        case 3:
            mix_rows_n<3>(lines, v.weight, w, mix);
            break;
        case 4:
            mix_rows_n<4>(lines, v.weight, w, mix);
            break;
        case 5:
            mix_rows_n<5>(lines, v.weight, w, mix);
            break;
        default:
            mix_rows_n<6>(lines, v.weight, w, mix);
            break;
    }
}

// One chroma row from its vertical mix (every third value, from the plane's
// member on) into chroma line `line` of `plane`: the general taps at the
// edges, constant weights inside.
template <class Bits>
void decimate_row(const int32_t *mix, const PlaneSizes &s, const ChromaLayout &layout, int v_shift,
                  const std::vector<Taps> &h, int inner_lo, int inner_hi, uint8_t *plane, int line) {
    const size_t at = static_cast<size_t>(line) * s.chroma_w;
    const auto put = [&](int i, int32_t sum, int shift) { Bits::chroma_out(plane, at + i, sum, shift); };
    const auto general = [&](int i) {
        const Taps &t = h[static_cast<size_t>(i)];
        int32_t acc = 0;
        for (int k = 0; k < t.count; ++k) acc += t.weight[k] * mix[3 * t.pos[k]];
        const int shift = v_shift + t.shift;
        put(i, acc, shift);
    };
    for (int i = 0; i < std::min(inner_lo, s.chroma_w); ++i) general(i);
    const int shift = v_shift + (layout.cosited_x ? 3 : 2);
    if (layout.cosited_x) {
        for (int i = inner_lo; i < inner_hi; ++i) {
            const int32_t *m = mix + 6 * i;
            put(i, -m[-6] + 2 * m[-3] + 6 * m[0] + 2 * m[3] - m[6], shift);
        }
    } else {
        for (int i = inner_lo; i < inner_hi; ++i) {
            const int32_t *m = mix + 6 * i;
            put(i, -m[-3] + 3 * m[0] + 3 * m[3] - m[6], shift);
        }
    }
    for (int i = std::max(inner_hi, inner_lo); i < s.chroma_w; ++i) general(i);
}

// Luma lines r0..r1 and chroma lines j0..j1 of `frame` from src.
template <class Bits>
void yc_to_frame_lines(const PIXEL_YC *src, int stride, int w, int h, Chroma chroma, Y4mFrame *frame, int r0,
                       int r1, int j0, int j1) {
    const PlaneSizes &s = frame->sizes;
    const bool full = chroma_8bit(chroma) == Chroma::c444;
    for (int r = r0; r < r1; ++r) {
        const PIXEL_YC *in = src + static_cast<size_t>(r) * stride;
        const size_t at = static_cast<size_t>(r) * w;
        for (int c = 0; c < w; ++c) Bits::luma_out(frame->y(), at + c, in[c].y);
        if (!full) continue;
        for (int c = 0; c < w; ++c) {
            Bits::chroma_out(frame->cb(), at + c, in[c].cb);
            Bits::chroma_out(frame->cr(), at + c, in[c].cr);
        }
    }
    if (!s.has_chroma || full) return;

    const ChromaLayout layout = chroma_layout(chroma);
    std::vector<Taps> h_taps(static_cast<size_t>(s.chroma_w));
    for (int i = 0; i < s.chroma_w; ++i)
        h_taps[static_cast<size_t>(i)] = down_taps(i, w, true, layout.cosited_x, 0);
    // Chroma samples whose taps all fall inside the row.
    const int reach = layout.cosited_x ? 2 : 1, ahead = 2;
    const int inner_lo = (reach + 1) / 2;
    const int inner_hi = std::max(inner_lo, (w - 1 - ahead) / 2 + 1);
    std::vector<int32_t> mix_row(3 * static_cast<size_t>(w));
    int32_t *mix = mix_row.data();
    const bool subsampled_y = layout.shift_y != 0;
    // PAL-DV sites Cb and Cr on different lines: one mix for each.
    const bool same = layout.cb_line_offset == layout.cr_line_offset;
    for (int j = j0; j < j1; ++j) {
        const Taps vb = down_taps(j, h, subsampled_y, layout.cosited_y, layout.cb_line_offset);
        const Taps vr = down_taps(j, h, subsampled_y, layout.cosited_y, layout.cr_line_offset);
        mix_rows(src, stride, w, vb, mix);
        decimate_row<Bits>(mix + 1, s, layout, vb.shift, h_taps, inner_lo, inner_hi, frame->cb(), j);
        if (!same) mix_rows(src, stride, w, vr, mix);
        decimate_row<Bits>(mix + 2, s, layout, vr.shift, h_taps, inner_lo, inner_hi, frame->cr(), j);
    }
}

}  // namespace

void frame_to_yc_scalar_lines(const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride, int r0,
                              int r1) {
    if (chroma_bits(chroma) > 8)
        frame_to_yc_lines<Bits10>(frame, chroma, dst, stride, r0, r1);
    else
        frame_to_yc_lines<Bits8>(frame, chroma, dst, stride, r0, r1);
}

void yc_to_frame_scalar_lines(const PIXEL_YC *src, int stride, int w, int h, Chroma chroma, Y4mFrame *frame,
                              int r0, int r1, int j0, int j1) {
    if (chroma_bits(chroma) > 8)
        yc_to_frame_lines<Bits10>(src, stride, w, h, chroma, frame, r0, r1, j0, j1);
    else
        yc_to_frame_lines<Bits8>(src, stride, w, h, chroma, frame, r0, r1, j0, j1);
}

int chroma_lines_to_write(const PlaneSizes &s, Chroma chroma) {
    return s.has_chroma && chroma_8bit(chroma) != Chroma::c444 ? s.chroma_h : 0;
}

void frame_to_yc_scalar(const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride) {
    frame_to_yc_scalar_lines(frame, chroma, dst, stride, 0, frame.sizes.luma_h);
}

void yc_to_frame_scalar(const PIXEL_YC *src, int stride, int w, int h, Chroma chroma, Y4mFrame *frame) {
    frame->sizes = plane_sizes(w, h, chroma);
    frame->data.resize(frame->sizes.frame_bytes());
    yc_to_frame_scalar_lines(src, stride, w, h, chroma, frame, 0, h, 0,
                             chroma_lines_to_write(frame->sizes, chroma));
}
