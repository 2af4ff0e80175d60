// The quenfel command's YUV4MPEG2 reader, conversions and writer on arbitrary
// bytes. The first two bytes choose how the command would run (see
// RunChoices); the rest is the whole stream, read from a real file as the
// command reads its input.
//
// Bad input must end in a CliError (the command's clear message); anything
// else that escapes, and every sanitizer report, is a fault. On the way it
// checks what the command relies on:
// - a header written out again reads back as the same header;
// - count_y4m_frames agrees with the frames read, when the stream ends cleanly,
//   and a file whose count throws does not read to a clean end;
// - every frame read converts to the host's YC scale and back bit for bit
//   (10-bit words above 1023 come back as 1023), with the chosen kernels on
//   the chosen number of threads giving the scalar code's bytes, and so does
//   its conversion to the chosen output format;
// - written through the command's output file, the converted frames read
//   back as written, and the contact sheet of them is written as a PNG.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/y4m/seek.h"
#include "cli/y4m/y4m.h"
#include "cli/yc/yc_convert.h"
#include "fuzz/private_folder.h"
#include "hostkit/worker_pool.h"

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

const Chroma kFormats[] = {Chroma::c420jpeg, Chroma::c420paldv, Chroma::c420mpeg2, Chroma::c420,
                           Chroma::c422,     Chroma::c444,      Chroma::mono,      Chroma::c420p10,
                           Chroma::c422p10,  Chroma::c444p10};
const int kFormatCount = sizeof kFormats / sizeof kFormats[0];
const char *const kKernelSets[] = {"scalar", "sse2", "avx2"};
const int kMostThreads = 8;

// How the command would run, from the input's first two bytes:
//   byte 0: bits 0-1 the conversion kernels (scalar, sse2, avx2; 3 is avx2),
//           bits 2-4 the threads less one, bits 5-6 the YC rows' padding;
//   byte 1: bits 0-3 the output format (modulo the ten), bit 7 the frames
//           written through the output file and a contact sheet.
struct RunChoices {
    const char *kernels;
    int threads;
    int padding;
    Chroma output;
    bool write_files;
};

RunChoices decode_choices(const uint8_t *data, size_t size) {
    const uint8_t a = size > 0 ? data[0] : 0, b = size > 1 ? data[1] : 0;
    return {kKernelSets[std::min(a & 3, 2)], 1 + ((a >> 2) & 7), (a >> 5) & 3,
            kFormats[(b & 15) % kFormatCount], (b & 128) != 0};
}

// One pool per thread count, kept for the process: starting threads for
// every input would cost more than the conversions.
WorkerPool *pool_of(int threads) {
    static WorkerPool pools[kMostThreads + 1];
    if (threads <= 1) return nullptr;
    WorkerPool *pool = &pools[threads];
    if (pool_threads(pool) != threads) start_pool(pool, threads);
    return pool;
}

// A kernel set this processor lacks falls back to the scalar code.
const YcKernels *kernels_named(const char *name) {
    try {
        return yc_kernels_named(name);
    } catch (const CliError &) {
        return nullptr;
    }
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

// The frame's bytes as the way in reads them and the way back writes them.
std::vector<uint8_t> expected_round_trip(const Y4mFrame &frame) {
    std::vector<uint8_t> want = frame.data;
    if (frame.sizes.sample_bytes == 2) {
        for (size_t i = 0; i + 1 < want.size(); i += 2) {
            if ((want[i] | want[i + 1] << 8) <= 1023) continue;
            want[i] = 0xff;
            want[i + 1] = 3;
        }
    }
    return want;
}

// The command's converter (the chosen kernels and threads) against the scalar
// reference, both ways: back to the same bytes in the input's format, and to
// the output format as the scalar code writes it. Returns the frame in the
// output format.
Y4mFrame check_conversions(YcConverter *converter, const Y4mFrame &frame, Chroma chroma,
                           const RunChoices &run) {
    const int w = frame.sizes.luma_w;
    const int h = frame.sizes.luma_h;
    const int stride = w + run.padding;
    std::vector<PIXEL_YC> yc(static_cast<size_t>(stride) * h), scalar(yc.size());
    frame_to_yc(converter, frame, chroma, yc.data(), stride);
    frame_to_yc_scalar(frame, chroma, scalar.data(), stride);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const PIXEL_YC &a = yc[static_cast<size_t>(r) * stride + c];
            const PIXEL_YC &b = scalar[static_cast<size_t>(r) * stride + c];
            require(a.y == b.y && a.cb == b.cb && a.cr == b.cr, "the converter differs from the scalar code");
        }
    }
    Y4mFrame back;
    yc_to_frame(converter, yc.data(), stride, w, h, chroma, &back);
    require(back.data == expected_round_trip(frame), "a frame converted to YC and back changed");
    if (run.output == chroma) return back;
    Y4mFrame out, out_scalar;
    yc_to_frame(converter, yc.data(), stride, w, h, run.output, &out);
    yc_to_frame_scalar(yc.data(), stride, w, h, run.output, &out_scalar);
    require(out.data == out_scalar.data, "the converter writes the output format unlike the scalar code");
    return out;
}

// The converted frames as the command writes them: the header, then each
// frame behind its marker, through the output file into the private folder,
// and a contact sheet of them. The video must read back as written.
struct WrittenClip {
    Y4mHeader header;
    std::vector<Y4mFrame> frames;
    std::vector<std::vector<PIXEL_YC>> pictures;  // each frame on the YC scale, for the sheet
};

void check_written_clip(const WrittenClip &clip) {
    const std::string video_path = private_folder() + "/out.y4m";
    const std::string sheet_path = private_folder() + "/sheet.png";
    const std::string header_text = format_y4m_header(clip.header);
    if (header_text.size() - 1 > kMaxY4mLine) return;  // the command refuses to write it
    OutputFile video, sheet_file;
    open_output(video_path, &video);
    open_output(sheet_path, &sheet_file);
    write_output(&video, header_text.data(), header_text.size());
    static const char kMarker[] = "FRAME\n";
    const int w = clip.header.width, h = clip.header.height;
    ContactSheet sheet;
    plan_contact_sheet(&sheet, static_cast<int64_t>(clip.frames.size()), w, h);
    for (size_t n = 0; n < clip.frames.size(); ++n) {
        write_output(&video, kMarker, sizeof kMarker - 1, "frame " + std::to_string(n));
        write_output(&video, clip.frames[n].data.data(), clip.frames[n].data.size());
        if (sheet_wants(&sheet, static_cast<int64_t>(n)))
            add_to_sheet(&sheet, static_cast<int64_t>(n), clip.pictures[n].data(), w, w, h);
    }
    write_sheet_png(&sheet, &sheet_file);
    close_output(&sheet_file);
    close_output(&video);
    commit_output(&sheet_file);
    commit_output(&video);

    FILE *file = std::fopen(video_path.c_str(), "rb");
    require(file != nullptr, "the written video cannot be opened");
    Y4mReader reader;
    reader.file = file;
    reader.name = video_path;
    read_y4m_header(&reader);
    require(same_header(reader.header, clip.header), "the written video's header reads back differently");
    Y4mFrame frame;
    for (const Y4mFrame &written : clip.frames)
        require(read_y4m_frame(&reader, &frame) && frame.data == written.data,
                "a written frame reads back differently");
    require(!read_y4m_frame(&reader, &frame), "the written video has more frames than were written");
    std::fclose(file);

    FILE *png = std::fopen(sheet_path.c_str(), "rb");
    require(png != nullptr, "the contact sheet cannot be opened");
    unsigned char signature[8] = {};
    const bool read = std::fread(signature, 1, sizeof signature, png) == sizeof signature;
    std::fclose(png);
    require(read && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0, "the contact sheet is no PNG");
}

// Frames of the clip that the harness writes out: a few, small, so that the
// file system's cost stays below the conversions'.
const size_t kMostWrittenFrames = 4;
const size_t kMostWrittenBytes = size_t{1} << 18;

void play_stream(FILE *file, const RunChoices &run) {
    Y4mReader reader;
    reader.file = file;
    reader.name = "input";
    try {
        read_y4m_header(&reader);
    } catch (const CliError &) {
        return;
    }
    try {
        check_header_round_trip(reader.header);
    } catch (const CliError &) {
        require(false, "a header written out does not read back");
    }
    if (reader.sizes.frame_bytes() > kMaxFrameBytes) return;
    // A count that throws (a file whose frames end in something other than
    // a whole frame) is followed by reading the frames from the start, which
    // must not end cleanly either.
    const int64_t frames_start = tell_file(file);
    int64_t counted = -1;
    bool count_refused = false;
    try {
        counted = count_y4m_frames(&reader);
    } catch (const CliError &) {
        count_refused = true;
        std::clearerr(file);
        require(seek_file(file, frames_start) == 0, "the frames' start cannot be sought again");
        reader.frames_read = 0;
    }
    require(count_refused || counted >= 0, "a seekable file was not counted");
    YcConverter converter;
    start_converter(&converter, kernels_named(run.kernels), pool_of(run.threads));
    WrittenClip clip;
    clip.header = reader.header;
    clip.header.chroma = run.output;
    const bool write = run.write_files && reader.sizes.frame_bytes() <= kMostWrittenBytes;
    Y4mFrame frame;
    bool clean_end = false;
    try {
        while (read_y4m_frame(&reader, &frame)) {
            Y4mFrame out = check_conversions(&converter, frame, reader.header.chroma, run);
            if (!write || clip.frames.size() >= kMostWrittenFrames) continue;
            std::vector<PIXEL_YC> picture(static_cast<size_t>(frame.sizes.luma_w) * frame.sizes.luma_h);
            frame_to_yc_scalar(frame, reader.header.chroma, picture.data(), frame.sizes.luma_w);
            clip.pictures.push_back(std::move(picture));
            clip.frames.push_back(std::move(out));
        }
        clean_end = true;
    } catch (const CliError &) {
    }
    if (clean_end) require(!count_refused, "a file refused when counted reads to a clean end");
    if (clean_end) require(counted == reader.frames_read, "frames counted and frames read differ");
    if (!clip.frames.empty()) {
        try {
            check_written_clip(clip);
        } catch (const CliError &e) {
            std::fprintf(stderr, "quenfel y4m fuzz: %s\n", e.what());
            require(false, "a clip of frames read could not be written");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const RunChoices run = decode_choices(data, size);
    const size_t skip = size < 2 ? size : 2;
    FILE *file = file_holding(data + skip, size - skip);
    play_stream(file, run);
    std::fclose(file);
    return 0;
}
