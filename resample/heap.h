// Where the frame's memory comes from: tap tables, packed tables and every
// band's scratch are taken through tap_malloc and given back with std::free.
#pragma once

#include <cstddef>

// std::malloc, and the plug-in never changes it. It is a pointer so that a
// test can put an allocator of its own in its place and make any one
// allocation fail.
extern void *(*tap_malloc)(size_t size);
