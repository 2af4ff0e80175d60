/*
 * Generates a fixed set of short YUV4MPEG2 streams from a table of shapes and keeps them both in
 * memory and as files. The bytes depend on nothing but the table, so the cached strings serve as
 * the master copy: files are written from them and later compared with them. small_clip_path
 * writes the files once per process and does not look at them again, so restore_small_clips has to
 * run between inputs to undo what a run did to the folder.
 */
#include "fuzz/small_clips.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/private_folder.h"

namespace {

struct ClipShape {
    int w, h;
    const char *chroma;    // the C tag's value
    // 1 halves a side and 0 keeps it whole, so 4:2:2 is 1, 0.
    int shift_x, shift_y;  // chroma's subsampling; -1: no chroma planes
    int sample_bytes;
    int frames;
    const char *tags;   // the header's other tags
    // Cut from the luma plane alone: 700 of the 64x36 clip's 2304 luma bytes.
    int partial_bytes;  // bytes of a frame cut short at the end
};

// 130 frames of the mono clip are more than the key editor's 120 pictures.
const ClipShape kShapes[kSmallClips] = {
    {64, 36, "420jpeg", 1, 1, 1, 8, "F25:1 Ip A1:1", 0},
    {33, 17, "420paldv", 1, 1, 1, 5, "F30000:1001 It", 0},
    {16, 8, "mono", -1, -1, 1, 130, "F60:1", 0},
    {48, 32, "422p10", 1, 0, 2, 4, "F24:1 XCOLORRANGE=LIMITED", 0},
    {64, 36, "420mpeg2", 1, 1, 1, 3, "F25:1", 700},
    {1, 1, "444", 0, 0, 1, 3, "F1:1", 0},
    {40, 24, "420", 1, 1, 1, 12, "F30000:1001 A10:11", 0},
    {24, 16, "444p10", 0, 0, 2, 6, "Ib F50:1", 0},
    {32, 32, "420jpeg", 1, 1, 1, 0, "F25:1", 0},
    {80, 45, "422", 1, 0, 1, 2, "F0:0", 0},
};

// A picture that moves from frame to frame: a gradient, a bright square and
// noise, within the nominal ranges.
void append_plane(std::string *out, int w, int h, int frame, int plane, int sample_bytes) {
    uint32_t noise = 0x9e3779b9u * static_cast<uint32_t>(frame * 3 + plane + 1);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // Unsigned arithmetic wraps, and only the top bits are used below, since the low bits
            // of such a generator repeat quickly.
            noise = noise * 1664525u + 1013904223u;
            const bool square = (c + frame) % 16 < 6 && (r + frame) % 12 < 5;
            int v = plane == 0 ? 16 + (c * 7 + r * 3 + frame * 5) % 200 + (square ? 30 : 0)
                               : 128 + ((c - r) * 5 + frame * 9) % 90 - 45;
            // The top three bits give 0 to 7, so the noise is -4 to 3.
            v += static_cast<int>(noise >> 29) - 4;
            if (sample_bytes == 1) {
                out->push_back(static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v));
            } else {
                // Low byte first: v = 100 with noise 2 makes 402, stored as 0x92, 0x01. The mask
                // keeps the word within 10 bits.
                const int v10 = 4 * v + static_cast<int>(noise >> 30);
                out->push_back(static_cast<char>(v10 & 0xff));
                out->push_back(static_cast<char>((v10 >> 8) & 3));
            }
        }
    }
}

std::string clip_of(const ClipShape &s) {
    std::string out = "YUV4MPEG2 W" + std::to_string(s.w) + " H" + std::to_string(s.h) + " " + s.tags + " C" +
                      s.chroma + "\n";
    // Odd sides round up: 33x17 luma in 4:2:0 has 17x9 chroma. Zero sides make append_plane add
    // nothing for mono.
    const int cw = s.shift_x < 0 ? 0 : (s.w + (1 << s.shift_x) - 1) >> s.shift_x;
    const int ch = s.shift_y < 0 ? 0 : (s.h + (1 << s.shift_y) - 1) >> s.shift_y;
    for (int f = 0; f < s.frames; ++f) {
        out += "FRAME\n";
        append_plane(&out, s.w, s.h, f, 0, s.sample_bytes);
        append_plane(&out, cw, ch, f, 1, s.sample_bytes);
        append_plane(&out, cw, ch, f, 2, s.sample_bytes);
    }
    if (s.partial_bytes > 0) {
        out += "FRAME\n";
        std::string whole;
        append_plane(&whole, s.w, s.h, s.frames, 0, s.sample_bytes);
        out += whole.substr(0, static_cast<size_t>(s.partial_bytes));
    }
    return out;
}

// The second modulo handles negative n, whose remainder is negative in C++: -1 gives 9.
int clip_index(int n) { return ((n % kSmallClips) + kSmallClips) % kSmallClips; }

std::string clips_folder() { return private_folder() + "/clips"; }

std::string clip_file(int n) { return clips_folder() + "/clip" + std::to_string(clip_index(n)) + ".y4m"; }

void write_clip(int n) {
    const std::string path = clip_file(n);
    const std::string &bytes = small_clip_bytes(n);
    FILE *file = std::fopen(path.c_str(), "wb");
    // fclose is checked too, because buffered bytes may fail to reach the disk only then.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror("quenfel fuzz: a clip not written");
        std::abort();
    }
}

bool clip_intact(int n) {
    struct stat st {};
    const std::string path = clip_file(n);
    // lstat does not follow links, so a link in a clip's place counts as changed whatever it leads
    // to.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string &bytes = small_clip_bytes(n);
    if (static_cast<size_t>(st.st_size) != bytes.size()) return false;
    std::ifstream file(path, std::ios::binary);
    const std::string held{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return held == bytes;
}

}  // namespace

const std::string &small_clip_bytes(int n) {
    // Never freed, so the returned references stay valid until the process ends.
    static const std::string *const clips = [] {
        std::string *made = new std::string[kSmallClips];
        for (int k = 0; k < kSmallClips; ++k) made[k] = clip_of(kShapes[k]);
        return made;
    }();
    return clips[clip_index(n)];
}

std::string small_clip_path(int n) {
    static const bool made = [] {
        mkdir(clips_folder().c_str(), 0755);
        for (int k = 0; k < kSmallClips; ++k) write_clip(k);
        return true;
    }();
    (void)made;
    return clip_file(n);
}

void restore_small_clips() {
    // Brings the folder back if a run removed it; if it exists, mkdir fails harmlessly.
    mkdir(clips_folder().c_str(), 0755);
    std::error_code ec;
    std::vector<std::filesystem::path> others;
    for (const auto &entry : std::filesystem::directory_iterator(clips_folder(), ec)) {
        bool clip = false;
        for (int k = 0; k < kSmallClips; ++k) clip = clip || entry.path() == clip_file(k);
        if (!clip) others.push_back(entry.path());
    }
    // Removed only after the listing, as deleting entries while iterating leaves it unspecified
    // what the iterator still sees.
    for (const auto &path : others) std::filesystem::remove_all(path, ec);
    for (int k = 0; k < kSmallClips; ++k)
        if (!clip_intact(k)) write_clip(k);
}
