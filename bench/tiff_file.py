"""Uncompressed TIFFs for the benchmarks' inputs: interleaved, little-endian, one strip.

The strip is written from bands of rows as they come, so a large picture need not be held whole;
BitsPerSample's values follow the strip, the directory follows them.
"""

import struct


def write_tiff(path, width, height, planes, bits, bands):
    """Writes a `width` x `height` TIFF of `planes` samples a pixel, `bits` (8 or 16) each, from
    `bands`: bytes-like pieces of whole rows, top to bottom, in little-endian sample order.
    Three planes or more are RGB (the fourth, if any, an extra sample); fewer are grey."""
    size = width * height * planes * bits // 8
    bits_offset = 8 + size
    extra = 2 * planes if planes > 1 else 0  # BitsPerSample's values, when they are several
    entries = [(256, 4, 1, width), (257, 4, 1, height),
               (258, 3, planes, bits_offset if planes > 1 else bits), (259, 3, 1, 1),
               (262, 3, 1, 2 if planes >= 3 else 1), (273, 4, 1, 8), (277, 3, 1, planes),
               (278, 4, 1, height), (279, 4, 1, size), (284, 3, 1, 1)]
    written = 0
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", bits_offset + extra))
        for band in bands:
            out.write(band)
            written += len(band)
        if written != size:
            raise ValueError(f"{path}: {written} bytes of pixels given, {size} needed")
        if planes > 1:
            out.write(struct.pack("<%dH" % planes, *([bits] * planes)))
        out.write(struct.pack("<H", len(entries)))
        for tag, kind, count, value in entries:
            if kind == 3 and count == 1:
                out.write(struct.pack("<HHIHH", tag, kind, count, value, 0))
            else:
                out.write(struct.pack("<HHII", tag, kind, count, value))
        out.write(struct.pack("<I", 0))


def write_array_tiff(path, pixels):
    """The same for an H x W x C uint8 or uint16 numpy array."""
    height, width, planes = pixels.shape
    size = pixels.dtype.itemsize
    write_tiff(path, width, height, planes, 8 * size,
               [pixels.astype("<u%d" % size, copy=False).tobytes()])
