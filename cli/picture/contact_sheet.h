// A contact sheet: twelve evenly spaced output frames in a 4 x 3 grid, each
// labelled with its frame number, written as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "host/host_abi.h"

struct ContactSheet {
    static const int kColumns = 4;
    static const int kRows = 3;
    std::vector<int64_t> frames;  // which frames, in increasing order
    int cell_w = 0, cell_h = 0;   // thumbnail size
    int sheet_w = 0, sheet_h = 0;
    bool hd_matrix = false;  // BT.709 for HD pictures, BT.601 below
    std::vector<uint8_t> rgb;
};

// Picks the frames of a clip of `total` frames of w x h and lays out the sheet.
void plan_contact_sheet(ContactSheet *sheet, int64_t total, int w, int h);
bool sheet_wants(const ContactSheet *sheet, int64_t frame);
// Shrinks the picture into its cell and labels it.
void add_to_sheet(ContactSheet *sheet, int64_t frame, const PIXEL_YC *image, int stride, int w, int h);
// Encodes the sheet as PNG into `out` (compressed with libpng where the build
// has it, stored uncompressed otherwise); throws on a failed write.
void write_sheet_png(const ContactSheet *sheet, OutputFile *out);
