// The key editor: a page for choosing a path's keys by drawing them on the
// clip's own frames. The command writes the page and frames for it; the page
// itself (page.html, built into the command) draws, plays the path and saves
// the keys file that --keys reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/clip_source.h"
#include "cli/options.h"

// The most frames the page gets pictures of, and the widest picture.
const int kEditorPictures = 120;
const int kEditorPictureMostW = 960;
// The most frames it gets full-size pictures of, when the frame is wider.
const int kEditorFullSizePictures = 24;

// The page's pictures of a w x h frame: at most kEditorPictureMostW wide,
// of the frame's shape, at least one pixel each way.
void editor_picture_size(int w, int h, int *picture_w, int *picture_h);

// "frame-000024.jpg": the picture of frame n, in the pictures' folder.
std::string editor_picture_name(int64_t n);
// "frame-000024-full.jpg": frame n at its own size.
std::string editor_full_size_name(int64_t n);

// `text` as a JSON string, quotes included, safe inside a script element:
// every character as it is, controls, < > & and the line separators as \u
// escapes, and a byte that is not UTF-8 as a lone surrogate U+DC80 to U+DCFF,
// so that the page has a file's name itself, byte for byte.
std::string json_string(const std::string &text);

// What the page knows of the clip and the options, as its JSON.
struct EditorClip {
    std::string input;  // INPUT as typed
    int width = 0, height = 0;
    int64_t frames = 0;
    int64_t rate_num = 25, rate_den = 1;
    std::vector<int64_t> pictures;   // frames with a picture, rising
    std::vector<int64_t> full_size;  // frames with a full-size picture too, rising
    std::string pictures_folder;     // theirs, in the page's folder; "" for the page's folder itself
    int picture_w = 0, picture_h = 0;
    int out_w = 0, out_h = 0;
    Ease ease = Ease::linear;
    std::vector<PathKey> keys;  // margins, frames rising
    std::string keys_file;      // the keys file's name
    std::string output;         // the output the page's command line suggests
};
std::string editor_clip_json(const EditorClip &clip);
// The page's link to clip.pictures[k]: "frames-Ab12Cd/frame-000024.jpg".
std::string editor_picture_file(const EditorClip &clip, size_t k);

// The page with the clip's JSON in it.
std::string editor_page(const EditorClip &clip);

// Frames per second from a y4m header's F tag ("F30000:1001"); 25:1 where
// it is missing or says nothing usable.
void frame_rate_of(const std::string &tag, int64_t *num, int64_t *den);

// Writes o.key_editor's index.html and, in a new folder beside it, the
// pictures, every file checked first; the page is put in place only once
// all are written, and then the old page's pictures are removed. Throws
// CliError; nothing is changed in the folder then.
void write_key_editor(const Options &o, ClipSource *source);
