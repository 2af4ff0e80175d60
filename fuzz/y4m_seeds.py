"""Seed streams for the y4m_stream fuzz target: small YUV4MPEG2 inputs in every
chroma layout the command reads, 8-bit and 10-bit, odd sizes, every header
field, and the ways a stream goes wrong. Each comes behind the two bytes that
choose the run (RunChoices in y4m_stream.cpp): the kernels, threads and
padding, and the output format and whether the frames are written out; the
seeds take them in turn, so that every choice has seeds."""
import itertools
import random

# Chroma layout: (horizontal, vertical) subsampling shifts; None for no chroma.
LAYOUTS = {"420jpeg": (1, 1), "420paldv": (1, 1), "420mpeg2": (1, 1), "420": (1, 1),
           "422": (1, 0), "444": (0, 0), "mono": None,
           "420p10": (1, 1), "422p10": (1, 0), "444p10": (0, 0)}


def samples(w, h, chroma):
    shifts = LAYOUTS[chroma]
    if shifts is None:
        return w * h
    cw = (w + (1 << shifts[0]) - 1) >> shifts[0]
    ch = (h + (1 << shifts[1]) - 1) >> shifts[1]
    return w * h + 2 * cw * ch


def frame_bytes(w, h, chroma):
    return samples(w, h, chroma) * (2 if chroma.endswith("p10") else 1)


def picture10(n, kind, seed):
    """Little-endian words: random ones of any 16 bits (above 1023 too)."""
    rng = random.Random(seed)
    if kind == "random":
        words = [rng.randrange(65536) for _ in range(n)]
    elif kind == "extremes":
        words = [1023 if (i // 3 + i) % 2 else 0 for i in range(n)]
    else:
        words = [(i * 7) % 1024 for i in range(n)]
    return b"".join(v.to_bytes(2, "little") for v in words)


def picture(n, kind, seed, chroma="420jpeg"):
    if chroma.endswith("p10"):
        return picture10(n // 2, kind, seed)
    rng = random.Random(seed)
    if kind == "random":
        return bytes(rng.randrange(256) for _ in range(n))
    if kind == "extremes":
        return bytes(255 if (i // 3 + i) % 2 else 0 for i in range(n))
    return bytes((i * 7) % 256 for i in range(n))  # ramp


def stream(w, h, chroma="420jpeg", frames=1, fields="", params="", kind="ramp", tag=True):
    header = f"YUV4MPEG2 W{w} H{h}" + (f" C{chroma}" if tag else "") + fields + "\n"
    out = header.encode()
    for n in range(frames):
        out += b"FRAME" + params.encode() + b"\n" + picture(frame_bytes(w, h, chroma), kind, n, chroma)
    return out


SEEDS = {}
for chroma in LAYOUTS:
    for (w, h), kind in (((1, 1), "ramp"), ((3, 5), "random"), ((16, 9), "extremes")):
        SEEDS[f"{chroma}-{w}x{h}-{kind}"] = stream(w, h, chroma, frames=2, kind=kind)
SEEDS.update({
    "tall-frame-in-bands": stream(6, 131, "420paldv", kind="random"),
    "wide-frame": stream(257, 3, "422", kind="random"),
    "no-chroma-tag-means-420jpeg": stream(5, 3, tag=False),
    "every-header-field": stream(8, 4, "420mpeg2", fields=" F30000:1001 Ip A1:1 XYSCSS=420MPEG2 XCOLORRANGE=FULL"),
    "old-420-tag-with-xyscss": stream(4, 4, "420", fields=" XYSCSS=420JPEG"),
    "frame-parameters": stream(4, 2, "444", frames=3, params=" Ib Xfoo=1"),
    "double-spaces": b"YUV4MPEG2  W2   H2  C444 \nFRAME\n" + bytes(12),
    "header-only": stream(4, 4, frames=0),
    "empty": b"",
    "magic-only": b"YUV4MPEG2",
    "magic-and-newline": b"YUV4MPEG2\n",
    "not-y4m": b"RIFF....AVI LIST",
    "width-zero": b"YUV4MPEG2 W0 H2\n",
    "width-too-large": b"YUV4MPEG2 W32769 H2\n",
    "width-leading-zeros": stream(2, 2, "444").replace(b"W2", b"W0002", 1),
    "width-signed": b"YUV4MPEG2 W+5 H2\n",
    "height-missing": b"YUV4MPEG2 W4 C420jpeg\n",
    "duplicate-width": stream(2, 2, "444").replace(b"W2", b"W9 W2", 1),
    "unknown-field": b"YUV4MPEG2 W2 H2 Q5\n",
    "unsupported-chroma": b"YUV4MPEG2 W2 H2 C420p12\n",
    "ten-bit-tall-frame-in-bands": stream(6, 131, "420p10", kind="random"),
    "ten-bit-xyscss": stream(4, 4, "422p10", fields=" XYSCSS=422P10"),
    "crlf-header": b"YUV4MPEG2 W4 H2\r\nFRAME\r\n" + bytes(12),
    "header-too-long": b"YUV4MPEG2 W2 H2 X" + b"a" * 4100 + b"\n",
    "header-near-the-limit": b"YUV4MPEG2 W2 H2 C444 X" + b"a" * 4060 + b"\n" + b"FRAME\n" + bytes(12),
    "header-without-newline": b"YUV4MPEG2 W2 H2 C444",
    "truncated-picture": stream(8, 8, "420jpeg")[:-5],
    "truncated-marker": stream(2, 2, "444") + b"FRA",
    "truncated-frame-header": stream(2, 2, "444") + b"FRAME Ip",
    "bad-marker": stream(2, 2, "444") + b"FRAMX\n" + bytes(12),
    "marker-without-space": stream(2, 2, "444") + b"FRAMEX\n" + bytes(12),
    "frame-header-too-long": stream(2, 2, "444") + b"FRAME " + b"x" * 4100 + b"\n" + bytes(12),
    "largest-declared-frame": b"YUV4MPEG2 W32768 H32768 C444\nFRAME\n" + bytes(64),
    "mono-large-declared": b"YUV4MPEG2 W2048 H2048 Cmono\nFRAME\n" + bytes(64),
})

KERNELS = {"scalar": 0, "sse2": 1, "avx2": 2}
FORMATS = list(LAYOUTS)  # in the order of the command's Chroma
WRITE_FILES = 128


def choices(kernels, threads, padding, output, write):
    return bytes([KERNELS[kernels] | (threads - 1) << 2 | padding << 5,
                  FORMATS.index(output) | (WRITE_FILES if write else 0)])


def with_choices(streams):
    turns = zip(itertools.cycle(KERNELS), itertools.cycle((1, 2, 3, 8, 5)), itertools.cycle(range(4)),
                itertools.cycle(FORMATS[3:] + FORMATS[:3]), itertools.cycle((True, False, True)))
    return {name: choices(*turn) + data for (name, data), turn in zip(streams.items(), turns)}


SEEDS = with_choices(SEEDS)
SEEDS.update({
    "tall-10-bit-to-every-format-" + out: choices("avx2", 8, 1, out, True) + stream(7, 97, "420p10", kind="random")
    for out in FORMATS
})
SEEDS.update({
    "tall-to-10-bit-sse2-threads": choices("sse2", 6, 2, "444p10", True) + stream(33, 131, "422", frames=3, kind="random"),
    "mono-to-420-scalar-threads": choices("scalar", 4, 0, "420mpeg2", True) + stream(16, 64, "mono", kind="random"),
})
