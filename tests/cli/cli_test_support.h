// Helpers for the command's tests: scratch directories, y4m clips made in the
// test, and running the built command through the shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/stand_in_host.h"

// A fresh directory under the system's temporary directory, removed again
// by the destructor.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
    std::vector<std::string> entries() const;  // names in the directory, sorted
};

// The 8-bit planes of one frame, Y then Cb then Cr, filled with noise.
std::vector<uint8_t> noise_frame(size_t bytes, uint32_t seed);
// Bytes of a whole y4m stream: header line, then each frame behind "FRAME\n".
std::string y4m_stream(const std::string &header, const std::vector<std::vector<uint8_t>> &frames);
// A clip of `count` noise frames, w x h, chroma `tag` ("444", "420jpeg", ...).
std::string noise_clip(int w, int h, const std::string &tag, int count, uint32_t seed);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

struct RunResult {
    int status;
    std::string err;  // what went to stderr
};
// Runs a bash command line with stderr captured.
RunResult run_shell(const std::string &command);

// Paths of the command and of test plug-ins, from the build.
std::string quenfel_command();
std::string plugin_without_entry();
std::string threads_plugin();  // see threads_plugin.cpp
std::string thread_limit();    // see thread_limit_preload.cpp
std::string shell_quote(const std::string &s);

// The command's 8-bit conversions to and from the host's YC scale (luma
// rounded to nearest on the way back), written out here independently.
short yc_from_luma(int v);
short yc_from_chroma(int v);
uint8_t luma_from_yc(int y);
uint8_t chroma_from_yc(int c);

// One 8-bit 4:4:4 frame (`planes`: Y, Cb, Cr of w x h each) through func_proc
// on the stand-in host as frame `frame`, as the y4m frame ("FRAME\n" and the
// three planes) that the command should write for it.
std::string host_frame_444(StandInHost *host, const uint8_t *planes, int w, int h, int frame);
