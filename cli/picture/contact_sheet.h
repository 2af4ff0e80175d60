// A contact sheet: twelve evenly spaced output frames in a 4 x 3 grid, each
// labelled with its frame number, written as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "host/host_abi.h"

struct ContactSheet {
    static constexpr int kColumns = 4;
    static constexpr int kRows = 3;
    std::vector<int64_t> frames;  // which frames, in increasing order
    int cell_w = 0, cell_h = 0;   // thumbnail size
    int sheet_w = 0, sheet_h = 0;
    bool hd_matrix = false;  // BT.709 for HD pictures, BT.601 below
    std::vector<uint8_t> rgb;
};

// Which of `count` things (0 to count - 1) `most` places show, rising: all,
// or `most` spread evenly with the first and the last among them (most >= 2).
std::vector<int64_t> evenly_chosen(int64_t count, int most = ContactSheet::kColumns * ContactSheet::kRows);

// The w x h picture at `image` (lines `stride` pixels apart) as R, G, B
// bytes, studio range to full, with BT.709 coefficients when hd_matrix and
// BT.601 otherwise.
void picture_to_rgb(const PIXEL_YC *image, int stride, int w, int h, bool hd_matrix, uint8_t *rgb);

// Picks the frames of a clip of `total` frames of w x h and lays out the sheet.
void plan_contact_sheet(ContactSheet *sheet, int64_t total, int w, int h);
// Cuts a planned sheet down to the rows and columns `cells` cells take.
void fit_sheet_to(ContactSheet *sheet, int cells);
bool sheet_wants(const ContactSheet *sheet, int64_t frame);
// Shrinks the picture into its cell and labels it with its frame number.
void add_to_sheet(ContactSheet *sheet, int64_t frame, const PIXEL_YC *image, int stride, int w, int h);
// The same for cell `cell` of the sheet (0 to 11, row by row), with `label`.
void fill_cell(ContactSheet *sheet, int cell, const PIXEL_YC *image, int stride, int w, int h,
               const std::string &label);
// Outlines, in the cell's thumbnail of a w x h picture, the rectangle from
// (left, top) to (right, bottom) in the picture's pixels: a line one
// thumbnail pixel wide on the pixels its edges fall in.
void outline_in_cell(ContactSheet *sheet, int cell, double left, double top, double right, double bottom,
                     int w, int h, const uint8_t colour[3]);
// Encodes the sheet as PNG into `out`; throws on a failed write.
void write_sheet_png(const ContactSheet *sheet, OutputFile *out);
