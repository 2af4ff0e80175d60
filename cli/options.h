// The command line of quenfel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/keys/key.h"
#include "cli/y4m/y4m.h"

struct Options {
    bool help = false;
    bool version = false;
    bool quiet = false;
    std::string demo_dir;  // --demo: no input, a built-in clip
    std::string input;
    std::string output;
    bool size_given = false;
    int out_w = 0, out_h = 0;
    KeyMargins start, end;
    bool select_given = false;
    int select_s = 0, select_e = 0;  // frame numbers; a word's once placed on the clip
    FrameWord select_s_word, select_e_word;
    std::string select_where;   // "--select 0:end", for messages
    std::vector<PathKey> path;  // --key or --keys, frames rising; empty: --start and --end
    bool keys_file = false;     // the path came from --keys
    std::string keys_path;      // --keys FILE, a file the run reads
    Ease ease = Ease::linear;
    bool ease_given = false;
    int64_t frames = -1;  // --frames, -1 when not given
    bool range_given = false;
    int64_t range_first = 0, range_last = 0;  // --range A:B, the output frames written
    FrameWord range_first_word, range_last_word;
    std::string range_where;  // "--range 2s:end", for messages
    bool limits_given = false;
    int max_w = 0, max_h = 0;
    std::string plugin;  // empty: the plug-in beside the command
    std::string contact_sheet;
    std::string key_sheet;   // --key-sheet: draw the keys, render nothing
    std::string key_editor;  // --key-editor DIR: write the page for choosing keys, render nothing
    bool output_format_given = false;
    Chroma output_format = Chroma::c420jpeg;
    int threads = 0;                        // --threads; 0: as default_threads() says
    std::string kernels;                    // --kernels: scalar, sse2 or avx2; empty: the fastest here
    std::vector<std::string> encoder_args;  // --encoder-arg, each one argument for ffmpeg's encoder
};

// Parses argv, reading a --keys file; throws CliError naming the option at
// fault (usage for a bad value, failure for a file that cannot be read).
Options parse_options(int argc, char **argv);

const char *usage_text();
