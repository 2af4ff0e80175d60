// The built command against careless and hostile uses, a table for each
// class of case, each its own test. For each case: the exit status, parts
// of the message, and the folder afterwards: nothing left behind (no
// temporary file), every file that was there the same bytes and mode, but
// for what a run that succeeds writes, where a file it replaces keeps its
// mode.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "tests/cli/cli_test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the built command through tables of shell-driven cases and holds each run to its exit
// status, its stderr and the state of its folder. A test hands its table to expect_careless_cases,
// which gives each case a new folder, runs the setup, takes a snapshot, runs the command, takes a
// second snapshot, runs the teardown and compares the two. Which differences are allowed follows
// from the status the run really had: written and gone apply to status 0, left to other ones.
// Setup, command and teardown are separate shell lines, so what they share passes through the
// folder.
struct CarelessCase {
    const char *name;
    // Shell lines run first in a folder that holds in.y4m (64x48 4:4:4, 30
    // frames of noise); exit status 77 skips the case where it cannot be set
    // up. $Q is the command here too.
    std::string setup;
    std::string command;  // a bash line run in that folder; $Q is the command
    // In these tables 2 goes with a command line or keys file that is refused, 1 with a failure
    // met in files, folders, ffmpeg or memory. Cases that send signals mostly expect 0, as their
    // shell line judges the command's status itself.
    int status;
    std::vector<std::string> message;  // parts of stderr
    // Paths below are shell patterns (fnmatch), "*" for names a run makes up.
    std::vector<std::string> written = {};  // what the run writes, when it succeeds
    // Run once the second snapshot is taken, so it may unmount or chmod without that showing as a
    // change; its own status is ignored. A case skipped by its setup does not reach it.
    std::string teardown = "";              // after the check
    std::vector<std::string> unsaid = {};   // what the message must not name
    std::vector<std::string> left = {};     // what a failed run cannot remove; the message names one
    // Allows an entry to vanish but does not demand it; a case that needs the removal tests for it
    // in its command, as with [ ! -e p/frame-000000.jpg ].
    std::vector<std::string> gone = {};     // what a run that succeeds removes
};

bool listed(const std::vector<std::string> &patterns, const std::string &path) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string &pattern) {
        return fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0;
    });
}

// Every entry below the folder: its kind, mode, and bytes or link target.
std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> entries;
    // The iterator does not descend into folders reached through symbolic links, so a link counts
    // as one entry and a loop of links cannot trap the walk.
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        // lstat describes a link itself, where stat would describe its target. st_mode carries the
        // file type as well as the permission bits, so a link that was turned into a regular file
        // shows up in the mode.
        lstat(e.path().c_str(), &st);
        // The link test has to come first because is_regular_file follows links and would record
        // the target's bytes in place of its path. Folders, FIFOs and devices get a mode and no
        // contents; opening a FIFO here would wait for a writer.
        const std::string what = std::to_string(st.st_mode) + ":" +
                                 (e.is_symlink()        ? fs::read_symlink(e.path()).string()
                                  : e.is_regular_file() ? read_file(e.path().string())
                                                        : std::string());
        entries[e.path().lexically_relative(dir).string()] = what;  // links not followed
    }
    return entries;
}

// Digits come before the first colon, so colons in the contents do no harm. The number is st_mode
// in decimal: a regular file of mode 640 gives 33184, which is 0100640 in octal.
std::string mode_of(const std::string &entry) { return entry.substr(0, entry.find(':')); }

// Small clips made in the case's setup.
const std::string kKeys = "printf '0 0,0,0,0\\n' > k.txt; ";
// C444 stores three full planes, so a 1x1 frame is three bytes, one per plane, here a, b and c.
const std::string kOnePixel = "printf 'YUV4MPEG2 W1 H1 F25:1 C444\\nFRAME\\nabc' > one.y4m; ";
// 251 letters and a four-character extension make 255 bytes, the longest name common Linux file
// systems take. No suffix fits on such a name, so a temporary file beside it cannot simply be
// called by it plus some more letters.
const std::string kVideoOf255 = std::string(251, 'v') + ".y4m", kSheetOf255 = std::string(251, 's') + ".png";

// The third and fourth reads of in.y4m fail with EIO, while its frames are
// counted (the first read brings the header, the second brings it again as
// the count starts); the reads after them succeed, so a count that took the
// failure for the file's end would pass without a word. LeakSanitizer cannot
// look at a process under strace, so the sanitizer build does without it there.
#if defined(__SANITIZE_ADDRESS__)
const std::string kNoLeakCheck = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 ";
#else
const std::string kNoLeakCheck;
#endif
// -P narrows the trace to calls on in.y4m, which is what makes 3..4 count reads of the clip and
// not those of libraries or other files. The string ends in a space, ready for the command after
// it.
const std::string kReadErrors =
    kNoLeakCheck + "strace -o /dev/null -P in.y4m -e trace=read -e inject=read:error=EIO:when=3..4 ";
const std::string kStraceHere =
    "{ command -v strace && strace -o /dev/null true; } >/dev/null 2>&1 || exit 77";

// A run whose buffers cannot all be had: the address space capped natively;
// in the sanitizer build, which reserves much address space for itself, the
// largest block it hands out.
#if defined(__SANITIZE_ADDRESS__)
const std::string kMemoryCap =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:"
    "max_allocation_size_mb=64";
#else
// 402653184 bytes are 384 MiB of address space. The case that uses it asks for 8192x4096 output,
// 33554432 pixels, which is just inside the size limit, so no size check ends the run first.
const std::string kMemoryCap = "prlimit --as=402653184";
#endif

// The rest of the line run under strace, which makes the system calls named
// after it fail (-e inject=...): a refusal no folder can be made to give on
// cue. The sanitizer's leak check ends by tracing the process, which a
// traced process cannot be, and its runtime writes for itself, so writes
// are refused at fsync; kHasStrace in the setup skips a case without it.
const std::string kHasStrace = "strace -qq -o /dev/null true 2>/dev/null || exit 77; ";
// -f follows the threads and child processes, so a call is refused in whichever of them makes it.
// ${ASAN_OPTIONS:+...} puts the caller's own options in front, with a colon between only when
// there are some.
const std::string kStrace =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o /dev/null ";
// Makes the folder $1 refuse changes from here on: read-only where the
// test runs as root, for whom modes are no bar; `closed_to_writing undo $1`
// opens it again, as it was.
const std::string kClosedToWriting =
    "closed_to_writing() { if [ \"$1\" = undo ]; then umount \"$2\" 2>/dev/null; chmod \"$mode\" \"$2\"; "
    "else mode=$(stat -c %a \"$1\"); chmod a-w \"$1\"; [ \"$(id -u)\" != 0 ] || "
    "{ mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"; }; fi; }; ";
// Root needs a bind mount to close a folder, and root in a container may not be allowed one, so
// the setup tries it on a folder t and removes t again before the first snapshot. Other users need
// only chmod, and the left side of || lets them pass.
const std::string kCanCloseFolders =
    "[ \"$(id -u)\" != 0 ] || { mkdir t && mount --bind t t && umount t && rmdir t; } || exit 77; ";

// Runs each case in a folder of its own and checks its status, its message
// and the folder afterwards.
void expect_careless_cases(const std::vector<CarelessCase> &cases) {
    for (const CarelessCase &c : cases) {
        ScratchDir dir;
        // A 64x48 frame in 4:4:4 is 3 * 64 * 48 = 9216 bytes, the figure the truncation cases
        // expect; with its FRAME line it is 9222, so the 30000 bytes some cases feed hold three
        // whole frames and part of a fourth.
        write_file(dir.file("in.y4m"), noise_clip(64, 48, "444", 30, 7));
        // Without the exit, a failed cd would let the line run in the folder the test was started
        // from, and write there.
        const std::string here = "cd " + shell_quote(dir.path) + " || exit 1; ";
        // Both prefixes are repeated for the setup and the command because a cd, an export or a
        // function set in one shell is gone in the next; helpers such as closed_to_writing are
        // therefore defined in the command and not in the setup.
        const std::string command = "export Q=" + shell_quote(quenfel_command()) + "; ";
        const RunResult setup = run_shell(here + command + c.setup);
        // A skipped case is printed and does not fail the test: a machine without mount rights,
        // strace or ffmpeg runs the others all the same.
        if (setup.status == 77) {
            std::printf("skipped: %s (cannot be set up here)\n", c.name);
            continue;
        }
        // ASSERT_EQ returns from this function, so a setup that ends with a status other than 0 or
        // 77 ends the whole table, and the cases after it do not run.
        ASSERT_EQ(setup.status, 0) << c.name << ": " << setup.err;
        // Taken after the setup, so files made there count as already present and have to survive
        // the run like in.y4m.
        const std::map<std::string, std::string> before = snapshot(dir.path);
        const RunResult r = run_shell(here + command + c.command);
        // Has to precede the teardown: after umount full, the file full/out.y4m would be missing
        // from the snapshot and be reported as gone.
        const std::map<std::string, std::string> after = snapshot(dir.path);
        run_shell(here + c.teardown);

        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // Each part is looked for on its own, so their order does not matter. Only stderr is
        // searched, which is why the --help and --version cases that check the text send it there
        // with >&2.
        for (const std::string &part : c.message)
            EXPECT_NE(r.err.find(part), std::string::npos) << c.name << ": " << r.err;
        for (const std::string &part : c.unsaid)
            EXPECT_EQ(r.err.find(part), std::string::npos) << c.name << ": " << r.err;
        // The run's real status and not c.status chooses the rules below, so a run that fails
        // unexpectedly is still held to leaving the folder as it was.
        const bool wrote = r.status == 0;
        for (const auto &[path, was] : before) {
            const bool replaced = wrote && listed(c.written, path);
            const auto now = after.find(path);
            // A missing entry is accepted after a success alone, and then only when c.gone lists
            // it; a failed run that lost a file is reported here because wrote is false.
            if (now == after.end()) {
                EXPECT_TRUE(wrote && listed(c.gone, path)) << c.name << ": " << path << " is gone";
                continue;
            }
            // The bytes of a replaced file are not compared here; cases that care run cmp in their
            // command. The mode includes the file type, so a file may not be replaced by a link or
            // a folder either.
            if (replaced)
                EXPECT_EQ(mode_of(now->second), mode_of(was)) << c.name << ": the mode of " << path;
            else
                EXPECT_TRUE(now->second == was) << c.name << ": " << path << " changed";
        }
        // The first loop sees what was there before; this one finds what is new. A success may add
        // what c.written lists and a failure what c.left lists, so an unlisted .part file is an
        // error even after a run that returned 0.
        for (const auto &[path, is] : after) {
            const bool expected = wrote ? listed(c.written, path) : listed(c.left, path);
            EXPECT_TRUE(before.count(path) || expected) << c.name << ": " << path << " left behind";
        }
        // Catches a run that returns 0 without having made its output. An entry that was there
        // already also satisfies the pattern, so for a replaced file this shows presence, not new
        // contents.
        for (const std::string &pattern : c.written) {
            const bool found = std::any_of(after.begin(), after.end(),
                                           [&](const auto &entry) { return listed({pattern}, entry.first); });
            EXPECT_TRUE(!wrote || found) << c.name << ": no " << pattern;
        }
        // One entry has to pass all three tests: new, matched by c.left, and spelt out in stderr.
        // One is enough, because with many left the message may name just some of them and then
        // say "more", which one case looks for.
        const bool named = std::any_of(after.begin(), after.end(), [&](const auto &entry) {
            return !before.count(entry.first) && listed(c.left, entry.first) &&
                   r.err.find(entry.first) != std::string::npos;
        });
        EXPECT_TRUE(wrote || c.left.empty() || named)
            << c.name << ": the message names nothing left: " << r.err;
    }
}

// The expected texts also fix the order of the checks: a side is held to 1 to 32768, then to the
// plug-in's range that --limits can widen, then the frame to 33554432 pixels, which is 8192 *
// 4096. So 99999 is refused by the outer range and 30000 by the inner one, though both frames have
// too many pixels as well. 268435457 * 16 is 2^32 + 16, which 32 bits would hold as 16.
TEST(CarelessUse, RefusesSizesBeforeTakingAnything) {
    // A 16x8192 output and an 8192x4 input have 131072 and 32768 pixels, but a buffer with the
    // larger width and the larger height of the two takes 8192 * 8192 = 67108864, twice the cap,
    // and is refused. Exactly 33554432 pixels are accepted: one case writes such a frame and reads
    // it back, and the last one passes the size checks with it so that allocation is what fails.
    expect_careless_cases({
        // Sizes: past the largest side, the largest frame or the default limits, refused
        // before anything is taken; a buffer that cannot be had is "out of memory".
        {"a side that wraps a 32-bit size",
         "",
         "$Q --size 268435457x16 in.y4m out.y4m",
         2,
         {"--size 268435457x16: the width 268435457 is outside the range 1 to 32768"}},
        {"a line size past int",
         "",
         "$Q --size 400000000x4 in.y4m out.y4m",
         2,
         {"--size 400000000x4: the width 400000000 is outside the range 1 to 32768"}},
        {"a side the reader would refuse",
         "",
         "$Q --size 16x40000 in.y4m out.y4m",
         2,
         {"--size 16x40000: the height 40000 is outside the range 1 to 32768"}},
        {"a typo in --size",
         "",
         "$Q --size 30000x20000 in.y4m out.y4m",
         2,
         {"--size 30000x20000: the width 30000 is outside the plug-in's range 1 to 8192", "--limits"}},
        {"a size past any memory",
         "",
         "$Q --size 99999x99999 in.y4m out.y4m",
         2,
         {"--size 99999x99999: the width 99999 is outside the range 1 to 32768"}},
        {"the largest limits take no memory",
         "",
         "$Q --limits 32768x32768 in.y4m out.y4m && cmp in.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"a frame past the largest",
         "",
         "$Q --limits 32768x32768 --size 32768x32768 in.y4m out.y4m",
         2,
         {"--size 32768x32768: frames of that size have 1073741824 pixels, more than the 33554432"}},
        {"limits past the largest side",
         "",
         "$Q --limits 40000x16 in.y4m out.y4m",
         2,
         {"--limits 40000x16: the width 40000 is outside the range 1 to 32768"}},
        {"input and output sides make too large a buffer",
         "{ echo 'YUV4MPEG2 W8192 H4 Cmono'; printf 'FRAME\\n'; head -c 32768 /dev/zero; } > wide.y4m",
         "$Q --limits 8192x8192 --size 16x8192 wide.y4m out.y4m",
         2,
         {"with the input's 8192x4 frames, the frame buffers take 8192x8192, 67108864 pixels"}},
        {"a header claiming a frame past the largest",
         "printf 'YUV4MPEG2 W32768 H32768 C444\\nFRAME\\n' > big.y4m",
         "$Q big.y4m out.y4m",
         1,
         {"big.y4m: frames of 32768x32768 have 1073741824 pixels, more than the 33554432"}},
        {"the largest frame written reads back",
         kOnePixel,
         "$Q --limits 8192x4096 --size 8192x4096 --output-format mono one.y4m big.y4m && $Q big.y4m back.y4m "
         "&& "
         "cmp big.y4m back.y4m",
         0,
         {},
         {"big.y4m", "back.y4m"}},
        {"buffers that cannot be had",
         "",
         "env " + kMemoryCap + " $Q --threads 2 --limits 8192x4096 --size 8192x4096 in.y4m out.y4m",
         1,
         {"quenfel: out of memory\n"}},
    });
}

// The clip is over 276000 bytes, so it cannot fit in the 102400 that ulimit -f 100 gives in bash,
// nor in a 64k tmpfs. Passing a file-size limit raises SIGXFSZ and a closed pipe SIGPIPE, both of
// which end a process by default; status 1 with a message shows that the command met the failed
// write itself. ${PIPESTATUS[0]} is its status, where $? would be that of head.
TEST(CarelessUse, FailsEachWriteAndKeepsTheOutput) {
    expect_careless_cases({
        // Resources: each failed write an error, the output as it was.
        {"a file-size limit",
         "printf old > out.y4m; chmod 640 out.y4m",
         "ulimit -f 100; $Q in.y4m out.y4m",
         1,
         {"to out.y4m: File too large"}},
        {"a full disk",
         "mkdir full && { mount -t tmpfs -o size=64k tmpfs full || exit 77; } && printf old > full/out.y4m",
         "$Q in.y4m full/out.y4m",
         1,
         {"full/out.y4m: No space left on device"},
         {},
         "umount full"},
        {"a full disk under the contact sheet",
         "mkdir full && { mount -t tmpfs -o size=8k tmpfs full || exit 77; }",
         "$Q --contact-sheet full/s.png in.y4m out.y4m",
         1,
         {"cannot write full/s.png: No space left"},
         {},
         "umount full"},
        {"stdout on a full disk",
         "",
         "$Q in.y4m - > /dev/full",
         1,
         {"cannot write stdout: No space left on device"}},
        {"stdout into a pipe closed early",
         "",
         "$Q in.y4m - | head -c 100 > /dev/null; exit ${PIPESTATUS[0]}",
         1,
         {"cannot write stdout: Broken pipe"}},
        {"--help on a full disk", "", "$Q --help > /dev/full", 1, {"cannot write stdout: No space left"}},
        {"--version on a full disk",
         "",
         "$Q --version > /dev/full",
         1,
         {"cannot write stdout: No space left"}},
    });
}

// Status 2 marks a clash between names on the command line, 1 a folder or name the file system
// will not take. Redirections into the input use >> because > would empty in.y4m before the
// command started. The folder ro is checked for creating files although ro/out.y4m exists, since
// the output is replaced by renaming a finished temporary file. For root the setup mounts ro
// read-only, as mode 555 would not stop it.
TEST(CarelessUse, TellsOutputsApartBeforeAnyFrame) {
    expect_careless_cases({
        // Outputs: told apart from the input and each other by file, checked before any frame.
        {"an output name longer than a file name may be",
         "",
         "$Q --contact-sheet s.png in.y4m $(printf 'x%.0s' {1..300}).y4m",
         1,
         {"the file name is 304 bytes long, more than the 255 a name may have in the folder"}},
        {"a contact sheet's name longer than a file name may be",
         "",
         "$Q --contact-sheet $(printf 'x%.0s' {1..300}).png in.y4m out.y4m",
         1,
         {"--contact-sheet ", "the file name is 304 bytes long"}},
        {"the output is the input",
         "",
         "$Q in.y4m in.y4m",
         2,
         {"the output in.y4m and the input in.y4m are one file: quenfel never writes over a file it reads"}},
        {"the output is the input spelt otherwise",
         "mkdir sub",
         "$Q in.y4m ./sub/../in.y4m",
         2,
         {"the output ./sub/../in.y4m and the input in.y4m are one file"}},
        {"the output is a hard link to the input",
         "ln in.y4m hard.y4m",
         "$Q in.y4m hard.y4m",
         2,
         {"the output hard.y4m and the input in.y4m are one file"}},
        {"the input is a symlink to the output",
         "ln -s in.y4m link.y4m",
         "$Q link.y4m in.y4m",
         2,
         {"the output in.y4m and the input link.y4m are one file"}},
        {"stdin comes from the output",
         "",
         "$Q --frames 30 - in.y4m < in.y4m",
         2,
         {"the output in.y4m and stdin are one file"}},
        {"stdout appends to the input",
         "",
         "$Q in.y4m - >> in.y4m",
         2,
         {"stdout and the input in.y4m are one file"}},
        {"the contact sheet is the input",
         "ln in.y4m in.png",
         "$Q --contact-sheet in.png in.y4m out.y4m",
         2,
         {"--contact-sheet in.png and the input in.y4m are one file"}},
        {"the contact sheet is the output",
         "",
         "$Q --contact-sheet out.png in.y4m out.png",
         2,
         {"--contact-sheet out.png and the output out.png are one file: each output needs one of its own"}},
        {"the contact sheet is the output spelt otherwise",
         "",
         "$Q --contact-sheet x.png in.y4m \"$PWD/x.png\"",
         2,
         {"--contact-sheet x.png and the output"}},
        {"the contact sheet named like a video",
         "",
         "$Q --contact-sheet in.y4m in.y4m out.y4m",
         2,
         {"--contact-sheet in.y4m: the contact sheet is a PNG picture: a name ending in .png expected"}},
        {"the contact sheet in a missing folder",
         "",
         "$Q --contact-sheet nope/s.png in.y4m out.y4m",
         1,
         {"--contact-sheet nope/s.png: the folder nope does not exist"}},
        {"the output in a missing folder",
         "",
         "$Q in.y4m nope/out.y4m",
         1,
         {"the output nope/out.y4m: the folder nope does not exist"}},
        {"the output under a file",
         "",
         "$Q in.y4m in.y4m/out.y4m",
         1,
         {"the output in.y4m/out.y4m: in.y4m is not a folder"}},
        {"the output in a folder closed to writing",
         "mkdir ro && printf old > ro/out.y4m && chmod 555 ro && "
         "{ [ \"$(id -u)\" != 0 ] || { mount --bind ro ro && mount -o remount,bind,ro ro; } || exit 77; }",
         "$Q in.y4m ro/out.y4m",
         1,
         {"the output ro/out.y4m: cannot create files in the folder ro"},
         {},
         "umount ro 2>/dev/null; chmod 755 ro"},
        {"the output is a folder", "mkdir sub", "$Q in.y4m sub", 1, {"sub", "Is a directory"}},
        {"replaced files keep their modes",
         "printf old > out.y4m; chmod 600 out.y4m; printf old > s.png; "
         "chmod 604 s.png",
         "$Q --contact-sheet s.png in.y4m out.y4m",
         0,
         {},
         {"out.y4m", "s.png"}},
        {"names as long as a name may be",
         "",
         "$Q --contact-sheet " + kSheetOf255 + " in.y4m " + kVideoOf255,
         0,
         {},
         {kVideoOf255, kSheetOf255}},
    });
}

// The plug-in beside the command lies outside the case's folder, where no snapshot watches it, so
// there the refusal is judged by status and message alone. Key 40 is refused because the 30 frames
// end at 29, and on a pipe the key editor needs --frames as the length cannot be found beforehand.
// 3000 bytes stop inside frame 0, which takes 9216: both p and p/q must then be gone, as that case
// lists nothing under left.
TEST(CarelessUse, TellsEveryFileReadFromTheOutputs) {
    expect_careless_cases({
        // Every file the run reads, told apart from the outputs as the input is.
        {"the output is the keys file",
         kKeys,
         "$Q --keys k.txt in.y4m k.txt",
         2,
         {"the output k.txt and --keys k.txt are one file: quenfel never writes over a file it reads"}},
        {"the output is the plug-in file",
         "cp \"$(dirname \"$Q\")/libquenfel.so\" p.so",
         "$Q --plugin ./p.so in.y4m p.so",
         2,
         {"the output p.so and --plugin ./p.so are one file"}},
        {"the output is the plug-in beside the command",
         "",
         "$Q in.y4m \"$(dirname \"$Q\")/libquenfel.so\"",
         2,
         {"libquenfel.so and the plug-in /", "are one file"}},
        {"the contact sheet is a link to the keys file",
         kKeys + "ln -s k.txt k.png",
         "$Q --keys k.txt --contact-sheet k.png in.y4m out.y4m",
         2,
         {"--contact-sheet k.png and --keys k.txt are one file"}},
        {"the keys file is a link to the output",
         kKeys + "cp k.txt out.y4m; ln -s out.y4m linked.txt",
         "$Q --keys linked.txt in.y4m out.y4m",
         2,
         {"the output out.y4m and --keys linked.txt are one file"}},
        {"stdout appends to the keys file",
         kKeys,
         "$Q --keys k.txt in.y4m - >> k.txt",
         2,
         {"stdout and --keys k.txt are one file"}},
        {"/dev/stdout appends to the input",
         "[ -L /dev/stdout ] || exit 77",
         "$Q in.y4m /dev/stdout >> in.y4m",
         2,
         {"the output /dev/stdout and the input in.y4m are one file"}},

        {"the key sheet is the input",
         "ln in.y4m in.png",
         "$Q --key-sheet in.png in.y4m",
         2,
         {"--key-sheet in.png and the input in.y4m are one file"}},
        {"the key sheet named like a video",
         "",
         "$Q --key-sheet k.y4m in.y4m",
         2,
         {"--key-sheet k.y4m: the key sheet is a PNG picture"}},
        {"the key sheet given an output as well",
         "",
         "$Q --key-sheet k.png in.y4m out.y4m",
         2,
         {"--key-sheet draws the keys and renders nothing: INPUT alone expected, got 2"}},
        {"the key sheet of keys past the end",
         "",
         "$Q --key 0:0,0,0,0 --key 40:1,1,1,1 --key-sheet k.png in.y4m",
         2,
         {"--key 40:1,1,1,1: frame 40 is past the clip's end: in.y4m has 30 frames"}},
        {"the key sheet of a rectangle key",
         "",
         "$Q --key 5:32x24+16+12 --key-sheet k.png in.y4m",
         0,
         {},
         {"k.png"}},

        {"the key editor beside a key sheet",
         "",
         "$Q --key-editor p --key-sheet k.png in.y4m",
         2,
         {"--key-editor and --key-sheet: the page chooses keys and renders nothing"}},
        {"the key editor beside the demo",
         "",
         "$Q --demo d --key-editor p",
         2,
         {"--demo and --key-editor: the demo renders its own clip"}},
        {"the key editor on a pipe of unknown length",
         "",
         "cat in.y4m | $Q --key-editor p -",
         2,
         {"--key-editor: stdin is a pipe, so its number of frames is unknown: give --frames N"}},
        {"the key editor's page is the input",
         "ln in.y4m index.html",
         "$Q --key-editor . index.html",
         2,
         {"--key-editor's ./index.html and the input index.html are one file"}},
        {"the key editor's folder is a file",
         "",
         "$Q --key-editor in.y4m in.y4m",
         1,
         {"--key-editor: in.y4m is not a folder"}},
        {"the key editor's clip ends early: the folders it made are gone",
         "",
         "head -c 3000 in.y4m | $Q --key-editor p/q --frames 30 -",
         1,
         {"stdin: frame 0: truncated"}},
        {"the key editor's page replaced, keeping its mode",
         kOnePixel + "mkdir p; printf old > p/index.html; chmod 640 p/index.html",
         "$Q --key-editor p one.y4m",
         0,
         {},
         {"p/index.html", "p/frames-*", "p/frames-*/frame-000000.jpg"}},
    });
}

// The written list names the link's target and not the link, so the link falls under the rule for
// untouched entries and has to keep its type and its target text. /dev/null is outside the folder,
// hence the -c test in the command. In the FIFO case the reader starts first in the background, as
// opening a FIFO for writing waits for one; the status is saved before wait overwrites $?, and
// wait lets cat finish before cmp reads got.
TEST(CarelessUse, WritesThroughLinksAndSpecialFiles) {
    expect_careless_cases({
        // Outputs through links and special files: a link stays a link and
        // its target is replaced; a device, a pipe or a descriptor is written in place.
        {"an output that is a link",
         "printf old > t.y4m; chmod 640 t.y4m; ln -s t.y4m l.y4m",
         "$Q in.y4m l.y4m && cmp in.y4m t.y4m",
         0,
         {},
         {"t.y4m"}},
        {"a chain of links, one relative in another folder",
         "mkdir sub; printf old > t.y4m; chmod 604 t.y4m; ln -s ../t.y4m sub/rel.y4m; ln -s sub/rel.y4m "
         "c.y4m",
         "$Q in.y4m c.y4m && cmp in.y4m t.y4m",
         0,
         {},
         {"t.y4m"}},
        {"a link to a file not there yet",
         "ln -s new.y4m l.y4m",
         "$Q in.y4m l.y4m && cmp in.y4m new.y4m",
         0,
         {},
         {"new.y4m"}},
        {"a link to a missing folder",
         "ln -s nope/new.y4m l.y4m",
         "$Q in.y4m l.y4m",
         1,
         {"the output l.y4m: the folder nope does not exist"}},
        {"the contact sheet through a link",
         "printf old > t.png; chmod 600 t.png; ln -s t.png s.png",
         "$Q --contact-sheet s.png in.y4m out.y4m",
         0,
         {},
         {"t.png", "out.y4m"}},
        {"links that loop",
         "ln -s loop1 loop2; ln -s loop2 loop1",
         "$Q in.y4m loop1",
         1,
         {"cannot open loop1 for writing: Too many levels of symbolic links"}},
        {"/dev/stdout into a file",
         "[ -L /dev/stdout ] || exit 77",
         "$Q in.y4m /dev/stdout > out.y4m && cmp in.y4m out.y4m && [ -L /dev/stdout ]",
         0,
         {},
         {"out.y4m"}},
        {"a link to stdout's descriptor",
         "ln -s /proc/self/fd/1 fd1",
         "$Q in.y4m fd1 > out.y4m && cmp in.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"/dev/null", "", "$Q in.y4m /dev/null && [ -c /dev/null ]", 0, {}},
        {"a FIFO",
         "mkfifo f",
         "cat f > got & $Q in.y4m f; status=$?; wait; cmp in.y4m got && exit $status",
         0,
         {},
         {"got"}},
    });
}

// /dev/zero has no line end and no file end, so the bound on a line, 4096 bytes, is what stops the
// reading. big.txt has short lines and 34000000 bytes, which gets past that bound and meets the
// one on the file, 33554432. Contents that are refused give 2; a read or load the system refuses
// gives 1.
TEST(CarelessUse, ReadsEveryFileWithinBounds) {
    expect_careless_cases({
        // Every file read within bounds, each refused with its reason.
        {"a device as the keys file",
         "",
         "$Q --keys /dev/zero in.y4m out.y4m",
         2,
         {"/dev/zero:1: the line is longer than 4096 bytes"}},
        {"a keys file past its size",
         "yes '# a comment, as a keys file may have' | head -c 34000000 > big.txt",
         "$Q --keys big.txt in.y4m out.y4m",
         2,
         {"big.txt:", ": the file goes on past 33554432 bytes (32 MiB)"}},
        {"a folder as the keys file",
         "",
         "$Q --keys . in.y4m out.y4m",
         1,
         {"--keys .: cannot read: Is a directory"}},
        {"a folder as the input", "mkdir sub", "$Q sub out.y4m", 1, {"sub: cannot read: Is a directory"}},
        {"a folder as the plug-in",
         "",
         "$Q --plugin . in.y4m out.y4m",
         1,
         {"cannot load the plug-in .:", "Is a directory"}},
    });
}

// The raw escape and bell bytes are listed as unsaid because a terminal would act on them; the
// message has to carry \x1b and \x07 spelt out. Columns count from 1: after the four characters of
// "5 1," the escape is at column 5. printf '%04000d' 7 makes 3999 zeros and a 7, with the x 4001
// bytes, and the 200 zeros under unsaid bound how much of it is shown. A leading EF BB BF is a
// byte-order mark, which is passed over.
TEST(CarelessUse, ShowsWhatIsWrongInItsMessages) {
    expect_careless_cases({
        // Messages that show what is wrong: printable, bounded, as typed.
        {"control characters in a keys file",
         "printf '0 0,0,0,0\\n5 1,\\033]0;x\\a,0,0\\n' > k.txt",
         "$Q --keys k.txt in.y4m out.y4m",
         2,
         {"k.txt:2: 5 1,\\x1b]0;x\\x07,0,0: the control character \\x1b at column 5"},
         {},
         "",
         {"\x1b", "\a"}},
        {"control characters in a name",
         "",
         "$Q in.y4m $'nope\\e[31m\\r/out.y4m'",
         1,
         {"the output nope\\x1b[31m\\r/out.y4m: the folder nope\\x1b[31m\\r does not exist"},
         {},
         "",
         {"\x1b", "\r"}},
        {"a long value cut with a mark",
         "",
         "$Q --size \"$(printf '%04000d' 7)x\" in.y4m out.y4m",
         2,
         {"--size 0000000000", "...(4001 bytes in all): WIDTHxHEIGHT expected"},
         {},
         "",
         {std::string(200, '0')}},
        {"a margin past every range, as typed",
         "",
         "$Q --end 99999999999999,0,0,0 in.y4m out.y4m",
         2,
         {"--end 99999999999999,0,0,0: the top margin 99999999999999 is outside"}},
        {"a keys file with a byte-order mark",
         "printf '\\xef\\xbb\\xbf0 0,0,0,0\\n29 4,4,8,8\\n' > k.txt",
         "$Q --keys k.txt in.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"a flag given a value",
         "",
         "$Q --quiet=no in.y4m out.y4m",
         2,
         {"--quiet=no: --quiet takes no value"}},
    });
}

// set -m matters: without job control bash starts background jobs with INT and QUIT ignored, and
// the command keeps an ignored signal ignored. ulimit -c 0 stops ABRT and SEGV from leaving a core
// file, which would count as left behind. The shell holds descriptor 3 open on the FIFO after
// three frames and a part, so the run waits for more and cannot finish before the signal.
TEST(CarelessUse, LeavesNoTemporaryFileOnASignal) {
    // The loop waits until a .part file exists, about 200 * 0.02 = 4 seconds at most, so the
    // signal comes when there is something to remove. The terminal case writes byte 3, which the
    // terminal made by script turns into an interrupt, and rules out 124, the status timeout gives
    // when the run hung. Status 143 is 128 + 15: TERM ended the run that HUP had not.
    expect_careless_cases({
        // A signal that ends the run leaves no temporary file, whichever it is;
        // one ignored when the command started stays ignored.
        {"each ending signal",
         "mkfifo feed",
         "set -m; ulimit -c 0; for sig in HUP INT QUIT TERM USR1 USR2 ALRM VTALRM PROF XCPU ABRT SEGV RTMIN; "
         "do "
         "  $Q --frames 30 feed out.y4m & pid=$!; exec 3> feed; head -c 30000 in.y4m >&3; "
         "  for i in $(seq 200); do ls -A | grep -q '\\.part$' && break; sleep 0.02; done; "
         "  kill -s $sig $pid; wait $pid; status=$?; exec 3>&-; "
         "  [ $status != 0 ] || { echo \"SIG$sig: status 0\" >&2; exit 1; }; "
         "done",
         0,
         {}},
        {"Ctrl-C on a terminal",
         "command -v script >/dev/null || exit 77; mkfifo feed",
         "exec 3<> feed; head -c 30000 in.y4m >&3; "
         "{ for i in $(seq 250); do ls -A | grep -q '\\.part$' && break; sleep 0.02; done; printf '\\003'; "
         "sleep 2; } | timeout 20 script -qec \"\\\"$Q\\\" --frames 30 feed out.y4m\" /dev/null > /dev/null; "
         "status=$?; exec 3>&-; [ $status != 0 ] && [ $status != 124 ]",
         0,
         {}},
        {"a hangup ignored as by nohup",
         "mkfifo feed",
         "(trap '' HUP; exec $Q --frames 30 feed out.y4m) & pid=$!; exec 3> feed; head -c 30000 in.y4m >&3; "
         "sleep 0.3; kill -HUP $pid; sleep 0.3; kill -0 $pid || exit 1; kill $pid; wait $pid; "
         "[ $? = 143 ]",
         0,
         {}},
    });
}

TEST(CarelessUse, RemovesEveryFileOfARunOnASignal) {
    // The folder frames-* gets a new name in each run, so old and new match the same pattern under
    // written and gone; counting folders and pictures in the command is what shows that the old
    // ones went. Folders closed during a run are opened again before the command ends, since the
    // second snapshot would otherwise report their changed mode. The wide frame has 3 * 1000 * 2 =
    // 6000 bytes and gets two pictures, one of them -full.
    expect_careless_cases({
        // Every file and folder of a run removed by a signal, however many; a
        // failure while the key editor's page is put in place leaves the old page whole.
        {"each ending signal while the key editor writes its page",
         "mkfifo feed; $Q --key-editor old in.y4m",
         "set -m; ulimit -c 0; for sig in HUP INT QUIT TERM USR1 ALRM XCPU ABRT SEGV RTMIN; do "
         "  for dir in new/page old; do "
         "    want=30; [ $dir = old ] && want=60; "
         "    $Q --key-editor $dir --frames 30 feed & pid=$!; exec 3> feed; head -c 30000 in.y4m >&3; "
         "    for i in $(seq 200); do [ \"$(find $dir -name 'frame-*.jpg' | wc -l)\" = $want ] && break; "
         "      sleep 0.02; done; "
         "    kill -s $sig $pid; wait $pid; status=$?; exec 3>&-; "
         "    [ $status != 0 ] || { echo \"SIG$sig: status 0\" >&2; exit 1; }; "
         "  done; "
         "done",
         0,
         {}},
        {"a rename refused as the key editor's page is put in place",
         kHasStrace + "$Q --key-editor p in.y4m",
         kStrace + "-e inject=rename,renameat,renameat2:error=EACCES $Q --key-editor p in.y4m",
         1,
         {"cannot rename the finished output to p/index.html: Permission denied"}},
        {"a write refused part way through the key editor's pictures",
         kHasStrace + "$Q --key-editor p in.y4m",
         kStrace + "-e inject=fsync:error=ENOSPC:when=5 $Q --key-editor p in.y4m",
         1,
         {"cannot write p/frames-", "/frame-000004.jpg: No space left on device"}},
        {"the key editor's page replaced: the old page's pictures go",
         kOnePixel + "$Q --key-editor p in.y4m",
         "$Q --key-editor p one.y4m && [ \"$(find p -name 'frame-*.jpg' | wc -l)\" = 1 ] && "
         "[ \"$(ls -d p/frames-* | wc -l)\" = 1 ]",
         0,
         {},
         {"p/index.html", "p/frames-*", "p/frames-*/frame-000000.jpg"},
         "",
         {},
         {},
         {"p/frames-*", "p/frames-*/frame-*.jpg"}},
        {"an earlier page's pictures beside it go, and nothing else it names",
         kOnePixel + "mkdir p; printf mine > p/frame-000001.jpg; printf old > p/frame-000000.jpg; "
                     "printf '{\"file\": \"frame-000000.jpg\"}, {\"file\": \"frame-000001.jpeg\"}, "
                     "{\"file\": \"../in.y4m\"}, {\"file\": \"frames-x/../../in.y4m\"}' > p/index.html",
         "$Q --key-editor p one.y4m && [ ! -e p/frame-000000.jpg ]",
         0,
         {},
         {"p/index.html", "p/frames-*", "p/frames-*/frame-000000.jpg"},
         "",
         {},
         {},
         {"p/frame-000000.jpg"}},
        {"the old page's pictures cannot be removed: the new page stands, they are named",
         kHasStrace + "$Q --key-editor p in.y4m",
         kStrace + "-e inject=unlink,unlinkat:error=EACCES $Q --key-editor p in.y4m && "
                   "[ \"$(ls -d p/frames-* | wc -l)\" = 2 ]",
         0,
         {"note: left behind, as they could not be removed: p/frames-"},
         {"p/index.html", "p/frames-*", "p/frames-*/frame-*.jpg"}},
        {"the key editor's folder closed to writing while it runs: what is left is named",
         kCanCloseFolders + "mkdir p; mkfifo feed",
         kClosedToWriting +
             "$Q --key-editor p --frames 30 feed & pid=$!; exec 3> feed; head -c 30000 in.y4m >&3; "
             "for i in $(seq 200); do [ \"$(find p -name 'frame-*.jpg' | wc -l)\" = 30 ] && break; sleep "
             "0.02; "
             "done; closed_to_writing p; tail -c +30001 in.y4m >&3; exec 3>&-; wait $pid; status=$?; "
             "closed_to_writing undo p; exit $status",
         1,
         {"cannot rename the finished output to p/index.html: ",
          "note: left behind, as they could not be removed: p/", " more"},
         {},
         "",
         {},
         {"p/.index.html.*.part", "p/frames-*", "p/frames-*/frame-*.jpg"}},
        {"a write refused in the demo: the folders it made are gone",
         kHasStrace,
         kStrace + "-e inject=fsync:error=ENOSPC $Q --demo d/e",
         1,
         {"cannot write d/e/demo.", ": No space left on device"}},
        {"a rename refused at the render's end: its temporary file goes",
         kHasStrace + "printf old > out.y4m",
         kStrace + "-e inject=rename,renameat,renameat2:error=EACCES $Q in.y4m out.y4m",
         1,
         {"cannot rename the finished output to out.y4m: Permission denied"},
         {},
         "",
         {"left behind"}},
        {"the output's folder closed to writing while the render runs: its temporary file is named",
         kCanCloseFolders + "mkdir d; printf old > d/out.y4m; mkfifo feed",
         kClosedToWriting +
             "$Q --frames 30 feed d/out.y4m & pid=$!; exec 3> feed; head -c 30000 in.y4m >&3; "
             "for i in $(seq 200); do ls -A d | grep -q '\\.part$' && break; sleep 0.02; done; "
             "closed_to_writing d; tail -c +30001 in.y4m >&3; exec 3>&-; wait $pid; status=$?; "
             "closed_to_writing undo d; exit $status",
         1,
         {"cannot rename the finished output to d/out.y4m: ",
          "note: left behind, as it could not be removed: d/.out.y4m."},
         {},
         "",
         {},
         {"d/.out.y4m.*.part"}},
        // The key editor's full-size pictures of a frame wider than its pictures.
        {"a wide frame's page replaced: its full-size pictures go with the rest",
         "{ printf 'YUV4MPEG2 W1000 H2 F25:1 C444\\nFRAME\\n'; head -c 6000 /dev/zero; } > wide.y4m; "
         "$Q --key-editor p wide.y4m",
         "$Q --key-editor p wide.y4m && [ \"$(find p -name 'frame-*.jpg' | wc -l)\" = 2 ] && "
         "[ \"$(ls -d p/frames-* | wc -l)\" = 1 ]",
         0,
         {},
         {"p/index.html", "p/frames-*", "p/frames-*/frame-000000.jpg", "p/frames-*/frame-000000-full.jpg"},
         "",
         {},
         {},
         {"p/frames-*", "p/frames-*/frame-*.jpg"}},
    });
}

// cmp asks for the same bytes, header included. The payloads follow the formats: 2x100 in 4:2:0 is
// 200 luma bytes and two 1x50 planes, 300 in all, and 100x1 mono is 100. Zero margins pass even
// under a 1x1 limit, while a margin of 1 under 2x2 is refused; unsaid keeps the message from
// blaming --start, which was not given.
TEST(CarelessUse, TakesFramesOfAnySize) {
    expect_careless_cases({
        // Frames: any size from 1 x 1 at identity with no options.
        {"a 1x1 clip", kOnePixel, "$Q one.y4m out.y4m && cmp one.y4m out.y4m", 0, {}, {"out.y4m"}},
        {"a 2x100 clip",
         "{ echo 'YUV4MPEG2 W2 H100 F25:1 C420jpeg'; printf 'FRAME\\n'; head -c 300 /dev/urandom; } > "
         "tall.y4m",
         "$Q tall.y4m out.y4m && cmp tall.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"a 100x1 clip",
         "{ echo 'YUV4MPEG2 W100 H1 F25:1 Cmono'; printf 'FRAME\\n'; head -c 100 /dev/urandom; } > w.y4m",
         "$Q w.y4m out.y4m && cmp w.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"zero margins where the limits leave none",
         kOnePixel,
         "$Q --limits 1x1 --start 0,0,0,0 one.y4m out.y4m && cmp one.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"a margin where the limits leave none",
         kOnePixel,
         "$Q --limits 2x2 --end 1,0,0,0 one.y4m out.y4m",
         2,
         {"--end 1,0,0,0: the top margin 1 does not fit", "--limits 2x2, leaves the margin sliders no room"},
         {},
         "",
         {"--start"}},
    });
}

// Frames count from 0, so 30 of them end at 29: --select 10:30 and key 30 are one past the end and
// refused, while a key at 29 passes. The length comes from the file, or from --frames for a pipe,
// and the message says which of them set it. Negative values are named as negative instead of
// being reported as text that cannot be parsed. CR before LF and empty lines are accepted in a
// keys file.
TEST(CarelessUse, CatchesWhatACarelessUserNeedsCaught) {
    expect_careless_cases({
        // What a careless user needs caught.
        {"--select past the end of a file",
         "",
         "$Q --select 10:30 in.y4m out.y4m",
         2,
         {"--select 10:30: in.y4m has 30 frames, numbered 0 to 29"}},
        {"--select past the end of a counted pipe",
         "",
         "cat in.y4m | $Q --frames 30 --select 40:50 - out.y4m",
         2,
         {"--select 40:50: --frames 30 gives 30 frames, numbered 0 to 29"}},
        {"a negative margin",
         "",
         "$Q --end 0,0,0,-0.5 in.y4m out.y4m",
         2,
         {"the right margin \"-0.5\" is negative: margins are measured inwards from each edge and cannot be "
          "negative"}},
        {"a negative frame number",
         "",
         "$Q --select -1:5 in.y4m out.y4m",
         2,
         {"--select -1:5: frame numbers cannot be negative"}},
        {"a negative size",
         "",
         "$Q --size 64x-48 in.y4m out.y4m",
         2,
         {"a width or height cannot be negative"}},
        {"a negative count",
         "",
         "cat in.y4m | $Q --frames -30 - out.y4m",
         2,
         {"--frames -30: a frame count cannot be negative"}},
        {"a key past the end of a counted pipe",
         "",
         "cat in.y4m | $Q --frames 30 --key 0:0,0,0,0 --key 30:2,2,2,2 - out.y4m",
         2,
         {"--key 30:2,2,2,2: frame 30 is past the clip's end: --frames 30 gives 30 frames, numbered 0 to "
          "29"}},
        {"a keys file written on Windows",
         "printf '# pan\\r\\n0 0,0,0,0\\r\\n\\r\\n29 4,4,8.5,8.5\\r\\n' > keys.txt",
         "$Q --keys keys.txt --ease in-out in.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
    });
}

// Columns in the messages count from 1: 0 0,0,0,0 has nine characters, so the carriage return
// after it is at column 10. 99999999999999999999 is more than 64 bits hold, and 2147483648 under
// unsaid catches a number cut down to one that was not typed.
TEST(CarelessUse, ReadsKeysFilesByOneGrammar) {
    // The keys that swap margins fit one by one, 40 of 48 rows and 55 of 64 columns, though the
    // largest top and bottom of different keys add up to 80; a check across keys would refuse a
    // valid path. Key 50 on an uncounted pipe is no error, since the length is known only at its
    // end: the run succeeds and leaves a note on stderr.
    expect_careless_cases({
        // A keys file read by one grammar: what editors save is read, the rest named as typed.
        {"a keys file as a text editor saves it",
         "printf '\\xef\\xbb\\xbf# keys\\r\\n\\t0\\t0,0,0,0  # whole \\r\\n\\r\\n29 32x24+16+12\\t\\r\\n' > "
         "k.txt",
         "$Q --keys k.txt in.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"a key typed with a no-break space",
         "printf '0\\xc2\\xa00,0,0,0\\n' > k.txt",
         "$Q --keys k.txt in.y4m out.y4m",
         2,
         {"k.txt:1: ", "(U+00A0, a no-break space) at column 2"}},
        {"a keys file whose lines end in CR alone",
         "printf '0 0,0,0,0\\r29 1,1,1,1\\r' > k.txt",
         "$Q --keys k.txt in.y4m out.y4m",
         2,
         {"k.txt:1: 0 0,0,0,0\\r29 1,1,1,1: a carriage return (\\r) inside the line (a line ends in LF or CR "
          "LF) at column 10"}},
        {"a keys file given twice",
         kKeys,
         "$Q --keys k.txt --keys k.txt in.y4m out.y4m",
         2,
         {"--keys k.txt: --keys given twice, first as --keys k.txt: give one keys file"},
         {},
         "",
         {"--key or with --keys"}},
        {"a frame number past every frame, as typed",
         "printf '99999999999999999999 0,0,0,0\\n' > k.txt",
         "$Q --keys k.txt in.y4m out.y4m",
         2,
         {"k.txt:1: frame 99999999999999999999 is past the last there can be"},
         {},
         "",
         {"2147483648"}},
        {"a rectangle past every frame, as typed",
         "printf '0 99999999999x10+0+0\\n' > k.txt",
         "$Q --keys k.txt in.y4m out.y4m",
         2,
         {"k.txt:1: 99999999999x10+0+0: the rectangle's width 99999999999 is outside the range 0 to 32768"},
         {},
         "",
         {"1000000001"}},
        {"keys that swap opposite margins close to the limit",
         "",
         "$Q --limits 64x48 --key 0:40,0,0,0 --key 10:0,40,0,55 --key 29:40,0,55,0 in.y4m out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"the video given as the keys file",
         "",
         "$Q --keys in.y4m in.y4m out.y4m",
         2,
         {"in.y4m:1: \"FRAME T,B,L,R\" expected"}},
        {"a key past the end of an uncounted pipe",
         "",
         "cat in.y4m | $Q --key 0:0,0,0,0 --key 50:12,9,16,12 - out.y4m",
         0,
         {"quenfel: note: stdin ended after frame 29, before --key 50:12,9,16,12: the path stopped short of "
          "it"},
         {"out.y4m"}},
        {"keys out of order",
         "",
         "cat in.y4m | $Q --key 10:1,1,1,1 --key 5:0,0,0,0 - out.y4m",
         2,
         {"--key 5:0,0,0,0: frame 5 does not come after the key before it, at frame 10"}},
        {"--help shows the way",
         "",
         "$Q --help >&2",
         0,
         {"Example:", "numbered from 0",
          "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of "
          "csv=p=0"}},
        {"--version names the plug-in file",
         "",
         "$Q --version >&2",
         0,
         {"quenfel ", "\nplug-in: /", "libquenfel.so"}},
    });
}

// in.y4m with frame 12's line "FRAMEjunk" (perl is in every Debian system).
const char *const kFrameJunk =
    "perl -0777 -pe '$n = 0; s/FRAME\\n/++$n == 13 ? \"FRAMEjunk\\n\" : \"FRAME\\n\"/ge' in.y4m > junk.y4m";

// --range 2:5 needs no frame after 5, yet the rest is still read, so a clip that is too long, too
// short, cut or malformed fails the run. Frames count from 0: --frames 20 is exceeded by frame 20,
// the 21st, and the 13th FRAME line belongs to frame 12. Cutting 100 bytes leaves 9216 - 100 =
// 9116 of the last frame.
TEST(CarelessUse, NoClipCutShort) {
    // For the read errors the unsaid parts matter most: a count that took the failure for the
    // file's end would give a shorter clip, and key 29 would then be blamed for being past it.
    expect_careless_cases({
        // No clip cut short: every mode holds the clip to its count, and a file whole.
        {"the key editor on a pipe longer than --frames",
         "",
         "cat in.y4m | $Q --key-editor p --frames 20 -",
         1,
         {"stdin: frame 20: more frames than --frames 20"}},
        {"the key sheet on a pipe longer than --frames",
         "",
         "cat in.y4m | $Q --key-sheet s.png --frames 20 -",
         1,
         {"stdin: frame 20: more frames than --frames 20"}},
        {"a part of a pipe longer than --frames",
         "",
         "cat in.y4m | $Q --range 2:5 --frames 20 - out.y4m",
         1,
         {"stdin: frame 20: more frames than --frames 20"}},
        {"a part of a pipe shorter than --frames",
         "",
         "cat in.y4m | $Q --range 2:5 --frames 40 - out.y4m",
         1,
         {"stdin: ended after 30 frames; --frames said 40"}},
        {"the key sheet of a pipe of --frames",
         "",
         "cat in.y4m | $Q --key-sheet s.png --frames 30 -",
         0,
         {},
         {"s.png"}},
        {"a part of a pipe of --frames",
         "",
         "cat in.y4m | $Q --range 2:5 --frames 30 - out.y4m",
         0,
         {},
         {"out.y4m"}},
        {"the key editor on a file cut in its last frame",
         "head -c -100 in.y4m > cut.y4m",
         "$Q --key-editor p cut.y4m",
         1,
         {"cut.y4m: frame 29: truncated: 9116 of 9216 bytes"}},
        {"the key sheet of a file cut in its last frame",
         "head -c -100 in.y4m > cut.y4m",
         "$Q --key-sheet s.png cut.y4m",
         1,
         {"cut.y4m: frame 29: truncated: 9116 of 9216 bytes"}},
        {"a part of a file cut in its last frame",
         "head -c -100 in.y4m > cut.y4m",
         "$Q --range 0:5 cut.y4m out.y4m",
         1,
         {"cut.y4m: frame 29: truncated: 9116 of 9216 bytes"}},
        {"the key editor on a file with bytes after its frames",
         "{ cat in.y4m; printf 'FRA'; } > more.y4m",
         "$Q --key-editor p more.y4m",
         1,
         {"more.y4m: frame 30: truncated: the stream ends inside the FRAME marker"}},
        // A frame line that is not one ("FRAMEjunk") ends every mode there, as a render.
        {"the key editor on a file with a malformed frame line",
         kFrameJunk,
         "$Q --key-editor p junk.y4m",
         1,
         {"junk.y4m: frame 12: malformed: FRAME marker expected"}},
        {"the key sheet of a file with a malformed frame line",
         kFrameJunk,
         "$Q --key-sheet s.png junk.y4m",
         1,
         {"junk.y4m: frame 12: malformed: FRAME marker expected"}},
        {"a part before a malformed frame line",
         kFrameJunk,
         "$Q --range 0:5 junk.y4m out.y4m",
         1,
         {"junk.y4m: frame 12: malformed: FRAME marker expected"}},
        {"a read error while the key editor counts frames",
         kStraceHere,
         kReadErrors + "$Q --key-editor p in.y4m",
         1,
         {"in.y4m: frame ", ": read error: Input/output error"}},
        {"a read error while the key sheet counts frames",
         kStraceHere,
         kReadErrors + "$Q --key 0:0,0,0,0 --key 29:3,3,4,4 --key-sheet s.png in.y4m",
         1,
         {"in.y4m: frame ", ": read error: Input/output error"},
         {},
         "",
         {"past the clip's end"}},
        {"a read error while a part counts frames",
         kStraceHere,
         kReadErrors + "$Q --range 0:5 in.y4m out.y4m",
         1,
         {"in.y4m: frame ", ": read error: Input/output error"}},
        {"a read error while a render counts frames",
         kStraceHere,
         kReadErrors + "$Q in.y4m out.y4m",
         1,
         {"in.y4m: frame ", ": read error: Input/output error"},
         {},
         "",
         {"more frames than"}},
        {"a part of a path ends where it was asked to",
         "",
         "$Q --key 0:0,0,0,0 --key 29:3,3,4,4 --range 0:5 in.y4m out.y4m",
         0,
         {},
         {"out.y4m"},
         "",
         {"ended after", "stopped short"}},
        {"the key sheet beside --range",
         "",
         "$Q --key-sheet s.png --range 0:5 in.y4m",
         2,
         {"--key-sheet and --range: the sheet draws the keys and renders nothing; give --range in a run "
          "without --key-sheet"}},
        {"the key sheet beside a contact sheet",
         "",
         "$Q --key-sheet s.png --contact-sheet c.png in.y4m",
         2,
         {"--key-sheet and --contact-sheet: the sheet draws the keys and renders nothing"}},
        {"the key sheet beside --output-format",
         "",
         "$Q --key-sheet s.png --output-format 420jpeg in.y4m",
         2,
         {"--key-sheet and --output-format: the sheet draws the keys and renders nothing"}},
    });
}

// Bytes above ASCII have to reach the file system and the message unchanged, unlike control
// characters, which messages spell out. The second case compares the entire line, from "quenfel:"
// to its newline. The replaced file keeps mode 640, as it would under an ASCII name.
TEST(CarelessUse, ReadsNamesOutsideAscii) {
    expect_careless_cases({
        // Names outside ASCII, read, replaced and refused as typed (tests/cli/wine-file-names on Windows).
        {"a Japanese name read and replaced",
         "cp in.y4m 入力動画.y4m; printf old > 出力.y4m; chmod 640 出力.y4m",
         "$Q 入力動画.y4m 出力.y4m && cmp in.y4m 出力.y4m",
         0,
         {},
         {"出力.y4m"}},
        {"a missing Japanese name",
         "",
         "$Q 無い.y4m 出力.y4m",
         1,
         {"quenfel: cannot open 無い.y4m: No such file or directory\n"}},
    });
}

TEST(CarelessUse, EndsVideoFilesWhollyWhenFfmpegFails) {
    // Video files through ffmpeg: without it, a file it cannot read or write,
    // a child or the command ended mid-run: no output, and no child left.
    const std::string clip =
        "command -v ffmpeg >/dev/null || exit 77; ffmpeg -v error -f lavfi -i "
        "testsrc2=size=64x48:rate=25:duration=1 "
        "-f lavfi -i sine=duration=1 -c:v libx264 -pix_fmt yuv420p -c:a aac in.mp4; ";
    // 40 seconds at 25 frames are 1000 frames of 640x360, so that the run is still at work when
    // the signal arrives.
    const std::string long_clip =
        "command -v ffmpeg >/dev/null || exit 77; ffmpeg -v error -f lavfi -i "
        "testsrc2=size=640x360:rate=25:duration=40 "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p in.mp4; ";
    // Runs the command in the background on the long clip until the output
    // has bytes, then does $1 to it; fails when a child outlives it.
    const std::string mid_run =
        "set -m; $Q --quiet \"$PWD/in.mp4\" \"$PWD/out.mp4\" & pid=$!; "
        "for i in $(seq 500); do find . -name '.out.mp4.*.part' -size +0 | grep -q . && break; sleep 0.02; "
        "done; ";
    // The pattern is the absolute path, which belongs to this case's folder, so ffmpeg processes
    // of other tests are not taken for children. It also matches the command itself, whose
    // arguments hold that path. The pause gives killed processes time to vanish.
    const std::string no_child_left =
        "sleep 0.2; if pgrep -f -- \"$PWD/in.mp4\" >/dev/null; then echo 'a child is left' >&2; exit 1; fi; ";
    // A Matroska clip, whose frames are counted by a second decoder before
    // the render; $1 is done to the run while that counter runs.
    const std::string long_mkv =
        "command -v ffmpeg >/dev/null || exit 77; ffmpeg -v error -f lavfi -i "
        "testsrc2=size=1280x720:rate=25:duration=60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p in.mkv; ";
    // Tells the counter from the render's decoder by its scale=8:8 filter. Writing [s]cale keeps
    // the pattern from matching a shell whose command line merely contains this text. The wait
    // sleeps at most 500 * 0.01 = 5 seconds in all.
    const std::string while_counting =
        "set -m; $Q --quiet \"$PWD/in.mkv\" \"$PWD/out.mp4\" & pid=$!; "
        "for i in $(seq 500); do pgrep -f -- \"file:$PWD/in.mkv .*[s]cale=8:8\" >/dev/null && break; sleep "
        "0.01; done; ";
    const std::string no_counter_left =
        "sleep 0.2; if pgrep -f -- \"$PWD/in.mkv\" >/dev/null; then echo 'a child is left' >&2; exit 1; fi; ";
    // The decoder is picked by its -map and -vf options, the encoder by the temporary output
    // .out.mp4, and 130 is 128 + 2, INT. A flag such as -an takes no value, so the word after it
    // would be read by ffmpeg as a file to write. 4:2:0 halves both sides, so 321x179 is refused
    // with its even neighbours 320x178 and 322x180 on offer. PATH=/nonexistent hides ffmpeg while
    // $Q still starts, being a path.
    expect_careless_cases({
        {"an interrupt while the frames are counted",
         long_mkv,
         while_counting + "kill -INT $pid; wait $pid; status=$?; " + no_counter_left + "[ $status = 130 ]",
         0,
         {}},
        {"the counter killed",
         long_mkv,
         while_counting + "pkill -KILL -f -- \"file:$PWD/in.mkv .*[s]cale=8:8\"; wait $pid; status=$?; " +
             no_counter_left + "exit $status",
         1,
         {"in.mkv: ffmpeg: ended by signal 9"}},
        {"ffmpeg missing, reading",
         clip,
         "PATH=/nonexistent \"$Q\" in.mp4 out.mp4",
         1,
         {"reading in.mp4 needs ffmpeg, not found on PATH: install it, on Debian `apt install ffmpeg`"}},
        {"ffmpeg missing, writing",
         "",
         "PATH=/nonexistent \"$Q\" in.y4m out.mp4",
         1,
         {"writing out.mp4 needs ffmpeg, not found on PATH"}},
        {"a file ffmpeg cannot read",
         "printf 'no video' > bad.mp4",
         "$Q bad.mp4 out.mp4",
         1,
         {"bad.mp4: ffprobe: ", "Invalid data found"},
         {},
         "",
         {"file:", " @ 0x"}},
        {"an encoder ffmpeg does not have",
         "",
         "$Q --encoder-arg -c:v --encoder-arg no_such_codec in.y4m out.mp4",
         1,
         {"writing out.mp4: ffmpeg: Unknown encoder 'no_such_codec'"}},
        // Encoder options that ffmpeg would read as another file to write, the input among them.
        {"an encoder option that names the input",
         clip,
         "$Q --encoder-arg in.mp4 in.mp4 out.mp4",
         2,
         {"--encoder-arg in.mp4: ffmpeg would take it for another file to write"}},
        {"an encoder option's value after a flag",
         clip,
         "$Q --encoder-arg -an --encoder-arg copy.mkv in.mp4 out.mp4",
         2,
         {"--encoder-arg copy.mkv: ffmpeg would take it for another file to write"}},
        {"an encoder option's value that names the input",
         clip,
         "$Q --encoder-arg -progress --encoder-arg in.mp4 in.mp4 out.mp4",
         2,
         {"--encoder-arg in.mp4: in.mp4 may be a file, which ffmpeg or a filter could write over"}},
        {"a file from the root inside an encoder option's value",
         clip,
         "$Q --encoder-arg -x264-params --encoder-arg pass=1:stats=/tmp/x264.stats in.mp4 out.mp4",
         2,
         {"/tmp/x264.stats may be a file"}},
        {"a word after a flag that takes no value",
         clip,
         "$Q --encoder-arg -bitexact --encoder-arg stray.mp4 in.mp4 out.mp4",
         2,
         {"--encoder-arg stray.mp4: ffmpeg would take it for another file to write"}},
        {"an encoder option without its value",
         "",
         "$Q --encoder-arg -crf in.y4m out.mp4",
         2,
         {"--encoder-arg -crf: the option takes a value"}},
        {"an odd size into H.264 4:2:0",
         "",
         "$Q --size 321x179 in.y4m odd.mp4",
         2,
         {"--size 321x179: the output odd.mp4 is H.264 4:2:0, which takes frames of an even width and "
          "height: "
          "give --size 320x178 or 322x180, or write .webm"}},
        {"a format quenfel does not write", "", "$Q in.y4m out.avi", 2, {"out.avi: quenfel writes y4m, or"}},
        {"encoder options for a y4m output",
         "",
         "$Q --encoder-arg -crf in.y4m out.y4m",
         2,
         {"--encoder-arg: the output out.y4m is y4m"}},
        {"an interrupt mid-run",
         long_clip,
         mid_run + "kill -INT $pid; wait $pid; status=$?; " + no_child_left + "[ $status = 130 ]",
         0,
         {}},
        {"the decoder killed mid-run",
         long_clip,
         mid_run + "pkill -KILL -f -- \"file:$PWD/in.mp4 -map 0:v:0 -vf\"; wait $pid; status=$?; " +
             no_child_left + "exit $status",
         1,
         {"in.mp4: ffmpeg: ended by signal 9"}},
        {"the encoder killed mid-run",
         long_clip,
         mid_run + "pkill -KILL -f -- \"file:$PWD/.out.mp4\"; wait $pid; status=$?; " + no_child_left +
             "exit $status",
         1,
         {"writing ", "out.mp4: ffmpeg: ended by signal 9"}},
    });
}

TEST(CarelessUse, SaysMessagesOnALineOfTheirOwn) {
    // A carriage return, 60 spaces and another carriage return wipe the progress line before the
    // message is printed over it.
    const std::string progress_cleared = "\r" + std::string(60, ' ') + "\rquenfel: ";
    // script gives the command a terminal, -e hands its status on, and >&2 moves the terminal's
    // output to where the message is checked. --frames 29 on 30 frames puts the failure at the
    // end, after progress has been shown.
    expect_careless_cases({
        // Messages on a line of their own, after the progress line (stderr a terminal).
        {"a failure after the progress line",
         "command -v script >/dev/null || exit 77",
         "script -qec 'cat in.y4m | \"$Q\" --frames 29 - out.y4m' /dev/null >&2",
         1,
         {progress_cleared + "stdin: frame 29: more frames than --frames 29"}},
    });
}

}  // namespace
