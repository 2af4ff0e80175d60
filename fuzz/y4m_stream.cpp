// The quenfel command's YUV4MPEG2 reader on arbitrary bytes: the input is the
// whole stream, read from a real file as the command reads its input.
//
// Bad input must end in a CliError (the command's clear message); anything
// else that escapes, and every sanitizer report, is a fault. On the way it
// checks what the command relies on:
// - a header written out again reads back as the same header;
// - count_y4m_frames agrees with the frames read, when the stream ends cleanly;
// - every frame read converts to the host's YC scale and back bit for bit
//   (10-bit words above 1023 come back as 1023).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/cli_error.h"
#include "cli/y4m/y4m.h"
#include "cli/yc/yc_convert.h"

namespace {

// Headers may declare frames of up to kMaxFramePixels (96 MiB in 4:4:4),
// which the reader takes memory for as the data comes; beyond this the
// harness stops after the header.
const size_t kMaxFrameBytes = size_t{1} << 22;
const size_t kMaxHeaderLine = 4096;

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "quenfel y4m fuzz: %s\n", what);
    std::abort();
}

// The written header leaves out XYSCSS for mono, which has no chroma to name.
bool same_header(const Y4mHeader &a, const Y4mHeader &b) {
    return a.width == b.width && a.height == b.height && a.chroma == b.chroma && a.rate == b.rate &&
           a.interlace == b.interlace && a.aspect == b.aspect && a.extras == b.extras &&
           (a.chroma_extra == b.chroma_extra || a.chroma == Chroma::mono);
}

FILE *file_holding(const void *data, size_t size) {
    FILE *file = std::tmpfile();
    require(file != nullptr, "no temporary file");
    require(size == 0 || std::fwrite(data, 1, size, file) == size, "temporary file not written");
    std::rewind(file);
    return file;
}

void check_header_round_trip(const Y4mHeader &header) {
    const std::string line = format_y4m_header(header);
    // Written out, a header near the reader's limit can grow past it (the F and
    // C tags are always written); such a header is not read back.
    if (line.size() > kMaxHeaderLine) return;
    FILE *file = file_holding(line.data(), line.size());
    Y4mReader again;
    again.file = file;
    again.name = "header written again";
    read_y4m_header(&again);  // a CliError here is reported as a fault by the caller
    std::fclose(file);
    require(same_header(header, again.header), "a header written out reads back differently");
}

// The command's converter (its vector kernels) against the scalar reference,
// and the round trip back to the same bytes.
void check_conversion_round_trip(const Y4mFrame &frame, Chroma chroma, int padding) {
    const int w = frame.sizes.luma_w;
    const int h = frame.sizes.luma_h;
    const int stride = w + padding;
    std::vector<PIXEL_YC> yc(static_cast<size_t>(stride) * h), scalar(yc.size());
    YcConverter converter;
    start_converter(&converter, best_yc_kernels(), nullptr);
    frame_to_yc(&converter, frame, chroma, yc.data(), stride);
    frame_to_yc_scalar(frame, chroma, scalar.data(), stride);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const PIXEL_YC &a = yc[static_cast<size_t>(r) * stride + c];
            const PIXEL_YC &b = scalar[static_cast<size_t>(r) * stride + c];
            require(a.y == b.y && a.cb == b.cb && a.cr == b.cr, "the converter differs from the scalar code");
        }
    }
    Y4mFrame back;
    yc_to_frame(&converter, yc.data(), stride, w, h, chroma, &back);
    std::vector<uint8_t> want = frame.data;
    if (frame.sizes.sample_bytes == 2) {
        for (size_t i = 0; i + 1 < want.size(); i += 2) {
            if ((want[i] | want[i + 1] << 8) <= 1023) continue;
            want[i] = 0xff;
            want[i + 1] = 3;
        }
    }
    require(back.data == want, "a frame converted to YC and back changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = file_holding(data, size);
    Y4mReader reader;
    reader.file = file;
    reader.name = "input";
    bool header_read = false;
    try {
        read_y4m_header(&reader);
        header_read = true;
    } catch (const CliError &) {
    }
    if (header_read) {
        try {
            check_header_round_trip(reader.header);
        } catch (const CliError &) {
            require(false, "a header written out does not read back");
        }
    }
    if (header_read && reader.sizes.frame_bytes() <= kMaxFrameBytes) {
        const int64_t counted = count_y4m_frames(&reader);
        require(counted >= 0, "a seekable file was not counted");
        Y4mFrame frame;
        bool clean_end = false;
        try {
            while (read_y4m_frame(&reader, &frame))
                check_conversion_round_trip(frame, reader.header.chroma, static_cast<int>(size % 3));
            clean_end = true;
        } catch (const CliError &) {
        }
        if (clean_end) require(counted == reader.frames_read, "frames counted and frames read differ");
    }
    std::fclose(file);
    return 0;
}
