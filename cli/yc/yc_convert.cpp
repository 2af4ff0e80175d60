// The conversions on row kernels: each band of lines goes row by row through
// short rows of the band's own, and only the frame planes and the PIXEL_YC
// rows are shared.
#include "cli/yc/yc_convert.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/yc/chroma_taps.h"

namespace {

const int kMinBandLines = 64;

int padded(int n) { return n + kRowPad; }

short *take_shorts(std::vector<short> *rows, size_t *used, int n) {
    short *p = rows->data() + *used;
    *used += static_cast<size_t>(padded(n));
    return p;
}

int32_t *take_sums(std::vector<int32_t> *rows, size_t *used, int n) {
    int32_t *p = rows->data() + *used;
    *used += static_cast<size_t>(padded(n));
    return p;
}

// Growing only, so that after the first frame nothing is allocated.
template <class T>
void reserve_rows(std::vector<T> *rows, size_t n) {
    if (rows->size() < n) rows->resize(n);
}

short *pixel_row(PIXEL_YC *image, int stride, int r) {
    return reinterpret_cast<short *>(image + static_cast<size_t>(r) * stride);
}
const short *pixel_row(const PIXEL_YC *image, int stride, int r) {
    return reinterpret_cast<const short *>(image + static_cast<size_t>(r) * stride);
}

// ---- 8-bit frame to PIXEL_YC -------------------------------------------

// The chroma lines of one plane in the YC scale, converted once each: a
// full-resolution line reads two neighbouring ones, so three slots keyed by
// line number suffice.
struct ChromaLines {
    const uint8_t *plane;
    short *slot[3];
    int line[3];
};

struct UpBand {
    const YcKernels *k;
    const Y4mFrame *frame;
    const PlaneSizes *s;
    ChromaLayout layout;
    bool full;  // 4:4:4
    PIXEL_YC *dst;
    int stride;
    short *y, *cb, *cr, *mix;
    ChromaLines lines[2];
};

// The row after r, for the kernels to fetch while they write r.
const short *row_to_fetch(const UpBand &b, int r) {
    return r + 1 < b.s->luma_h ? pixel_row(b.dst, b.stride, r + 1) : nullptr;
}

const short *chroma_line(const UpBand &b, ChromaLines *c, int line) {
    const int slot = line % 3;
    if (c->line[slot] != line) {
        b.k->chroma_to_yc(c->plane + static_cast<size_t>(line) * b.s->chroma_w, b.s->chroma_w, c->slot[slot]);
        c->line[slot] = line;
    }
    return c->slot[slot];
}

// One full-resolution chroma row: the two chroma lines mixed, the row padded
// by its edge samples, then interpolated across.
void upsample_row(UpBand *b, int plane, int row, int line_offset, short *out) {
    const PlaneSizes &s = *b->s;
    const Taps v = up_taps(row, s.chroma_h, b->layout.shift_y != 0, b->layout.cosited_y, line_offset);
    const short *first = chroma_line(*b, &b->lines[plane], v.pos[0]);
    const short *second = chroma_line(*b, &b->lines[plane], v.pos[1]);
    short *m = b->mix + 1;
    b->k->mix_rows(first, second, v.weight[0], v.weight[1], s.chroma_w, m);
    m[-1] = m[0];
    m[s.chroma_w] = m[s.chroma_w - 1];
    (b->layout.cosited_x ? b->k->interpolate_cosited : b->k->interpolate_centred)(m, s.chroma_w, out);
}

// A spread line of the kernels that have them, at the plane's slot.
const short *spread_line(const UpBand &b, ChromaLines *c, int plane, int line) {
    const int slot = line % 3;
    if (c->line[slot] != line) {
        b.k->spread(c->plane + static_cast<size_t>(line) * b.s->chroma_w, b.s->chroma_w, b.layout.cosited_x,
                    plane, b.mix, c->slot[slot]);
        c->line[slot] = line;
    }
    return c->slot[slot];
}

// A row of subsampled chroma from spread lines: Cb and Cr mix theirs as one
// (3:1 at centred lines, 2:2 or 4:0 of one line at co-sited ones).
void up_row_spread(UpBand *b, int r) {
    const PlaneSizes &s = *b->s;
    const bool subsampled = b->layout.shift_y != 0, cosited = b->layout.cosited_y;
    const Taps vb = up_taps(r, s.chroma_h, subsampled, cosited, b->layout.cb_line_offset);
    const Taps vr = up_taps(r, s.chroma_h, subsampled, cosited, b->layout.cr_line_offset);
    const short *cb_a = spread_line(*b, &b->lines[0], 0, vb.pos[0]),
                *cb_b = spread_line(*b, &b->lines[0], 0, vb.pos[1]);
    const short *cr_a = spread_line(*b, &b->lines[1], 1, vr.pos[0]),
                *cr_b = spread_line(*b, &b->lines[1], 1, vr.pos[1]);
    b->k->pack_spread(b->frame->y() + static_cast<size_t>(r) * s.luma_w, cb_a, cb_b, cr_a, cr_b, cosited,
                      s.luma_w, pixel_row(b->dst, b->stride, r), row_to_fetch(*b, r));
}

void start_up_band(UpBand *b, const YcKernels *k, const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst,
                   int stride, std::vector<short> *rows) {
    const PlaneSizes &s = frame.sizes;
    const int w = s.luma_w, cw = s.chroma_w;
    // Line slots long enough for spread lines: 2 cw samples, in whole vectors.
    reserve_rows(rows, 3 * static_cast<size_t>(padded(2 * cw + w)) + static_cast<size_t>(padded(cw + 2)) +
                           6 * static_cast<size_t>(padded(2 * cw + 32)));
    size_t used = 0;
    *b = UpBand{
        k,       &frame,  &s, chroma_layout(chroma), chroma == Chroma::c444, dst, stride, nullptr, nullptr,
        nullptr, nullptr, {}};
    b->y = take_shorts(rows, &used, w);
    b->cb = take_shorts(rows, &used, std::max(w, 2 * cw));
    b->cr = take_shorts(rows, &used, std::max(w, 2 * cw));
    b->mix = take_shorts(rows, &used, cw + 2);
    for (int plane = 0; plane < 2; ++plane) {
        b->lines[plane].plane = plane ? frame.cr() : frame.cb();
        for (int slot = 0; slot < 3; ++slot) {
            b->lines[plane].slot[slot] = take_shorts(rows, &used, 2 * cw + 32);
            b->lines[plane].line[slot] = -1;
        }
    }
    if (!s.has_chroma) {
        std::fill(b->cb, b->cb + w, short{0});
        std::fill(b->cr, b->cr + w, short{0});
    }
}

// Line r of the frame into dst.
void up_row(UpBand *b, int r) {
    const PlaneSizes &s = *b->s;
    const int w = s.luma_w;
    const size_t at = static_cast<size_t>(r) * w;
    if (s.has_chroma && !b->full && b->k->pack_spread) return up_row_spread(b, r);
    b->k->luma_to_yc(b->frame->y() + at, w, b->y);
    if (b->full) {
        b->k->chroma_to_yc(b->frame->cb() + at, w, b->cb);
        b->k->chroma_to_yc(b->frame->cr() + at, w, b->cr);
    } else if (s.has_chroma) {
        upsample_row(b, 0, r, b->layout.cb_line_offset, b->cb);
        upsample_row(b, 1, r, b->layout.cr_line_offset, b->cr);
    }
    b->k->pack(b->y, b->cb, b->cr, w, pixel_row(b->dst, b->stride, r), row_to_fetch(*b, r));
}

void frame_to_yc_band(const YcKernels *k, const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride,
                      int r0, int r1, BandRows *rows) {
    UpBand b;
    start_up_band(&b, k, frame, chroma, dst, stride, &rows->in_shorts);
    for (int r = r0; r < r1; ++r) up_row(&b, r);
}

// ---- PIXEL_YC to 8-bit frame -------------------------------------------

// Decimated chroma rows (one per full-resolution row, doubled weights) of the
// last kRing rows, enough for the vertical filters' reach.
const int kRing = 8;
// Chroma samples of a row outside the inner filter: one at the start and up
// to two at the end, or all of a row of two.
const int kMaxEdges = 4;

struct DownBand {
    const YcKernels *k;
    const PIXEL_YC *src;
    int stride, w, h;
    ChromaLayout layout;
    Y4mFrame *frame;
    int r0, r1;
    int inner_lo, inner_hi;  // chroma samples whose horizontal taps all lie inside the row
    int edge_count;          // the others, and their taps
    int edge_index[kMaxEdges];
    Taps edge_taps[kMaxEdges];
    short *y, *c[2];
    int32_t *ring[2][kRing];
    int ring_row[kRing];
};

// Row p into the band's rows, and its luma out when `luma`.
void unpack_row(DownBand *b, int p, bool luma) {
    const short *row = pixel_row(b->src, b->stride, p);
    uint8_t *y8 = b->frame->y() + static_cast<size_t>(p) * b->w;
    const short *next = p + 1 < b->h ? pixel_row(b->src, b->stride, p + 1) : nullptr;
    if (luma && b->k->unpack_luma) {
        b->k->unpack_luma(row, b->w, y8, b->c[0], b->c[1], next);
    } else {
        b->k->unpack(row, b->w, b->y, b->c[0], b->c[1], next);
        if (luma) b->k->luma_from_yc(b->y, b->w, y8);
    }
}

// Row p: luma out when the band owns it, chroma decimated across into the ring.
void decimate_row(DownBand *b, int p) {
    unpack_row(b, p, p >= b->r0 && p < b->r1);
    const int slot = p % kRing;
    for (int plane = 0; plane < 2; ++plane) {
        const short *c = b->c[plane];
        int32_t *out = b->ring[plane][slot];
        if (b->inner_hi > b->inner_lo)
            (b->layout.cosited_x ? b->k->decimate_cosited : b->k->decimate_centred)(c, b->inner_lo,
                                                                                    b->inner_hi, out);
        for (int e = 0; e < b->edge_count; ++e) {
            const Taps &t = b->edge_taps[e];
            int32_t sum = 0;
            for (int k = 0; k < t.count; ++k) sum += t.weight[k] * c[t.pos[k]];
            out[b->edge_index[e]] = sum;
        }
    }
    b->ring_row[slot] = p;
}

const int32_t *ring_row(const DownBand &b, int plane, int p) {
    assert(b.ring_row[p % kRing] == p);
    return b.ring[plane][p % kRing];
}

// Chroma line j of one plane from the ring: the vector filter when all its
// lines lie inside the picture, the general taps at the edges.
void finish_line(const DownBand &b, int plane, const Taps &v, int j, int line_offset, int h_shift,
                 uint8_t *out) {
    const int cw = b.frame->sizes.chroma_w;
    const int first = down_first(j, b.layout.cosited_y, line_offset), count = down_count(b.layout.cosited_y);
    if (first >= 0 && first + count <= b.h) {
        const int32_t *rows[5];
        for (int k = 0; k < count; ++k) rows[k] = ring_row(b, plane, first + k);
        // The inner weights are the halves of the doubled ones in v.
        (b.layout.cosited_y ? b.k->finish_cosited : b.k->finish_centred)(rows, cw, v.shift - 1 + h_shift,
                                                                         out);
        return;
    }
    const int shift = v.shift + h_shift;
    for (int i = 0; i < cw; ++i) {
        int32_t sum = 0;
        for (int k = 0; k < v.count; ++k) sum += v.weight[k] * ring_row(b, plane, v.pos[k])[i];
        out[i] = chroma_from_yc((sum + (1 << (shift - 1))) >> shift);
    }
}

void yc_to_subsampled_band(DownBand *b, int j0, int j1) {
    const PlaneSizes &s = b->frame->sizes;
    const int h_shift = b->layout.cosited_x ? 4 : 3;
    uint8_t *planes[2] = {b->frame->cb(), b->frame->cr()};
    if (b->layout.shift_y == 0) {
        for (int p = b->r0; p < b->r1; ++p) {
            decimate_row(b, p);
            for (int plane = 0; plane < 2; ++plane)
                b->k->finish(b->ring[plane][p % kRing], s.chroma_w, h_shift,
                             planes[plane] + static_cast<size_t>(p) * s.chroma_w);
        }
        return;
    }
    const int offsets[2] = {b->layout.cb_line_offset, b->layout.cr_line_offset};
    int next = b->r0;
    if (j0 < j1) {
        for (int plane = 0; plane < 2; ++plane) {
            const Taps v = down_taps(j0, b->h, true, b->layout.cosited_y, offsets[plane]);
            for (int k = 0; k < v.count; ++k) next = std::min(next, v.pos[k]);
        }
    }
    for (int j = j0; j < j1; ++j) {
        Taps v[2];
        int need = 0;
        for (int plane = 0; plane < 2; ++plane) {
            v[plane] = down_taps(j, b->h, true, b->layout.cosited_y, offsets[plane]);
            for (int k = 0; k < v[plane].count; ++k) need = std::max(need, v[plane].pos[k]);
        }
        while (next <= need) decimate_row(b, next++);
        for (int plane = 0; plane < 2; ++plane)
            finish_line(*b, plane, v[plane], j, offsets[plane], h_shift,
                        planes[plane] + static_cast<size_t>(j) * s.chroma_w);
    }
    while (next < b->r1) decimate_row(b, next++);
}

void yc_to_frame_band(const YcKernels *k, const PIXEL_YC *src, int stride, int w, int h, Chroma chroma,
                      Y4mFrame *frame, int r0, int r1, int j0, int j1, BandRows *rows) {
    const PlaneSizes &s = frame->sizes;
    reserve_rows(&rows->out_shorts, 3 * static_cast<size_t>(padded(w)));
    reserve_rows(&rows->sums, 2 * kRing * static_cast<size_t>(padded(s.chroma_w)));
    size_t shorts = 0, sums = 0;
    DownBand b{k,  src,     stride, w,  h, chroma_layout(chroma), frame, r0, r1, 1, 1, 0, {},
               {}, nullptr, {},     {}, {}};
    b.y = take_shorts(&rows->out_shorts, &shorts, w);
    b.c[0] = take_shorts(&rows->out_shorts, &shorts, w);
    b.c[1] = take_shorts(&rows->out_shorts, &shorts, w);
    if (chroma == Chroma::c444 || !s.has_chroma) {
        for (int r = r0; r < r1; ++r) {
            const size_t at = static_cast<size_t>(r) * w;
            unpack_row(&b, r, true);
            if (!s.has_chroma) continue;
            k->chroma_from_yc(b.c[0], w, frame->cb() + at);
            k->chroma_from_yc(b.c[1], w, frame->cr() + at);
        }
        return;
    }
    for (int plane = 0; plane < 2; ++plane)
        for (int slot = 0; slot < kRing; ++slot)
            b.ring[plane][slot] = take_sums(&rows->sums, &sums, s.chroma_w);
    std::fill(b.ring_row, b.ring_row + kRing, -1);
    // The inner taps reach one sample back (two co-sited) and two ahead.
    const int back = b.layout.cosited_x ? 2 : 1, ahead = 2;
    b.inner_lo = (back + 1) / 2;
    b.inner_hi = std::max(b.inner_lo, std::min(s.chroma_w, (w - 1 - ahead) / 2 + 1));
    b.edge_count = 0;
    for (int i = 0; i < s.chroma_w; ++i) {
        if (i >= b.inner_lo && i < b.inner_hi) continue;
        assert(b.edge_count < kMaxEdges);
        b.edge_index[b.edge_count] = i;
        b.edge_taps[b.edge_count++] = down_taps(i, w, true, b.layout.cosited_x, 0);
    }
    yc_to_subsampled_band(&b, j0, j1);
}

}  // namespace

const YcKernels *yc_kernels_named(const std::string &name) {
    if (name.empty()) return best_yc_kernels();
    if (name == "scalar") return nullptr;
    const YcKernels *set = name == "sse2" ? sse2_yc_kernels() : name == "avx2" ? avx2_yc_kernels() : nullptr;
    if (set) return set;
    const std::string runnable =
        std::string("scalar") + (sse2_yc_kernels() ? ", sse2" : "") + (avx2_yc_kernels() ? ", avx2" : "");
    if (name == "sse2" || name == "avx2")
        usage_error("--kernels " + shown(name) + ": this processor or build runs only " + runnable);
    usage_error("--kernels " + shown(name) + ": scalar, sse2 or avx2 expected");
}

void start_converter(YcConverter *c, const YcKernels *kernels, WorkerPool *pool) {
    c->kernels = kernels;
    c->pool = pool;
}

void frame_to_yc(YcConverter *c, const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride) {
    if (!c->kernels) return frame_to_yc_scalar(frame, chroma, dst, stride);
    if (chroma_bits(chroma) > 8) {
        // No vector kernels for 10-bit: the scalar code, in bands.
        auto band = [&](int, int r0, int r1) {
            frame_to_yc_scalar_lines(frame, chroma, dst, stride, r0, r1);
        };
        return run_bands(c->pool, frame.sizes.luma_h, kMinBandLines, band);
    }
    c->bands.resize(static_cast<size_t>(c->pool ? pool_threads(c->pool) : 1));
    auto band = [&](int index, int r0, int r1) {
        frame_to_yc_band(c->kernels, frame, chroma, dst, stride, r0, r1,
                         &c->bands[static_cast<size_t>(index)]);
    };
    run_bands(c->pool, frame.sizes.luma_h, kMinBandLines, band);
}

void yc_to_frame(YcConverter *c, const PIXEL_YC *src, int stride, int w, int h, Chroma chroma,
                 Y4mFrame *frame) {
    if (!c->kernels) return yc_to_frame_scalar(src, stride, w, h, chroma, frame);
    frame->sizes = plane_sizes(w, h, chroma);
    frame->data.resize(frame->sizes.frame_bytes());
    c->bands.resize(static_cast<size_t>(c->pool ? pool_threads(c->pool) : 1));
    // Each band of picture lines takes the chroma lines that lie among them.
    const int chroma_h = chroma_lines_to_write(frame->sizes, chroma);
    const bool ten = chroma_bits(chroma) > 8;
    auto band = [&](int index, int r0, int r1) {
        const int j0 = static_cast<int>(static_cast<int64_t>(chroma_h) * r0 / h);
        const int j1 = static_cast<int>(static_cast<int64_t>(chroma_h) * r1 / h);
        if (ten) return yc_to_frame_scalar_lines(src, stride, w, h, chroma, frame, r0, r1, j0, j1);
        yc_to_frame_band(c->kernels, src, stride, w, h, chroma, frame, r0, r1, j0, j1,
                         &c->bands[static_cast<size_t>(index)]);
    };
    run_bands(c->pool, h, kMinBandLines, band);
}
