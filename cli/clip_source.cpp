/*
 * Opens a y4m clip as a source of frames, moves through it by frame number and words the errors
 * about its length. open_y4m_clip ties two callbacks to the caller's reader; later moves go
 * through them, forward only, so callers carry the position themselves in `at`. A count from
 * --frames is unproven until the clip has been read to its end, so count_given steers both the
 * final check and the messages.
 */
#include "cli/clip_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// Why a pipe's count can be off, for a count the user gave.
const char *const kWhyCountsDiffer =
    " (ffmpeg duplicates or drops frames to keep a constant frame rate, so a pipe from it may bring "
    "more or fewer frames than the file holds: give ffmpeg -fps_mode passthrough, or give the path as "
    "keys with --key or --keys, which need no count)";

std::string frame_count_said(const ClipSource &source) {
    const std::string n = std::to_string(source.frame_count);
    return source.count_given ? "--frames said " + n + kWhyCountsDiffer
           : source.video     ? n + " were counted when quenfel started"
                              : "it held " + n + " when quenfel started";
}

std::string frame_count_named(const ClipSource &source) {
    const std::string n = std::to_string(source.frame_count);
    return source.count_given ? "--frames " + n + kWhyCountsDiffer
           : source.video     ? "the " + n + " counted when quenfel started"
                              : "the " + n + " it held when quenfel started";
}

int64_t pass_frames(ClipSource *source, int64_t count) {
    if (count <= 0) return 0;
    if (source->skip) return source->skip(count);
    int64_t passed = 0;
    Y4mFrame dropped;
    while (passed < count && source->next(&dropped)) ++passed;
    return passed;
}

bool read_frame_at(ClipSource *source, int64_t n, int64_t *at, Y4mFrame *frame) {
    const int64_t before = n - *at;
    const int64_t passed = pass_frames(source, before);
    // The clip ended on the way: with *at 3, n 10 and a clip of 5 frames, 2 of the 7 are passed
    // and *at becomes 5.
    if (passed < before) {
        *at += passed;
        return false;
    }
    *at = n;
    // *at is already n here, so a clip that ends just before frame n leaves it at the number held,
    // frames 0 to n - 1.
    if (!source->next(frame)) return false;
    *at = n + 1;
    return true;
}

void fail_clip_ended(const ClipSource &source, int64_t frames) {
    fail(source.name + ": ended after " + std::to_string(frames) + " frames; " + frame_count_said(source));
}

void fail_clip_goes_on(const ClipSource &source, int64_t n) {
    fail(source.name + ": frame " + std::to_string(n) + ": more frames than " + frame_count_named(source));
}

void check_clip_ends_at_count(ClipSource *source, int64_t at) {
    if (!source->count_given) return;
    const int64_t left = source->frame_count - at;
    const int64_t passed = pass_frames(source, left);
    if (passed < left) fail_clip_ended(*source, at + passed);
    // Only a read past the count shows a longer clip. Numbering starts at 0, so the first extra
    // frame after --frames 5 is frame 5.
    Y4mFrame more;
    if (source->next(&more)) fail_clip_goes_on(*source, source->frame_count);
}

std::string clip_frames_text(const ClipSource &source) {
    const int64_t total = source.frame_count;
    return (source.count_given ? "--frames " + std::to_string(total) + " gives " : source.name + " has ") +
           (total == 0   ? std::string("no frames")
            : total == 1 ? std::string("1 frame, numbered 0")
                         : std::to_string(total) + " frames, numbered 0 to " + std::to_string(total - 1));
}

std::string frame_where(const ClipSource &source, int64_t n) {
    return source.name + ": frame " + std::to_string(n) + ": ";
}

void open_y4m_clip(const std::string &input, int64_t frames, Y4mReader *reader, ClipSource *source) {
    if (input == "-") {
        reader->name = "stdin";
#ifdef _WIN32
        // Text mode would turn CR LF pairs into LF and take a 0x1A byte as the end, and picture
        // data can hold both.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        reader->file = stdin;
    } else {
        reader->name = shown(input);
        reader->file = open_file(input, "rb");
        if (!reader->file) fail("cannot open " + reader->name + ": " + std::strerror(errno));
    }
    // Static because the stream goes on using the buffer after this function returns; setvbuf must
    // also come before the first read, the header's.
    static char input_buffer[1 << 16];
    std::setvbuf(reader->file, input_buffer, _IOFBF, sizeof input_buffer);
    read_y4m_header(reader);
    source->name = reader->name;
    source->header = reader->header;
    source->frame_count = count_y4m_frames(reader);
    if (source->frame_count >= 0 && frames >= 0 && frames != source->frame_count)
        usage_error("--frames " + std::to_string(frames) + ": " + reader->name + " has " +
                    std::to_string(source->frame_count) + " frames");
    // Without --frames too, frame_count stays -1 and count_given false.
    if (source->frame_count < 0) {
        source->frame_count = frames;
        source->count_given = frames >= 0;
    }
    // Both callbacks keep the pointer, not a copy: *reader must outlive their use.
    source->next = [reader](Y4mFrame *frame) { return read_y4m_frame(reader, frame); };
    source->skip = [reader](int64_t count) { return skip_y4m_frames(reader, count); };
}
