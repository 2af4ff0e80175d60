// A stand-in for ffmpeg and ffprobe on Windows, where the real ones are not
// installed here: enough of them for quenfel.exe to start, feed and read,
// so that Wine runs show the children started, their arguments arriving
// whole and their failures reported. Its "video file" is a line
// "STAND-IN VIDEO N" (N frames) and then a y4m stream. Each run appends its
// arguments, one a line, to stand-in-args.txt in the current folder.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t *w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring wide(const std::string &s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    return w;
}

std::string without_protocol(const std::string &path) {
    return path.rfind("file:", 0) == 0 ? path.substr(5) : path;
}

bool has(const std::vector<std::string> &args, const char *arg) {
    for (const std::string &a : args)
        if (a == arg) return true;
    return false;
}

// The value after `option`, "" when it is not there.
std::string after(const std::vector<std::string> &args, const char *option) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return "";
}

int refuse(const std::string &message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// The stand-in video file's bytes after its first line, and its count.
bool read_video(const std::string &path, std::string *y4m, long *frames) {
    FILE *f = _wfopen(wide(path).c_str(), L"rb");
    if (!f) return false;
    std::string bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
    const size_t line = bytes.find('\n');
    if (line == std::string::npos || std::sscanf(bytes.c_str(), "STAND-IN VIDEO %ld", frames) != 1)
        return false;
    *y4m = bytes.substr(line + 1);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(utf8(argv[i]));
    if (FILE *log = std::fopen("stand-in-args.txt", "ab")) {
        for (const std::string &a : args) std::fprintf(log, "%s\n", a.c_str());
        std::fprintf(log, "--\n");
        std::fclose(log);
    }
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    const bool probe = args[0].find("ffprobe") != std::string::npos;
    std::string y4m;
    long frames = 0;
    if (probe) {
        const std::string path = without_protocol(args.back());
        if (!read_video(path, &y4m, &frames))
            return refuse(path + ": Invalid data found when processing input");
        if (has(args, "-count_packets"))
            std::printf("%ld\n", frames);
        else
            std::printf("codec_name=stand-in|codec_type=video|nb_frames=%ld\n", frames);
        return 0;
    }
    const std::string input = after(args, "-i");
    if (input != "-") {  // decoding to y4m on stdout
        if (!read_video(without_protocol(input), &y4m, &frames))
            return refuse(input + ": Invalid data found when processing input");
        return std::fwrite(y4m.data(), 1, y4m.size(), stdout) == y4m.size() && std::fflush(stdout) == 0 ? 0
                                                                                                        : 1;
    }
    // Encoding the y4m on stdin into the last argument.
    const std::string codec = after(args, "-c:v");
    if (has(args, "stand-in-fails")) return refuse("Unknown encoder 'stand-in-fails'");
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) y4m.append(buffer, got);
    FILE *out = _wfopen(wide(without_protocol(args.back())).c_str(), L"wb");
    if (!out) return refuse(args.back() + ": cannot open");
    std::fprintf(out, "STAND-IN VIDEO encoded by %s\n", codec.c_str());
    const bool written = std::fwrite(y4m.data(), 1, y4m.size(), out) == y4m.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
