// A run's video file: the input decoded by an ffmpeg child into the y4m
// reader, the output encoded by another from the frames written.
#pragma once

#include <cstdint>
#include <string>

#include "cli/clip_source.h"
#include "cli/output_file.h"
#include "cli/video/child_process.h"
#include "cli/video/video_file.h"

struct VideoInput {
    std::string path;
    VideoProbe probe;
    ChildProcess decoder;
};

// A video file that is not y4m as the source, its frame count the file's
// (`frames`, --frames, must agree with it).
void open_video_clip(const std::string &input, int64_t frames, Y4mReader *reader, ClipSource *source);

// The input as either: a y4m stream by its first bytes (and "-", stdin,
// always), else a video file that ffmpeg decodes.
void open_clip(const std::string &input, int64_t frames, Y4mReader *reader, ClipSource *source);

// Starts the encoder of `output` for an output opened with open_output:
// ffmpeg then writes its file, and video->file is the encoder's stdin.
// `first` and `count` are the frames written, which the input's sound is cut to;
// with `keep_format` (--output-format), the picture's format is encoded as it is.
void start_encoder(const std::string &output, const ClipSource &source, const Y4mHeader &picture,
                   int64_t first, int64_t count, const std::vector<std::string> &encoder_args,
                   bool keep_format, OutputFile *video, ChildProcess *encoder);

// Writes to the encoder; a failure names what the encoder said.
void write_encoded(OutputFile *video, ChildProcess *encoder, const void *data, size_t size,
                   const std::string &part);

// Closes the encoder's stdin and waits for it to finish the file; throws
// with its message when it failed. Nothing is renamed yet.
void finish_encoder(OutputFile *video, ChildProcess *encoder);
