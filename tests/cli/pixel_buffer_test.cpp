// The command's frame buffers: small ones from ordinary memory, frame-sized
// ones from 2 MiB-aligned memory; either way they hold what is put in, and
// grow, copy and go back as vectors do (the sanitizer build checks that
// each block is freed the way it was taken).
#include "cli/pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PixelBuffer, HoldsItsPixelsWhateverItsSize) {
    for (size_t n : {size_t{1}, size_t{1000}, size_t{1} << 20, (size_t{1} << 20) + 7}) {
        PixelBuffer b(n, PIXEL_YC{1, 2, 3});
        b.back() = PIXEL_YC{4, 5, 6};
#ifdef __linux__
        if (n >= size_t{1} << 20) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % (size_t{2} << 20), 0u) << n;
        }
#endif
        PixelBuffer copy = b;
        b.resize(2 * n, PIXEL_YC{7, 8, 9});
        ASSERT_EQ(copy.size(), n);
        EXPECT_EQ(copy.front().cr, n > 1 ? 3 : 6);
        EXPECT_EQ(copy.back().y, 4);
        EXPECT_EQ(b[n - 1].cb, 5);
        EXPECT_EQ(b.back().cr, 9);
        b.swap(copy);
        EXPECT_EQ(b.size(), n);
    }
}

}  // namespace
