/*
 * Finds a program, runs it with its standard streams on pipes and turns a failure into one line of
 * text, with separate halves for Windows and POSIX. start_child enters the child in
 * running_children, the lock-free table that end_children_now walks from a signal handler, and
 * hands its stderr to a thread running keep_errors. wait_child closes the child's stdin, reaps it,
 * which frees its slot, and then joins that thread. child_failure_text reads what the thread
 * gathered, so it is called after wait_child. end_child is the same path with a kill in front.
 */
#include "cli/video/child_process.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/cli_error.h"
#include "cli/file_paths.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace {

// The children a signal handler ends: a run has two at most (a decoder and
// an encoder), and a probe between them.
const int kChildSlots = 8;
#ifdef _WIN32
using ChildId = void *;
#else
using ChildId = int;
#endif
// Static storage starts as zero, and zero (a null handle or pid 0) is what marks a slot as empty.
std::atomic<ChildId> running_children[kChildSlots];
static_assert(std::atomic<ChildId>::is_always_lock_free,
              "a signal handler may only use atomics that take no lock");

// Claims the first empty slot with a compare-and-swap, so two threads starting children cannot get
// the same one. With all slots taken it returns -1, which free_slot accepts and which leaves the
// child out of reach of end_children_now.
int take_slot(ChildId id) {
    for (int i = 0; i < kChildSlots; ++i) {
        ChildId none{};
        if (running_children[i].compare_exchange_strong(none, id)) return i;
    }
    return -1;
}

void free_slot(ChildProcess *child) {
    if (child->slot >= 0) running_children[child->slot].store(ChildId{});
    child->slot = -1;
}

// What a child says on stderr, kept to its first bytes: enough for a message.
const size_t kKeptErrorBytes = 16384;

// Runs on the child's own reader thread. It reads on to the end of the stream even when the limit
// is reached, because a child whose stderr pipe is full would block. With 16000 bytes kept and
// 4096 more read, only 384 are appended.
void keep_errors(ChildProcess *child, FILE *from) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        if (child->errors.size() < kKeptErrorBytes)
            child->errors.append(buffer, std::min(got, kKeptErrorBytes - child->errors.size()));
    std::fclose(from);
}

// Closing the stream is how the child learns that its input has ended. The pointer is cleared so
// that a second call does nothing.
void close_input(ChildProcess *child) {
    if (child->to_child) std::fclose(child->to_child);
    child->to_child = nullptr;
}

}  // namespace

#ifdef _WIN32

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// space, a tab or a quote, or is empty, with the backslashes before a quote
// doubled.
void append_quoted(const std::string &arg, std::string *line) {
    if (!line->empty()) *line += ' ';
    // Backslashes alone need no quotes: C:\a\b goes through untouched, as they are only special in
    // front of a quote.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        *line += arg;
        return;
    }
    *line += '"';
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // One backslash before a quote becomes three: two that read back as one, and one that
        // escapes the quote. Before any other character the count stays as it was.
        line->append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        *line += c;
    }
    // The closing quote follows these, so they are doubled too; otherwise an argument ending in a
    // backslash would escape that quote and run into the next argument.
    line->append(slashes * 2, '\\');
    *line += '"';
}

bool is_file(const std::string &path) {
    const WideString wide = wide_path(path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string command_folder() {
    std::vector<wchar_t> name(32768);
    const DWORD size = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // A path too long for the buffer is reported by a returned size equal to the buffer's, so that
    // counts as a failure as well.
    if (size == 0 || size >= name.size()) return "";
    std::string path = utf8_of_wide(name.data(), size);
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

// A pipe whose end for the child is inheritable and whose end here is not.
void make_pipe(HANDLE *read_end, HANDLE *write_end, bool child_reads) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read_end, write_end, &inherit, 1 << 16))
        fail("cannot make a pipe: " + last_error_reason());
    // CreatePipe made both ends inheritable; the end that stays here loses the flag. For a child's
    // stdin (child_reads) that is the write end.
    SetHandleInformation(child_reads ? *write_end : *read_end, HANDLE_FLAG_INHERIT, 0);
}

FILE *stream_of(HANDLE handle, bool reading) {
    // The descriptor takes over the handle and the stream takes over the descriptor, so one fclose
    // releases all three. The "b" modes keep Windows from translating line ends in picture data.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), reading ? _O_RDONLY : 0);
    return fd < 0 ? nullptr : _fdopen(fd, reading ? "rb" : "wb");
}

}  // namespace

std::string find_program(const std::string &name) {
    const std::string exe = name + ".exe";
    const std::string beside = command_folder() + exe;
    if (is_file(beside)) return beside;
    const wchar_t *path = _wgetenv(L"PATH");
    if (!path) return "";
    const std::string folders = utf8_of_wide(path, wcslen(path));
    for (size_t at = 0; at <= folders.size();) {
        size_t end = folders.find(';', at);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(at, end - at);
        // An entry of PATH may stand in quotes, which are not part of the folder's name.
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        if (!folder.empty()) {
            const std::string candidate =
                folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + exe;
            if (is_file(candidate)) return candidate;
        }
        at = end + 1;
    }
    return "";
}

void start_child(const std::string &path, const std::vector<std::string> &args, bool feed, bool read,
                 ChildProcess *child) {
    std::string line;
    for (const std::string &arg : args) append_quoted(arg, &line);
    WideString wide_line, wide_program = wide_path(path);
    // Checked before any pipe is made, so that this failure leaves no handle open.
    if (!wide_of_utf8(line, &wide_line) || wide_program.empty())
        fail("cannot start " + shown(path) + ": its arguments are not text");
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr, err_read,
           err_write;
    make_pipe(&err_read, &err_write, false);
    if (feed) make_pipe(&in_read, &in_write, true);
    if (read) make_pipe(&out_read, &out_write, false);
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // The handle list below accepts only inheritable handles, and this one was opened without the
    // flag.
    SetHandleInformation(nothing, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    // Only these handles go to the child, so that it holds no end of another
    // child's pipe (which would keep that one from ever seeing its end).
    STARTUPINFOEXW info = {};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = feed ? in_read : nothing;
    info.StartupInfo.hStdOutput = read ? out_write : err_write;
    info.StartupInfo.hStdError = err_write;
    HANDLE handles[3] = {info.StartupInfo.hStdInput, err_write, out_write};
    // Without `read` the child's stdout is err_write, which is already listed, and out_write is
    // null, so the third entry is left out.
    const DWORD handle_count = read ? 3 : 2;
    SIZE_T list_size = 0;
    // This first call is expected to fail: it only tells how many bytes the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list(list_size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    // The list keeps a pointer to `handles` rather than a copy, so the array has to live until the
    // process is created and the list deleted.
    const bool listed = InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &list_size) &&
                        UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  handles, handle_count * sizeof(HANDLE), nullptr, nullptr);
    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    DWORD error = ERROR_INVALID_PARAMETER;
    {
        if (listed)
            started = CreateProcessW(wide_program.c_str(), wide_line.data(), nullptr, nullptr, TRUE,
                                     EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                     &info.StartupInfo, &process);
        // Taken at once, since the closing calls below may change the last error; it is put back
        // before the message is made.
        if (!started) error = GetLastError();
        if (started) {
            child->process = process.hProcess;
            child->slot = take_slot(process.hProcess);
        }
    }
    if (listed) DeleteProcThreadAttributeList(info.lpAttributeList);
    CloseHandle(nothing);
    // The child has its own copies by now. While this process held a write end, the reads of
    // stderr and stdout would never come to their end.
    CloseHandle(err_write);
    if (in_read) CloseHandle(in_read);
    if (out_write) CloseHandle(out_write);
    if (!started) {
        CloseHandle(err_read);
        if (in_write) CloseHandle(in_write);
        if (out_read) CloseHandle(out_read);
        SetLastError(error);
        fail("cannot start " + shown(path) + ": " + last_error_reason());
    }
    CloseHandle(process.hThread);
    if (feed) child->to_child = stream_of(in_write, false);
    if (read) child->from_child = stream_of(out_read, true);
    FILE *errors = stream_of(err_read, true);
    // The thread writes through `child`, so the ChildProcess must neither move nor be destroyed
    // until wait_child has joined it.
    if (errors) child->error_reader = std::thread(keep_errors, child, errors);
}

namespace {

void reap(ChildProcess *child) {
    if (!child->process) return;
    WaitForSingleObject(child->process, INFINITE);
    // Stays 1, a failure, if the exit code cannot be read.
    DWORD code = 1;
    GetExitCodeProcess(child->process, &code);
    // The slot is emptied before the handle is closed, so that end_children_now does not find a
    // closed handle there.
    free_slot(child);
    CloseHandle(child->process);
    child->process = nullptr;
    child->ended = true;
    child->status = static_cast<int>(code);
}

void kill_now(ChildProcess *child) {
    if (child->process) TerminateProcess(child->process, 1);
}

}  // namespace

void end_children_now() {
    // All are told to end before any is waited for, so one slow to go does not delay the end of
    // the others. Each wait is limited to five seconds.
    for (std::atomic<ChildId> &slot : running_children) {
        const ChildId id = slot.load();
        if (id) TerminateProcess(id, 1);
    }
    for (std::atomic<ChildId> &slot : running_children) {
        const ChildId id = slot.load();
        if (id) WaitForSingleObject(id, 5000);
    }
}

#else

std::string find_program(const std::string &name) {
    const char *path = std::getenv("PATH");
    if (!path) return "";
    const std::string folders = path;
    for (size_t at = 0; at <= folders.size();) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        // An empty entry means the current folder: "/usr/bin::/bin" is searched as /usr/bin, then
        // ".", then /bin.
        const std::string folder = end > at ? folders.substr(at, end - at) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat st;
        // The check for a regular file is needed because a folder can pass the X_OK test too.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return "";
}

namespace {

// A pipe closed on exec, so that no child holds an end meant for another;
// made to hold a good part of a frame where the system lets it (a 1080p
// frame is 3 MB, the default 64 KB), which saves a switch between the
// processes every 64 KB.
void make_pipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) fail("cannot make a pipe: " + errno_reason());
#ifdef F_SETPIPE_SZ
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);  // a smaller pipe works too, only slower
#endif
}

void close_fd(int *fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

}  // namespace

void start_child(const std::string &path, const std::vector<std::string> &args, bool feed, bool read,
                 ChildProcess *child) {
    // -1 marks an end that was not made, which close_fd skips, so the cleanup below needs no cases
    // for `feed` and `read`.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    make_pipe(err);
    if (feed) make_pipe(in);
    if (read) make_pipe(out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so 0, 1 and 2 stay open in the
    // child while the pipes' original descriptors close.
    if (feed)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, read ? out[1] : err[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child starts with the signals as a program expects them: none
    // held, a closed pipe ending it rather than being ignored as here.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the mask and the set of default signals given above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int error;
    {
        // Started and noted, or neither: a signal ending the run meanwhile waits.
        sigset_t all, before;
        sigfillset(&all);
        // The block does not reach the child, whose mask is set to empty by the attributes.
        pthread_sigmask(SIG_BLOCK, &all, &before);
        // posix_spawn returns the error number instead of setting errno, hence the strerror(error)
        // below.
        error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        if (error == 0) {
            child->pid = pid;
            child->slot = take_slot(pid);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are closed here whether it started or not; a write end left open would keep
    // the readers from seeing the end of the stream.
    close_fd(&in[0]);
    close_fd(&out[1]);
    close_fd(&err[1]);
    if (error != 0) {
        close_fd(&in[1]);
        close_fd(&out[0]);
        close_fd(&err[0]);
        fail("cannot start " + shown(path) + ": " + std::strerror(error));
    }
    if (feed) child->to_child = fdopen(in[1], "wb");
    if (read) child->from_child = fdopen(out[0], "rb");
    FILE *errors = fdopen(err[0], "rb");
    // The thread keeps this pointer until wait_child joins it, so the ChildProcess has to stay in
    // place until then.
    if (errors) child->error_reader = std::thread(keep_errors, child, errors);
}

namespace {

// Waited for without being reaped first, so that its number leaves the
// handler's list while no other process can have it yet.
void reap(ChildProcess *child) {
    if (child->pid < 0) return;
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    free_slot(child);
    int status = 0;
    // This second wait is the one that releases the pid.
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    child->pid = -1;
    child->ended = true;
    // An exit with 1 gives 1; an end by SIGKILL, signal 9, gives 137, which child_failure_text
    // turns back into the signal's number.
    child->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void kill_now(ChildProcess *child) {
    // The test matters: kill with 0 or -1 would reach a whole group of processes or nearly all of
    // the user's.
    if (child->pid > 0) kill(child->pid, SIGKILL);
}

}  // namespace

void end_children_now() {
    for (std::atomic<ChildId> &slot : running_children) {
        const ChildId id = slot.load();
        if (id > 0) kill(id, SIGKILL);
    }
    // Gone before the handler goes on to remove the files they write.
    for (std::atomic<ChildId> &slot : running_children) {
        const ChildId id = slot.load();
        if (id > 0) waitpid(id, nullptr, 0);
    }
}

#endif

// The order matters: a child that reads its stdin to the end would not exit before it is closed,
// and `errors` is complete only after the join. A second call finds nothing left to do and returns
// the same status.
int wait_child(ChildProcess *child) {
    close_input(child);
    reap(child);
    if (child->error_reader.joinable()) child->error_reader.join();
    return child->status;
}

// The kill comes first so that the wait cannot hang on a child blocked on a full stdout pipe. For
// a child already waited for, only its stdout is left to close.
void end_child(ChildProcess *child) {
    kill_now(child);
    wait_child(child);
    if (child->from_child) std::fclose(child->from_child);
    child->from_child = nullptr;
}

std::string child_failure_text(const ChildProcess &child) {
    std::string said = child.errors;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
        said.pop_back();
    // The last lines say what went wrong; the first are often the setting up.
    const size_t kShown = 600;
    // With 1000 characters the cut falls at 400; if the next line break is at 450, the text starts
    // at 451, else it starts at 400 in the middle of a line.
    if (said.size() > kShown) {
        size_t cut = said.size() - kShown;
        const size_t line = said.find('\n', cut);
        cut = line == std::string::npos ? cut : line + 1;
        said = "..." + said.substr(cut);
    }
    for (char &c : said)
        if (c == '\n' || c == '\r') c = ' ';
    // "[mov,mp4 @ 0x55d0c3a0] " names where in ffmpeg it was said: noise to a user.
    for (size_t at; (at = said.find(" @ 0x")) != std::string::npos;) {
        const size_t open = said.rfind('[', at), close = said.find("] ", at);
        // Leaving is needed as nothing would be erased, and the search would find the same place
        // again for ever.
        if (open == std::string::npos || close == std::string::npos) break;
        said.erase(open, close + 2 - open);
    }
    // The command hands ffmpeg its paths as "file:PATH"; the user gave PATH.
    for (size_t at = 0; (at = said.find("file:", at)) != std::string::npos;)
        if (at == 0 || said[at - 1] == ' ' || said[at - 1] == '\'')
            said.erase(at, 5);
        else
            at += 5;
    if (said.empty())
        said = child.status > 128 ? "ended by signal " + std::to_string(child.status - 128)
                                  : "ended with status " + std::to_string(child.status);
    return child.program + ": " + printable(said);
}
