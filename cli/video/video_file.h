// Video files other than y4m, read and written through ffmpeg: the clip
// decoded to y4m on a child's stdout, the render encoded from y4m on
// another's stdin, with the input's sound, subtitles and metadata.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/video/child_process.h"
#include "cli/y4m/y4m.h"

// Whether the file starts as a y4m stream does; a file that cannot be read,
// and any that is not a regular file (a fifo), is left to the y4m reader.
bool starts_as_y4m(const std::string &path);

// Whether an output of this name is a video file that ffmpeg encodes: a
// name ending in .mp4, .m4v, .mov, .mkv or .webm. Any other is written as
// y4m, as ever (a device, a fifo, a name of the user's own).
bool is_video_file_name(const std::string &path);
// Whether the name says a video format this command does not write (.avi),
// which would otherwise be written as y4m under a name that says otherwise.
bool names_other_video(const std::string &path);
// Whether the name says a picture or sound (.png, .mp3), which a user may
// ask of a video but would otherwise get as y4m under that name.
bool names_picture_or_sound(const std::string &path);

// What ffprobe says of a video file: its first video stream, and the kinds
// of the streams the encoder carries over.
struct VideoProbe {
    int64_t frames = -1;
    std::string pix_fmt, color_range, color_space, color_transfer, color_primaries;
    std::vector<std::string> audio_codecs, subtitle_codecs;
};

// The program `name` (ffmpeg, ffprobe) that `doing` ("reading in.mp4")
// needs; throws the message that says how to install it when missing.
std::string needed_program(const std::string &name, const std::string &doing);

// Probes `path` and counts the frames the decoder gives: the container's
// count where its frames come at an even rate, else (frames at uneven
// times, which the decoder repeats or drops for y4m's constant rate, or no
// count kept, as in Matroska) the decoder's frames counted by decoding the
// file once more. False, with what ffprobe or ffmpeg said, for a file they
// cannot read; throws when either is missing.
bool probe_video(const std::string &path, VideoProbe *probe, std::string *why);

// The ffmpeg arguments that decode `path` to y4m on stdout, as
// `ffmpeg -i path -strict -1 -f yuv4mpegpipe -` does (-strict -1 lets a
// 10-bit clip stay 10-bit; an 8-bit one comes out the same without it), and
// pictures in a format the command does not work in converted to the
// nearest it does.
std::vector<std::string> decoder_arguments(const std::string &path);

// For a clip whose pictures the decoder converted, the note that says so
// ("in.png holds pictures in rgb24, read as YUV 444 ..."); "" for one read
// as it is.
std::string conversion_note(const VideoProbe &probe, const std::string &name, const Y4mHeader &picture);

// What the encoder is given: the y4m it is fed (its header), the file its
// sound and the rest come from (empty: none), the frames written and where
// they start, and the user's own encoder options.
struct EncodeRequest {
    std::string output;  // the name that says the container
    std::string target;  // the file ffmpeg writes
    Y4mHeader picture;
    std::string source;  // a video file whose other streams go along; empty: none
    const VideoProbe *probe = nullptr;
    int64_t first = 0, count = 0;
    std::vector<std::string> encoder_args;
    bool keep_format = false;  // the picture's format encoded as it is, not 4:2:0
};

// The pixel format ffmpeg encodes a picture of `chroma` in: by default 4:2:0
// at its depth, which every player takes; with `keep_format`, its own.
const char *encoded_pix_fmt(Chroma chroma, bool keep_format);

// Why the encoder chosen for `output` cannot take frames of w x h in
// `pix_fmt` (H.264 and H.265 take 4:2:0 in even sizes only, 4:2:2 in even
// widths), said after the output's name ("is H.264 4:2:0, which ..."); ""
// when it can, and for a codec named in `encoder_args`.
std::string encoder_size_fault(const std::string &output, int w, int h, const std::string &pix_fmt,
                               const std::vector<std::string> &encoder_args);

// What is wrong with the encoder's options (--encoder-arg), as ffmpeg would
// read them after the command's own: a word it would take for the name of
// another file to write (neither an option nor the value of one), or an
// option whose value is missing, which would take the command's next word;
// "" when nothing is.
std::string encoder_args_fault(const std::vector<std::string> &args);

// The container for an output name (-f's value), or "" when the extension
// names none this command knows.
std::string container_of(const std::string &output);

std::vector<std::string> encoder_arguments(const EncodeRequest &request);
