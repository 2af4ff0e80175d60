// The tap tables of one axis's plan: their one block, and the rows built
// by the kernel, shared among the host's worker threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_abi.h"
#include "resample/axis_plan.h"

// Allocates the plan's tables (out_len rows of taps entries) in one block:
// the weights and indices pointer arrays, then per output sample a weights
// row followed by an indices row. On failure leaves both members null and
// returns false.
bool alloc_tap_tables(AXIS_PLAN *plan);

// Bytes of the block alloc_tap_tables takes for the plan: 0 when it has no
// window, SIZE_MAX when the block could not exist.
size_t tap_tables_bytes(const AXIS_PLAN *plan);

// Frees both tables. Safe on a plan whose tables are null.
void free_tap_tables(AXIS_PLAN *plan);

// Fills every row of `count` plans' already allocated tables, their rows
// shared out among the host's `workers` (null: this thread) in one go, so
// that the host wakes its workers once for all of them. *threads gets the
// number of threads that built them. False when a scratch row cannot be
// allocated; the tables are then unspecified.
bool build_taps_of(AXIS_PLAN *const *plans, int32_t count, EXEC_MULTI_THREAD_FN workers, int32_t *threads);

// Output sample i's window as build_taps_of makes it: returns the first
// source index (tap k is at first + k) and fills weights[0 .. taps) with the
// normalised weights before their truncation to 16.16.
int32_t sample_window(const AXIS_PLAN *plan, int32_t i, double *weights);
