// PNG files without a compression library: 8-bit RGB whose image data goes
// into stored (uncompressed) deflate blocks. The file is about as large as
// the pixels, and every PNG reader takes it. For builds without libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The complete file for w x h pixels of 3 bytes each, rows top to bottom.
std::vector<uint8_t> stored_png(const uint8_t *rgb, int w, int h);

// The checksums the format uses: CRC-32 of PNG chunks and zlib's Adler-32.
uint32_t png_crc32(const uint8_t *data, size_t size, uint32_t crc = 0);
uint32_t adler32(const uint8_t *data, size_t size, uint32_t adler = 1);
