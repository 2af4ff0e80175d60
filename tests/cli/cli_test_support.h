// Helpers for the command's tests: scratch directories, y4m clips made in the
// test, and running the built command through the shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
