/*
 * Reads and writes y4m: a text header line, then pictures that each follow a line starting with
 * FRAME. read_y4m_header must run first, since it fills the header and plane sizes in the
 * Y4mReader that the frame functions take their byte counts from. Frames are then read whole,
 * stepped over by seeking, or counted ahead of reading, and the three accept the same frame header
 * through read_line and frame_params_well_formed. The reader's frames_read is shared state: it
 * numbers the frame that an error message names. Malformed input ends in fail with the input's
 * name in front, while a stream that ends cleanly between frames is reported by the return value.
 */
#include "cli/y4m/y4m.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/typed_number.h"
#include "cli/y4m/seek.h"

namespace {

struct ChromaName {
    const char *tag;
    Chroma chroma;
};

// Searched both ways, by tag when a header is parsed and by format when one is written. Each tag
// and each format stands here once, so a parsed tag is written back unchanged.
const ChromaName kChromaNames[] = {
    {"420jpeg", Chroma::c420jpeg}, {"420paldv", Chroma::c420paldv}, {"420mpeg2", Chroma::c420mpeg2},
    {"420", Chroma::c420},         {"422", Chroma::c422},           {"444", Chroma::c444},
    {"mono", Chroma::mono},        {"420p10", Chroma::c420p10},     {"422p10", Chroma::c422p10},
    {"444p10", Chroma::c444p10},
};

// Reads up to and without the next '\n'. False if the stream ends first.
bool read_line(FILE *file, std::string *line, size_t limit, bool *too_long) {
    line->clear();
    *too_long = false;
    for (;;) {
        const int ch = std::getc(file);
        if (ch == EOF) return false;
        if (ch == '\n') return true;
        // Tested after the newline, so a line of exactly `limit` bytes still passes. The byte that
        // goes over is consumed and dropped and the result is true, so callers must look at
        // too_long as well as at the return value.
        if (line->size() >= limit) {
            *too_long = true;
            return true;
        }
        line->push_back(static_cast<char>(ch));
    }
}

// Runs of spaces and spaces at either end give no empty strings: "  W4  H2" yields "W4" and "H2".
// read_y4m_header relies on this when it takes the first character of each token.
std::vector<std::string> split_spaces(const std::string &s) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t end = s.find(' ', pos);
        const size_t stop = end == std::string::npos ? s.size() : end;
        if (stop > pos) out.push_back(s.substr(pos, stop - pos));
        pos = stop + 1;
    }
    return out;
}

bool parse_dimension(const std::string &digits, int *value) {
    // Six digits keep the sum at 999999 or less, so the int cannot overflow before the range
    // check. Leading zeros count towards the six.
    if (digits.empty() || digits.size() > 6) return false;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > kMaxSide) return false;
    *value = v;
    return true;
}

// frames_read counts the whole frames already passed, so it is also the zero-based number of the
// frame being read: after three good frames the message says "frame 3".
std::string frame_error(const Y4mReader *reader, const std::string &what) {
    return reader->name + ": frame " + std::to_string(reader->frames_read) + ": " + what;
}

// Takes its reason from errno, so it has to be called before another library call can change that.
[[noreturn]] void fail_read_error(const Y4mReader *reader) {
    fail(frame_error(reader, std::string("read error: ") + std::strerror(errno)));
}

[[noreturn]] void fail_short_frame(const Y4mReader *reader, size_t got, size_t want) {
    fail(frame_error(reader, "truncated: " + std::to_string(got) + " of " + std::to_string(want) +
                                 " bytes of picture data"));
}

}  // namespace

// A format that chroma_8bit leaves as it is counts as 8-bit. A new 10-bit format therefore needs a
// case there, or its planes would be sized at one byte a sample.
int chroma_bits(Chroma chroma) { return chroma_8bit(chroma) == chroma ? 8 : 10; }

Chroma chroma_8bit(Chroma chroma) {
    switch (chroma) {
        case Chroma::c420p10:
            return Chroma::c420;
        case Chroma::c422p10:
            return Chroma::c422;
        case Chroma::c444p10:
            return Chroma::c444;
        default:
            return chroma;
    }
}

ChromaLayout chroma_layout(Chroma chroma) {
    // Reduced to the 8-bit format first, so a 10-bit clip gets the layout of its 8-bit
    // counterpart. 4:4:4 and mono both drop to the unshifted layout at the end; plane_sizes leaves
    // out mono's chroma by its own test.
    switch (chroma_8bit(chroma)) {
        case Chroma::c420jpeg:
        case Chroma::c420:
            return {1, 1, false, false, 0, 0};
        case Chroma::c420paldv:
            return {1, 1, true, true, 1, 0};
        case Chroma::c420mpeg2:
            return {1, 1, true, false, 0, 0};
        case Chroma::c422:
            return {1, 0, true, false, 0, 0};
        default:
            break;
    }
    return {0, 0, false, false, 0, 0};
}

const char *chroma_tag(Chroma chroma) {
    for (const ChromaName &n : kChromaNames)
        if (n.chroma == chroma) return n.tag;
    return "?";
}

// The match is exact and case-sensitive, and `chroma` is left untouched when no tag fits.
bool parse_chroma_tag(const std::string &tag, Chroma *chroma) {
    for (const ChromaName &n : kChromaNames) {
        if (tag == n.tag) {
            *chroma = n.chroma;
            return true;
        }
    }
    return false;
}

std::string supported_chroma_tags() {
    std::string out;
    for (const ChromaName &n : kChromaNames) out += (out.empty() ? "" : ", ") + std::string(n.tag);
    return out;
}

PlaneSizes plane_sizes(int width, int height, Chroma chroma) {
    const ChromaLayout layout = chroma_layout(chroma);
    PlaneSizes s{};
    s.luma_w = width;
    s.luma_h = height;
    s.has_chroma = chroma != Chroma::mono;
    s.sample_bytes = chroma_bits(chroma) > 8 ? 2 : 1;
    // Rounds up, so an odd last column or row still has a chroma sample: width 5 with shift 1
    // gives (5 + 1) >> 1 = 3, and with shift 0 it stays 5.
    s.chroma_w = s.has_chroma ? (width + (1 << layout.shift_x) - 1) >> layout.shift_x : 0;
    s.chroma_h = s.has_chroma ? (height + (1 << layout.shift_y) - 1) >> layout.shift_y : 0;
    return s;
}

void read_y4m_header(Y4mReader *reader) {
    std::string line;
    bool too_long = false;
    const bool complete = read_line(reader->file, &line, kMaxY4mLine, &too_long);
    const std::string where = reader->name + ": ";
    // Comes before the empty-input test because a failed read also leaves an empty, unfinished
    // line and would be reported as empty input.
    if (std::ferror(reader->file)) fail(where + "cannot read: " + std::strerror(errno));  // a folder, say
    if (line.empty() && !complete) fail(where + "empty input, expected a YUV4MPEG2 stream");
    // Tested before the length and the missing newline, so that a file of another kind is told it
    // is not y4m rather than that its header is too long or cut off.
    if (line.compare(0, 10, "YUV4MPEG2 ") != 0 && line != "YUV4MPEG2")
        fail(where + "not a YUV4MPEG2 stream (the first line does not start with \"YUV4MPEG2 \")");
    if (too_long)
        fail(where + "malformed header: the header line is longer than " + std::to_string(kMaxY4mLine) +
             " bytes");
    if (!complete) fail(where + "malformed header: the stream ends inside the header line");

    Y4mHeader h;
    bool have_w = false, have_h = false;
    // Starts just past the nine characters of "YUV4MPEG2". A line of only that word leaves an
    // empty string and no tokens, and fails below for want of a width.
    const std::vector<std::string> tokens = split_spaces(line.substr(9));
    for (const std::string &t : tokens) {
        const std::string value = t.substr(1);
        switch (t[0]) {
            case 'W':
                if (!parse_dimension(value, &h.width))
                    fail(where + "malformed header: bad width \"" + shown(t) + "\" (1 to " +
                         std::to_string(kMaxSide) + " expected)");
                have_w = true;
                break;
            case 'H':
                if (!parse_dimension(value, &h.height))
                    fail(where + "malformed header: bad height \"" + shown(t) + "\" (1 to " +
                         std::to_string(kMaxSide) + " expected)");
                have_h = true;
                break;
            case 'C':
                if (!parse_chroma_tag(value, &h.chroma))
                    fail(where + "unsupported colour format \"" + shown(t) +
                         "\" (supported: " + supported_chroma_tags() + ")");
                break;
            case 'F':
                // Kept whole, with its letter, because format_y4m_header writes it back as it is
                // and y4m_frame_rate expects the F.
                h.rate = t;
                break;
            case 'I':
                h.interlace = t;
                break;
            case 'A':
                h.aspect = t;
                break;
            case 'X':
                // XYSCSS repeats the chroma tag; it is written anew to match the output.
                if (t.compare(0, 7, "XYSCSS=") == 0)
                    h.chroma_extra = true;
                else
                    h.extras.push_back(t);
                break;
            default:
                fail(where + "malformed header: unknown field \"" + shown(t) + "\"");
        }
    }
    if (!have_w || !have_h) fail(where + "malformed header: the width (W) or height (H) is missing");
    if (!frame_within_limits(h.width, h.height))
        fail(where + "frames of " + std::to_string(h.width) + "x" + std::to_string(h.height) + " have " +
             std::to_string(int64_t{h.width} * h.height) + " pixels, more than the " + frame_limit_text() +
             " quenfel takes");
    // Stored only once every check has passed, so a rejected header leaves the reader's header and
    // sizes as they were.
    reader->header = h;
    reader->sizes = plane_sizes(h.width, h.height, h.chroma);
}

namespace {

// What follows "FRAME" on its line: nothing, or parameters after a space
// ("FRAME Ixyz"); "FRAMEjunk" is no frame header.
bool frame_params_well_formed(const std::string &params) { return params.empty() || params[0] == ' '; }

}  // namespace

// Returns false only when the stream ends exactly where a marker would begin. An end anywhere
// later in the frame throws.
bool read_y4m_frame(Y4mReader *reader, Y4mFrame *frame) {
    char marker[5];
    const size_t got = std::fread(marker, 1, sizeof marker, reader->file);
    if (got == 0 && std::feof(reader->file)) return false;
    if (std::ferror(reader->file)) fail_read_error(reader);
    if (got < sizeof marker) fail(frame_error(reader, "truncated: the stream ends inside the FRAME marker"));
    if (std::memcmp(marker, "FRAME", 5) != 0) fail(frame_error(reader, "malformed: FRAME marker expected"));
    std::string params;
    bool too_long = false;
    if (!read_line(reader->file, &params, kMaxY4mLine, &too_long)) {
        if (std::ferror(reader->file)) fail_read_error(reader);
        fail(frame_error(reader, "truncated: the stream ends inside the frame header"));
    }
    if (too_long)
        fail(frame_error(
            reader, "malformed: the frame header is longer than " + std::to_string(kMaxY4mLine) + " bytes"));
    if (!frame_params_well_formed(params)) fail(frame_error(reader, "malformed: FRAME marker expected"));

    frame->sizes = reader->sizes;
    const size_t want = reader->sizes.frame_bytes();
    // A buffer reused from a larger picture is cut to this one, since the loop below takes
    // data.size() as the room it may fill.
    if (frame->data.size() > want) frame->data.resize(want);
    // The buffer grows only with data that has arrived, doubling from 64 MiB,
    // so a short stream whose header claims a huge frame fails without taking
    // memory for the claim. Frames after the first read in one go.
    size_t n = 0;
    // For a frame of 200 MiB into an empty buffer, the sizes are 64, 128 and then 200 MiB, where
    // min stops the doubling. Each step is taken only after the previous one has been filled.
    while (n < want) {
        if (frame->data.size() <= n)
            frame->data.resize(std::min(want, std::max(2 * n, n + (size_t{64} << 20))));
        const size_t room = frame->data.size() - n;
        const size_t got = std::fread(frame->data.data() + n, 1, room, reader->file);
        n += got;
        // A short fread means the end of the stream or an error; the test after the loop tells
        // them apart.
        if (got < room) break;
    }
    if (n < want) {
        if (std::ferror(reader->file)) fail_read_error(reader);
        fail_short_frame(reader, n, want);
    }
    // Raised only after the whole picture is in, so every failure above names the frame that
    // failed.
    ++reader->frames_read;
    return true;
}

// Returns how many frames were passed, which is fewer than `count` when the stream ends first. On
// a regular file it seeks over the pictures; on a pipe, or where a frame looks wrong, it falls
// through to reading and dropping them.
int64_t skip_y4m_frames(Y4mReader *reader, int64_t count) {
    FILE *f = reader->file;
    const int64_t end = file_size(f);
    int64_t pos = tell_file(f);
    const int64_t data = static_cast<int64_t>(reader->sizes.frame_bytes());
    int64_t skipped = 0;
    if (pos >= 0 && end >= 0) {
        // The frame header is read as read_y4m_frame reads it; the picture is
        // only stepped over, and a frame cut short is left for it to report.
        std::string params;
        while (skipped < count) {
            char marker[5];
            const size_t got = std::fread(marker, 1, sizeof marker, f);
            if (got == 0 && std::feof(f)) return skipped;
            if (got < sizeof marker || std::memcmp(marker, "FRAME", 5) != 0) break;
            bool too_long = false;
            if (!read_line(f, &params, kMaxY4mLine, &too_long) || too_long ||
                !frame_params_well_formed(params))
                break;
            const int64_t data_start = tell_file(f);
            // Seeking past the end of a file can succeed, so the picture's bytes are checked
            // against the file's size first. Otherwise a truncated last frame would count as
            // skipped.
            if (data_start < 0 || end - data_start < data) break;
            pos = data_start + data;
            if (seek_file(f, pos) != 0) break;
            ++skipped;
            ++reader->frames_read;
        }
        if (skipped == count) return skipped;
        // Something other than a whole frame: read_y4m_frame says what.
        if (seek_file(f, pos) != 0)
            fail(frame_error(reader, std::string("cannot seek: ") + std::strerror(errno)));
    }
    // One frame serves the whole loop, so its buffer is reused. For a damaged frame the stream is
    // back at its marker here, and read_y4m_frame throws the message for it.
    Y4mFrame dropped;
    while (skipped < count && read_y4m_frame(reader, &dropped)) ++skipped;
    return skipped;
}

// Counts the whole frames from the current position and then returns there, or gives -1 for a
// stream that cannot be measured. With 12 bytes of picture after a bare "FRAME\n", each frame
// takes 18 bytes, so 36 bytes hold two. Call it before any frame is read: its messages number from
// 0 here, and it can reset frames_read.
int64_t count_y4m_frames(Y4mReader *reader) {
    FILE *f = reader->file;
    const int64_t start = tell_file(f);
    if (start < 0) return -1;
    const int64_t end = file_size(f);
    if (end < 0) return -1;
    const int64_t data = static_cast<int64_t>(reader->sizes.frame_bytes());
    int64_t pos = start;
    int64_t count = 0;
    std::string params;
    // A failed read or seek ends the count with an error: taken for the end
    // of the file, it would cut the clip short without a word.
    const auto fail_walk = [&](const char *what) {
        // `count` is captured by reference, so the message names the frame the walk had reached
        // when it failed.
        fail(reader->name + ": frame " + std::to_string(count) + ": " + what + ": " + std::strerror(errno));
    };
    while (pos < end) {
        if (seek_file(f, pos) != 0) fail_walk("cannot seek");
        char marker[5];
        const size_t got = std::fread(marker, 1, sizeof marker, f);
        if (std::ferror(f)) fail_walk("read error");
        if (got != sizeof marker || std::memcmp(marker, "FRAME", 5) != 0) break;
        bool too_long = false;
        const bool line_ended = read_line(f, &params, kMaxY4mLine, &too_long);
        if (std::ferror(f)) fail_walk("read error");
        if (!line_ended || too_long || !frame_params_well_formed(params)) break;
        const int64_t data_start = tell_file(f);
        if (data_start < 0) fail_walk("cannot seek");
        if (end - data_start < data) break;
        // Moves only past a complete frame, so when the loop breaks, pos is still at the marker of
        // the first one that is not whole.
        pos = data_start + data;
        ++count;
    }
    if (pos < end) {
        // What follows the whole frames is not one: read as the next frame,
        // it throws as it would at the end of a render, before any mode that
        // reads fewer frames takes the file for the frames before it. It is
        // read before any buffer is taken for the size the header claims.
        if (seek_file(f, pos) != 0) fail_walk("cannot seek");
        // Set so that the error thrown by read_y4m_frame carries the right frame number: after two
        // whole frames it says "frame 2".
        reader->frames_read = count;
        Y4mFrame rest;
        read_y4m_frame(reader, &rest);
        // It read after all: the file grew since it was measured, and the
        // count is of the frames it held then.
        reader->frames_read = 0;
    }
    // Reading up to the end may have set the stream's end-of-file flag, which must not outlast the
    // count, as read_y4m_frame tests it.
    std::clearerr(f);
    if (seek_file(f, start) != 0) fail_walk("cannot seek");
    return count;
}

std::string format_y4m_header(const Y4mHeader &h) {
    std::string out =
        "YUV4MPEG2 W" + std::to_string(h.width) + " H" + std::to_string(h.height) + " " + h.rate;
    if (!h.interlace.empty()) out += " " + h.interlace;
    if (!h.aspect.empty()) out += " " + h.aspect;
    // Written in every header, including for an input that had no C field.
    out += std::string(" C") + chroma_tag(h.chroma);
    if (h.chroma_extra && h.chroma != Chroma::mono) {
        // Plain 420 is written here as 420JPEG although its C field stays 420; other formats
        // repeat their own tag, so 420p10 gives XYSCSS=420P10.
        std::string upper = chroma_tag(h.chroma == Chroma::c420 ? Chroma::c420jpeg : h.chroma);
        // toupper is undefined for negative values, and a plain char may be signed, hence the
        // cast.
        for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += " XYSCSS=" + upper;
    }
    for (const std::string &x : h.extras) out += " " + x;
    return out + "\n";
}

// Takes the field with its letter: "F30000:1001" gives 30000 and 1001. Both results are 0 whenever
// it returns false, as for "F0:0", where neither side is positive.
bool y4m_frame_rate(const std::string &rate, int64_t *num, int64_t *den) {
    *num = *den = 0;
    int64_t n = 0, d = 0;
    const int64_t most = std::numeric_limits<int32_t>::max();
    if (rate.size() < 2 || rate[0] != 'F' || !parse_pair(rate.substr(1), ':', most, &n, &d)) return false;
    if (n <= 0 || d <= 0 || n > most || d > most) return false;
    *num = n;
    *den = d;
    return true;
}
