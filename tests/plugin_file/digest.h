// FNV-1a digests of integers and doubles, byte by byte little-endian: the same
// value on every platform for the same values.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr uint64_t kDigestStart = 0xcbf29ce484222325ull;

inline uint64_t digest_bytes(uint64_t h, uint64_t bits, int bytes) {
    for (int i = 0; i < bytes; ++i) h = (h ^ ((bits >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    return h;
}

inline uint64_t digest_add(uint64_t h, int32_t v) { return digest_bytes(h, static_cast<uint32_t>(v), 4); }

// A double's bits: printed the same by every C library.
inline unsigned long long bits_of(double v) {
    unsigned long long bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline uint64_t digest_add(uint64_t h, double v) { return digest_bytes(h, bits_of(v), 8); }
