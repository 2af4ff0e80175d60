#include "cli/options.h"

#include <cstring>
#include <vector>

#include "cli/cli_error.h"
#include "cli/yc/yc_convert.h"

namespace {

bool parse_int(const std::string &s, int64_t max, int64_t *value) {
    if (s.empty() || s.size() > 12) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    *value = v;
    return true;
}

bool parse_pair(const std::string &s, char sep, int64_t max, int64_t *a, int64_t *b) {
    const size_t at = s.find(sep);
    return at != std::string::npos && parse_int(s.substr(0, at), max, a) &&
           parse_int(s.substr(at + 1), max, b);
}

// "12", "12.5" or "12.05": whole pixels and hundredths.
bool parse_margin(const std::string &s, int *whole, int *frac) {
    const size_t dot = s.find('.');
    int64_t w = 0;
    if (!parse_int(s.substr(0, dot), 1000000000, &w)) return false;
    int f = 0;
    if (dot != std::string::npos) {
        const std::string digits = s.substr(dot + 1);
        if (digits.empty() || digits.size() > 2) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        f = (digits[0] - '0') * 10 + (digits.size() > 1 ? digits[1] - '0' : 0);
    }
    *whole = static_cast<int>(w);
    *frac = f;
    return true;
}

void parse_key(const std::string &option, const std::string &value, KeyMargins *key) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t comma = value.find(',', pos);
        parts.push_back(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    const char *names[4] = {"top", "bottom", "left", "right"};
    if (parts.size() != 4)
        usage_error(option + " " + value + ": four margins T,B,L,R expected, got " +
                    std::to_string(parts.size()));
    for (int k = 0; k < 4; ++k)
        if (!parse_margin(parts[k], &key->whole[k], &key->frac[k]))
            usage_error(option + " " + value + ": the " + names[k] + " margin \"" + parts[k] +
                        "\" is not a number of pixels with up to two decimals (such as 12 or 12.25)");
    key->text = value;
}

void parse_size(const std::string &option, const std::string &value, int *w, int *h) {
    int64_t a = 0, b = 0;
    if (!parse_pair(value, 'x', 1000000000, &a, &b) || a < 1 || b < 1)
        usage_error(option + " " + value + ": WIDTHxHEIGHT expected, such as 1280x720");
    *w = static_cast<int>(a);
    *h = static_cast<int>(b);
}

// Options that take a value, in "--name value" or "--name=value" form.
const char *const kValueOptions[] = {"--size",   "--start",         "--end",     "--select",
                                     "--frames", "--limits",        "--plugin",  "--contact-sheet",
                                     "--demo",   "--output-format", "--threads", "--kernels"};

bool takes_value(const std::string &name) {
    for (const char *o : kValueOptions)
        if (name == o) return true;
    return false;
}

void apply_option(Options *o, const std::string &name, const std::string &value) {
    if (name == "--size") {
        parse_size(name, value, &o->out_w, &o->out_h);
        o->size_given = true;
    } else if (name == "--start") {
        parse_key(name, value, &o->start);
    } else if (name == "--end") {
        parse_key(name, value, &o->end);
    } else if (name == "--select") {
        int64_t s = 0, e = 0;
        if (!parse_pair(value, ':', 2147483647, &s, &e))
            usage_error("--select " + value + ": FIRST:LAST frame numbers expected, such as 0:249");
        if (s > e) usage_error("--select " + value + ": the first frame comes after the last");
        o->select_s = static_cast<int>(s);
        o->select_e = static_cast<int>(e);
        o->select_given = true;
    } else if (name == "--frames") {
        if (!parse_int(value, 2147483647, &o->frames) || o->frames < 1)
            usage_error("--frames " + value + ": a frame count of 1 or more expected");
    } else if (name == "--limits") {
        parse_size(name, value, &o->max_w, &o->max_h);
        if (o->max_w > 32768 || o->max_h > 32768) usage_error("--limits " + value + ": at most 32768x32768");
        o->limits_given = true;
    } else if (name == "--plugin") {
        o->plugin = value;
    } else if (name == "--contact-sheet") {
        o->contact_sheet = value;
    } else if (name == "--demo") {
        o->demo_dir = value;
    } else if (name == "--threads") {
        int64_t n = 0;
        if (!parse_int(value, 64, &n) || n < 1)
            usage_error("--threads " + value + ": 1 to 64 threads expected");
        o->threads = static_cast<int>(n);
    } else if (name == "--kernels") {
        yc_kernels_named(value);  // throws for a set that is not there
        o->kernels = value;
    } else if (name == "--output-format") {
        if (!parse_chroma_tag(value, &o->output_format))
            usage_error("--output-format " + value + ": one of " + supported_chroma_tags() + " expected");
        o->output_format_given = true;
    }
}

}  // namespace

Options parse_options(int argc, char **argv) {
    Options o;
    std::vector<std::string> positional;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_end || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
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
                if (i + 1 >= argc) usage_error(name + " needs a value");
                value = argv[++i];
            }
            apply_option(&o, name, value);
        } else {
            usage_error("unknown option " + arg + " (see quenfel --help)");
        }
    }
    if (o.help || o.version) return o;
    if (!o.demo_dir.empty()) {
        if (!positional.empty()) usage_error("--demo takes no INPUT or OUTPUT");
        return o;
    }
    if (positional.size() != 2)
        usage_error("INPUT and OUTPUT expected (a .y4m file or - for each), got " +
                    std::to_string(positional.size()) + " file names (see quenfel --help)");
    o.input = positional[0];
    o.output = positional[1];
    return o;
}

const char *usage_text() {
    return "Usage: quenfel [options] INPUT OUTPUT\n"
           "       quenfel --demo DIR\n"
           "\n"
           "Crops and scales YUV4MPEG2 video with the Quenfel plug-in: a pan or zoom from a\n"
           "start key to an end key across the selected frames. INPUT and OUTPUT are .y4m\n"
           "files, or - for standard input and output.\n"
           "\n"
           "  --size WxH            output size (default: the input's size)\n"
           "  --start T,B,L,R       start key: top, bottom, left, right margins in pixels,\n"
           "                        up to two decimals (default 0,0,0,0)\n"
           "  --end T,B,L,R         end key (default 0,0,0,0)\n"
           "  --select S:E          the first and last frame of the move; frames outside are\n"
           "                        scaled whole (default: every frame of the input)\n"
           "  --frames N            how many frames a piped input has (needed for the default\n"
           "                        --select, the progress total and --contact-sheet)\n"
           "  --limits WxH          the host's largest frame, which bounds the margin and size\n"
           "                        sliders (default: large enough for input and output)\n"
           "  --plugin PATH         the plug-in file (default: the one beside this command)\n"
           "  --output-format TAG   output chroma: 420jpeg, 420paldv, 420mpeg2, 420, 422,\n"
           "                        444 or mono (default: the input's)\n"
           "  --contact-sheet FILE  also write a 4x3 PNG grid of evenly spaced output frames\n"
           "  --demo DIR            render a built-in clip to DIR/demo.y4m and DIR/demo.png\n"
           "  --threads N           threads for the plug-in and the conversions (default: one\n"
           "                        per core, up to 8, and fewer for small frames)\n"
           "  --kernels SET         the conversions' kernels: scalar, sse2 or avx2 (default:\n"
           "                        the fastest this processor runs); the output is the same\n"
           "  --quiet               no progress on the terminal\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 done, 1 bad input or a failed write, 2 bad options or values.\n";
}
