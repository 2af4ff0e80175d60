// Frames of a regular file read in parts by several threads against the same
// frames read in one go.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/y4m/y4m.h"
#include "hostkit/worker_pool.h"
#include "tests/cli/cli_test_support.h"

namespace {

const int kW = 1920, kH = 1080;  // 3 MB frames: three parts of over 512 KiB
const size_t kFrameBytes = size_t{kW} * kH * 3 / 2;

// Three frames, the second behind a FRAME line with a parameter.
std::string clip() {
    std::string s = "YUV4MPEG2 W1920 H1080 C420jpeg\n";
    for (uint32_t k = 0; k < 3; ++k) {
        const std::vector<uint8_t> f = noise_frame(kFrameBytes, 7 + k);
        s += k == 1 ? "FRAME Ip\n" : "FRAME\n";
        s.append(f.begin(), f.end());
    }
    return s;
}

// Every frame of the file, or the message of the error that ended it.
struct ReadAll {
    std::vector<std::vector<uint8_t>> frames;
    std::string error;
};

ReadAll read_all(const std::string &path, WorkerPool *pool) {
    ReadAll out;
    Y4mReader reader;
    reader.name = "clip.y4m";
    reader.file = std::fopen(path.c_str(), "rb");
    if (!reader.file) return out;
    try {
        read_y4m_header(&reader);
        Y4mFrame frame;
        while (read_y4m_frame(&reader, &frame, pool)) out.frames.push_back(frame.data);
    } catch (const CliError &e) {
        out.error = e.what();
    }
    std::fclose(reader.file);
    return out;
}

struct Pool {
    WorkerPool pool;
    explicit Pool(int threads) { start_pool(&pool, threads); }
    ~Pool() { stop_pool(&pool); }
};

TEST(Y4mRead, FramesReadInPartsAreTheFramesReadInOneGo) {
    ScratchDir dir;
    const std::string bytes = clip();
    write_file(dir.file("clip.y4m"), bytes);
    Pool three(3);
    const ReadAll one_go = read_all(dir.file("clip.y4m"), nullptr);
    const ReadAll parts = read_all(dir.file("clip.y4m"), &three.pool);
    ASSERT_EQ(one_go.error, "");
    ASSERT_EQ(parts.error, "");
    ASSERT_EQ(one_go.frames.size(), 3u);
    EXPECT_TRUE(parts.frames == one_go.frames);
}

// A file cut inside frame 1 (the first frame read in parts: frame 0 arrives
// into an empty buffer, which grows as data comes) fails with the same
// message either way, wherever the cut falls among the parts.
TEST(Y4mRead, AFrameCutShortFailsAlikeReadInPartsOrInOneGo) {
    ScratchDir dir;
    const std::string bytes = clip();
    const size_t frame1_data = bytes.find("FRAME Ip\n") + 9;
    Pool three(3);
    for (size_t cut : {size_t{0}, size_t{1000}, kFrameBytes / 3, kFrameBytes / 3 + 1, kFrameBytes - 1}) {
        write_file(dir.file("clip.y4m"), bytes.substr(0, frame1_data + cut));
        const std::string expected = "clip.y4m: frame 1: truncated: " + std::to_string(cut) + " of " +
                                     std::to_string(kFrameBytes) + " bytes of picture data";
        EXPECT_EQ(read_all(dir.file("clip.y4m"), nullptr).error, expected) << cut;
        const ReadAll parts = read_all(dir.file("clip.y4m"), &three.pool);
        EXPECT_EQ(parts.error, expected) << cut;
        EXPECT_EQ(parts.frames.size(), 1u) << cut;
    }
}

}  // namespace
