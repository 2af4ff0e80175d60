// A plan's tap tables: their allocation, laid out in one block (the weights
// and indices pointer arrays, then per output sample a weights row followed
// by an indices row), and their building (build_taps, axis_plan.h).
#pragma once

#include <cstddef>

#include "resample/axis_plan.h"

// Heap allocation used for tap tables and scratch rows. Tests replace it to make
// any one allocation fail; the plug-in itself never changes it.
extern void *(*tap_malloc)(size_t size);

// Allocates both tables of the plan (out_len rows of taps entries) and stores
// them in it. On failure leaves both members null and returns false.
bool alloc_tap_tables(AXIS_PLAN *plan);

// Frees both tables. Safe on a plan whose tables are null.
void free_tap_tables(AXIS_PLAN *plan);
