/*
 * Connects ffmpeg children to the command's frames: one decodes the input into a y4m stream,
 * another encodes what is written to its stdin. open_clip chooses between a plain y4m stream and
 * open_video_clip, which starts the decoder, probes the file, reads the header and sets
 * source->next to deliver frames. On the output side start_encoder comes first, then write_encoded
 * for the data, then finish_encoder. When a stream breaks, the child's exit status is checked
 * first, so that its own message is preferred to the read or write error.
 */
#include "cli/video/video_clip.h"

#include <cerrno>
#include <memory>

#include "cli/cli_error.h"
#include "cli/file_paths.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"

namespace {

bool named_y4m(const std::string &path) {
    // The size test keeps the subtraction from wrapping on short names. The comparison is
    // case-sensitive, so "A.Y4M" does not match.
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".y4m") == 0;
}

// A file ffmpeg cannot read: a name that says y4m is said not to be one first.
[[noreturn]] void fail_unreadable(const std::string &path, const std::string &name, const std::string &why) {
    if (named_y4m(path))
        fail(name +
             ": not a YUV4MPEG2 stream (the first line does not start with \"YUV4MPEG2 \"), "
             "and no video file ffmpeg reads either: " +
             why);
    fail(name + ": " + why);
}

// The decoder's own message when it failed, which says more than a stream
// cut short: waited for once its stdout has ended.
void fail_if_decoder_failed(const ClipSource &source, VideoInput *video) {
    if (wait_child(&video->decoder) != 0)
        fail_unreadable(video->path, source.name, child_failure_text(video->decoder));
}

}  // namespace

void open_video_clip(const std::string &input, int64_t frames, Y4mReader *reader, ClipSource *source) {
    const std::string name = shown(input);
    const std::string ffmpeg = needed_program("ffmpeg", "reading " + name);
    // The deleter ends the decoder before the memory goes, because its stderr thread still writes
    // into v->decoder and a thread must be joined before it is destroyed.
    std::shared_ptr<VideoInput> video(new VideoInput, [](VideoInput *v) {
        end_child(&v->decoder);
        delete v;
    });
    video->path = input;
    video->decoder.program = "ffmpeg";
    source->name = reader->name = name;
    // The decoder starts first, so that the probe's time is spent while it
    // opens the file and decodes its first frames.
    start_child(ffmpeg, decoder_arguments(input), false, true, &video->decoder);
    std::string unreadable;
    // The decoder is already running here; a throw drops the last owner of `video`, which ends it.
    if (!probe_video(input, &video->probe, &unreadable)) fail_unreadable(input, name, unreadable);
    source->video = video;
    // The stream belongs to the decoder and is closed by end_child, so the reader can use it only
    // while source->video lives.
    reader->file = video->decoder.from_child;
    try {
        read_y4m_header(reader);
    } catch (const CliError &) {
        fail_if_decoder_failed(*source, video.get());
        throw;
    }
    source->header = reader->header;
    source->frame_count = video->probe.frames;
    if (frames >= 0 && frames != source->frame_count)
        usage_error("--frames " + std::to_string(frames) + ": " + name + " has " +
                    std::to_string(source->frame_count) + " frames");
    VideoInput *v = video.get();
    const std::string shown_name = source->name;
    // Plain pointers are captured: `reader` and `source` must stay where they are as long as
    // frames are asked for, and source->video must keep `v` alive.
    source->next = [reader, v, source](Y4mFrame *frame) {
        bool got = false;
        try {
            got = read_y4m_frame(reader, frame);
        } catch (const CliError &) {
            fail_if_decoder_failed(*source, v);
            throw;
        }
        // A decoder that dies between two frames looks like the normal end of the clip; only its
        // exit status tells them apart.
        if (!got) fail_if_decoder_failed(*source, v);
        return got;
    };
}

void open_clip(const std::string &input, int64_t frames, Y4mReader *reader, ClipSource *source) {
    if (input == "-" || starts_as_y4m(input))
        open_y4m_clip(input, frames, reader, source);
    else
        open_video_clip(input, frames, reader, source);
}

void start_encoder(const std::string &output, const ClipSource &source, const Y4mHeader &picture,
                   int64_t first, int64_t count, const std::vector<std::string> &encoder_args,
                   bool keep_format, OutputFile *video, ChildProcess *encoder) {
    const std::string ffmpeg = needed_program("ffmpeg", "writing " + video->name);
    // The file stays, created as the output rules say; ffmpeg writes into it.
    if (video->file) std::fclose(video->file);
    // Cleared before anything below can throw, so that no one closes the same file twice.
    video->file = nullptr;
    EncodeRequest request;
    request.output = output;
    // Only the target is the temporary file; the container is still chosen by the extension of
    // `output`.
    request.target = video->temp_path.empty() ? output : video->temp_path;
    request.picture = picture;
    if (source.video) {
        request.source = source.video->path;
        request.probe = &source.video->probe;
    }
    request.first = first;
    request.count = count;
    request.encoder_args = encoder_args;
    request.keep_format = keep_format;
    encoder->program = "ffmpeg";
    start_child(ffmpeg, encoder_arguments(request), true, false, encoder);
    video->file = encoder->to_child;
    // video->file owns the stream from here; left in both places, it would be closed a second time
    // by wait_child.
    encoder->to_child = nullptr;  // closed as the output is
}

void write_encoded(OutputFile *video, ChildProcess *encoder, const void *data, size_t size,
                   const std::string &part) {
    if (write_file(data, size, video->file) == size) return;
    // Saved before fclose and the wait, which may change errno.
    const std::string reason = errno_reason();
    std::fclose(video->file);
    video->file = nullptr;
    if (wait_child(encoder) != 0) fail("writing " + video->name + ": " + child_failure_text(*encoder));
    // It ended well, and early: an option of the user's such as -frames:v.
    fail("writing " + video->name + ": ffmpeg ended before it took " + part +
         ", saying nothing (an --encoder-arg such as -frames:v or -t ends it early): " + reason);
}

void finish_encoder(OutputFile *video, ChildProcess *encoder) {
    FILE *f = video->file;
    video->file = nullptr;
    const bool flushed = !f || flush_file(f) == 0;
    const std::string reason = flushed ? "" : errno_reason();
    if (f) std::fclose(f);
    // The encoder's failure is reported before a failed flush, which is often just its
    // consequence.
    if (wait_child(encoder) != 0) fail("writing " + video->name + ": " + child_failure_text(*encoder));
    if (!flushed) fail("cannot write to the encoder of " + video->name + ": " + reason);
}
