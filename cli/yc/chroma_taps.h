// The chroma filters of one axis as taps: which samples, with which integer
// weights. Both conversions (the scalar reference and the vector path) take
// their edge samples from here, so they agree by construction.
#pragma once

// Up to six source samples of one axis and their integer weights.
struct Taps {
    int count;
    int shift;  // the weights sum to 1 << shift
    int pos[6];
    int weight[6];
};

// Full-resolution sample p from the chroma samples of one axis (weights sum
// to 4). `subsampled` false: one to one. Centred sites: chroma i sits at luma
// 2i + 0.5, so p leans 3:1 towards its own chroma sample. Co-sited: chroma i
// sits at luma 2i + offset; p between two sites takes both halves.
Taps up_taps(int p, int chroma_len, bool subsampled, bool cosited, int offset);

// Chroma sample i from full-resolution samples of one axis: the filters that
// undo up_taps' interpolation, with doubled weights (-2 6 6 -2 over 8 at
// centred sites, -2 4 12 4 -2 over 16 at co-sited ones). Before the leading
// edge the first sample repeats, as up_taps made it. Past the trailing edge
// up_taps would have repeated the last chroma sample; when the length leaves
// that sample without a full-resolution site of its own (centred sites on an
// odd length, PAL-DV's Cb on an odd height) its value is solved from the last
// two samples.
Taps down_taps(int i, int full_len, bool subsampled, bool cosited, int offset);

// The first full-resolution sample down_taps reads for chroma sample i, and
// how many it reads inside the line.
inline int down_first(int i, bool cosited, int offset) { return cosited ? 2 * i + offset - 2 : 2 * i - 1; }
inline int down_count(bool cosited) { return cosited ? 5 : 4; }
