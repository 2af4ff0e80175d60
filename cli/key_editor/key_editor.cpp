#include "cli/key_editor/key_editor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/file_paths.h"
#include "cli/frame_stages.h"
#include "cli/hosting/hosted_plugin.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/picture/picture_file.h"
#include "cli/run_plan.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"
#include "cli/video/video_file.h"
#include "cli/yc/yc_convert.h"

// The page's text, built from page.html (embed_page.cmake).
extern const char kKeyEditorPage[];

namespace {

const char kClipMark[] = "@CLIP@";
const int kPictureQuality = 88;
const std::string kFullSizeMark = "-full";

// "clip.y4m" -> "clip-path.y4m", in the input's folder: a name for the
// render that the page's command line suggests. A video file's render is
// one too: "clip.mov" -> "clip-path.mov", and into mp4 from a format the
// command does not write ("clip.avi" -> "clip-path.mp4").
std::string suggested_output(const std::string &input, bool video_file) {
    if (input == "-") return "path.y4m";
    std::string base;
    const std::string dir = directory_part(input, &base);
    const size_t dot = base.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    if (!video_file) return dir + stem + "-path.y4m";
    const std::string same =
        dir + stem + "-path" + (dot == std::string::npos || dot == 0 ? "" : base.substr(dot));
    return is_video_file_name(same) ? same : dir + stem + "-path.mp4";
}

// The page's folder and every file in it the run writes.
struct EditorFiles {
    std::string index;
    std::string pictures_folder;  // the run's own, in the page's folder
    std::vector<std::string> pictures;
};

std::string in_folder(const std::string &dir, const std::string &name) {
    const char last = dir.back();
    const bool separated = last == '/'
#ifdef _WIN32
                           || last == '\\'
#endif
        ;
    return separated ? dir + name : dir + "/" + name;
}

// Removes every unfinished file however the run ends, unless committed.
struct OutputsGuard {
    std::vector<OutputFile> *files;
    ~OutputsGuard() {
        for (OutputFile &f : *files) abandon_output(&f);
    }
};

// Whether `file` is a picture's name as a page of this command gives it,
// "frames-SUFFIX/frame-NNNNNN.jpg" or "frame-NNNNNN-full.jpg", or as earlier
// pages did, with no folder.
bool is_page_picture(const std::string &file) {
    const std::string folder = "frames-", picture = "frame-", kind = ".jpg";
    size_t at = 0;
    if (file.compare(0, folder.size(), folder) == 0) {
        at = folder.size();
        while (at < file.size() && (std::isalnum(static_cast<unsigned char>(file[at])) || file[at] == '-'))
            ++at;
        if (at == folder.size() || at >= file.size() || file[at] != '/') return false;
        ++at;
    }
    if (file.compare(at, picture.size(), picture) != 0) return false;
    at += picture.size();
    const size_t digits = at;
    while (at < file.size() && std::isdigit(static_cast<unsigned char>(file[at]))) ++at;
    if (at - digits < 6) return false;
    return file.compare(at, std::string::npos, kind) == 0 ||
           file.compare(at, std::string::npos, kFullSizeMark + kind) == 0;
}

// The pictures that the page at `index` shows, to remove once a new page
// has replaced it; a page this command did not write names none. Only the
// page's first MiB is read: its pictures come early, after the page's text
// and the clip's name.
std::vector<std::string> pictures_of_page(const std::string &index) {
    std::vector<std::string> files;
    std::error_code ec;
    if (index.empty() || !std::filesystem::is_regular_file(path_of_utf8(index), ec)) return files;
    FILE *f = open_file(index, "rb");
    if (!f) return files;
    std::string text(size_t{1} << 20, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    const std::string mark = "\"file\": \"";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        at += mark.size();
        const size_t end = text.find('"', at);
        if (end == std::string::npos) break;
        if (is_page_picture(text.substr(at, end - at))) files.push_back(text.substr(at, end - at));
    }
    return files;
}

// Removes an old page's pictures, as pictures_of_page names them, from the
// page's folder, and each folder of them left empty. Only what the folder
// itself holds is touched: a folder of them that is a link is left alone.
void remove_page_pictures(const std::string &dir, const std::vector<std::string> &files) {
    std::vector<std::string> folders;
    for (const std::string &file : files) {
        const size_t slash = file.find('/');
        std::error_code ec;
        if (slash != std::string::npos) {
            const std::string folder = in_folder(dir, file.substr(0, slash));
            if (!std::filesystem::is_directory(std::filesystem::symlink_status(path_of_utf8(folder), ec)))
                continue;
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        }
        const std::string path = in_folder(dir, file);
        if (remove_file(path) != 0 && errno != ENOENT) note_left_behind(path, errno_reason());
    }
    for (const std::string &folder : folders) {
        std::error_code ec;
        if (!std::filesystem::remove(path_of_utf8(folder), ec) && ec && ec != std::errc::directory_not_empty)
            note_left_behind(folder, error_code_text(ec));
    }
}

// The source's frames of the clip's pictures, rising, each scaled by the
// plug-in to the picture size, and those of its full-size pictures as they
// are, each written as a JPEG into the matching closed output: `outs` holds
// the pictures, then the full-size ones.
void write_pictures(const Options &o, ClipSource *source, const EditorClip &clip,
                    std::vector<OutputFile> *outs) {
    const Y4mHeader &in = source->header;
    // The whole frame at the pictures' size: no keys, the selection every frame.
    Options whole;
    whole.size_given = true;
    whole.out_w = clip.picture_w;
    whole.out_h = clip.picture_h;
    whole.plugin = o.plugin;
    whole.threads = o.threads;
    whole.kernels = o.kernels;
    const RunPlan plan = decide_run(whole, *source);
    HostedPlugin plugin;
    host_plugin(plan, *source, &plugin);
    const bool hd = in.height >= 720;
    std::vector<uint8_t> rgb(size_mul(clip.picture_w, clip.picture_h, 3));
    std::vector<uint8_t> full_rgb(clip.full_size.empty() ? 0 : size_mul(in.width, in.height, 3));
    // Both kinds come from one pass over the frames: a full-size picture
    // from the frame as read, a picture from the plug-in's scaling of it.
    std::vector<int64_t> frames;
    std::set_union(clip.pictures.begin(), clip.pictures.end(), clip.full_size.begin(), clip.full_size.end(),
                   std::back_inserter(frames));
    size_t next_picture = 0, next_full = 0;
    OutputFile *taken = nullptr;  // the picture take made, for write
    FrameUse use;
    use.decoded = [&](size_t, int64_t n, const PIXEL_YC *frame, int stride) {
        if (next_full == clip.full_size.size() || clip.full_size[next_full] != n) return;
        OutputFile *out = &(*outs)[clip.pictures.size() + next_full++];
        picture_to_rgb(frame, stride, in.width, in.height, hd, full_rgb.data());
        write_jpeg_picture(out, full_rgb.data(), in.width, in.height, kPictureQuality);
        close_output(out);
    };
    use.take = [&](size_t, int64_t n, const PIXEL_YC *picture, int stride, YcConverter *) {
        taken = nullptr;
        if (next_picture == clip.pictures.size() || clip.pictures[next_picture] != n) return;
        taken = &(*outs)[next_picture++];
        picture_to_rgb(picture, stride, clip.picture_w, clip.picture_h, hd, rgb.data());
    };
    use.write = [&](size_t, int64_t) {
        if (!taken) return;
        write_jpeg_picture(taken, rgb.data(), clip.picture_w, clip.picture_h, kPictureQuality);
        close_output(taken);
    };
    FrameRun run{source,  clip.frames, &plugin.host, clip.picture_w, clip.picture_h, plan.kernels,
                 nullptr, nullptr,     use};
    run.chosen = frames;
    run.ended = [&](size_t, int64_t at) { fail_clip_ended(*source, at); };
    run_frames(run);
    // The pictures are spread over the count: a pipe that brings another
    // count would get a page for a clip other than its own.
    check_clip_ends_at_count(source, clip.pictures.back() + 1);
}

}  // namespace

void editor_picture_size(int w, int h, int *picture_w, int *picture_h) {
    *picture_w = std::min(w, kEditorPictureMostW);
    const int64_t scaled = (int64_t{h} * *picture_w * 2 + w) / (int64_t{w} * 2);  // rounded
    *picture_h = static_cast<int>(std::clamp<int64_t>(scaled, 1, h));
}

std::string editor_picture_name(int64_t n) {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06" PRId64 ".jpg", n);
    return name;
}

std::string editor_full_size_name(int64_t n) {
    const std::string name = editor_picture_name(n);
    return name.substr(0, name.size() - 4) + kFullSizeMark + ".jpg";
}

namespace {
std::string in_pictures_folder(const EditorClip &c, const std::string &name) {
    return c.pictures_folder.empty() ? name : c.pictures_folder + "/" + name;
}

std::string pictures_json(const std::vector<int64_t> &frames, const EditorClip &c,
                          std::string (*name_of)(int64_t)) {
    std::string j = "[";
    for (size_t k = 0; k < frames.size(); ++k)
        j += std::string(k ? ", " : "") + "{\"frame\": " + std::to_string(frames[k]) +
             ", \"file\": " + json_string(in_pictures_folder(c, name_of(frames[k]))) + "}";
    return j + "]";
}
}  // namespace

std::string editor_picture_file(const EditorClip &c, size_t k) {
    return in_pictures_folder(c, editor_picture_name(c.pictures[k]));
}

std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        unsigned code = c;
        const size_t n = c < 0x80 ? 1 : utf8_character(text, at, &code);
        char escape[8];
        if (n == 0) {
            // A byte that is not UTF-8, as the lone surrogate U+DC80 to U+DCFF
            // that the page turns back into the byte.
            std::snprintf(escape, sizeof escape, "\\u%04x", 0xdc00 + c);
            out += escape;
            ++at;
            continue;
        }
        // Controls, and what could end the script element or, in older
        // parsers, its line (U+2028, U+2029), as \u escapes.
        if (code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f) || code == '<' || code == '>' ||
            code == '&' || code == 0x2028 || code == 0x2029) {
            std::snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
        } else {
            if (c == '"' || c == '\\') out += '\\';
            out.append(text, at, n);
        }
        at += n;
    }
    return out + "\"";
}

std::string editor_clip_json(const EditorClip &c) {
    std::string j = "{\"input\": " + json_string(c.input) + ", \"width\": " + std::to_string(c.width) +
                    ", \"height\": " + std::to_string(c.height) +
                    ", \"frames\": " + std::to_string(c.frames) + ", \"rate\": [" +
                    std::to_string(c.rate_num) + ", " + std::to_string(c.rate_den) +
                    "], \"pictures\": " + pictures_json(c.pictures, c, editor_picture_name) +
                    ", \"full_size\": " + pictures_json(c.full_size, c, editor_full_size_name);
    j += ", \"picture_width\": " + std::to_string(c.picture_w) +
         ", \"picture_height\": " + std::to_string(c.picture_h) + ", \"size\": [" + std::to_string(c.out_w) +
         ", " + std::to_string(c.out_h) + "], \"ease\": " + json_string(ease_name(c.ease)) + ", \"keys\": [";
    for (size_t k = 0; k < c.keys.size(); ++k) {
        j += std::string(k ? ", " : "") + "{\"frame\": " + std::to_string(c.keys[k].frame) +
             ", \"margins\": [";
        for (int e = 0; e < 4; ++e)
            j += std::string(e ? ", " : "") + std::to_string(margin_hundredths(c.keys[k].margins, e));
        j += "]";
        if (c.keys[k].curve_given) j += ", \"curve\": " + json_string(c.keys[k].curve.text);
        j += "}";
    }
    return j + "], \"keys_file\": " + json_string(c.keys_file) + ", \"output\": " + json_string(c.output) +
           "}";
}

std::string editor_page(const EditorClip &clip) {
    std::string page = kKeyEditorPage;
    const size_t at = page.find(kClipMark);
    if (at == std::string::npos) fail("the key editor's page has no place for the clip (a faulty build)");
    return page.replace(at, sizeof kClipMark - 1, editor_clip_json(clip));
}

void frame_rate_of(const std::string &tag, int64_t *num, int64_t *den) {
    *num = 25;
    *den = 1;
    long long n = 0, d = 0;
    char end = 0;
    if (tag.size() > 1 && tag[0] == 'F' && std::sscanf(tag.c_str() + 1, "%lld:%lld%c", &n, &d, &end) == 2 &&
        n > 0 && d > 0) {
        *num = n;
        *den = d;
    }
}

void write_key_editor(const Options &options, ClipSource *source) {
    const Y4mHeader &in = source->header;
    const Options o = keys_on_clip(options, *source);
    if (source->frame_count < 0)
        usage_error("--key-editor: " + source->name +
                    " is a pipe, so its number of frames is unknown: give --frames N, the page shows "
                    "frames spread over the whole clip");
    if (source->frame_count == 0) fail(source->name + ": holds no frames to choose keys on");

    EditorClip clip;
    clip.input = o.input;
    clip.width = in.width;
    clip.height = in.height;
    clip.frames = source->frame_count;
    frame_rate_of(in.rate, &clip.rate_num, &clip.rate_den);
    clip.pictures = evenly_chosen(clip.frames, kEditorPictures);
    editor_picture_size(in.width, in.height, &clip.picture_w, &clip.picture_h);
    // Zoomed in, the page places a corner to a source pixel on pictures of
    // the frame's own size; they are large, so there are fewer of them.
    if (clip.picture_w < in.width) clip.full_size = evenly_chosen(clip.frames, kEditorFullSizePictures);
    clip.out_w = o.size_given ? o.out_w : in.width;
    clip.out_h = o.size_given ? o.out_h : in.height;
    clip.ease = o.ease;
    // Keys given in any form are loaded; with none the page starts empty.
    if (!o.path.empty() || !o.start.text.empty() || !o.end.text.empty()) {
        clip.keys = keys_of_run(o, *source, "--key-editor");
        if (clip.keys.size() == 2 && clip.keys[0].frame == clip.keys[1].frame) clip.keys.pop_back();
    }
    clip.keys_file = o.keys_path.empty() ? "keys.txt" : o.keys_path;
    clip.output = suggested_output(o.input, source->video != nullptr);

    MadeFolders made;
    make_folders(o.key_editor, "--key-editor", &made);
    EditorFiles names;
    names.index = in_folder(o.key_editor, "index.html");
    check_output_paths(o, {{names.index, "--key-editor's " + shown(names.index)}});

    // The pictures go in a new folder of the run's own, so that the old
    // page keeps its pictures until the new page replaces it: its one
    // rename puts the whole new page in place.
    std::vector<OutputFile> outs(clip.pictures.size() + clip.full_size.size() + 1);
    OutputsGuard guard{&outs};
    OutputFile &page = outs.back();
    open_output(names.index, &page);
    SignalRemoval *folder_on_signal = nullptr;
    names.pictures_folder = create_run_folder(in_folder(o.key_editor, "frames-"), &folder_on_signal);
    made.made.push_back({names.pictures_folder, folder_on_signal});
    std::string base;
    directory_part(names.pictures_folder, &base);
    clip.pictures_folder = base;
    for (int64_t n : clip.pictures)
        names.pictures.push_back(in_folder(names.pictures_folder, editor_picture_name(n)));
    for (int64_t n : clip.full_size)
        names.pictures.push_back(in_folder(names.pictures_folder, editor_full_size_name(n)));
    for (size_t k = 0; k < names.pictures.size(); ++k) open_new_output(names.pictures[k], &outs[k]);
    write_pictures(o, source, clip, &outs);
    const std::string text = editor_page(clip);
    write_output(&page, text.data(), text.size());
    close_output(&page);
    const std::vector<std::string> old_pictures = pictures_of_page(page.final_path);
    {
        EndingSignalsHeld held;  // a signal finds the old page or the new one
        commit_output(&page);
        for (OutputFile &f : outs) commit_output(&f);
        made.kept = true;
        remove_page_pictures(o.key_editor, old_pictures);
    }
    if (!o.quiet)
        print_message("quenfel: wrote %s with %zu frame%s: open it in a browser\n",
                      shown(names.index).c_str(), clip.pictures.size(), clip.pictures.size() == 1 ? "" : "s");
}
