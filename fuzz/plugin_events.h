// A hostile host for the plug-in: it decodes a byte string into host events and
// plays them on the stand-in host made from GetFilterTable's record, checking
// after each event that the plug-in kept to its own memory and its contract.
//
// Input format (little-endian; bytes missing at the end read as zero). Events
// follow one another, each an opcode byte (taken modulo 6) and its fields:
//
//   0 init     u8 services, i32 min_w, i32 min_h, i32 max_w, i32 max_h
//              services bit 0: no get_sys_info, bit 1: no filter_window_update,
//              bit 2: no service table at all. Then message 0x467.
//   1 message  u32 message: func_WndProc with that message
//   2 move     u8 slider, i32 value: track[slider % 11] = value, then
//              func_update(0x10000 + slider % 11)
//   3 status   i32 status: func_update(status), track untouched
//   4 track    u8 slider, i32 value: track[slider % 11] = value, no callback
//   5 frame    i32 w, h, max_w, max_h, frame, s, e, u8 select, u8 pixels, u32 seed,
//              u8 fail (the plug-in's n-th heap allocation in this frame fails; 0 none),
//              u8 threads: bits 0-5 the worker threads exec_multi_thread_func
//              reports (0: no such service), bit 6: it runs them last to first,
//              bit 7: it runs only every other one (a broken host). They run
//              one after another on the calling thread, or at once (select
//              bit 7) on a pool of up to kMostPoolThreads threads.
//              The seed also picks the way in (bits 8-15 modulo 4: the pass
//              kernels scalar, SSE2, AVX2, or 3 the record's func_proc on the
//              kernels the plug-in chooses) and, bit 16, each band's scratch
//              in a block of its own (as on Windows) instead of one for all.
//              select bit 0: host fills s, bit 1: fills e, bit 2: returns FALSE,
//              bit 3: no get_select_frame, bit 4: null ycp_edit, bit 5: null ycp_temp,
//              bit 6: large buffers (the HD bounds below), bit 7: real threads.
//              pixels: the picture in ycp_edit (see fill_picture).
//              max_w and max_h are folded into the harness's buffer bounds.
#pragma once

#include <cstddef>
#include <cstdint>

enum HOST_EVENT : uint8_t {
    EVENT_INIT = 0,
    EVENT_MESSAGE = 1,
    EVENT_MOVE = 2,
    EVENT_STATUS = 3,
    EVENT_TRACK = 4,
    EVENT_FRAME = 5,
    EVENT_KINDS = 6
};

// Bounds that keep one input fast and in memory: buffers of at most
// line_pixels per line, lines lines and pixels in all.
struct BufferBounds {
    int line_pixels, lines, pixels;
};

// Small buffers for any geometry: a pass over margins far outside the frame
// costs up to lines x line x line in the plain kernels, so both sides are
// bounded, not only the area.
const BufferBounds kSmallBuffers = {1024, 1024, 1 << 17};
// HD buffers, large enough for the outputs that the vertical pass writes with
// streaming stores (4 MiB and up), for at most kMaxLargeFrames frames of an
// input, and only while no key's margin reaches further than
// kLargeMarginReach pixels outside the frame: that keeps every tap window
// within a few times the buffer's side. Otherwise a frame asking for them
// gets small buffers.
const BufferBounds kLargeBuffers = {2048, 1152, 2048 * 1152};
const int kMaxLargeFrames = 2;
const int kLargeMarginReach = 1024;

// At most kMaxEvents events and kMaxFrames frames per input, and frames
// whose passes take at most kMostPassWork units of work together (see
// pass_work: a multiply-add of a vector kernel on one thread is one unit):
// beyond that a frame is not played. An HD enlargement takes about 2^25
// multiply-adds, a reduction of an HD frame's 2048 columns to a few pixels
// up to 2^32.
const int kMaxEvents = 64;
const int kMaxFrames = 12;
const int64_t kMostPassWork = int64_t{1} << 28;
// Threads of the pool a frame with real threads runs on.
const int kMostPoolThreads = 8;

// Folds a requested buffer size into the bounds; sizes of zero or less stay as
// they are (buffers without pixels).
void fold_buffer_size(int *max_w, int *max_h, const BufferBounds &bounds);

// Plays one input from a freshly loaded plug-in state; aborts with a message on
// any broken promise.
void play_host_events(const uint8_t *data, size_t size);
