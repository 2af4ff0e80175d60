// Output that is never left half-written: a file is written under a temporary
// name in its own directory and renamed into place only when complete; every
// failed write (a full disk, a closed pipe) is an error.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// A path that a signal ending the run removes (see remove_on_signal).
struct SignalRemoval;

struct OutputFile {
    std::string name;        // for messages: the path as shown, or "stdout"
    std::string final_path;  // the file replaced when done; empty when written in place
    std::string temp_path;   // removed unless committed; final_path itself for a new file
    FILE *file = nullptr;
    SignalRemoval *on_signal = nullptr;  // temp_path's entry
};

// Handles SIGPIPE as a failed write, and removes unfinished temporary files
// when the command is interrupted.
void install_output_signal_handlers();

// Notes a file or an empty folder for the signal handler to remove, however
// many there are: files first, then folders, the deepest first. Safe to call
// while a handler may run on another thread; only this call allocates.
SignalRemoval *remove_on_signal(const std::string &path, bool folder);
// The path stays when a signal ends the run (nullptr: nothing to do).
void keep_on_signal(SignalRemoval *entry);

// Signals that end the run wait while the run puts its outputs in place, so
// that a signal finds either none of them in place or all of them. A thread
// started while they are held holds them for good: the command starts its
// threads so, and a signal sent to the process then reaches the command's
// own thread, where it waits. (A fault at an instruction is never held.)
struct EndingSignalsHeld {
#ifndef _WIN32
    sigset_t before;
#endif
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld &) = delete;
    EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;
};

// A file or folder a failed run could not remove, for the note that names
// it after the run's message (left_behind_note).
void note_left_behind(const std::string &path, const std::string &reason);
// "" when everything went, else a line naming what is left.
std::string left_behind_note();

// How messages name the output at `path`: the path, or "stdout" for "-".
std::string output_name(const std::string &path);

// Creates the folder `prefix` followed by a suffix no other run has at the
// same time (letters and digits; on Windows the process's number and a
// count), noted for removal by a signal (*on_signal); returns its path.
std::string create_run_folder(const std::string &prefix, SignalRemoval **on_signal);

// The folders a run made for its outputs, outermost first: removed again,
// deepest first and while empty, unless the run succeeded (kept); a signal
// that ends the run removes them too.
struct MadeFolder {
    std::string path;
    SignalRemoval *on_signal;
};
struct MadeFolders {
    std::vector<MadeFolder> made;
    bool kept = false;
    ~MadeFolders();
};
// Makes the folder `dir` and those above it that are missing, noting each
// it made in *made; `what` names it in messages ("--demo").
void make_folders(const std::string &dir, const std::string &what, MadeFolders *made);

// "-" is stdout; where else the bytes go, see output_target.
void open_output(const std::string &path, OutputFile *out);
// Creates `path`, which must not exist yet, and writes it under its own
// name: for a folder the run made for itself, which nothing names before
// the run puts a file that does in place. Removed unless committed.
void open_new_output(const std::string &path, OutputFile *out);
// `part` names what is being written in the message of a failure ("frame 12").
void write_output(OutputFile *out, const void *data, size_t size, const std::string &part = "");
// Flushes and closes; throws if anything failed to reach the file. Nothing is
// renamed yet.
void close_output(OutputFile *out);
// Moves a closed temporary file onto its final name; a new file is kept.
void commit_output(OutputFile *out);
// Closes if open and removes the temporary file; for paths of failure. A
// file that cannot be removed is noted (note_left_behind).
void abandon_output(OutputFile *out);

// Removes an unfinished output however the run ends, unless it was committed.
struct OutputGuard {
    OutputFile *file;
    ~OutputGuard() { abandon_output(file); }
};
