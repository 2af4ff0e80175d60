// Sequential little-endian reads from a fuzzer's input. Past the end every read
// gives zeros, so any byte string decodes to something, and a hand-written seed
// stays readable: one opcode byte, then its fields in order.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteReader {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;

    bool done() const { return pos >= size; }
    uint8_t u8() { return pos < size ? data[pos++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int n = 0; n < 4; ++n) v |= static_cast<uint32_t>(u8()) << (8 * n);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
};
