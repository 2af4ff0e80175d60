// The quenfel command on arbitrary command lines: first the functions the
// command runs on its options before the first frame, with a key file that
// is a real file, then the whole command in process on small clips.
//
// Input: the command line's words, one a line ('\n'), then optionally a NUL
// byte and the body of a key file. In a word, "@K" stands for that key file's
// path (a missing file when the input has no NUL), "@L" for a symbolic link
// to it and "@D" for a private folder, so that "--keys @K" reads the body,
// "@D/out.y4m" names an output that may be created there and "@L" the key
// file under another name. "@Cn" (n a digit) is the file of small clip n
// (small_clips.h), "@Pn" is "-" with clip n piped to standard input (which
// is otherwise an empty pipe). The private folder is the working directory
// throughout, so a relative name is one of its files.
//
// Bad input must end in a CliError (the command's clear message); anything
// else that escapes, and every sanitizer report, is a fault. On the way it
// checks what the rest of the command relies on:
// - the options' values lie in their documented ranges, a path's key frames
//   rise, and a path read from --keys holds a key;
// - every message is one non-empty line of printable text, of bounded
//   length, and ends the command with its usage or failure status;
// - place_on_path, on frames around every key, names keys of the path in
//   order, a selection that holds the frame it hands over, and frames that
//   never go back within a stretch;
// - the whole command (on the plug-in file the harness gives) ends with the status that
//   parsing gave, or else the usage or failure status, or success; a failed
//   run leaves no file in the folder, a successful one its output, and none
//   leaves a temporary file. Lines that would reach outside the folder (an
//   absolute path, "..", another plug-in file) or ask for more work than a
//   small frame (--size beyond kMostRunPixels, the demo's HD clip but for a
//   part of one frame) stop after the first part.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/keys/key_path.h"
#include "cli/options.h"
#include "cli/picture/demo_clip.h"
#include "cli/run_plan.h"
#include "cli/yc/yc_convert.h"
#include "fuzz/command_run.h"
#include "fuzz/private_folder.h"
#include "fuzz/small_clips.h"

#ifndef QUENFEL_FUZZ_PLUGIN
#error "QUENFEL_FUZZ_PLUGIN, the plug-in file the whole runs load, is set by fuzz/CMakeLists.txt"
#endif

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "quenfel options fuzz: %s\n", what);
    std::abort();
}

std::string replace_all(std::string word, const std::string &from, const std::string &to) {
    for (size_t at = word.find(from); at != std::string::npos; at = word.find(from, at + to.size()))
        word.replace(at, from.size(), to);
    return word;
}

// Writes the key file, or removes it when the input brings none.
void place_key_file(const std::string &path, const uint8_t *body, size_t size, bool present) {
    std::remove(path.c_str());
    if (!present) return;
    FILE *file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "key file not created");
    require(size == 0 || std::fwrite(body, 1, size, file) == size, "key file not written");
    require(std::fclose(file) == 0, "key file not closed");
}

bool valid_margins(const KeyMargins &m) {
    for (int k = 0; k < 4; ++k)
        if (m.whole[k] < 0 || m.frac[k] < 0 || m.frac[k] > 99) return false;
    return true;
}

void check_values(const Options &o) {
    require(!o.size_given || (o.out_w >= 1 && o.out_w <= kMaxSide && o.out_h >= 1 && o.out_h <= kMaxSide),
            "--size outside 1..kMaxSide");
    require(!o.limits_given || (o.max_w >= 1 && o.max_w <= kMaxSide && o.max_h >= 1 && o.max_h <= kMaxSide),
            "--limits outside 1..kMaxSide");
    require(!o.select_given || !o.select_s_word.text.empty() || !o.select_e_word.text.empty() ||
                (o.select_s >= 0 && o.select_s <= o.select_e),
            "--select out of order");
    require(o.frames == -1 || o.frames >= 1, "--frames below 1");
    require(o.threads >= 0 && o.threads <= 64, "--threads outside 1..64");
    require(valid_margins(o.start) && valid_margins(o.end), "--start or --end margins out of range");
    require(!o.keys_file || !o.path.empty(), "--keys gave no key");
    for (size_t i = 0; i < o.path.size(); ++i) {
        require(o.path[i].frame >= 0 && valid_margins(o.path[i].margins), "a key out of range");
        require(!o.path[i].where.empty(), "a key that no message can name");
        // `end` and times become frames on the clip, where they are checked.
        require(i == 0 || !o.path[i].frame_word.text.empty() || !o.path[i - 1].frame_word.text.empty() ||
                    o.path[i].frame > o.path[i - 1].frame,
                "key frames that do not rise");
    }
    if (!o.kernels.empty()) yc_kernels_named(o.kernels);  // accepted once, so again
}

// Frame n of `total` on the path, against what the path's keys say.
PathPlace checked_place(const std::vector<PathKey> &keys, Ease ease, int64_t n, int64_t total) {
    const PathPlace p = place_on_path(keys, ease, n, total);
    const int last = static_cast<int>(keys.size()) - 1;
    require(p.start_key >= 0 && p.start_key <= last, "start key outside the path");
    require(p.select_s <= p.select_e, "selection out of order");
    if (p.end_key < 0) {
        // Held: before the first key, after the last, or a path of one key.
        require(p.start_key == (n < keys.front().frame ? 0 : last), "a held frame holds the wrong key");
        require(p.frame == n && p.select_s == n && p.select_e == n, "a held frame is not its own selection");
        return p;
    }
    require(p.end_key == p.start_key + 1 && p.end_key <= last, "end key not the next one");
    const int f0 = keys[p.start_key].frame, f1 = keys[p.end_key].frame;
    require(n >= f0 && n <= f1 && (n < f1 || p.end_key == last), "frame outside its stretch");
    if (ease == Ease::linear) {
        require(p.select_s == f0 && p.select_e == f1 && p.frame == n, "linear stretch not its keys' frames");
        require(p.frame_n == (total > 0 ? total : 0), "frame count not the clip's");
    } else {
        require(p.select_s == 0 && p.select_e == kVirtualFrames && p.frame_n == kVirtualFrames + 1,
                "eased stretch not told as its virtual frames");
        require(p.frame >= 0 && p.frame <= kVirtualFrames, "virtual frame outside the stretch");
        require(n != f0 || p.frame == 0, "an eased stretch does not start at its first key");
        require(n != f1 || p.frame == kVirtualFrames, "an eased stretch does not end at its last key");
    }
    return p;
}

// Frames on each side of every key and between keys, as the command asks
// for them: n from 0 up, below the clip's frame count when it is known.
void check_path_places(const Options &o) {
    const std::vector<PathKey> &keys = o.path;
    if (keys.empty()) return;
    const int64_t total = o.frames;
    const int64_t most = total > 0 ? total - 1 : std::numeric_limits<int>::max();
    std::vector<int64_t> frames = {0, most};
    for (size_t i = 0; i < keys.size() && i < 64; ++i) {
        const int64_t f = keys[i].frame;
        for (int64_t d = -2; d <= 2; ++d) frames.push_back(f + d);
        if (i + 1 < keys.size()) frames.push_back(f + (keys[i + 1].frame - f) / 2);
    }
    for (const int64_t n : frames) {
        if (n < 0 || n > most) continue;
        const PathPlace p = checked_place(keys, o.ease, n, total);
        // The next frame of the same stretch is never placed earlier on it.
        if (n + 1 <= most) {
            const PathPlace next = checked_place(keys, o.ease, n + 1, total);
            if (next.end_key >= 0 && next.start_key == p.start_key && next.end_key == p.end_key)
                require(next.frame >= p.frame, "an eased stretch goes back");
        }
    }
}

// Values in messages are shown escaped and cut (shown_text.h), so a message
// is one line of text of bounded length, whatever the input held.
const size_t kLongestMessage = 4096;

void check_message(const CliError &e) {
    const std::string message = e.what();
    require(!message.empty(), "an empty message");
    require(e.status == EXIT_USAGE || e.status == EXIT_FAILED, "a message with another exit status");
    require(message.size() <= kLongestMessage, "a message of unbounded length");
    for (const char c : message)
        require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a control character in a message");
}

// What the command runs on its options before the first frame.
void check_before_frames(Options *o) {
    try {
        check_values(*o);
        if (!o->demo_dir.empty()) {
            require(o->input.empty() && o->output.empty(), "--demo with INPUT or OUTPUT");
            apply_demo_defaults(o, o->demo_dir);
            require(!o->path.empty() || !o->start.text.empty() || !o->end.text.empty() || o->select_given,
                    "the demo has no move");
        }
        check_path_places(*o);
        check_output_paths(*o);
    } catch (const CliError &e) {
        check_message(e);
    }
}

// "@Cn" as clip n's path, "@Pn" as "-" with clip n to be piped (*piped, the
// first such word's clip).
std::string with_clips(std::string word, int *piped) {
    size_t at = word.find('@');
    while (at != std::string::npos) {
        const bool clip = at + 2 < word.size() && (word[at + 1] == 'C' || word[at + 1] == 'P') &&
                          word[at + 2] >= '0' && word[at + 2] <= '9';
        if (!clip) {
            at = word.find('@', at + 1);
            continue;
        }
        const int n = word[at + 2] - '0';
        const bool pipe = word[at + 1] == 'P';
        if (pipe && *piped < 0) *piped = n;
        const std::string replacement = pipe ? "-" : small_clip_path(n);
        word.replace(at, 3, replacement);
        at = word.find('@', at + replacement.size());
    }
    return word;
}

// Whether a word as the input gave it stays in the private folder: no
// absolute path, no way up, no plug-in file of its own.
bool stays_inside(const std::string &word) {
    return !word.empty() && word[0] != '/' && word.find("=/") == std::string::npos &&
           word.find("..") == std::string::npos && word.find("--plugin") == std::string::npos;
}

// The largest output a whole run may ask for: the clips are at most 80 x 45.
const int64_t kMostRunPixels = 160 * 160;

// The demo's clip is 1280 x 720, 96 frames: it runs for a part of at most
// kMostDemoFrames frames into a small output.
const int64_t kMostDemoFrames = 1;

bool small_enough(const Options &o) {
    if (!o.demo_dir.empty() &&
        (!o.size_given || !o.range_given || !o.range_first_word.text.empty() ||
         !o.range_last_word.text.empty() || o.range_last - o.range_first >= kMostDemoFrames))
        return false;
    return !o.size_given || int64_t{o.out_w} * o.out_h <= kMostRunPixels;
}

// The folder's own files, which runs read and which stay.
const std::vector<std::string> kFolderFiles = {"keys", "link-to-keys", "clips"};

bool temporary_name(const std::string &path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.size() > 6 && name[0] == '.' && name.compare(name.size() - 5, 5, ".part") == 0;
}

bool is_file(const std::string &folder, const std::string &path) {
    const std::filesystem::path p = std::filesystem::path(path).is_absolute() ? path : folder + "/" + path;
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The whole command on the words (words[0] its name), after parsing gave
// `parsed_status` and, when that is 0, `o` (with the demo's defaults).
void check_whole_run(const std::string &folder, const std::vector<std::string> &words, int piped,
                     bool names_parts, int parsed_status, const Options &o) {
    std::vector<std::string> line = {words[0], "--plugin", QUENFEL_FUZZ_PLUGIN};
    line.insert(line.end(), words.begin() + 1, words.end());
    const int status = run_command_piped(line, piped >= 0 ? small_clip_bytes(piped) : std::string());
    require(status == EXIT_OK || status == EXIT_USAGE || status == EXIT_FAILED, "an exit status of its own");
    if (parsed_status != EXIT_OK)
        require(status == parsed_status, "a command line parsed with another status");

    const std::vector<std::string> left = files_under(folder, kFolderFiles);
    if (!names_parts)
        for (const std::string &file : left) require(!temporary_name(file), "a temporary file left behind");
    if (status != EXIT_OK) {
        require(left.empty(), "a failed run left a file");
    } else if (!o.help && !o.version) {
        if (!o.key_editor.empty())
            require(is_file(folder, o.key_editor + "/index.html"), "the key editor wrote no page");
        else if (!o.key_sheet.empty())
            require(is_file(folder, o.key_sheet), "no key sheet written");
        else if (o.output != "-")
            require(is_file(folder, o.output), "no output written");
    }
    clear_folder(folder, kFolderFiles);
    restore_small_clips();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string folder = private_folder();
    // Relative names are the folder's, for the checks as for the whole run.
    const WorkingFolder in_folder(folder);
    const std::string key_path = folder + "/keys";
    const std::string link_path = folder + "/link-to-keys";
    // Made again when a run wrote a file in its place.
    struct stat link_status {};
    if (lstat(link_path.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode)) {
        std::remove(link_path.c_str());
        require(symlink(key_path.c_str(), link_path.c_str()) == 0, "no link to the key file");
    }
    size_t words_end = 0;
    while (words_end < size && data[words_end] != 0) ++words_end;
    const bool has_key_file = words_end < size;
    place_key_file(key_path, data + words_end + (has_key_file ? 1 : 0),
                   has_key_file ? size - words_end - 1 : 0, has_key_file);

    std::vector<std::string> words = {"quenfel"};
    int piped = -1;
    bool inside = true;
    bool names_parts = false;
    for (size_t at = 0; at <= words_end;) {
        size_t nl = at;
        while (nl < words_end && data[nl] != '\n') ++nl;
        if (nl > at || nl < words_end) {
            const std::string word(reinterpret_cast<const char *>(data) + at, nl - at);
            inside = inside && stays_inside(word);
            names_parts = names_parts || word.find("part") != std::string::npos;
            words.push_back(with_clips(
                replace_all(replace_all(replace_all(word, "@K", key_path), "@L", link_path), "@D", folder),
                &piped));
        }
        at = nl + 1;
    }
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    Options o;
    int parsed_status = EXIT_OK;
    try {
        o = parse_options(static_cast<int>(words.size()), argv.data());
    } catch (const CliError &e) {
        check_message(e);
        parsed_status = e.status;
    }
    // Decided on the options as given, before the demo's defaults.
    const bool whole_run = inside && (parsed_status != EXIT_OK || small_enough(o));
    if (parsed_status == EXIT_OK && !o.help && !o.version) check_before_frames(&o);
    if (whole_run) check_whole_run(folder, words, piped, names_parts, parsed_status, o);
    return 0;
}
