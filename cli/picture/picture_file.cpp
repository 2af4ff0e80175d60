#include "cli/picture/picture_file.h"

#include <stb_image_write.h>

#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "cli/cli_error.h"

namespace {

const int kChannels = 3;
const int kLowestQuality = 1, kHighestQuality = 100;
// stb_image_write counts in int: the pixels, and the PNG's filtered rows
// with a byte ahead of each, must fit with room to spare.
const int64_t kLargestPictureBytes = int64_t{1} << 29;
// A JPEG header holds each side in 16 bits.
const int kLargestJpegSide = 65535;
// stb's JPEG writer hands over a byte at a time; they go out in blocks.
const size_t kSinkBlock = 1 << 16;

// Where stb's callback writes. The first failed write's error is kept and
// the later writes skipped: an exception must not cross stb's C code, which
// would leak what it allocated.
struct PictureSink {
    OutputFile *out;
    std::vector<uint8_t> pending;
    std::exception_ptr failure;
};

void flush_sink(PictureSink *sink) {
    if (sink->failure || sink->pending.empty()) return;
    try {
        write_output(sink->out, sink->pending.data(), sink->pending.size());
    } catch (...) {
        sink->failure = std::current_exception();
    }
    sink->pending.clear();
}

void write_to_sink(void *context, void *data, int size) {
    PictureSink *sink = static_cast<PictureSink *>(context);
    if (sink->failure || size <= 0) return;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    sink->pending.insert(sink->pending.end(), bytes, bytes + size);
    if (sink->pending.size() >= kSinkBlock) flush_sink(sink);
}

void check_size(const OutputFile *out, int w, int h, int largest_side) {
    if (w <= 0 || h <= 0 || w > largest_side || h > largest_side ||
        static_cast<int64_t>(w) * h * kChannels > kLargestPictureBytes)
        fail("cannot write " + out->name + ": a picture of " + std::to_string(w) + "x" + std::to_string(h) +
             " is more than the picture encoder takes");
}

// The rest of what stb wrote, then its outcome: a write's error first, since
// it says the system's reason.
void finish(PictureSink *sink, int encoded, const char *why_not_encoded) {
    flush_sink(sink);
    if (sink->failure) std::rethrow_exception(sink->failure);
    if (!encoded) fail("cannot write " + sink->out->name + ": " + why_not_encoded);
}

}  // namespace

void write_png_picture(OutputFile *out, const uint8_t *rgb, int w, int h) {
    check_size(out, w, h, std::numeric_limits<int>::max());
    PictureSink sink{out, {}, nullptr};
    const int encoded = stbi_write_png_to_func(write_to_sink, &sink, w, h, kChannels, rgb, w * kChannels);
    finish(&sink, encoded, "the PNG encoder ran out of memory");
}

void write_jpeg_picture(OutputFile *out, const uint8_t *rgb, int w, int h, int quality) {
    check_size(out, w, h, kLargestJpegSide);
    if (quality < kLowestQuality || quality > kHighestQuality)
        fail("cannot write " + out->name + ": a JPEG quality of " + std::to_string(quality) +
             " (1 to 100 expected)");
    PictureSink sink{out, {}, nullptr};
    const int encoded = stbi_write_jpg_to_func(write_to_sink, &sink, w, h, kChannels, rgb, quality);
    finish(&sink, encoded, "the JPEG encoder refused the picture");
}
