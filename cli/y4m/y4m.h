// YUV4MPEG2 streams: the stream header, the chroma layouts of 8-bit and
// 10-bit video, and reading and writing whole frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hostkit/checked_size.h"

// The largest frame the command reads, writes and processes; the reader, the
// writer and the options all hold to it. Each side goes up to kMaxSide
// pixels, and a frame has at most kMaxFramePixels (8192 x 4096, or 8K UHD's
// 7680 x 4320). A frame buffer of PIXEL_YC then takes at most 192 MiB and a
// 4:4:4 frame 96 MiB (192 MiB at 10 bits): a run holds two to five such
// buffers and two frames, at most some 1.4 GiB, inside the 2 GiB of the
// 32-bit build.
inline constexpr int kMaxSide = 32768;
inline constexpr int64_t kMaxFramePixels = int64_t{1} << 25;
inline constexpr bool frame_within_limits(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxFramePixels;
}
// The frame limit for messages.
inline std::string frame_limit_text() {
    return std::to_string(kMaxFramePixels) + " pixels (such as 8192x4096)";
}

// How the two chroma planes are subsampled and where their samples sit
// relative to luma. Horizontal: centred between two luma columns or co-sited
// with the left one. Vertical likewise; PAL-DV puts Cr on the even luma lines
// and Cb on the odd ones. c420 is the older tag "420", centred like 420jpeg;
// it is kept apart so that the output repeats the input's tag. The p10 ones
// hold 10-bit samples in 16-bit little-endian words; 420p10 is sited as 420.
enum class Chroma { c420jpeg, c420paldv, c420mpeg2, c420, c422, c444, mono, c420p10, c422p10, c444p10 };

// Bits per sample: 8, or 10 for the p10 tags.
int chroma_bits(Chroma chroma);
// The 8-bit format with the same planes and siting (c420p10 -> c420).
Chroma chroma_8bit(Chroma chroma);

struct ChromaLayout {
    int shift_x;  // log2 of the horizontal subsampling
    int shift_y;  // log2 of the vertical subsampling
    bool cosited_x;
    bool cosited_y;
    int cb_line_offset;  // for co-sited vertical subsampling: luma line of Cb sample 0
    int cr_line_offset;
};

ChromaLayout chroma_layout(Chroma chroma);
const char *chroma_tag(Chroma chroma);  // the name after C in a header
// Chroma for a header's C tag (without the C); false when it is not supported.
bool parse_chroma_tag(const std::string &tag, Chroma *chroma);
// The tags this program reads and writes, for messages: "420jpeg, 420paldv, ...".
std::string supported_chroma_tags();

struct Y4mHeader {
    int width = 0;
    int height = 0;
    Chroma chroma = Chroma::c420jpeg;  // a header without a C tag means 420jpeg
    std::string rate = "F25:1";        // the F, I and A tags as they came, if present
    std::string interlace;
    std::string aspect;
    std::vector<std::string> extras;  // X tags other than XYSCSS
    bool chroma_extra = false;        // an XYSCSS tag came, so one goes out
};

// The frames a second of a header's rate tag ("F30000:1001"): false, and
// *num 0, for a tag that gives none.
bool y4m_frame_rate(const std::string &rate, int64_t *num, int64_t *den);

struct PlaneSizes {
    int luma_w, luma_h, chroma_w, chroma_h;
    bool has_chroma;
    int sample_bytes;  // 1, or 2 for 10-bit samples
    size_t luma_bytes() const { return size_mul(size_mul(luma_w, luma_h), sample_bytes); }
    size_t chroma_bytes() const {
        return has_chroma ? size_mul(size_mul(chroma_w, chroma_h), sample_bytes) : 0;
    }
    size_t frame_bytes() const { return size_add(luma_bytes(), size_mul(2, chroma_bytes())); }
};
PlaneSizes plane_sizes(int width, int height, Chroma chroma);

// One frame's bytes as a stream stores them: Y, then Cb, then Cr; 10-bit
// samples as two bytes each, low byte first.
struct Y4mFrame {
    PlaneSizes sizes{};
    std::vector<uint8_t> data;
    uint8_t *y() { return data.data(); }
    uint8_t *cb() { return data.data() + sizes.luma_bytes(); }
    uint8_t *cr() { return data.data() + sizes.luma_bytes() + sizes.chroma_bytes(); }
    const uint8_t *y() const { return data.data(); }
    const uint8_t *cb() const { return data.data() + sizes.luma_bytes(); }
    const uint8_t *cr() const { return data.data() + sizes.luma_bytes() + sizes.chroma_bytes(); }
};

// A stream being read. `name` is how messages call it ("in.y4m", "stdin").
struct Y4mReader {
    FILE *file = nullptr;
    std::string name;
    Y4mHeader header;
    PlaneSizes sizes{};
    int64_t frames_read = 0;
};

// Reads and checks the stream header; throws CliError naming the stream.
void read_y4m_header(Y4mReader *reader);
// Reads the next frame into `frame`. False at a clean end of the stream;
// a stream that ends inside a frame or lacks the FRAME marker throws.
bool read_y4m_frame(Y4mReader *reader, Y4mFrame *frame);
// Moves past the next `count` frames: a seekable stream by walking the FRAME
// markers, reading no picture; any other by reading them. Returns how many
// there were, fewer where the stream ends; a stream that ends inside a frame
// or lacks a FRAME marker throws as read_y4m_frame does.
int64_t skip_y4m_frames(Y4mReader *reader, int64_t count);
// For a seekable stream just past its header: counts the frames that follow
// by walking the FRAME markers, then returns to where it was. -1 if the
// stream cannot seek. A read or seek error throws with the system's reason,
// and so does a file whose last frame is cut short or followed by anything
// but another frame, as read_y4m_frame would on reaching it.
int64_t count_y4m_frames(Y4mReader *reader);

// Longest header line, and frame header line, the reader takes (without its
// newline).
const size_t kMaxY4mLine = 4096;

std::string format_y4m_header(const Y4mHeader &header);
