#include "fuzz/private_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

const std::string &private_folder() {
    // Never destroyed, so that the clean-up at exit still has its name.
    static const std::string &folder = *new std::string([] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quenfel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("quenfel fuzz: no private folder");
            std::abort();
        }
        // libFuzzer's fork mode starts a process per job: each cleans up.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(private_folder(), ignored);
        });
        return pattern;
    }());
    return folder;
}
