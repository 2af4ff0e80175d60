// Where the frame's memory comes from: tap tables, packed tables and every
// band's scratch are taken through tap_malloc and given back with std::free.
#pragma once

#include <cstddef>

// std::malloc, and the plug-in never changes it. It is a pointer so that a
// test can put an allocator of its own in its place and make any one
// allocation fail.
extern void *(*tap_malloc)(size_t size);

// Whether every band's scratch lies in one block (natively) or each band's in
// a block of its own (on Windows); see passes.cpp. The fuzz target sets it
// between frames to run the other way here; the plug-in never changes it.
extern bool bands_share_a_block;
