/*
 * Reads two run records side by side and reports where they part. read_entry turns each file into
 * a series of entries, a text line plus the pixel block that follows a frame line, and
 * compare_outputs takes one entry from each file per round. Lines are compared first, then pixels,
 * and pixel_differences describes a mismatch. Entries are paired by position alone, so an extra
 * line in one file makes the later pairs differ too.
 */
#include "tests/plugin_file/compare_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin_file/check_log.h"

namespace {

struct Entry {
    std::string line;
    std::vector<unsigned char> pixels;  // 6 bytes per pixel, only after a frame line
    // Set only by a frame line, otherwise left over from an earlier entry; it is read only for
    // entries that have pixels.
    int w = 0;
};

// Reads the next entry; false at the end of the file. A frame line's pixels
// follow it; a truncated block is kept as far as it goes.
bool read_entry(FILE *f, Entry *e) {
    e->line.clear();
    e->pixels.clear();
    int ch;
    while ((ch = std::fgetc(f)) != EOF && ch != '\n') e->line.push_back(static_cast<char>(ch));
    if (ch == EOF && e->line.empty()) return false;
    // The last match is taken, so a header that itself contains this text does not hide the real
    // size.
    const size_t at = e->line.rfind(" pixels=");
    int w = 0;
    int h = 0;
    if (e->line.compare(0, 6, "frame ") == 0 && at != std::string::npos &&
        std::sscanf(e->line.c_str() + at, " pixels=%dx%d", &w, &h) == 2 && w >= 0 && h >= 0) {
        e->w = w;
        e->pixels.resize(static_cast<size_t>(w) * h * 6);
        e->pixels.resize(std::fread(e->pixels.data(), 1, e->pixels.size(), f));
        std::fgetc(f);  // the newline after the block
    }
    return true;
}

int component(const std::vector<unsigned char> &px, size_t pixel, int k) {
    const size_t at = pixel * 6 + k * 2;
    // The cast to short restores the sign: bytes fe, ff give 0xfffe, which is -2.
    return static_cast<short>(static_cast<unsigned short>(px[at] | (px[at + 1] << 8)));
}

std::string pixel_text(const std::vector<unsigned char> &px, size_t pixel) {
    return format("(%d, %d, %d)", component(px, pixel, 0), component(px, pixel, 1), component(px, pixel, 2));
}

// Where two frames' pixels differ: how many pixels, the first one, and the
// largest difference of any component.
std::string pixel_differences(const Entry &a, const Entry &b) {
    // The loop below indexes both blocks by a's pixel count, so unequal sizes must leave here.
    if (a.pixels.size() != b.pixels.size())
        return format("pixel blocks of %zu and %zu bytes", a.pixels.size(), b.pixels.size());
    const size_t count = a.pixels.size() / 6;
    size_t differing = 0;
    size_t first = 0;
    int largest = 0;
    for (size_t p = 0; p < count; ++p) {
        if (std::memcmp(&a.pixels[p * 6], &b.pixels[p * 6], 6) == 0) continue;
        if (differing++ == 0) first = p;
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, std::abs(component(a.pixels, p, k) - component(b.pixels, p, k)));
    }
    // Keeps the division valid for a width of 0. With a width of 320, pixel 650 is at column 10,
    // row 2.
    const int w = std::max(a.w, 1);
    return format("%zu of %zu pixels differ, by up to %d; first at column %zu row %zu: %s against %s",
                  differing, count, largest, first % w, first / w, pixel_text(a.pixels, first).c_str(),
                  pixel_text(b.pixels, first).c_str());
}

}  // namespace

bool compare_outputs(const char *path_a, const char *path_b) {
    FILE *a = std::fopen(path_a, "rb");
    FILE *b = std::fopen(path_b, "rb");
    if (!a || !b) {
        std::printf("compare: cannot read %s\n", !a ? path_a : path_b);
        if (a) std::fclose(a);
        if (b) std::fclose(b);
        return false;
    }
    int same = 0;
    int different = 0;
    int frames = 0;
    size_t pixels = 0;
    const int kShown = 20;
    Entry ea;
    Entry eb;
    for (;;) {
        // Both files are read in every round, even when the first has ended, to keep them in step.
        const bool has_a = read_entry(a, &ea);
        const bool has_b = read_entry(b, &eb);
        if (!has_a && !has_b) break;
        std::string fault;
        if (has_a != has_b) {
            fault = format("only %s goes on: %s", has_a ? path_a : path_b, (has_a ? ea : eb).line.c_str());
        } else if (ea.line != eb.line) {
            fault = format("\n  %s\n  %s", ea.line.c_str(), eb.line.c_str());
        } else if (ea.pixels != eb.pixels) {
            fault = ea.line + ": " + pixel_differences(ea, eb);
        }
        // Frames are counted from the first file only. Once it has ended, read_entry has emptied
        // ea, so nothing is added.
        if (!ea.pixels.empty() || ea.line.compare(0, 6, "frame ") == 0) {
            ++frames;
            pixels += ea.pixels.size() / 6;
        }
        if (fault.empty()) {
            ++same;
        } else if (++different <= kShown) {
            std::printf("differs: %s\n", fault.c_str());
        }
        // The rest of a longer file is not listed; it counts as one difference.
        if (has_a != has_b) break;
    }
    std::fclose(a);
    std::fclose(b);
    if (different > kShown) std::printf("differs: ... and %d more entries\n", different - kShown);
    std::printf("compare: %d entries, %d of them frames with %zu pixels; %d identical, %d different\n",
                same + different, frames, pixels, same, different);
    std::printf("%d passed, %d failed\n", same, different);
    // Two empty files have no differences, but they do not count as a match.
    return different == 0 && same > 0;
}
