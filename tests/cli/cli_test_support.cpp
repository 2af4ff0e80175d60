#include "tests/cli/cli_test_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenfel_test_XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern holds the real name only after this
    // call.
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> noise_frame(size_t bytes, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(bytes);
    // Keeps the low 8 bits of each draw; mt19937 gives the same sequence for a seed on every
    // platform.
    for (uint8_t &b : out) b = static_cast<uint8_t>(rng());
    return out;
}

std::string y4m_stream(const std::string &header, const std::vector<std::vector<uint8_t>> &frames) {
    std::string s = header + "\n";
    for (const auto &f : frames) s += "FRAME\n" + std::string(f.begin(), f.end());
    return s;
}

std::string noise_clip(int w, int h, const std::string &tag, int count, uint32_t seed) {
    const int sx = tag.rfind("444", 0) == 0 || tag == "mono" ? 0 : 1;
    const int sy = tag.rfind("420", 0) == 0 ? 1 : 0;
    // Odd sides round up: 5 wide with sx 1 gives (5 + 1) >> 1 = 3 chroma samples.
    const size_t chroma = tag == "mono" ? 0 : static_cast<size_t>((w + sx) >> sx) * ((h + sy) >> sy);
    const bool ten = tag.size() > 3 && tag.compare(tag.size() - 3, 3, "p10") == 0;
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 0; n < count; ++n) {
        // Adding n to the seed makes the frames of a clip differ.
        frames.push_back(noise_frame((static_cast<size_t>(w) * h + 2 * chroma) * (ten ? 2 : 1), seed + n));
        // 10-bit samples: little-endian words of 0..1023.
        if (ten)
            for (size_t i = 1; i < frames.back().size(); i += 2) frames.back()[i] &= 3;
    }
    return y4m_stream("YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip A1:1 C" + tag,
                      frames);
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string shell_quote(const std::string &s) {
    std::string out = "'";
    // A quote cannot be escaped inside single quotes, so it closes them, adds \' and reopens: it's
    // becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

RunResult run_shell(const std::string &command) {
    ScratchDir dir;
    // Kept in a folder of its own, so the capture never appears in a snapshot of the folder under
    // test.
    const std::string err = dir.file("stderr");
    const std::string line = "bash -c " + shell_quote(command) + " 2>" + shell_quote(err);
    const int raw = std::system(line.c_str());
    // Death by a signal is reported as shells do, 128 plus its number: 139 for signal 11.
    return RunResult{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), read_file(err)};
}

std::string quenfel_command() { return QUENFEL_COMMAND; }
std::string plugin_without_entry() { return QUENFEL_PLUGIN_WITHOUT_ENTRY; }
std::string threads_plugin() { return QUENFEL_THREADS_PLUGIN; }
std::string thread_limit() { return QUENFEL_THREAD_LIMIT; }

// Maps 16 to 0 and 235 to 4096: 235 * 1197 >> 6 is 4395, less 299.
short yc_from_luma(int v) { return static_cast<short>(((v * 1197) >> 6) - 299); }
// Maps 128 to 0, and 16 and 240 to -2048 and 2048.
short yc_from_chroma(int v) { return static_cast<short>(((v - 128) * 4681 + 164) >> 8); }
static uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
uint8_t luma_from_yc(int y) { return clamp8(((y * 219 + 2048) >> 12) + 16); }
uint8_t chroma_from_yc(int c) { return clamp8((((c + 2048) * 7 + 66) >> 7) + 16); }

std::string host_frame_444(StandInHost *host, const uint8_t *planes, int w, int h, int frame) {
    const size_t plane = static_cast<size_t>(w) * h;
    std::vector<PIXEL_YC> pixels(plane);
    for (size_t n = 0; n < plane; ++n)
        pixels[n] = PIXEL_YC{yc_from_luma(planes[n]), yc_from_chroma(planes[n + plane]),
                             yc_from_chroma(planes[n + 2 * plane])};
    load_frame(host, w, h, frame, pixels);
    run_func_proc(host);
    const std::vector<PIXEL_YC> got = frame_picture(host);
    std::string out = "FRAME\n";
    for (const PIXEL_YC &p : got) out += static_cast<char>(luma_from_yc(p.y));
    for (const PIXEL_YC &p : got) out += static_cast<char>(chroma_from_yc(p.cb));
    for (const PIXEL_YC &p : got) out += static_cast<char>(chroma_from_yc(p.cr));
    return out;
}
