// The built command against careless and hostile uses, one table. For each
// case: the exit status, parts of the message, and the folder afterwards:
// nothing left behind (no temporary file), every file that was there the same
// bytes and mode, but for what a run that succeeds writes, where a file it
// replaces keeps its mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "tests/cli/cli_test_support.h"

namespace {

namespace fs = std::filesystem;

// One row of the table, filled by position. The members from `written` on have defaults, so a row
// may stop after `message`; a row that needs a later one must spell out those before it, if only
// as {} or "".
struct CarelessCase {
    // Put into each failure message and the skip notice, as all cases share one TEST and nothing
    // else tells them apart.
    const char *name;
    // Shell lines run first in a folder that holds in.y4m (64x48 4:4:4, 30
    // frames of noise); exit status 77 skips the case where it cannot be set up.
    std::string setup;
    // The status checked is that of the whole line, so a command followed by "&& cmp ..." also
    // fails its case when the bytes differ.
    std::string command;  // a bash line run in that folder; $Q is the command
    // Compared exactly: a case that expects 2 fails on 1, so the kind of failure is tested and not
    // just that there was one.
    int status;
    // Each part may stand anywhere in stderr and the order is not checked. An empty list checks
    // nothing about the message.
    std::vector<std::string> message;       // parts of stderr
    // Paths relative to the folder, spelt as snapshot() spells its keys. The list counts only when
    // the run exits with 0; after a failure these files must be unchanged or absent like the rest.
    std::vector<std::string> written = {};  // what the run writes, when it succeeds
    std::string teardown = "";              // after the check
    std::vector<std::string> unsaid = {};   // what the message must not name
};

// Every entry below the folder: its kind, mode, and bytes or link target.
std::map<std::string, std::string> snapshot(const std::string &dir) {
    // Keyed by relative path, so two snapshots of one folder can be compared entry by entry, in
    // both directions.
    std::map<std::string, std::string> entries;
    // The iterator lists symlinks but does not descend through those that lead to folders, so the
    // walk stays below dir.
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        // lstat and not stat: a symlink is recorded with its own mode, so replacing it by a
        // regular file shows up as a change.
        lstat(e.path().c_str(), &st);
        // The mode goes first, in decimal and with the file type bits: a regular file of mode 600
        // holding "old" becomes "33152:old". A folder has nothing after the colon, since its
        // contents are entries of their own.
        const std::string what = std::to_string(st.st_mode) + ":" +
                                 (e.is_symlink()        ? fs::read_symlink(e.path()).string()
                                  : e.is_regular_file() ? read_file(e.path().string())
                                                        : std::string());
        // The key is relative, such as "full/out.y4m", because the scratch folder's own name
        // differs from run to run.
        entries[fs::relative(e.path(), dir).string()] = what;
    }
    return entries;
}

// Cuts at the first colon. The decimal mode before it holds none, so colons in the file's bytes do
// no harm: "33152:a:b" gives "33152".
std::string mode_of(const std::string &entry) { return entry.substr(0, entry.find(':')); }

// Small clips made in the case's setup.
const std::string kOnePixel = "printf 'YUV4MPEG2 W1 H1 F25:1 C444\\nFRAME\\nabc' > one.y4m; ";
// 251 letters and a four-character ending make 255 bytes, the longest file name Linux allows. A
// temporary name made by adding even one character to either would be refused.
const std::string kVideoOf255 = std::string(251, 'v') + ".y4m", kSheetOf255 = std::string(251, 's') + ".png";

// A run whose buffers cannot all be had: the address space capped natively;
// in the sanitizer build, which reserves much address space for itself, the
// largest block it hands out.
#if defined(__SANITIZE_ADDRESS__)
const std::string kMemoryCap =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:"
    "max_allocation_size_mb=64";
#else
// 384 MiB of address space. The case puts this text after "env", which has to work for both forms:
// here env starts prlimit, which starts the command, and in the other branch env sets the variable
// itself.
const std::string kMemoryCap = "prlimit --as=402653184";
#endif

// Each case gets a folder of its own and goes through setup, a snapshot, the run, a second
// snapshot and teardown; then the status, the message and the two snapshots are compared. Most
// checks are EXPECT, so one bad case does not hide the next; the ASSERTs stop the whole table.
TEST(CarelessUse, IsRefusedOrSurvivedAndLeavesTheFilesAsTheyWere) {
    // What stderr must hold when an error follows a progress line on a terminal: back to the
    // line's start, 60 blanks over the old text, back again, then the message. The last case
    // appends its own text, so the two must be adjacent.
    const std::string progress_cleared = "\r" + std::string(60, ' ') + "\rquenfel: ";
    // Only stderr is captured, so cases that check the text of --help or --version send stdout
    // there with ">&2". A pipeline's status is that of its last command, so the case that pipes
    // into head exits with PIPESTATUS[0] to report the status of $Q instead. Cases that mount
    // something unmount it in their teardown, and their setup exits with 77 where mounting is not
    // permitted.
    const CarelessCase cases[] = {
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

        // Outputs: told apart from the input and each other by file, checked before any frame.
        {"the output is the input",
         "",
         "$Q in.y4m in.y4m",
         2,
         {"the output in.y4m and the input in.y4m are one file: quenfel never writes over its input"}},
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

        // Messages on a line of their own, after the progress line (stderr a terminal).
        {"a failure after the progress line",
         "command -v script >/dev/null || exit 77",
         "script -qec 'cat in.y4m | \"$Q\" --frames 29 - out.y4m' /dev/null >&2",
         1,
         {progress_cleared + "stdin: frame 29: more frames than --frames 29"}},
    };
    for (const CarelessCase &c : cases) {
        // Made anew for each case and removed at the end of the iteration, also on `continue` or a
        // failed ASSERT, so no case sees another's files.
        ScratchDir dir;
        // A frame is 64 * 48 * 3 = 9216 bytes, so 30 of them take about 276 KB. That is more than
        // the 64 KiB disk and the 100 KiB file-size limit of the resource cases, so writing a full
        // copy must fail there. The fixed seed makes the bytes the same on each run.
        write_file(dir.file("in.y4m"), noise_clip(64, 48, "444", 30, 7));
        // Prefixed to each shell line, as run_shell starts a new shell that knows nothing of an
        // earlier cd. If the cd fails the line ends there, so no setup or command can touch the
        // directory the tests were started from.
        const std::string here = "cd " + shell_quote(dir.path) + " || exit 1; ";
        // With an empty setup only the cd runs, which gives status 0. $Q is not set yet, so a
        // setup cannot use the command.
        const RunResult setup = run_shell(here + c.setup);
        // Tested before the ASSERT below, which would take 77 for a broken setup.
        if (setup.status == 77) {
            // Printed and passed over, not GTEST_SKIP, which would leave the function and drop the
            // remaining cases too.
            std::printf("skipped: %s (cannot be set up here)\n", c.name);
            continue;
        }
        // A setup that failed halfway would make the later checks meaningless, so the test stops
        // here.
        ASSERT_EQ(setup.status, 0) << c.name << ": " << setup.err;
        // Taken after the setup, so the files it made count as files that were there and must
        // survive the run.
        const std::map<std::string, std::string> before = snapshot(dir.path);
        // Q is exported, not just set: the case that goes through `script` has "$Q" in single
        // quotes, to be expanded by the inner shell that script starts.
        const RunResult r = run_shell(here + "export Q=" + shell_quote(quenfel_command()) + "; " + c.command);
        // Taken before the teardown, because unmounting a small disk would hide the files on it
        // and make them look deleted.
        const std::map<std::string, std::string> after = snapshot(dir.path);
        // Has to come before the folder is removed, which a mount or a folder closed to writing
        // would hinder. It also precedes the ASSERTs below, so a failing case is still unmounted.
        // The status is ignored: the read-only case, for one, calls umount even where nothing was
        // mounted.
        run_shell(here + c.teardown);

        // The captured stderr is added to the failure text, since the status alone seldom tells
        // what went wrong.
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        for (const std::string &part : c.message)
            EXPECT_NE(r.err.find(part), std::string::npos) << c.name << ": " << r.err;
        // Catches a message that blames the wrong option: when only --end was given, the text must
        // not name --start.
        for (const std::string &part : c.unsaid)
            EXPECT_EQ(r.err.find(part), std::string::npos) << c.name << ": " << r.err;
        // Taken from the actual status, not the expected one: a run that fails unexpectedly gets
        // no allowance for changed files.
        const bool wrote = r.status == 0;
        // First direction: whatever was there before must still be there, unchanged unless the
        // case lists it as written.
        for (const auto &[path, was] : before) {
            // True for a file that existed and that a successful run was meant to write, such as
            // out.y4m with mode 600 in the case on kept modes.
            const bool replaced =
                wrote && std::find(c.written.begin(), c.written.end(), path) != c.written.end();
            const auto now = after.find(path);
            // ASSERT and not EXPECT, because the lines below dereference `now`, which must not be
            // the end iterator.
            ASSERT_NE(now, after.end()) << c.name << ": " << path << " is gone";
            // For a replaced file only the mode is compared, as its bytes are meant to be new. The
            // other branch compares mode and bytes together, through EXPECT_TRUE, so a failure
            // does not print whole video files as EXPECT_EQ would.
            if (replaced)
                EXPECT_EQ(mode_of(now->second), mode_of(was)) << c.name << ": the mode of " << path;
            else
                EXPECT_TRUE(now->second == was) << c.name << ": " << path << " changed";
        }
        // Second direction: an entry that is new must be one the case lists. This is what finds a
        // temporary file left behind, after a success as well as after a failure.
        for (const auto &[path, is] : after) {
            const bool expected =
                wrote && std::find(c.written.begin(), c.written.end(), path) != c.written.end();
            // An entry from before passes here whatever its contents, as the loop above has
            // already compared it.
            EXPECT_TRUE(before.count(path) || expected) << c.name << ": " << path << " left behind";
        }
        // The loop above permits the listed files but does not demand them, so their presence is
        // checked here. After a failed run the check passes without looking.
        for (const std::string &path : c.written)
            EXPECT_TRUE(!wrote || after.count(path)) << c.name << ": no " << path;
    }
}

}  // namespace
