// Small y4m clips for whole runs of the quenfel command: a few frames each,
// in every layout the command reads, a clip longer than the key editor's
// pictures, one that ends in a partial frame and one of no frames, so that
// a run costs milliseconds, never a real frame size's work.
#pragma once

#include <string>

const int kSmallClips = 10;

// Clip n's bytes (n modulo kSmallClips), as its file holds them.
const std::string &small_clip_bytes(int n);

// The path of clip n's file, in a folder of the clips' own inside the
// private folder; every clip file is written on first use.
std::string small_clip_path(int n);

// Writes again every clip file that a run changed or removed (no run should:
// they are its input) and removes what a run put beside them, so that each
// input starts from the same clips.
void restore_small_clips();
