/*
 * Scales Y'CbCr pictures down into a grid of labelled thumbnails, kept as one packed RGB buffer in
 * ContactSheet, and writes that buffer as a PNG. Planning comes first: it picks the frames and
 * sets the cell size that the later steps use for placement. The sheet may then be resized for a
 * known number of cells, which wipes the buffer, so that must happen before anything is drawn.
 * Pictures go in by frame number or straight into a cell, and outlines are painted over them
 * afterwards.
 */
#include "cli/picture/contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "cli/picture/label_font.h"
#include "cli/picture/picture_file.h"
#include "cli/yc/yc_convert.h"
#include "hostkit/checked_size.h"

namespace {

const int kGap = 8;
const int kLabelScale = 2;
// The 8 spare rows leave 4 above the label, where fill_cell starts drawing it, and 4 below at full
// scale.
const int kLabelH = kGlyphH * kLabelScale + 8;
const int kMaxCellW = 320;
const int kMaxCellH = 240;
const uint8_t kBackground = 40;

uint8_t clamp_round(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

// Studio-range Y'CbCr to RGB, BT.709 or BT.601 coefficients.
void yc_to_rgb(const PIXEL_YC &p, bool hd, double rgb[3]) {
    // Luma 16 gives 0 and 235 gives 255. Results may fall outside 0 to 255; callers clamp them
    // when storing bytes.
    const double y = 255.0 / 219.0 * (luma_from_yc(p.y) - 16);
    const double cb = 255.0 / 224.0 * (chroma_from_yc(p.cb) - 128);
    const double cr = 255.0 / 224.0 * (chroma_from_yc(p.cr) - 128);
    const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1 - kr - kb;
    rgb[0] = y + 2 * (1 - kr) * cr;
    rgb[2] = y + 2 * (1 - kb) * cb;
    // Green is what remains of luma once red's and blue's weighted shares are taken out.
    rgb[1] = (y - kr * rgb[0] - kb * rgb[2]) / kg;
}

}  // namespace

std::vector<int64_t> evenly_chosen(int64_t count, int most) {
    std::vector<int64_t> chosen;
    for (int64_t k = 0; k < most && count > 0; ++k) {
        // Spreads the picks from the first frame to the last, rounding to the nearest: 11 frames
        // with most = 4 give 0, 3, 7, 10. A clip no longer than `most` gives all its frames.
        const int64_t n = count <= most ? k : (k * (count - 1) + (most - 1) / 2) / (most - 1);
        // Keeps the list strictly rising, which the binary searches in sheet_wants and
        // add_to_sheet depend on.
        if (n < count && (chosen.empty() || chosen.back() != n)) chosen.push_back(n);
    }
    return chosen;
}

void picture_to_rgb(const PIXEL_YC *image, int stride, int w, int h, bool hd_matrix, uint8_t *rgb) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The stride counts pixels, not bytes, while the output is packed with no row padding:
            // the caller provides w * h * 3 bytes.
            double v[3];
            yc_to_rgb(image[static_cast<size_t>(y) * stride + x], hd_matrix, v);
            for (int c = 0; c < 3; ++c) *rgb++ = clamp_round(v[c]);
        }
}

void plan_contact_sheet(ContactSheet *sheet, int64_t total, int w, int h) {
    sheet->frames = evenly_chosen(total);
    // Starting from 1.0 means small pictures are never enlarged. A 1920x1080 clip scales by 1/6,
    // the tighter of its two limits, to 320x180.
    double scale = std::min(1.0, static_cast<double>(kMaxCellW) / w);
    scale = std::min(scale, static_cast<double>(kMaxCellH) / h);
    sheet->cell_w = std::max(1, static_cast<int>(std::lround(w * scale)));
    sheet->cell_h = std::max(1, static_cast<int>(std::lround(h * scale)));
    sheet->sheet_w = ContactSheet::kColumns * (sheet->cell_w + kGap) + kGap;
    sheet->sheet_h = ContactSheet::kRows * (sheet->cell_h + kLabelH + kGap) + kGap;
    sheet->hd_matrix = h >= 720;
    sheet->rgb.assign(size_mul(sheet->sheet_w, sheet->sheet_h, 3), kBackground);
}

void fit_sheet_to(ContactSheet *sheet, int cells) {
    // No cells still gives a sheet of one. Narrowing the sheet does not disturb cell_origin, which
    // always counts in kColumns: there are fewer columns only when all cells fit in the first row.
    const int columns = std::clamp(cells, 1, ContactSheet::kColumns);
    const int rows =
        std::clamp((cells + ContactSheet::kColumns - 1) / ContactSheet::kColumns, 1, ContactSheet::kRows);
    sheet->sheet_w = columns * (sheet->cell_w + kGap) + kGap;
    sheet->sheet_h = rows * (sheet->cell_h + kLabelH + kGap) + kGap;
    sheet->rgb.assign(size_mul(sheet->sheet_w, sheet->sheet_h, 3), kBackground);
}

bool sheet_wants(const ContactSheet *sheet, int64_t frame) {
    return std::binary_search(sheet->frames.begin(), sheet->frames.end(), frame);
}

void add_to_sheet(ContactSheet *sheet, int64_t frame, const PIXEL_YC *image, int stride, int w, int h) {
    const auto at = std::lower_bound(sheet->frames.begin(), sheet->frames.end(), frame);
    // Frames that were not chosen are ignored; a chosen one's position in the list is its cell
    // number.
    if (at == sheet->frames.end() || *at != frame) return;
    fill_cell(sheet, static_cast<int>(at - sheet->frames.begin()), image, stride, w, h,
              std::to_string(frame));
}

// Where cell n's picture starts on the sheet.
static void cell_origin(const ContactSheet *sheet, int cell, int *x0, int *y0) {
    *x0 = kGap + (cell % ContactSheet::kColumns) * (sheet->cell_w + kGap);
    *y0 = kGap + (cell / ContactSheet::kColumns) * (sheet->cell_h + kLabelH + kGap);
}

void fill_cell(ContactSheet *sheet, int cell, const PIXEL_YC *image, int stride, int w, int h,
               const std::string &label) {
    int x0 = 0, y0 = 0;
    cell_origin(sheet, cell, &x0, &y0);
    // Each thumbnail pixel is the mean of the source pixels it covers.
    for (int ty = 0; ty < sheet->cell_h; ++ty) {
        // The product is taken in 64 bits so that large pictures cannot overflow it. With 1080
        // rows into 180, thumbnail row 1 averages source rows 6 to 11.
        const int sy0 = static_cast<int>(static_cast<int64_t>(ty) * h / sheet->cell_h);
        // At least one source row is read even when the picture is shorter than the cell, so the
        // mean never divides by zero.
        const int sy1 = std::max(sy0 + 1, static_cast<int>(static_cast<int64_t>(ty + 1) * h / sheet->cell_h));
        for (int tx = 0; tx < sheet->cell_w; ++tx) {
            const int sx0 = static_cast<int>(static_cast<int64_t>(tx) * w / sheet->cell_w);
            const int sx1 =
                std::max(sx0 + 1, static_cast<int>(static_cast<int64_t>(tx + 1) * w / sheet->cell_w));
            double sum[3] = {0, 0, 0};
            for (int sy = sy0; sy < sy1; ++sy) {
                for (int sx = sx0; sx < sx1; ++sx) {
                    double rgb[3];
                    yc_to_rgb(image[static_cast<size_t>(sy) * stride + sx], sheet->hd_matrix, rgb);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                }
            }
            const double n = static_cast<double>(sy1 - sy0) * (sx1 - sx0);
            uint8_t *p = sheet->rgb.data() + (static_cast<size_t>(y0 + ty) * sheet->sheet_w + x0 + tx) * 3;
            // Clamping waits until after the mean, so out-of-range source colours still count at
            // their full value.
            for (int c = 0; c < 3; ++c) p[c] = clamp_round(sum[c] / n);
        }
    }
    // The label in the cell's width: smaller where it is long, cut where even that is too wide.
    const int advance = kGlyphW + 1;
    const int scale =
        static_cast<int>(label.size()) * advance * kLabelScale <= sheet->cell_w ? kLabelScale : 1;
    const size_t fits = static_cast<size_t>(std::max(1, sheet->cell_w / (advance * scale)));
    const uint8_t ink[3] = {235, 235, 235};
    draw_label(sheet->rgb.data(), sheet->sheet_w, sheet->sheet_h, x0, y0 + sheet->cell_h + 4, scale,
               label.substr(0, fits), ink);
}

void outline_in_cell(ContactSheet *sheet, int cell, double left, double top, double right, double bottom,
                     int w, int h, const uint8_t colour[3]) {
    int x0 = 0, y0 = 0;
    cell_origin(sheet, cell, &x0, &y0);
    // The thumbnail pixels the rectangle's edges fall in, kept in the cell.
    const double sx = static_cast<double>(sheet->cell_w) / w, sy = static_cast<double>(sheet->cell_h) / h;
    const auto column = [&](double x) {
        return std::clamp(static_cast<int>(std::floor(x * sx)), 0, sheet->cell_w - 1);
    };
    const auto row = [&](double y) {
        return std::clamp(static_cast<int>(std::floor(y * sy)), 0, sheet->cell_h - 1);
    };
    // The right and bottom edges are exclusive, hence the tiny step back: at 1/6 scale, right =
    // 960 paints column 159, not 160. The max keeps an empty rectangle from turning inside out.
    const int c0 = column(left), c1 = column(std::max(left, right - 1e-9));
    const int r0 = row(top), r1 = row(std::max(top, bottom - 1e-9));
    const auto paint = [&](int c, int r) {
        uint8_t *p = sheet->rgb.data() + (static_cast<size_t>(y0 + r) * sheet->sheet_w + x0 + c) * 3;
        for (int k = 0; k < 3; ++k) p[k] = colour[k];
    };
    for (int c = c0; c <= c1; ++c) {
        paint(c, r0);
        paint(c, r1);
    }
    for (int r = r0; r <= r1; ++r) {
        paint(c0, r);
        paint(c1, r);
    }
}

void write_sheet_png(const ContactSheet *sheet, OutputFile *out) {
    write_png_picture(out, sheet->rgb.data(), sheet->sheet_w, sheet->sheet_h);
}
