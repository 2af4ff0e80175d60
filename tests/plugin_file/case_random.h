// The cases' random numbers: integer-only, so that the native program and the
// 32-bit Windows one draw exactly the same cases from the same seed.
#pragma once

#include <cstdint>

struct CaseRandom {
    uint64_t state;
};

// splitmix64: a full-period 64-bit sequence, identical on every platform.
inline uint64_t next_random(CaseRandom *r) {
    uint64_t z = (r->state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// A value in lo ... hi, both included (lo <= hi).
inline int random_in(CaseRandom *r, int lo, int hi) {
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int>(lo + static_cast<int64_t>(next_random(r) % span));
}

// True with probability percent / 100.
inline bool random_chance(CaseRandom *r, int percent) { return random_in(r, 0, 99) < percent; }
