#include "cli/video/video_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"
#include "cli/typed_number.h"

namespace {

std::string lowercase(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string extension_of(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowercase(path.substr(dot + 1));
}

// A path as ffmpeg takes it: its file protocol, so that a name with a colon
// or a leading dash is a name and nothing else.
std::string ffmpeg_path(const std::string &path) { return "file:" + path; }

bool one_of(const std::string &name, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (name == n) return true;
    return false;
}

// Runs a probe and returns its stdout; false with its message when it failed.
bool probe_output(const std::string &path, const std::vector<std::string> &args, std::string *text,
                  std::string *why) {
    const std::string program = needed_program("ffprobe", "reading " + shown(path));
    ChildProcess probe;
    probe.program = "ffprobe";
    ChildGuard guard{&probe};
    start_child(program, args, false, true, &probe);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, probe.from_child)) > 0) text->append(buffer, got);
    if (wait_child(&probe) == 0) return true;
    *why = child_failure_text(probe);
    return false;
}

// "key=value|key=value" into the value of `key`, "" when absent.
std::string field(const std::string &line, const std::string &key) {
    const std::string start = key + "=";
    for (size_t at = 0; at < line.size();) {
        size_t end = line.find('|', at);
        if (end == std::string::npos) end = line.size();
        if (line.compare(at, start.size(), start) == 0)
            return line.substr(at + start.size(), end - at - start.size());
        at = end + 1;
    }
    return "";
}

// A count as ffprobe prints it; -1 for "N/A" or anything but digits.
int64_t count_of(const std::string &text) {
    const int64_t most = int64_t{1} << 53;
    int64_t n = 0;
    return parse_int(text, most, &n) && n <= most ? n : -1;
}

bool known_tag(const std::string &value) { return !value.empty() && value != "unknown" && value != "N/A"; }

// The decoder hands on pictures in these formats, the YUV of 8 and 10 bits
// the command works in, as they are; it converts any other to the one of
// them that loses least (12 bits to 10, RGB to 4:4:4, alpha dropped).
const char kReadFormats[] = "yuv420p|yuv422p|yuv444p|gray|yuv420p10le|yuv422p10le|yuv444p10le";

// Whether the encoder's options name the video codec: -c:v, -codec:v,
// -vcodec, or -c and -codec for every stream.
bool names_video_codec(const std::vector<std::string> &args) {
    for (const std::string &a : args)
        if (one_of(a, {"-c", "-codec", "-vcodec", "-c:v", "-codec:v", "-c:v:0", "-codec:v:0"})) return true;
    return false;
}

// "25/1", "30000/1001"; not "0/0", which ffprobe gives for none.
bool known_rate(const std::string &rate) {
    return !rate.empty() && rate.find('/') != std::string::npos && rate[0] != '0';
}

bool is_rgb(const std::string &pix_fmt) {
    for (const char *start : {"rgb", "bgr", "gbr", "argb", "abgr", "0rgb", "0bgr", "x2rgb", "x2bgr", "pal8"})
        if (pix_fmt.rfind(start, 0) == 0) return true;
    return false;
}

std::string seconds_text(int64_t frames, int64_t num, int64_t den) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frames) * static_cast<double>(den) / num);
    return text;
}

// Whether a subtitle codec is text, which any container's own text codec takes.
bool text_subtitles(const std::string &codec) {
    return one_of(codec, {"subrip", "srt", "ass", "ssa", "webvtt", "mov_text", "text"});
}

}  // namespace

bool starts_as_y4m(const std::string &path) {
    // A fifo or a device is read once, as a pipe: its first bytes cannot be
    // looked at and read again.
    struct stat st;
    if (stat_path(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    FILE *f = open_file(path, "rb");
    if (!f) return true;
    char start[10];
    const size_t got = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    // An empty file, or one shorter than the tag, the y4m reader names.
    if (got < sizeof start) return got == 0 || std::memcmp(start, "YUV4MPEG2", std::min<size_t>(got, 9)) == 0;
    return std::memcmp(start, "YUV4MPEG2", 9) == 0 && (start[9] == ' ' || start[9] == '\n');
}

bool is_video_file_name(const std::string &path) { return !container_of(path).empty(); }

bool names_other_video(const std::string &path) {
    return one_of(extension_of(path), {"avi", "mpg", "mpeg", "ts", "m2ts", "mts", "flv", "wmv", "asf", "3gp",
                                       "ogv", "gif", "vob", "mxf", "dv", "m2v", "h264", "hevc"});
}

bool names_picture_or_sound(const std::string &path) {
    return one_of(extension_of(path),
                  {"png", "apng", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "avif", "heic",
                   "jxl", "svg",  "mp3", "wav",  "aac", "m4a", "mka",  "flac", "ogg",  "opus"});
}

namespace {

// ffmpeg's options that take no value (with "no" before the name, a
// boolean one set off); an option not among them takes the next word
// whatever it is, as ffmpeg parses them.
bool ffmpeg_flag(std::string name) {
    name = name.substr(0, name.find(':'));  // a stream's specifier: -an, -noautoscale:0
    static const char *const flags[] = {"y",
                                        "n",
                                        "an",
                                        "vn",
                                        "sn",
                                        "dn",
                                        "shortest",
                                        "copyts",
                                        "start_at_zero",
                                        "stats",
                                        "stdin",
                                        "dump",
                                        "hex",
                                        "re",
                                        "benchmark",
                                        "benchmark_all",
                                        "debug_ts",
                                        "ignore_unknown",
                                        "copy_unknown",
                                        "xerror",
                                        "intra",
                                        "psnr",
                                        "vstats",
                                        "qphist",
                                        "deinterlace",
                                        "fix_sub_duration",
                                        "autorotate",
                                        "autoscale",
                                        "find_stream_info",
                                        "accurate_seek",
                                        "sameq",
                                        "same_quant",
                                        "hide_banner",
                                        "report",
                                        "bitexact",
                                        "copyinkf",
                                        "force_fps",
                                        "recast_media",
                                        "auto_conversion_filters"};
    for (const char *f : flags)
        if (name == f || name == std::string("no") + f) return true;
    return false;
}

// A part of an option's value that may be a file's name, in or after
// "=", ":" or "," ("stats=x.log", "file:x.txt"), which ffmpeg or a
// filter could write: a path from the root or up from here, or a name with
// a dot or a slash that a file or folder here has.
std::string file_named(const std::string &value) {
    size_t start = 0;
    for (size_t at = 0; at <= value.size(); ++at) {
        if (at < value.size() && value[at] != '=' && value[at] != ':' && value[at] != ',') continue;
        const std::string part = value.substr(start, at - start);
        start = at + 1;
        if (part.empty()) continue;
        struct stat st;
        const bool from_root = part[0] == '/' || part[0] == '\\';
        const bool up = part.find("..") != std::string::npos;
        const bool named_here = part.find_first_of("./\\") != std::string::npos && stat_path(part, &st) == 0;
        if (from_root || up || named_here) return part;
    }
    return "";
}

}  // namespace

std::string encoder_args_fault(const std::vector<std::string> &args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const std::string given = "--encoder-arg " + shown(a) + ": ";
        // A name of a file to write; "-", stdout.
        if (a.size() < 2 || a[0] != '-')
            return given + "ffmpeg would take it for another file to write, as it is no option and follows " +
                   "none that takes a value: give ffmpeg's options (-crf) and their values (23) only";
        if (ffmpeg_flag(a.substr(1))) continue;
        // The value, else ffmpeg would take the command's own next word.
        if (++i == args.size())
            return given + "the option takes a value: give it in the next --encoder-arg (-crf, 23)";
        const std::string file = file_named(args[i]);
        if (!file.empty())
            return "--encoder-arg " + shown(args[i]) + ": " + shown(file) +
                   " may be a file, which ffmpeg or a filter could write over: quenfel's encoder options "
                   "name "
                   "no files (a name of a file that is not there, without a folder, may be given)";
    }
    return "";
}

std::string container_of(const std::string &output) {
    const std::string ext = extension_of(output);
    if (ext == "mp4" || ext == "m4v") return "mp4";
    if (ext == "mov") return "mov";
    if (ext == "mkv") return "matroska";
    if (ext == "webm") return "webm";
    return "";
}

std::string needed_program(const std::string &name, const std::string &doing) {
    const std::string path = find_program(name);
    if (path.empty())
        fail(doing + " needs " + name + ", not found " +
#ifdef _WIN32
             "beside quenfel.exe nor on PATH: put " + name + ".exe in either"
#else
             "on PATH: install it, on Debian `apt install ffmpeg`"
#endif
        );
    return path;
}

namespace {

// The decoder gives frames at the stream's one rate, repeating and dropping
// frames that come at other times, and leaves out those an edit list hides
// (a clip cut without decoding): the container's count is the decoder's
// only where the frames come at an even rate (the average rate is the
// stream's) and fill the stream's time, one frame a tick. That count, from
// one stream's "key=value|..." line of ffprobe's; -1 where it cannot stand.
int64_t even_count(const std::string &line) {
    const std::string rate = field(line, "r_frame_rate");
    if (!known_rate(rate) || rate != field(line, "avg_frame_rate")) return -1;
    const int64_t listed = count_of(field(line, "nb_frames"));
    const size_t slash = rate.find('/');
    const double per_second =
        std::atof(rate.substr(0, slash).c_str()) / std::atof(rate.substr(slash + 1).c_str());
    const double ticks = std::atof(field(line, "duration").c_str()) * per_second;
    return listed >= 0 && std::fabs(ticks - static_cast<double>(listed)) < 0.5 ? listed : -1;
}

// The decoder's arguments, with `filters` after the conversion of formats.
std::vector<std::string> decoding(const std::string &path, const std::string &filters) {
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", ffmpeg_path(path), "-map",
            "0:v:0", "-vf", std::string("format=pix_fmts=") + kReadFormats + filters,
            // -strict -1: ffmpeg writes 10-bit y4m only when asked to.
            "-strict", "-1", "-f", "yuv4mpegpipe", "-"};
}

// Counts the frames the decoder gives, repeated and dropped ones as it
// repeats and drops them for a constant rate, by decoding the file as the
// decoder does into pictures of 8x8, which take no time to hand on.
bool count_decoded_frames(const std::string &path, VideoProbe *probe, std::string *why) {
    const std::string program = needed_program("ffmpeg", "reading " + shown(path));
    ChildProcess counter;
    counter.program = "ffmpeg";
    ChildGuard guard{&counter};
    start_child(program, decoding(path, ",scale=8:8:flags=neighbor,format=gray"), false, true, &counter);
    Y4mReader reader;
    reader.file = counter.from_child;
    reader.name = shown(path);
    int64_t frames = 0;
    bool read = true;
    try {
        read_y4m_header(&reader);
        Y4mFrame frame;
        while (read_y4m_frame(&reader, &frame)) ++frames;
    } catch (const CliError &) {
        read = false;  // ffmpeg's own message says more, if it failed
    }
    if (wait_child(&counter) != 0) {
        *why = child_failure_text(counter);
        return false;
    }
    if (!read) {
        *why = "ffmpeg's frames could not be counted";
        return false;
    }
    probe->frames = frames;
    return true;
}

}  // namespace

bool probe_video(const std::string &path, VideoProbe *probe, std::string *why) {
    *probe = VideoProbe{};
    std::string streams;
    if (!probe_output(path,
                      {"ffprobe", "-v", "error", "-show_entries",
                       "stream=index,codec_type,codec_name,nb_frames,r_frame_rate,avg_frame_rate,start_time,"
                       "duration,pix_fmt,color_range,color_space,color_transfer,color_primaries:format="
                       "start_time",
                       "-of", "compact=p=0", ffmpeg_path(path)},
                      &streams, why))
        return false;
    bool video = false;
    int64_t listed = -1;  // the container's count, where it can stand for the decoder's
    std::string video_start, file_start;
    std::vector<std::string> seen;  // a stream of a program (MPEG-TS) is listed twice
    for (size_t at = 0; at < streams.size();) {
        size_t end = streams.find('\n', at);
        if (end == std::string::npos) end = streams.size();
        std::string line = streams.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        const std::string type = field(line, "codec_type"), index = field(line, "index");
        if (!type.empty()) {
            if (std::find(seen.begin(), seen.end(), index) != seen.end()) continue;
            seen.push_back(index);
        }
        if (type.empty()) {
            const std::string start = field(line, "start_time");
            if (!start.empty()) file_start = start;
        } else if (type == "video" && !video) {
            video = true;
            listed = even_count(line);
            video_start = field(line, "start_time");
            probe->pix_fmt = field(line, "pix_fmt");
            probe->color_range = field(line, "color_range");
            probe->color_space = field(line, "color_space");
            probe->color_transfer = field(line, "color_transfer");
            probe->color_primaries = field(line, "color_primaries");
        } else if (type == "audio") {
            probe->audio_codecs.push_back(field(line, "codec_name"));
        } else if (type == "subtitle") {
            probe->subtitle_codecs.push_back(field(line, "codec_name"));
        }
    }
    if (!video) {
        *why = "it holds no video stream";
        return false;
    }
    // A picture that starts after the file does (the sound first) is
    // preceded by repeats of its first frame.
    if (listed >= 0 && video_start == file_start) {
        probe->frames = listed;
        return true;
    }
    return count_decoded_frames(path, probe, why);
}

std::vector<std::string> decoder_arguments(const std::string &path) { return decoding(path, ""); }

std::string conversion_note(const VideoProbe &probe, const std::string &name, const Y4mHeader &picture) {
    // The formats that come through as they are: those read, and the same
    // samples in full range or in another plane order.
    if (("|" + std::string(kReadFormats) + "|").find("|" + probe.pix_fmt + "|") != std::string::npos ||
        one_of(probe.pix_fmt, {"yuvj420p", "yuvj422p", "yuvj444p", "nv12", "nv21", "nv16"}))
        return "";
    if (!known_tag(probe.pix_fmt)) return "";
    const std::string &f = probe.pix_fmt;
    const bool alpha = f.rfind("yuva", 0) == 0 || f.rfind("gbrap", 0) == 0 || f.rfind("ya", 0) == 0 ||
                       f.find("rgba") != std::string::npos || f.find("bgra") != std::string::npos ||
                       f.find("argb") != std::string::npos || f.find("abgr") != std::string::npos;
    return name + " holds " + f + " pictures, read as YUV " + chroma_tag(picture.chroma) +
           (is_rgb(f) ? " by the BT.601 matrix in limited range, as a video output is tagged" : "") +
           (alpha ? ", their transparency left out" : "") + ": quenfel works in YUV of 8 or 10 bits";
}

const char *encoded_pix_fmt(Chroma chroma, bool keep_format) {
    const bool ten_bit = chroma_bits(chroma) > 8;
    if (keep_format) switch (chroma_8bit(chroma)) {
            case Chroma::c422:
                return ten_bit ? "yuv422p10le" : "yuv422p";
            case Chroma::c444:
                return ten_bit ? "yuv444p10le" : "yuv444p";
            case Chroma::mono:
                return "gray";
            default:
                break;
        }
    return ten_bit ? "yuv420p10le" : "yuv420p";
}

std::string encoder_size_fault(const std::string &output, int w, int h, const std::string &pix_fmt,
                               const std::vector<std::string> &encoder_args) {
    // VP9 takes any size; a codec of the user's is the user's to know.
    if (container_of(output) == "webm" || names_video_codec(encoder_args)) return "";
    const bool half_wide = pix_fmt.rfind("yuv420p", 0) == 0 || pix_fmt.rfind("yuv422p", 0) == 0;
    const bool half_high = pix_fmt.rfind("yuv420p", 0) == 0;
    if ((!half_wide || w % 2 == 0) && (!half_high || h % 2 == 0)) return "";
    const bool ten_bit = pix_fmt.find("10le") != std::string::npos;
    const auto even = [](int n, int d) { return std::to_string(n - n % 2 + d); };
    const std::string lower = even(w, 0) + "x" + (half_high ? even(h, 0) : std::to_string(h));
    const std::string higher = even(w, 2) + "x" + (half_high ? even(h, 2) : std::to_string(h));
    return std::string("is ") + (ten_bit ? "H.265" : "H.264") + " " + (half_high ? "4:2:0" : "4:2:2") +
           ", which takes frames of an even " + (half_high ? "width and height" : "width") +
           ": give --size " + lower + " or " + higher + ", or write .webm, which takes any size";
}

std::vector<std::string> encoder_arguments(const EncodeRequest &r) {
    const std::string container = container_of(r.output);
    const bool webm = container == "webm", mkv = container == "matroska", mov = container == "mov";
    const bool ten_bit = chroma_bits(r.picture.chroma) > 8;
    int64_t num, den;
    if (!y4m_frame_rate(r.picture.rate, &num, &den)) {
        num = 25;
        den = 1;
    }
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                  "-y",     "-f",       "yuv4mpegpipe", "-i",        "-"};
    if (!r.source.empty()) {
        // The other streams cut to the frames written, from where they start.
        if (r.first > 0) a.insert(a.end(), {"-ss", seconds_text(r.first, num, den)});
        if (r.count >= 0) a.insert(a.end(), {"-t", seconds_text(r.count, num, den)});
        a.insert(a.end(), {"-i", ffmpeg_path(r.source)});
    }
    a.insert(a.end(), {"-map", "0:v"});
    // VP9 has no grey: libvpx would take it as RGB, which browsers do not play.
    const char *pix_fmt = encoded_pix_fmt(r.picture.chroma, r.keep_format);
    if (webm && pix_fmt == std::string("gray")) pix_fmt = "yuv420p";
    if (names_video_codec(r.encoder_args)) {
        // The user's codec, with options of its own: the depth stays, and
        // no option of the codec chosen here is left to trip it.
        a.insert(a.end(), {"-pix_fmt", pix_fmt});
    } else if (webm) {
        a.insert(a.end(),
                 {"-c:v", "libvpx-vp9", "-crf", "31", "-b:v", "0", "-row-mt", "1", "-pix_fmt", pix_fmt});
    } else if (ten_bit) {
        // H.265 Main10: the 10-bit codec that phones, Apple's players and
        // hardware decoders take; H.264's High10 profile plays almost nowhere.
        a.insert(a.end(), {"-c:v", "libx265", "-preset", "medium", "-crf", "20", "-pix_fmt", pix_fmt,
                           "-x265-params", "log-level=error"});
        if (!mkv) a.insert(a.end(), {"-tag:v", "hvc1"});
    } else {
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", pix_fmt});
    }
    if (r.probe) {
        const VideoProbe &p = *r.probe;
        if (is_rgb(p.pix_fmt)) {
            // Made YUV by the decoder as swscale does by default.
            a.insert(a.end(), {"-color_range", "tv", "-colorspace", "smpte170m"});
        } else {
            if (known_tag(p.color_range)) a.insert(a.end(), {"-color_range", p.color_range});
            if (known_tag(p.color_space)) a.insert(a.end(), {"-colorspace", p.color_space});
        }
        if (known_tag(p.color_transfer)) a.insert(a.end(), {"-color_trc", p.color_transfer});
        if (known_tag(p.color_primaries)) a.insert(a.end(), {"-color_primaries", p.color_primaries});
    }
    if (!r.source.empty() && r.probe) {
        const VideoProbe &p = *r.probe;
        for (size_t i = 0; i < p.audio_codecs.size(); ++i) {
            const std::string &codec = p.audio_codecs[i];
            // What each container takes as it is; mov no Opus or FLAC, and
            // FLAC in mp4 only as an experiment.
            const bool copies = mkv || (webm  ? one_of(codec, {"opus", "vorbis"})
                                        : mov ? one_of(codec, {"aac", "mp3", "ac3", "eac3", "alac"})
                                              : one_of(codec, {"aac", "mp3", "ac3", "eac3", "alac", "opus"}));
            const std::string n = std::to_string(i);
            a.insert(a.end(),
                     {"-map", "1:a:" + n, "-c:a:" + n, copies ? "copy" : (webm ? "libopus" : "aac")});
            // A copy brings the packets before the cut (a --range, or an
            // edit list of the input's own), which mp4 and mov hide with an
            // edit list and Matroska would play ahead of the picture.
            if (copies && (mkv || webm)) a.insert(a.end(), {"-copypriorss:a:" + n, "0"});
        }
        size_t out = 0;
        for (size_t i = 0; i < p.subtitle_codecs.size(); ++i) {
            const std::string &codec = p.subtitle_codecs[i];
            // A picture subtitle goes only where it can be copied.
            if (!mkv && !text_subtitles(codec)) continue;
            const std::string own = webm ? "webvtt" : "mov_text";
            const std::string n = std::to_string(out++);
            const bool copies = mkv || codec == own;
            a.insert(a.end(), {"-map", "1:s:" + std::to_string(i), "-c:s:" + n, copies ? "copy" : own});
            if (copies && (mkv || webm)) a.insert(a.end(), {"-copypriorss:s:" + n, "0"});
        }
        a.insert(a.end(), {"-map_metadata", "1", "-map_chapters", "1"});
    }
    a.insert(a.end(), r.encoder_args.begin(), r.encoder_args.end());
    a.insert(a.end(), {"-f", container, ffmpeg_path(r.target)});
    return a;
}
