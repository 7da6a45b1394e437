"""Helpers the Python tests share: the build's programs, a tiny TIFF writer and reader, and
`zedova apply` / `zedova map` runs to compare the extension with."""

import os
import struct
import subprocess

import numpy as np

BUILD = os.environ.get("ZEDOVA_BUILD_DIR") or os.path.normpath(
    os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PROGRAM = os.path.join(BUILD, "zedova")
MODULE = os.path.join(BUILD, "ZIZODAD7.so")
FAULTING_MODULE = os.path.join(BUILD, "tests", "e2e_faulting_module.so")
GATE_MODULE = os.path.join(BUILD, "tests", "python_gate_module.so")
INTERRUPT_MODULE = os.path.join(BUILD, "tests", "python_interrupt_module.so")
# A command-line run is bounded: a hung one fails the test rather than the whole suite.
RUN_TIMEOUT = 120

# Channels -> (photometric, has alpha) of the layouts the command line reads from TIFF.
PHOTOMETRIC = {(1, False): (1, False), (2, False): (1, True), (3, False): (2, False),
               (4, False): (2, True), (4, True): (5, False), (5, True): (5, True)}


def write_tiff(path, pixels, cmyk=False):
    """An uncompressed little-endian TIFF of an H x W x C uint8/uint16 array, one strip."""
    height, width, channels = pixels.shape
    bits = pixels.dtype.itemsize * 8
    photometric, alpha = PHOTOMETRIC[(channels, cmyk)]
    data = pixels.astype(pixels.dtype.newbyteorder("<"), copy=False).tobytes()
    entries = []  # (tag, type, values); type 3 SHORT, 4 LONG
    entries.append((256, 4, [width]))
    entries.append((257, 4, [height]))
    entries.append((258, 3, [bits] * channels))
    entries.append((259, 3, [1]))
    entries.append((262, 3, [photometric]))
    entries.append((273, 4, [0]))  # the strip's offset, set below
    entries.append((277, 3, [channels]))
    entries.append((278, 4, [height]))
    entries.append((279, 4, [len(data)]))
    entries.append((284, 3, [1]))
    if photometric == 5:
        entries.append((332, 3, [1]))  # ink set: CMYK
    if alpha:
        entries.append((338, 3, [2]))  # extra sample: unassociated alpha
    directory_at = 8
    directory_size = 2 + 12 * len(entries) + 4
    extra_at = directory_at + directory_size
    extra = b""
    fields = []
    for tag, kind, values in entries:
        packed = struct.pack("<%d%s" % (len(values), "H" if kind == 3 else "I"), *values)
        if len(packed) <= 4:
            fields.append((tag, kind, len(values), packed.ljust(4, b"\0")))
        else:
            fields.append((tag, kind, len(values), struct.pack("<I", extra_at + len(extra))))
            extra += packed
    data_at = extra_at + len(extra)
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", directory_at))
        out.write(struct.pack("<H", len(fields)))
        for tag, kind, count, value in fields:
            if tag == 273:
                value = struct.pack("<I", data_at)
            out.write(struct.pack("<HHI", tag, kind, count) + value)
        out.write(struct.pack("<I", 0))
        out.write(extra)
        out.write(data)


def read_tiff(path):
    """The pixels of an uncompressed, chunky TIFF as H x W x C uint8/uint16."""
    with open(path, "rb") as source:
        blob = source.read()
    order = "<" if blob[:2] == b"II" else ">"
    (directory_at,) = struct.unpack_from(order + "I", blob, 4)
    (count,) = struct.unpack_from(order + "H", blob, directory_at)
    tags = {}
    sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8}
    codes = {1: "B", 2: "c", 3: "H", 4: "I"}
    for i in range(count):
        tag, kind, number = struct.unpack_from(order + "HHI", blob, directory_at + 2 + 12 * i)
        at = directory_at + 2 + 12 * i + 8
        if sizes.get(kind, 1) * number > 4:
            (at,) = struct.unpack_from(order + "I", blob, at)
        if kind in codes:
            tags[tag] = list(struct.unpack_from(order + "%d%s" % (number, codes[kind]), blob, at))
    assert tags.get(259, [1]) == [1], "compressed TIFF"
    assert tags.get(284, [1]) == [1], "planes apart"
    width, height = tags[256][0], tags[257][0]
    channels = tags.get(277, [1])[0]
    bits = tags[258][0]
    data = b"".join(blob[o:o + n] for o, n in zip(tags[273], tags[279]))
    dtype = np.dtype(order + ("u1" if bits == 8 else "u2"))
    pixels = np.frombuffer(data, dtype=dtype, count=width * height * channels)
    return pixels.reshape(height, width, channels).astype(dtype.newbyteorder("="))


def run_program(arguments, tmp_path):
    """`zedova ARGUMENTS` with a kept parameter file of its own; the CompletedProcess."""
    command = [PROGRAM] + [str(a) for a in arguments] + ["--module", MODULE]
    if arguments[0] in ("apply", "map"):
        command += ["--params", str(tmp_path / "kept-parameters")]
    return subprocess.run(command, capture_output=True, text=True, timeout=RUN_TIMEOUT)


def apply_program(pixels, tmp_path, options, cmyk=False, mask=None):
    """`zedova apply` on a TIFF of `pixels` with `options`; the output's pixels."""
    source, result = tmp_path / "in.tif", tmp_path / "out.tif"
    write_tiff(source, pixels, cmyk)
    options = list(options)
    if mask is not None:
        write_tiff(tmp_path / "mask.tif", mask[:, :, np.newaxis])
        options += ["--mask", tmp_path / "mask.tif"]
    done = run_program(["apply", source, result, "--quiet", "--compression", "none"] + options,
                       tmp_path)
    assert done.returncode == 0, done.stderr
    return read_tiff(result)


def pattern(height, width, channels, dtype, seed=7):
    """Noise over a gradient, alpha varied: every plane and every sampled neighbour differs."""
    generator = np.random.default_rng(seed)
    top = np.iinfo(dtype).max
    noise = generator.integers(0, top + 1, (height, width, channels), dtype=np.uint32)
    ramp = (np.arange(width, dtype=np.uint32)[np.newaxis, :, np.newaxis] * top) // width
    return ((noise + ramp) % (top + 1)).astype(dtype)

