#include "cli/picture/stored_png.h"

#include <algorithm>
#include <cstring>

#include "hostkit/checked_size.h"

namespace {

void put_u32_be(std::vector<uint8_t> *out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<uint8_t> *out, const char type[4], const std::vector<uint8_t> &data) {
    put_u32_be(out, static_cast<uint32_t>(data.size()));
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    put_u32_be(out, png_crc32(out->data() + start, out->size() - start));
}

// The zlib stream of `raw`: header 78 01 (deflate, 32 KiB window, no
// preset dictionary, fastest), stored blocks of up to 65535 bytes each with
// their length and its complement, then the Adler-32 of `raw`.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t> &raw) {
    const size_t kBlock = 65535;
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min(kBlock, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        const uint16_t len = static_cast<uint16_t>(n), nlen = static_cast<uint16_t>(~len);
        for (uint16_t v : {len, nlen}) {
            z.push_back(static_cast<uint8_t>(v & 0xff));
            z.push_back(static_cast<uint8_t>(v >> 8));
        }
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    put_u32_be(&z, adler32(raw.data(), raw.size()));
    return z;
}

}  // namespace

uint32_t png_crc32(const uint8_t *data, size_t size, uint32_t crc) {
    static const struct Table {
        uint32_t entry[256];
        Table() : entry() {
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
                entry[n] = c;
            }
        }
    } table;
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table.entry[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32(const uint8_t *data, size_t size, uint32_t adler) {
    const uint32_t kMod = 65521;
    uint32_t a = adler & 0xffff, b = adler >> 16;
    while (size > 0) {
        // 5552 bytes at most before b could pass 2^32.
        const size_t n = std::min<size_t>(size, 5552);
        for (size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= kMod;
        b %= kMod;
        data += n;
        size -= n;
    }
    return b << 16 | a;
}

std::vector<uint8_t> stored_png(const uint8_t *rgb, int w, int h) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    put_u32_be(&header, static_cast<uint32_t>(w));
    put_u32_be(&header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    put_chunk(&out, "IHDR", header);
    // Each row behind filter type 0 (none).
    const size_t row = size_mul(w, 3);
    std::vector<uint8_t> raw(size_mul(size_add(row, 1), h));
    for (int y = 0; y < h; ++y) {
        uint8_t *line = raw.data() + (row + 1) * static_cast<size_t>(y);
        line[0] = 0;
        std::memcpy(line + 1, rgb + row * static_cast<size_t>(y), row);
    }
    put_chunk(&out, "IDAT", zlib_stored(raw));
    put_chunk(&out, "IEND", {});
    return out;
}
