/*
 * Runs the command inside the calling process and undoes the traces a run leaves there. Around the
 * call, descriptors 0 and 1 are swapped for a filled pipe and /dev/null, then put back along with
 * the signal actions saved beforehand. The folder helpers serve the step after a run: list what it
 * left, then remove it, both sparing the kept names. A system call that fails in the setup aborts
 * the process, so a broken harness is not taken for a result of the command.
 */
#include "fuzz/command_run.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/command.h"

namespace {

[[noreturn]] void fail(const char *what) {
    std::perror(what);
    std::abort();
}

bool is_kept(const std::vector<std::string> &kept, const std::string &name) {
    return std::find(kept.begin(), kept.end(), name) != kept.end();
}

// Standard input from a pipe that holds `bytes` and then ends: an input that
// cannot seek, read as the command reads a clip piped to it.
int piped_stdin(const std::string &bytes) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) fail("quenfel fuzz: no pipe");
    // The whole input is written before anything reads, so a pipe too small would block the write
    // forever: 65536 bytes fit Linux's usual capacity, 65537 ask for a larger pipe.
    if (bytes.size() > 65536 && fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(bytes.size())) < 0)
        fail("quenfel fuzz: no pipe large enough");
    if (!bytes.empty() && write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fail("quenfel fuzz: the pipe not filled");
    // The reader sees end of input only once no write end is open.
    close(ends[1]);
    return ends[0];
}

}  // namespace

// getcwd with a null buffer allocates the path, which the destructor frees.
WorkingFolder::WorkingFolder(const std::string &folder) : before(getcwd(nullptr, 0)) {
    if (!before || chdir(folder.c_str()) != 0) fail("quenfel fuzz: cannot enter the private folder");
}

WorkingFolder::~WorkingFolder() {
    if (chdir(before) != 0) fail("quenfel fuzz: cannot go back to the working directory");
    std::free(before);
}

int run_command_piped(const std::vector<std::string> &words, const std::string &piped) {
    std::vector<std::string> args = words;
    std::vector<char *> argv;
    for (std::string &w : args) argv.push_back(w.data());
    argv.push_back(nullptr);

    static struct sigaction saved_actions[NSIG];
    static bool saved[NSIG];
    // A signal whose action cannot be read stays false here and is skipped when restoring.
    for (int sig = 1; sig < NSIG; ++sig) saved[sig] = sigaction(sig, nullptr, &saved_actions[sig]) == 0;
    // Text already buffered goes to the real output, not to /dev/null.
    std::fflush(stdout);
    const int in = piped_stdin(piped);
    const int null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Copies start at 3, so they cannot land on a standard descriptor that happens to be closed.
    const int saved_in = fcntl(0, F_DUPFD_CLOEXEC, 3);
    const int saved_out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (null_out < 0 || saved_in < 0 || saved_out < 0 || dup2(in, 0) < 0 || dup2(null_out, 1) < 0)
        fail("quenfel fuzz: standard streams not redirected");
    close(in);
    close(null_out);

    const int status = run_command(static_cast<int>(argv.size()) - 1, argv.data());

    // What stdio still holds of this run's streams goes with them.
    std::fflush(stdout);
    __fpurge(stdin);
    // The end-of-file mark is sticky and would end the next run's input at once.
    std::clearerr(stdin);
    std::clearerr(stdout);
    if (dup2(saved_in, 0) < 0 || dup2(saved_out, 1) < 0) fail("quenfel fuzz: standard streams not restored");
    close(saved_in);
    close(saved_out);
    for (int sig = 1; sig < NSIG; ++sig)
        if (saved[sig]) sigaction(sig, &saved_actions[sig], nullptr);
    return status;
}

std::vector<std::string> files_under(const std::string &folder, const std::vector<std::string> &kept) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(folder);
        // Kept names count only at the top: "keys" is skipped, "sub/keys" is listed.
        if (it.depth() == 0 && is_kept(kept, relative.string())) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_directory(ec)) files.push_back(relative.string());
    }
    if (ec) fail("quenfel fuzz: the private folder cannot be listed");
    return files;
}

void clear_folder(const std::string &folder, const std::vector<std::string> &kept) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Paths are gathered first, so nothing is removed while the folder is being iterated.
    std::vector<fs::path> doomed;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (!is_kept(kept, entry.path().filename().string())) doomed.push_back(entry.path());
    for (const fs::path &path : doomed) {
        // A run may leave a folder it cannot enter; it is opened up first.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
        if (ec) fail("quenfel fuzz: the private folder cannot be cleared");
    }
}
