/*
 * Works out which source samples along one axis make up an output sample, and with what weights.
 * up_taps goes from chroma to full resolution and down_taps goes back; both clamp positions into
 * the line, so edge samples repeat.
 */
#include "cli/yc/chroma_taps.h"

namespace {

int clamp_index(int i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// Clamping can yield one position several times; summing the weights keeps each position to a
// single entry.
void add_tap(Taps *t, int pos, int weight) {
    for (int k = 0; k < t->count; ++k) {
        if (t->pos[k] == pos) {
            t->weight[k] += weight;
            return;
        }
    }
    t->pos[t->count] = pos;
    t->weight[t->count++] = weight;
}

}  // namespace

Taps up_taps(int p, int chroma_len, bool subsampled, bool cosited, int offset) {
    Taps t{2, 2, {0, 0}, {4, 0}};
    if (!subsampled) {
        t.pos[0] = t.pos[1] = p;
    } else if (!cosited) {
        // Sample 5 takes 3 parts of chroma 2 (at 4.5) and 1 of chroma 3 (at 6.5).
        const int own = p >> 1;
        t.pos[0] = clamp_index(own, chroma_len);
        t.pos[1] = clamp_index(p & 1 ? own + 1 : own - 1, chroma_len);
        t.weight[0] = 3;
        t.weight[1] = 1;
    } else {
        const int d = p - offset;
        const int below = d >= 0 ? d >> 1 : -1;
        t.pos[0] = clamp_index(below, chroma_len);
        if (d & 1) {
            t.pos[1] = clamp_index(below + 1, chroma_len);
            t.weight[0] = t.weight[1] = 2;
        } else {
            t.pos[1] = t.pos[0];
        }
    }
    return t;
}

Taps down_taps(int i, int full_len, bool subsampled, bool cosited, int offset) {
    if (!subsampled) return Taps{1, 0, {i}, {1}};
    static const int centred[4] = {-1, 3, 3, -1};
    static const int cosite[5] = {-1, 2, 6, 2, -1};
    const int first = down_first(i, cosited, offset);
    const int *weights = cosited ? cosite : centred;
    const int count = down_count(cosited);
    const bool short_end = cosited ? (offset == 1 && full_len % 2 == 1) : full_len % 2 == 1;
    // The last chroma sample from the last two full-resolution ones, doubled
    // so that the centred case stays in integers: 3a - b, or 2 (2a - b).
    const int last = full_len - 1, before = full_len > 1 ? full_len - 2 : 0;
    const int solve_last = cosited ? 4 : 3, solve_before = cosited ? -2 : -1;
    Taps t{0, cosited ? 4 : 3, {}, {}};
    // Centred, full_len 5, i = 2: samples 5 and 6 fall past the end, and the weights come to -4 on
    // sample 3 and 12 on sample 4, which sum to 8 = 1 << 3.
    for (int k = 0; k < count; ++k) {
        const int p = first + k, w = weights[k];
        if (p < full_len || !short_end) {
            add_tap(&t, clamp_index(p, full_len), 2 * w);
        } else {
            add_tap(&t, last, w * solve_last);
            add_tap(&t, before, w * solve_before);
        }
    }
    return t;
}
