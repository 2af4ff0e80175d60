/*
 * Converts the host's pixels into three planes of 16-bit samples and scales them with zimg and
 * with libswscale. For each library a build function does the setup once and keeps the graph or
 * context in its struct, so that the run function has just the scaling left to do. A run needs a
 * build that returned true; after a failed one the destructor releases whatever was made.
 */
#include "bench/peers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <zimg.h>

void Planes::allocate(int width, int height) {
    w = width;
    h = height;
    // Rounds the row up to 64 bytes: 100 samples take 200 bytes and get a stride of 256. The
    // plane's size is then a multiple of 64 too, as aligned_alloc expects for that alignment.
    stride = (static_cast<ptrdiff_t>(w) * 2 + 63) / 64 * 64;
    for (auto &p : data) p = static_cast<uint16_t *>(std::aligned_alloc(64, static_cast<size_t>(stride) * h));
}

Planes::~Planes() {
    for (auto &p : data) std::free(p);
}

void fill_planes(Planes *p, const std::vector<PIXEL_YC> &picture) {
    for (int r = 0; r < p->h; ++r) {
        for (int c = 0; c < p->w; ++c) {
            const PIXEL_YC &px = picture[static_cast<size_t>(r) * p->w + c];
            p->line(0, r)[c] = static_cast<uint16_t>(px.y);
            // The offset moves -2048..2048 to 30720..34816. Luma gets no offset and relies on not
            // being negative, which make_picture ensures.
            p->line(1, r)[c] = static_cast<uint16_t>(px.cb + 32768);
            p->line(2, r)[c] = static_cast<uint16_t>(px.cr + 32768);
        }
    }
}

void copy_planes(Planes *to, const Planes &from) {
    // Copies whole strides, padding included, so both must have been allocated with the same size.
    for (int k = 0; k < 3; ++k)
        std::memcpy(to->data[k], from.data[k], static_cast<size_t>(from.stride) * from.h);
}

namespace {

// Source and destination both come from here and differ in size alone, which leaves the graph no
// depth or colour conversion to do.
zimg_image_format zimg_format(int w, int h) {
    zimg_image_format f;
    zimg_image_format_default(&f, ZIMG_API_VERSION);
    f.width = static_cast<unsigned>(w);
    f.height = static_cast<unsigned>(h);
    f.pixel_type = ZIMG_PIXEL_WORD;
    f.depth = 16;
    f.color_family = ZIMG_COLOR_YUV;
    f.matrix_coefficients = ZIMG_MATRIX_BT709;
    f.transfer_characteristics = ZIMG_TRANSFER_BT709;
    f.color_primaries = ZIMG_PRIMARIES_BT709;
    f.pixel_range = ZIMG_RANGE_FULL;
    return f;
}

}  // namespace

Zimg::~Zimg() {
    zimg_filter_graph_free(graph);
    std::free(tmp);
}

bool build_zimg(Zimg *z, const Scenario &s) {
    zimg_image_format src = zimg_format(s.src_w, s.src_h);
    // For S1 the region starts at 100.25, 50.5 and measures 1720 by 980.
    src.active_region.left = s.left;
    src.active_region.top = s.top;
    // The plug-in's own span, src_len - (lead + trail), to the last bit.
    src.active_region.width = s.src_w - (s.left + s.right);
    src.active_region.height = s.src_h - (s.top + s.bottom);
    const zimg_image_format dst = zimg_format(s.out_w, s.out_h);
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    // zimg has separate filter fields for chroma; they are set alike so that all three planes get
    // the same kernel.
    params.resample_filter = params.resample_filter_uv = ZIMG_RESIZE_LANCZOS;
    params.filter_param_a = params.filter_param_a_uv = 3;
    params.cpu_type = ZIMG_CPU_AUTO;
    z->graph = zimg_filter_graph_build(&src, &dst, &params);
    size_t tmp_size = 0;
    if (!z->graph || zimg_filter_graph_get_tmp_size(z->graph, &tmp_size)) return false;
    // The added 64 bytes keep the request above zero, for which aligned_alloc might return null
    // and look like a failure.
    z->tmp = std::aligned_alloc(64, (tmp_size + 63) / 64 * 64 + 64);
    return z->tmp != nullptr;
}

void run_zimg(const Zimg *z, const Planes &in, Planes *out) {
    zimg_image_buffer_const src;
    zimg_image_buffer dst;
    src.version = ZIMG_API_VERSION;
    dst.version = ZIMG_API_VERSION;
    // zimg's buffers have a fourth plane, for alpha, left null here. ZIMG_BUFFER_MAX says that a
    // plane holds the whole image, not a ring of lines.
    for (int k = 0; k < 4; ++k) {
        src.plane[k] = {k < 3 ? in.data[k] : nullptr, in.stride, ZIMG_BUFFER_MAX};
        dst.plane[k] = {k < 3 ? out->data[k] : nullptr, out->stride, ZIMG_BUFFER_MAX};
    }
    zimg_filter_graph_process(z->graph, &src, &dst, z->tmp, nullptr, nullptr, nullptr, nullptr);
}

Swscale::~Swscale() { sws_freeContext(ctx); }

bool build_swscale(Swscale *sw, const Scenario &s) {
    sw->left = static_cast<int>(std::floor(s.left));
    sw->top = static_cast<int>(std::floor(s.top));
    // For S1 the crop starts at 100, 50 and measures 1720 by 980: the quarter and half pixels of
    // the leading margins are lost.
    const int crop_w = static_cast<int>(std::lround(s.src_w - s.left - s.right));
    sw->crop_h = static_cast<int>(std::lround(s.src_h - s.top - s.bottom));
    sw->ctx = sws_alloc_context();
    if (!sw->ctx) return false;
    // The options have to be in place before sws_init_context, which builds the filters from them.
    av_opt_set_int(sw->ctx, "srcw", crop_w, 0);
    av_opt_set_int(sw->ctx, "srch", sw->crop_h, 0);
    av_opt_set_int(sw->ctx, "src_format", AV_PIX_FMT_YUV444P16LE, 0);
    av_opt_set_int(sw->ctx, "dstw", s.out_w, 0);
    av_opt_set_int(sw->ctx, "dsth", s.out_h, 0);
    av_opt_set_int(sw->ctx, "dst_format", AV_PIX_FMT_YUV444P16LE, 0);
    av_opt_set_int(sw->ctx, "sws_flags", SWS_LANCZOS, 0);
    av_opt_set_double(sw->ctx, "param0", 3.0, 0);
    av_opt_set_int(sw->ctx, "threads", 1, 0);
    return sws_init_context(sw->ctx, nullptr, nullptr) >= 0;
}

void run_swscale(const Swscale *sw, const Planes &in, Planes *out) {
    const uint8_t *src[4] = {};
    int src_stride[4] = {};
    uint8_t *dst[4] = {};
    int dst_stride[4] = {};
    for (int k = 0; k < 3; ++k) {
        // left is added while the pointer still counts 16-bit samples; after the cast it would
        // count bytes.
        src[k] = reinterpret_cast<const uint8_t *>(in.line(k, sw->top) + sw->left);
        src_stride[k] = static_cast<int>(in.stride);
        dst[k] = reinterpret_cast<uint8_t *>(out->data[k]);
        dst_stride[k] = static_cast<int>(out->stride);
    }
    sws_scale(sw->ctx, src, src_stride, 0, sw->crop_h, dst, dst_stride);
}
