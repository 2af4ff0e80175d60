// Runs a fuzz target's entry point once on every file named on the command
// line (directories: every file in them), without libFuzzer, so that the
// ordinary test builds replay the seed and regression corpus.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void replay_file(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char **argv) {
    int files = 0;
    for (int n = 1; n < argc; ++n) {
        const std::filesystem::path path(argv[n]);
        if (!std::filesystem::is_directory(path)) {
            replay_file(path);
            ++files;
            continue;
        }
        std::vector<std::filesystem::path> entries;
        for (const auto &entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file()) entries.push_back(entry.path());
        std::sort(entries.begin(), entries.end());
        for (const auto &entry : entries) {
            replay_file(entry);
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return files > 0 ? 0 : 1;
}
