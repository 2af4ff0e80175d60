// Frames of a regular file as they were written, a frame cut short
// wherever the cut falls, and a read that fails wherever it falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/y4m/y4m.h"
#include "tests/cli/cli_test_support.h"

namespace {

const int kW = 1920, kH = 1080;  // 3 MB frames, larger than the stream's buffer
const size_t kFrameBytes = size_t{kW} * kH * 3 / 2;

std::vector<uint8_t> frame_k(uint32_t k) { return noise_frame(kFrameBytes, 7 + k); }

// Three frames, the second behind a FRAME line with a parameter.
std::string clip() {
    std::string s = "YUV4MPEG2 W1920 H1080 C420jpeg\n";
    for (uint32_t k = 0; k < 3; ++k) {
        const std::vector<uint8_t> f = frame_k(k);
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

ReadAll read_stream(FILE *file) {
    ReadAll out;
    Y4mReader reader;
    reader.name = "clip.y4m";
    reader.file = file;
    if (!reader.file) return out;
    try {
        read_y4m_header(&reader);
        Y4mFrame frame;
        while (read_y4m_frame(&reader, &frame)) out.frames.push_back(frame.data);
    } catch (const CliError &e) {
        out.error = e.what();
    }
    std::fclose(reader.file);
    return out;
}

ReadAll read_all(const std::string &path) { return read_stream(std::fopen(path.c_str(), "rb")); }

// A stream of `bytes` whose reads fail with EIO from byte `fails_at` on, as a
// bad block of a disk does.
struct FailingStream {
    std::string bytes;
    size_t fails_at;
    size_t at = 0;
};

FILE *open_failing(FailingStream *s) {
    cookie_io_functions_t io{};
    io.read = [](void *cookie, char *buf, size_t size) -> ssize_t {
        FailingStream *s = static_cast<FailingStream *>(cookie);
        if (s->at >= s->fails_at) {
            errno = EIO;
            return -1;
        }
        const size_t n = std::min(size, s->fails_at - s->at);
        std::memcpy(buf, s->bytes.data() + s->at, n);
        s->at += n;
        return static_cast<ssize_t>(n);
    };
    return fopencookie(s, "rb", io);
}

TEST(Y4mRead, FramesOfAFileReadBackAsWritten) {
    ScratchDir dir;
    write_file(dir.file("clip.y4m"), clip());
    const ReadAll all = read_all(dir.file("clip.y4m"));
    ASSERT_EQ(all.error, "");
    ASSERT_EQ(all.frames.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_TRUE(all.frames[k] == frame_k(k)) << k;
}

// A file cut inside frame 1 (the first frame read into a buffer of its size:
// frame 0 arrives into an empty one, which grows as data comes) fails naming
// the bytes that came, wherever the cut falls, after frame 0.
TEST(Y4mRead, AFrameCutShortFailsNamingTheBytesThatCame) {
    ScratchDir dir;
    const std::string bytes = clip();
    const size_t frame1_data = bytes.find("FRAME Ip\n") + 9;
    for (size_t cut : {size_t{0}, size_t{1000}, kFrameBytes / 3, kFrameBytes / 3 + 1, kFrameBytes - 1}) {
        write_file(dir.file("clip.y4m"), bytes.substr(0, frame1_data + cut));
        const ReadAll all = read_all(dir.file("clip.y4m"));
        EXPECT_EQ(all.error, "clip.y4m: frame 1: truncated: " + std::to_string(cut) + " of " +
                                 std::to_string(kFrameBytes) + " bytes of picture data")
            << cut;
        ASSERT_EQ(all.frames.size(), 1u) << cut;
        EXPECT_TRUE(all.frames[0] == frame_k(0)) << cut;
    }
}

// A read that fails in frame 1, in its marker, its header line or its
// picture, is a read error with the system's reason: not a frame cut short,
// nor the end of the clip.
TEST(Y4mRead, AFailedReadIsAReadErrorWhereverItFalls) {
    const std::string bytes = clip();
    const size_t frame1 = bytes.find("FRAME Ip\n");
    for (size_t fails_at : {frame1, frame1 + 2, frame1 + 6, frame1 + 9, frame1 + 9 + kFrameBytes / 2}) {
        FailingStream stream{bytes, fails_at};
        const ReadAll all = read_stream(open_failing(&stream));
        EXPECT_EQ(all.error, "clip.y4m: frame 1: read error: " + std::string(std::strerror(EIO))) << fails_at;
        ASSERT_EQ(all.frames.size(), 1u) << fails_at;
        EXPECT_TRUE(all.frames[0] == frame_k(0)) << fails_at;
    }
}

}  // namespace
