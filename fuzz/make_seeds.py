#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: for plugin_events readable host
sessions in the event format that fuzz/plugin_events.h describes, for
y4m_stream the streams of y4m_seeds.py, for command_line the command lines of
command_line_seeds.py. Run it from anywhere; it rewrites
fuzz/corpus/TARGET/seed-* (regression inputs, named regress-*, and the inputs
a long run grew, named grown-*, are kept as they are)."""
import pathlib
import struct

import command_line_seeds
import y4m_seeds

INT_MIN, INT_MAX = -(2**31), 2**31 - 1
WIDTH, HEIGHT = 9, 10
SWITCH, TOP, TOP_FRAC, BOTTOM, BOTTOM_FRAC, LEFT, LEFT_FRAC, RIGHT, RIGHT_FRAC = range(9)

# get_select_frame: fills s, fills e, returns FALSE, missing; null ycp_edit / ycp_temp;
# HD buffers; the host's threads at once on a pool.
FILLS_S, FILLS_E, SAYS_FALSE, NO_SELECT, NULL_EDIT, NULL_TEMP, LARGE, REAL_THREADS = 1, 2, 4, 8, 16, 32, 64, 128
FILLED = FILLS_S | FILLS_E
# Pictures: random 16-bit, all max, all min, checkerboard, nominal, one bright column.
RANDOM, ALL_MAX, ALL_MIN, CHECKER, NOMINAL, STRIPE = range(6)


def init(min_w, min_h, max_w, max_h, services=0):
    return struct.pack("<BBiiii", 0, services, min_w, min_h, max_w, max_h)


def message(m):
    return struct.pack("<BI", 1, m & 0xFFFFFFFF)


def move(slider, value):
    return struct.pack("<BBi", 2, slider, value)


def status(s):
    return struct.pack("<Bi", 3, s)


def track(slider, value):
    return struct.pack("<BBi", 4, slider, value)


def size(w, h):
    return track(WIDTH, w) + track(HEIGHT, h)


# Worker threads of the host's exec_multi_thread_func (0: none), run last to
# first, or only every other one.
LAST_FIRST, SKIPPED = 64, 128
# The seed's bits 8-15 pick the pass kernels: seed + KERNELS[name], or
# seed + HOST_CALLS the record's func_proc on the kernels the plug-in picks;
# bit 16 gives each band's scratch a block of its own, as on Windows.
KERNELS = {"scalar": 0, "sse2": 256, "avx2": 512}
HOST_CALLS = 768
SCRATCH_APART = 1 << 16


def frame(w, h, max_w, max_h, n=0, s=0, e=0, select=FILLED, pixels=NOMINAL, seed=1, fail=0, threads=0):
    return struct.pack("<BiiiiiiiBBIBB", 5, w, h, max_w, max_h, n, s, e, select, pixels, seed, fail, threads)


def key(switch, top=0, bottom=0, left=0, right=0, fracs=(0, 0, 0, 0)):
    """Moves the switch to a key and sets its eight values through the sliders."""
    out = move(SWITCH, switch)
    for slider, value in ((TOP, top), (BOTTOM, bottom), (LEFT, left), (RIGHT, right)):
        out += move(slider, value)
    for slider, value in zip((TOP_FRAC, BOTTOM_FRAC, LEFT_FRAC, RIGHT_FRAC), fracs):
        out += move(slider, value)
    return out


def pan(w, h, out_w, out_h, start, end, frames, s=10, e=20):
    data = init(32, 32, 1024, 128) + key(0, *start) + key(1, *end) + size(out_w, out_h)
    for n in frames:
        data += frame(w, h, max(w, out_w), max(h, out_h), n, s, e)
    return data


SEEDS = {
    # Ordinary geometry.
    "identity-64x48": size(64, 48) + frame(64, 48, 64, 48),
    "identity-padded-lines": size(37, 11) + frame(37, 11, 50, 20, pixels=RANDOM),
    "enlarge-2x": size(64, 48) + frame(32, 24, 64, 48),
    "reduce-3x": size(32, 24) + frame(96, 72, 96, 72),
    "reduce-to-one-pixel": size(1, 1) + frame(200, 100, 200, 100, pixels=RANDOM),
    "one-pixel-to-full-buffer": size(256, 128) + frame(1, 1, 256, 128),
    "single-row-and-column": size(300, 1) + frame(1000, 1, 1000, 1) + size(1, 100) + frame(1, 300, 1, 300),
    "sizes-change-each-frame": size(40, 30) + frame(80, 60, 96, 72) + size(96, 72) + frame(7, 3, 96, 72)
    + size(1, 72) + frame(96, 72, 96, 72) + size(33, 1) + frame(50, 50, 96, 72),
    # Keys and the selection.
    "pan-across-selection": pan(128, 96, 64, 48, (0, 0, 0, 0), (10, 20, 40, 8, (50, 0, 99, 1)), (9, 10, 15, 20, 21)),
    "zoom-in-reduced": pan(256, 64, 64, 16, (0, 0, 0, 0), (20, 20, 80, 80), (10, 12, 20)),
    "one-frame-selection": pan(64, 48, 64, 48, (5, 5, 5, 5), (30, 0, 0, 30), (7,), s=7, e=7),
    "switch-back-and-forth": key(0, 1, 2, 3, 4, (5, 6, 7, 8)) + key(1, 9, 8, 7, 6) + move(SWITCH, 0)
    + move(SWITCH, 1) + size(32, 32) + frame(64, 64, 64, 64, 5, 0, 10),
    "overlapping-margins": init(32, 32, 256, 256) + key(0, 30, 30, 45, 15) + size(33, 35) + frame(40, 20, 64, 64),
    "zero-span": init(32, 32, 256, 256) + key(0, 0, 0, 20, 20) + size(48, 16) + frame(40, 16, 64, 64),
    "margins-overlap-one-pixel-frame": init(32, 32, 256, 256) + key(0, 100, 100, 100, 100) + size(5, 5)
    + frame(1, 1, 8, 8),
    "negative-margin": track(LEFT, -100) + move(LEFT, -100) + size(64, 8) + frame(64, 8, 64, 8),
    "negative-margin-far-outside": move(LEFT, -100000000) + size(1024, 64) + frame(1024, 64, 1024, 64),
    "negative-margin-int-min": move(TOP, INT_MIN) + move(LEFT, INT_MIN) + size(64, 32) + frame(64, 32, 64, 32),
    "negative-hundredths": move(LEFT_FRAC, INT_MIN) + move(TOP_FRAC, -99) + size(64, 32) + frame(64, 32, 64, 32),
    "huge-hundredths": move(RIGHT_FRAC, INT_MAX) + move(BOTTOM_FRAC, INT_MAX) + size(64, 32) + frame(64, 32, 64, 32),
    "margins-int-max-on-both-sides": init(INT_MAX, INT_MAX, INT_MAX, INT_MAX) + key(0, INT_MAX, INT_MAX, INT_MAX, INT_MAX)
    + size(16, 16) + frame(16, 16, 16, 16),
    "margins-opposite-extremes": track(RIGHT, INT_MIN) + move(LEFT, INT_MAX) + track(BOTTOM, INT_MAX)
    + move(TOP, INT_MIN) + size(32, 32) + frame(32, 32, 32, 32),
    "blend-far-apart-keys": key(0, INT_MIN, 0, INT_MAX, 0) + key(1, INT_MAX, 0, INT_MIN, 0) + size(32, 32)
    + frame(32, 32, 32, 32, 0, INT_MIN, INT_MAX),
    # The host's limits.
    "sys-info-int-min": init(INT_MIN, INT_MIN, INT_MIN, INT_MIN) + move(TOP, 5) + move(BOTTOM, 5) + move(LEFT, 5)
    + move(RIGHT, INT_MAX) + size(32, 32) + frame(32, 32, 32, 32),
    "sys-info-tiny": init(0, 0, 2, 1) + track(BOTTOM, 3) + move(TOP, 1) + move(LEFT, 0) + move(RIGHT, 1),
    "sys-info-int-max": init(INT_MAX, INT_MAX, INT_MAX, INT_MAX) + move(TOP, INT_MAX) + move(BOTTOM, INT_MAX),
    "sys-info-min-above-max": init(4096, 4096, 16, 16) + move(LEFT, 100) + move(RIGHT, 100),
    "sys-info-missing": init(64, 48, 2048, 1536, services=1) + move(TOP, 2000) + move(BOTTOM, 2000),
    "no-window-update": init(64, 48, 2048, 1536, services=2) + move(TOP, 2000) + move(BOTTOM, 2000) + move(SWITCH, 1),
    "no-service-table": init(64, 48, 2048, 1536, services=4) + key(0, 1, 1, 1, 1) + move(TOP, 5000)
    + size(32, 32) + frame(32, 32, 32, 32),
    "pull-back-below-narrowed-range": init(32, 32, 100, 100) + track(BOTTOM, 1000) + move(TOP, 50),
    "pull-back-extremes": track(BOTTOM, INT_MIN) + move(TOP, INT_MAX) + track(RIGHT, INT_MAX) + move(LEFT, INT_MAX)
    + track(TOP, INT_MAX) + move(BOTTOM, 1),
    # The selection as the host reports it.
    "selection-unfilled": key(0, 10, 10, 10, 10) + size(32, 32) + frame(64, 64, 64, 64, 5, 0, 10, select=0),
    "selection-half-filled": key(0, 10, 10, 10, 10) + size(32, 32) + frame(64, 64, 64, 64, 5, 0, 10, select=FILLS_S)
    + frame(64, 64, 64, 64, 5, 0, 10, select=FILLS_E),
    "selection-says-false": size(32, 32) + frame(64, 64, 64, 64, 5, 0, 10, select=FILLED | SAYS_FALSE),
    "selection-service-missing": size(32, 32) + frame(64, 64, 64, 64, 5, 0, 10, select=NO_SELECT),
    "selection-inverted": key(1, 3, 3, 3, 3) + size(32, 32) + frame(64, 64, 64, 64, 5, 10, 0),
    "selection-int-min-to-max": key(1, 3, 3, 3, 3) + size(32, 32) + frame(64, 64, 64, 64, INT_MIN, INT_MIN, INT_MAX)
    + frame(64, 64, 64, 64, INT_MAX, INT_MIN, INT_MAX) + frame(64, 64, 64, 64, 0, INT_MIN, INT_MAX),
    "selection-holds-int-min": size(32, 32) + frame(64, 64, 64, 64, INT_MIN, INT_MIN, INT_MIN),
    # Frames and buffers the plug-in must hand back unchanged.
    "null-buffers": size(32, 32) + frame(32, 32, 32, 32, select=FILLED | NULL_EDIT)
    + frame(32, 32, 32, 32, select=FILLED | NULL_TEMP),
    "frame-larger-than-buffers": size(32, 32) + frame(65, 30, 64, 48) + frame(40, 49, 64, 48),
    "output-larger-than-buffers": size(65, 30) + frame(40, 30, 64, 48) + size(40, 49) + frame(40, 30, 64, 48),
    "empty-frames": size(32, 32) + frame(0, 30, 64, 48) + frame(40, -1, 64, 48) + frame(INT_MIN, INT_MIN, 64, 48),
    "buffers-without-pixels": size(32, 32) + frame(32, 32, 0, 48) + frame(32, 32, -5, -5) + frame(1, 1, INT_MIN, 1),
    "size-sliders-extremes": size(INT_MIN, INT_MAX) + frame(32, 32, 64, 64) + size(0, -1) + frame(32, 32, 64, 64)
    + size(INT_MAX, INT_MAX) + frame(32, 32, 64, 64),
    "allocation-failures": key(0, 3, 0, 0, 0, (50, 0, 0, 0)) + size(45, 37)
    + b"".join(frame(30, 20, 48, 40, fail=n) for n in (1, 2, 3, 4, 50, 93, 94, 95, 96, 171)),
    # Worker threads and kernels.
    "threads-and-kernels": size(45, 37) + b"".join(
        frame(30, 20, 48, 40, seed=3 + KERNELS[k], threads=t) for k in KERNELS for t in (1, 3, 8 | LAST_FIRST, 63)),
    "host-calls-func-proc": key(0, 2, 1, 3, 4, (25, 0, 50, 0)) + size(45, 37) + b"".join(
        frame(30, 20, 48, 40, seed=3 + HOST_CALLS, threads=t) for t in (0, 1, 4, 9 | LAST_FIRST, 63 | SKIPPED)),
    "host-calls-func-proc-real-threads": size(64, 48) + b"".join(
        frame(50, 40, 64, 64, select=FILLED | REAL_THREADS, seed=5 + HOST_CALLS + apart, threads=t)
        for apart in (0, SCRATCH_APART) for t in (2, 8)),
    "scratch-apart-kernels": size(45, 37) + b"".join(
        frame(30, 20, 48, 40, seed=3 + KERNELS[k] + SCRATCH_APART, threads=t) for k in KERNELS for t in (1, 5, 16)),
    "scratch-apart-failed-allocations": size(45, 37) + b"".join(
        frame(30, 20, 48, 40, seed=KERNELS["avx2"] + SCRATCH_APART, fail=n, threads=6) for n in range(1, 9)),
    "threads-more-than-rows": size(3, 2) + frame(5, 4, 8, 8, threads=63) + frame(1, 1, 8, 8, threads=2 | LAST_FIRST),
    "threads-with-failed-allocations": size(45, 37)
    + b"".join(frame(30, 20, 48, 40, seed=KERNELS["avx2"], fail=n, threads=4) for n in (1, 2, 3, 4, 5, 6)),
    "threads-skipped-by-the-host": size(45, 37) + b"".join(
        frame(30, 20, 48, 40, seed=KERNELS[k], threads=t | SKIPPED) for k in KERNELS for t in (2, 4, 7 | LAST_FIRST)),
    "threads-far-outside": move(LEFT, -100000000) + size(1024, 64)
    + frame(1024, 64, 1024, 64, seed=KERNELS["sse2"], threads=7),
    # HD frames: outputs of 4 MiB and more go past the cache in the vertical
    # pass (streaming stores), with each set of kernels and on real threads.
    "hd-enlarge-avx2": size(1920, 1080)
    + frame(960, 540, 1920, 1080, select=FILLED | LARGE, pixels=RANDOM, seed=KERNELS["avx2"]),
    "hd-reduce-sse2-real-threads": size(1280, 720)
    + frame(2048, 1152, 2048, 1152, select=FILLED | LARGE | REAL_THREADS, seed=5 + KERNELS["sse2"], threads=8),
    "hd-pan-avx2-real-threads": init(32, 32, 2048, 1152) + key(0, 0, 0, 0, 0) + key(1, 100, 80, 200, 160, (25, 50, 75, 0))
    + size(1920, 1080) + frame(1920, 1080, 1920, 1080, 5, 0, 10, select=FILLED | LARGE | REAL_THREADS,
                               pixels=CHECKER, seed=7 + KERNELS["avx2"], threads=5 | LAST_FIRST),
    "hd-scalar-threads-skipped": size(1024, 720)
    + frame(1024, 1000, 1024, 1024, select=FILLED | LARGE | REAL_THREADS, seed=9, threads=16 | SKIPPED),
    "hd-refused-far-margins": move(LEFT, -5000) + size(1920, 1080)
    + frame(1920, 1080, 1920, 1080, select=FILLED | LARGE, seed=KERNELS["avx2"]),
    "real-threads-kernels": size(45, 37) + b"".join(
        frame(30, 20, 48, 40, select=FILLED | REAL_THREADS, seed=3 + KERNELS[k], threads=t)
        for k in KERNELS for t in (2, 8, 13 | LAST_FIRST, 63 | SKIPPED)),
    # Pixel values.
    "pixels-all-max-enlarged": size(96, 64) + frame(32, 32, 96, 64, pixels=ALL_MAX),
    "pixels-all-min-reduced": size(16, 16) + frame(96, 64, 96, 64, pixels=ALL_MIN),
    "pixels-checkerboard-enlarged": size(101, 77) + frame(20, 20, 128, 128, pixels=CHECKER),
    "pixels-checkerboard-subpixel": key(0, 0, 0, 0, 0, (50, 50, 50, 50)) + size(64, 64)
    + frame(64, 64, 64, 64, pixels=CHECKER),
    "pixels-bright-column": size(64, 16) + frame(13, 16, 64, 16, pixels=STRIPE, seed=3),
    "pixels-random-16-bit": size(50, 40) + frame(70, 30, 80, 50, pixels=RANDOM, seed=99),
    # Callbacks with values the host should never send.
    "switch-out-of-range": move(SWITCH, 2) + move(TOP, 5) + move(SWITCH, -1) + move(LEFT_FRAC, 7)
    + move(SWITCH, INT_MIN) + move(SWITCH, INT_MAX) + size(32, 32) + frame(32, 32, 32, 32),
    "statuses": status(0) + status(0x1000B) + status(0x20000) + status(0xFFFF) + status(INT_MIN) + status(INT_MAX)
    + status(-1) + status(0x10000) + status(0x1000A),
    "messages": message(0) + message(0x466) + message(0x468) + message(0xFFFFFFFF) + init(32, 32, 640, 480)
    + message(0x467),
}


# The longest session the target plays (kMaxFrames in plugin_events.h).
MAX_FRAMES = 12


def frames_in(data):
    """Counts the frame events of a session, walking the events as the target does."""
    fields = {0: 17, 1: 4, 2: 5, 3: 4, 4: 5, 5: 36}
    pos, frames = 0, 0
    while pos < len(data):
        op = data[pos] % 6
        frames += op == 5
        pos += 1 + fields[op]
    return frames


def write_corpus(target, seeds):
    folder = pathlib.Path(__file__).resolve().parent / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("seed-*"):
        old.unlink()
    for name, data in seeds.items():
        (folder / f"seed-{name}").write_bytes(data)
    print(f"wrote {len(seeds)} seeds to {folder}")


def main():
    for name, data in SEEDS.items():
        assert frames_in(data) <= MAX_FRAMES, f"{name}: more frames than the target plays"
    write_corpus("plugin_events", SEEDS)
    write_corpus("y4m_stream", y4m_seeds.SEEDS)
    write_corpus("command_line", command_line_seeds.SEEDS)


if __name__ == "__main__":
    main()
