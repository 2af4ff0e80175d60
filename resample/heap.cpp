/*
 * Gives the replaceable allocation pointer its default.
 */
#include "resample/heap.h"

#include <cstdlib>

// A replacement must return blocks that std::free accepts.
void *(*tap_malloc)(size_t size) = std::malloc;
