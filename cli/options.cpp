/*
 * Turns the command line into one Options value or stops with a usage error. parse_options walks
 * the arguments once: flags are set on the spot, values go through takes_value and apply_option to
 * a parser for their kind, and other words collect as file names. Mixing --key with --keys is
 * refused during the walk; the other combinations are judged after it, when the order of the
 * options no longer matters. A frame given as end or a time stays a word here, because its number
 * depends on the clip.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

#include "cli/cli_error.h"
#include "cli/keys/keys_file.h"
#include "cli/shown_text.h"
#include "cli/typed_number.h"

namespace {

// The size test comes first because size() - 4 would wrap round on a shorter name. Case is
// ignored, so SHEET.PNG passes. Each character goes through unsigned char, since tolower is
// undefined for other negative values. A name that passes is never empty, which lets parse_options
// take a non-empty key_sheet as the sign that the option was given.
bool ends_in_png(const std::string &name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// The prefix carries the option's name because --start and --end share this parser and their
// messages must tell them apart.
void parse_key(const std::string &option, const std::string &value, KeyMargins *key) {
    parse_margins(option + " " + shown(value) + ": ", value, key);
}

// --key FRAME:T,B,L,R
void add_path_key(Options *o, const std::string &value) {
    // Serves as the prefix for both parsers' messages and stays with the key, because later stages
    // name a key by it, as a render's note on stretching does.
    const std::string where = "--key " + shown(value);
    // The last colon: a time's own colons come before it (1:02.5:10,10,20,20).
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos) usage_error(where + ": FRAME:T,B,L,R expected, such as 24:10,10,20,20");
    PathKey key;
    // In 1:02.5:10,10,20,20 the last colon is at index 6, which leaves 1:02.5 as the frame and
    // 10,10,20,20 as the margins.
    parse_key_frame(where + ": ", value.substr(0, colon), &key);
    parse_margins(where + ": ", value.substr(colon + 1), &key.margins);
    key.where = where;
    // Keys are kept in the order given and not sorted; check_path has their frames checked once
    // the whole command line is read.
    o->path.push_back(key);
}

// FIRST:LAST, each a frame number, end or a time (whose own colons come
// in, so the colon between them is the one that leaves a frame on each
// side). Numbers must be in order here; words are checked on the clip.
void parse_frame_span(const std::string &option, const std::string &value, const char *example,
                      int64_t *first, int64_t *last, FrameWord *first_word, FrameWord *last_word) {
    const std::string given = option + " " + shown(value) + ": ";
    // Two times of hours, minutes and seconds have five colons with the one
    // between them; a value of more is none, and is not tried at each.
    std::vector<size_t> splits;
    // Each colon is tried as the divider and kept when both sides read as a frame: 0:249 has one,
    // at index 1, leaving 0 and 249.
    if (std::count(value.begin(), value.end(), ':') <= 5)
        for (size_t at = value.find(':'); at != std::string::npos; at = value.find(':', at + 1))
            if (is_frame_text(value.substr(0, at)) && is_frame_text(value.substr(at + 1)))
                splits.push_back(at);
    if (splits.empty())
        usage_error(
            given + (has_negative(value) ? "frame numbers cannot be negative (the first frame is 0); " : "") +
            "FIRST:LAST expected, each a frame number, end (the clip's last frame) or a time, such as " +
            example + ", 0:end or 2s:4.5s");
    // Picking one of several readings could silently choose the wrong frames, so more than one
    // usable colon is an error. Times in seconds carry no colon of their own: 62.5s:70s can be
    // parted in one place only.
    if (splits.size() > 1)
        usage_error(given +
                    "which colon parts FIRST from LAST is not clear, as a time has colons of its own: " +
                    "give the times in seconds, such as 62.5s");
    // Exactly one index is left at this point. That relies on usage_error not returning, as
    // splits[0] of an empty list would be undefined behaviour.
    parse_frame_text(given, value.substr(0, splits[0]), first, first_word);
    parse_frame_text(given, value.substr(splits[0] + 1), last, last_word);
    // The frames are compared only when both sides were plain numbers, whose words have no text:
    // 250:100 stops here. Equal ends pass, so 5:5 is a span of one frame.
    if (first_word->text.empty() && last_word->text.empty() && *first > *last)
        usage_error(given + "the first frame comes after the last");
}

// ease_given records that the option was written, which the curve alone cannot show, as linear is
// also the default. check_path needs the difference to refuse --ease without a path.
void parse_ease(Options *o, const std::string &value) {
    if (!ease_named(value, &o->ease))
        usage_error("--ease " + shown(value) + ": linear, in, out or in-out expected");
    o->ease_given = true;
}

// A frame size: each side 1 to kMaxSide, the most the reader takes.
void parse_size(const std::string &option, const std::string &value, int *w, int *h) {
    const std::string given = option + " " + shown(value) + ": ";
    const size_t x = value.find('x');
    // 1280x720 parts at index 4 into 1280 and 720. Without an x, substr(0, npos) takes the whole
    // value as the width and the height text is empty. Only the first x divides, so 1x2x3 leaves
    // 2x3 as the height text for parse_int to judge.
    const std::string texts[2] = {value.substr(0, x), x == std::string::npos ? "" : value.substr(x + 1)};
    int64_t sides[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        if (!parse_int(texts[k], kMaxSide, &sides[k]) || sides[k] < 1)
            usage_error(given + (has_negative(value) ? "a width or height cannot be negative; " : "") +
                        "WIDTHxHEIGHT expected, such as 1280x720");
    // A second loop, so that a malformed side is reported before one that is merely too large,
    // whose message names the side and the limit. Past it both values lie in 1 to kMaxSide, which
    // makes the casts to int exact; the caller's width and height are untouched until then.
    for (int k = 0; k < 2; ++k)
        if (sides[k] > kMaxSide)
            usage_error(given + "the " + (k ? "height " : "width ") + shown(texts[k]) +
                        " is outside the range 1 to " + std::to_string(kMaxSide) +
                        ", the largest frame side quenfel reads and writes");
    *w = static_cast<int>(sides[0]);
    *h = static_cast<int>(sides[1]);
}

// Options that take a value, in "--name value" or "--name=value" form.
const char *const kValueOptions[] = {
    "--size",          "--start",     "--end",   "--select",        "--frames",     "--limits",  "--plugin",
    "--contact-sheet", "--key-sheet", "--demo",  "--output-format", "--threads",    "--kernels", "--key",
    "--keys",          "--ease",      "--range", "--key-editor",    "--encoder-arg"};

// An option with a value needs both an entry in kValueOptions and a branch in apply_option. Listed
// without a branch, it would be accepted and do nothing; a branch without an entry is never
// reached, because parse_options reports the name as unknown.
bool takes_value(const std::string &name) {
    for (const char *o : kValueOptions)
        if (name == o) return true;
    return false;
}

// Options are applied in the order they are written. Repeating --size or --plugin replaces the
// earlier value, while --key and --encoder-arg add to a list and a second --keys is refused. The
// _given flags note that an option was present where its value could equal a default.
void apply_option(Options *o, const std::string &name, const std::string &value) {
    if (name == "--size") {
        parse_size(name, value, &o->out_w, &o->out_h);
        o->size_given = true;
    } else if (name == "--start") {
        parse_key(name, value, &o->start);
    } else if (name == "--key") {
        // Catches --keys followed by --key; the opposite order is caught in the --keys branch.
        // Without the test, this key would be appended to those read from the file.
        if (o->keys_file)
            usage_error("--key " + shown(value) + ": give the keys with --key or with --keys, not both");
        add_path_key(o, value);
    } else if (name == "--keys") {
        // Tested before the path: after a first --keys the path holds that file's keys, so a
        // second one would otherwise be reported as a mix with --key.
        if (o->keys_file)
            usage_error("--keys " + shown(value) + ": --keys given twice, first as --keys " +
                        shown(o->keys_path) + ": give one keys file");
        // No keys file has been taken at this point, so a path that is not empty can only have
        // come from --key. Reading the file would replace those keys.
        if (!o->path.empty())
            usage_error("--keys " + shown(value) + ": give the keys with --key or with --keys, not both");
        o->keys_file = true;
        o->path = read_keys_file(value, "--keys " + shown(value));
        o->keys_path = value;
    } else if (name == "--ease") {
        parse_ease(o, value);
    } else if (name == "--end") {
        parse_key(name, value, &o->end);
    } else if (name == "--select") {
        int64_t s = 0, e = 0;
        // Each end has a number and a word. The word is stored in the options beside the number,
        // so that an end given as end or a time can be turned into a frame when the clip is known.
        parse_frame_span(name, value, "0:249", &s, &e, &o->select_s_word, &o->select_e_word);
        o->select_s = static_cast<int>(s);
        o->select_e = static_cast<int>(e);
        o->select_where = name + " " + shown(value);
        o->select_given = true;
    } else if (name == "--frames") {
        const int64_t most = std::numeric_limits<int>::max();
        // The bounds are tested again after parse_int, whose success alone is not taken to mean
        // that the number is in range. A count of 0 is refused even if it parses.
        if (!parse_int(value, most, &o->frames) || o->frames < 1 || o->frames > most)
            usage_error("--frames " + shown(value) + ": " +
                        (has_negative(value) ? "a frame count cannot be negative; " : "") +
                        "a frame count of 1 to " + std::to_string(most) + " expected");
    } else if (name == "--range") {
        parse_frame_span(name, value, "0:99", &o->range_first, &o->range_last, &o->range_first_word,
                         &o->range_last_word);
        o->range_where = name + " " + shown(value);
        o->range_given = true;
    } else if (name == "--limits") {
        parse_size(name, value, &o->max_w, &o->max_h);
        o->limits_given = true;
    } else if (name == "--plugin") {
        o->plugin = value;
    } else if (name == "--contact-sheet" || name == "--key-sheet") {
        // A sheet is a PNG whatever its name; a name that says otherwise is
        // most likely another file given in the wrong place.
        if (!ends_in_png(value))
            usage_error(name + " " + shown(value) + ": the " + (name == "--key-sheet" ? "key" : "contact") +
                        " sheet is a PNG picture: a name ending in .png expected");
        (name == "--key-sheet" ? o->key_sheet : o->contact_sheet) = value;
    } else if (name == "--demo") {
        o->demo_dir = value;
    } else if (name == "--key-editor") {
        // An empty key_editor means that the option was not given, both in parse_options and in
        // run. Letting an empty value through would turn the request for a page into an ordinary
        // render.
        if (value.empty())
            usage_error("--key-editor needs a folder for the page, such as --key-editor keys-page");
        o->key_editor = value;
    } else if (name == "--threads") {
        int64_t n = 0;
        if (!parse_int(value, 64, &n) || n < 1 || n > 64)
            usage_error("--threads " + shown(value) + ": " +
                        (has_negative(value) ? "a count cannot be negative; " : "") +
                        "1 to 64 threads expected");
        o->threads = static_cast<int>(n);
    } else if (name == "--encoder-arg") {
        // Arguments are appended one by one in the order given, so --encoder-arg -crf
        // --encoder-arg 23 gives the list -crf, 23. Nothing splits a value at spaces.
        o->encoder_args.push_back(value);
    } else if (name == "--kernels") {
        // Whether this processor runs the set is asked where the conversions
        // choose their kernels, as the run starts (yc_kernels_named).
        if (value != "scalar" && value != "sse2" && value != "avx2")
            usage_error("--kernels " + shown(value) + ": scalar, sse2 or avx2 expected");
        o->kernels = value;
    } else if (name == "--output-format") {
        if (!parse_chroma_tag(value, &o->output_format))
            usage_error("--output-format " + shown(value) + ": one of " + supported_chroma_tags() +
                        " expected");
        o->output_format_given = true;
    }
}

// A path is an alternative to --start, --end and --select; its frames rise.
void check_path(const Options &o) {
    if (o.path.empty()) {
        // Without a path --ease would have no move to shape. The demo and the key editor are
        // exempt, so there it passes with no keys on the command line.
        if (o.ease_given && o.demo_dir.empty() && o.key_editor.empty())
            usage_error("--ease applies to a path of keys: give them with --key or --keys");
        return;
    }
    // Start and end keys are judged by their text, not their numbers: 0,0,0,0 is also the default,
    // so the margins could not tell a key that was written from one left out. The first conflict
    // found is the one named.
    const char *other = !o.start.text.empty() ? "--start"
                        : !o.end.text.empty() ? "--end"
                        : o.select_given      ? "--select"
                                              : nullptr;
    if (other)
        usage_error(std::string(other) + " and " + (o.keys_file ? "--keys" : "--key") +
                    ": a path of keys replaces --start, --end and --select; give one or the other");
    // Keys at `end` or a time are checked again once they are frames of the clip.
    check_key_frames_rise(o.path);
}

// The key editor and the key sheet render nothing: what shapes a render
// (or the other of the two) would go unheard beside them, so it is refused.
void refuse_render_options(const Options &o, const std::string &mode, const std::string &does) {
    // The key sheet is not tested against itself, so with --key-sheet the chain begins at
    // --contact-sheet. The reverse pair, a key sheet beside the key editor, is caught in the
    // editor's call, which parse_options makes first.
    const char *other = mode != "--key-sheet" && !o.key_sheet.empty() ? "--key-sheet"
                        : !o.contact_sheet.empty()                    ? "--contact-sheet"
                        : o.range_given                               ? "--range"
                        : o.output_format_given                       ? "--output-format"
                                                                      : nullptr;
    if (other)
        usage_error(mode + " and " + other + ": " + does + "; give " + other + " in a run without " + mode);
}

}  // namespace

// The modes are tried in a fixed order after the walk, and each one that matches returns. Fields
// of other modes keep their defaults: output stays empty for the key editor and the key sheet, and
// both input and output do for the demo. run then chooses the mode from the same fields.
Options parse_options(int argc, char **argv) {
    Options o;
    std::vector<std::string> positional;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone - is a file name, meaning standard input or output. The size test also takes an
        // empty argument as a name before arg[0] is looked at. After --, a name such as -clip.y4m
        // is accepted, and a second -- counts as a name too.
        if (options_end || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // Only the first = divides, so a value may contain more of them. --size=1280x720 has it at
        // index 6, giving --size and 1280x720; with none, substr(0, npos) keeps the whole argument
        // as the name.
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const bool flag =
            name == "--help" || name == "-h" || name == "--version" || name == "--quiet" || name == "-q";
        // Refused because the value would otherwise be dropped: --quiet=0 would switch quiet on.
        if (flag && eq != std::string::npos)
            usage_error(shown(arg) + ": " + name + " takes no value; give " + name +
                        " alone or leave it out");
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--quiet" || name == "-q") {
            o.quiet = true;
        } else if (takes_value(name)) {
            std::string value;
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else {
                if (i + 1 >= argc) usage_error(shown(name) + " needs a value");
                // The next argument is taken whatever it looks like, dashes included, which is
                // what lets --encoder-arg -crf work. It also means that an option written where a
                // value belongs becomes that value. Advancing i keeps the loop from reading it
                // again.
                value = argv[++i];
            }
            apply_option(&o, name, value);
        } else {
            usage_error("unknown option " + shown(arg) + " (see quenfel --help)");
        }
    }
    // Help and version need no file names and skip the checks between options. The whole line has
    // been walked by now, so an unknown option or a bad value beside --help is still an error.
    if (o.help || o.version) return o;
    // Runs before the modes part, so its rules hold for the demo, the key editor and the key sheet
    // as well as for a render.
    check_path(o);
    if (!o.demo_dir.empty()) {
        if (!positional.empty()) usage_error("--demo takes no INPUT or OUTPUT");
        // Both render nothing, and the demo renders: one of them would go unheard.
        if (!o.key_editor.empty() || !o.key_sheet.empty())
            usage_error(std::string("--demo and ") + (o.key_editor.empty() ? "--key-sheet" : "--key-editor") +
                        ": the demo renders its own clip; run it on its own");
        return o;
    }
    // Comes before the key sheet's branch: refuse_render_options rejects a sheet given as well, so
    // that branch is reached only without an editor. The order in which run tests the two
    // therefore does not matter.
    if (!o.key_editor.empty()) {
        refuse_render_options(o, "--key-editor", "the page chooses keys and renders nothing");
        if (positional.size() != 1)
            usage_error(
                "--key-editor writes a page for choosing keys and renders nothing: INPUT alone "
                "expected, got " +
                std::to_string(positional.size()) + " file names");
        o.input = positional[0];
        return o;
    }
    if (!o.key_sheet.empty()) {
        refuse_render_options(o, "--key-sheet", "the sheet draws the keys and renders nothing");
        if (positional.size() != 1)
            usage_error("--key-sheet draws the keys and renders nothing: INPUT alone expected, got " +
                        std::to_string(positional.size()) + " file names");
        o.input = positional[0];
        return o;
    }
    // Reached only for a render, which needs both names in this order. A forgotten OUTPUT is
    // reported as 1 file name; unquoted spaces in a name show up as a count that is too high.
    if (positional.size() != 2)
        usage_error("INPUT and OUTPUT expected (a .y4m file or - for each), got " +
                    std::to_string(positional.size()) + " file names (see quenfel --help)");
    o.input = positional[0];
    o.output = positional[1];
    return o;
}

// The usage text states the limits in words.
static_assert(kMaxSide == 32768 && kMaxFramePixels == 33554432);

// Nothing ties this text to kValueOptions or to the parsers, so a new option, default or limit has
// to be written here by hand; only the two frame limits are held by the assertion above. In the
// example, 1280x720+320+180 on a 1920x1080 frame leaves 320 pixels on the right and 180 below,
// equal to the left and top: the centre, two thirds of each side.
const char *usage_text() {
    return "Usage: quenfel [options] INPUT OUTPUT\n"
           "       quenfel [options] --key-sheet FILE.png INPUT\n"
           "       quenfel [options] --key-editor DIR INPUT\n"
           "       quenfel --demo DIR\n"
           "\n"
           "Crops and scales video with the Quenfel plug-in: a pan or zoom from a start key\n"
           "to an end key across the selected frames, or through a path of keys. INPUT is a\n"
           "video file (read through ffmpeg) or YUV4MPEG2 (.y4m), or - for y4m on standard\n"
           "input. OUTPUT is a video file named .mp4, .m4v, .mov, .mkv or .webm (written\n"
           "through ffmpeg, with INPUT's sound), or y4m: any other name, or - for standard\n"
           "output. Frames are numbered from 0.\n"
           "\n"
           "  --size WxH            output size (default: the input's size)\n"
           "  --start T,B,L,R       start key: top, bottom, left, right margins in pixels,\n"
           "                        up to two decimals, none negative (default 0,0,0,0)\n"
           "  --end T,B,L,R         end key (default 0,0,0,0)\n"
           "                        Any key may be a rectangle WxH+X+Y instead: the crop's\n"
           "                        width and height and its top-left corner in source\n"
           "                        pixels, up to two decimals, such as 1280x720+320+180\n"
           "  --select S:E          the first and last frame of the move; frames outside are\n"
           "                        scaled whole (default: every frame of the input); S and\n"
           "                        E may be end or times, as F of --key\n"
           "  --key F:T,B,L,R       a key of a path at frame F; give it for each key, frames\n"
           "                        rising. Between two keys the move runs from one to the\n"
           "                        next; before the first key and after the last, it holds.\n"
           "                        Replaces --start, --end and --select. F may be end (the\n"
           "                        last frame) or a time: 2.5s, 1:02.5 (the nearest frame)\n"
           "  --keys FILE           the path's keys, one \"F T,B,L,R\" or \"F WxH+X+Y\" a line\n"
           "                        (# starts a comment), each may end with the curve of\n"
           "                        the move leaving it: an --ease name or\n"
           "                        cubic-bezier(X1,Y1,X2,Y2)\n"
           "  --ease CURVE          each move of a path that names no curve: linear\n"
           "                        (default), in (t^2, starting slowly), out (1-(1-t)^2,\n"
           "                        ending slowly) or in-out (3t^2-2t^3, both, at rest at\n"
           "                        every key)\n"
           "  --range A:B           write only output frames A to B of the whole move (a file\n"
           "                        input seeks to A); parts joined are the whole render.\n"
           "                        A and B may be end or times; a time as B ends the part\n"
           "                        before its frame, so parts 0:10s and 10s:end meet\n"
           "  --frames N            how many frames a piped input has (needed for the default\n"
           "                        --select, the progress total and --contact-sheet)\n"
           "  --limits WxH          the host's largest frame, which bounds the margin and size\n"
           "                        sliders (default: the input's size, at least 8192x8192)\n"
           "  --plugin PATH         the plug-in file (default: the one beside this command)\n"
           "  --output-format TAG   output format: 8-bit 420jpeg, 420paldv, 420mpeg2, 420,\n"
           "                        422, 444, mono or 10-bit 420p10, 422p10, 444p10\n"
           "                        (default: the input's)\n"
           "  --contact-sheet FILE.png  also write a 4x3 PNG grid of evenly spaced output frames\n"
           "  --key-sheet FILE.png  instead of rendering, draw each key (twelve at most) on its\n"
           "                        source frame, outlined and labelled WxH+X+Y; INPUT alone\n"
           "  --key-editor DIR      instead of rendering, write DIR/index.html, a page for\n"
           "                        choosing the keys on frames of INPUT, which saves the\n"
           "                        keys file and gives the command that renders it\n"
           "  --demo DIR            render a built-in clip to DIR/demo.y4m and DIR/demo.png\n"
           "  --threads N           threads for the plug-in and the conversions (default: one\n"
           "                        per core, up to 8, and fewer for small frames)\n"
           "  --kernels SET         the conversions' kernels: scalar, sse2 or avx2 (default:\n"
           "                        the fastest this processor runs); the output is the same\n"
           "  --encoder-arg ARG     one argument for ffmpeg when OUTPUT is a video file, after\n"
           "                        the command's own (given again for each: --encoder-arg\n"
           "                        -crf --encoder-arg 23)\n"
           "  --quiet               no progress line and no notes, only errors\n"
           "  --help, --version     this text; the version and the plug-in file it loads\n"
           "\n"
           "Example: a zoom across a 1920x1080 clip, from the whole frame to its centre two\n"
           "thirds at the last frame, written at 1280x720 with the clip's sound:\n"
           "  quenfel --size 1280x720 --key 0:1920x1080+0+0 --key end:1280x720+320+180 \\\n"
           "    in.mp4 out.mp4\n"
           "\n"
           "A pipe cannot say how many frames it brings. A path of keys (--key, --keys) needs\n"
           "no count; otherwise count them in the file it comes from and give --frames:\n"
           "  ffprobe -v error -count_frames -select_streams v:0 -show_entries "
           "stream=nb_read_frames -of csv=p=0 in.y4m\n"
           "\n"
           "Frames are 1 to 32768 pixels a side and at most 33554432 pixels (such as\n"
           "8192x4096). The output may not be the input, nor the contact sheet either one.\n"
           "\n"
           "Exit status: 0 done, 1 bad input or a failed write, 2 bad options or values.\n";
}
