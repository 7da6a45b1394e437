"""Uncompressed TIFFs for the benchmarks' inputs: interleaved, little-endian, one strip.

The strip is written from bands of rows as they come, so a large picture need not be held whole;
BitsPerSample's values follow the strip, the directory follows them.
"""

import struct


def _entry(tag, kind, count, value_or_offset, inline):
    if inline is not None:  # four bytes or fewer: in the entry itself, left-aligned
        return struct.pack("<HHI", tag, kind, count) + inline.ljust(4, b"\0")
    return struct.pack("<HHII", tag, kind, count, value_or_offset)


def directory(entries, at):
    """A directory placed at `at` and the data it points at, after it: `entries` are (tag,
    kind, count, payload), payload bytes in the file's order, or a callable (a sub-directory)
    given the offset where it lands, whose entry holds that offset. Sorted by tag."""
    entries = sorted(entries)
    data_at = at + 2 + 12 * len(entries) + 4
    table, data = b"", b""
    for tag, kind, count, payload in entries:
        where = data_at + len(data)
        if callable(payload):
            table += _entry(tag, kind, count, where, None)
            data += payload(where)
        elif len(payload) <= 4:
            table += _entry(tag, kind, count, 0, payload)
        else:
            table += _entry(tag, kind, count, where, None)
            data += payload + (b"\0" if len(payload) % 2 else b"")  # word-aligned
    return struct.pack("<H", len(entries)) + table + struct.pack("<I", 0) + data


def rationals(*values):
    """RATIONAL payload of values given as (numerator, denominator)."""
    return b"".join(struct.pack("<II", n, d) for n, d in values)


def real_file_tags(icc_bytes=3144):
    """The tags a photograph carries as cameras and editors write it: Orientation, WhitePoint
    and PrimaryChromaticities (D65 and sRGB's primaries), an ICC profile of `icc_bytes` (a
    header that says its size and no tags, then zeros) and an EXIF directory with exposure,
    ISO, date and a comment."""
    profile = bytearray(icc_bytes)
    profile[0:4] = struct.pack(">I", icc_bytes)
    profile[12:16], profile[16:20], profile[20:24] = b"mntr", b"RGB ", b"XYZ "
    profile[36:40] = b"acsp"
    exif = [(0x829A, 5, 1, rationals((1, 250))), (0x8827, 3, 1, struct.pack("<H", 200)),
            (0x9003, 2, 20, b"2026:12:23 10:11:12\0"),
            (0x9286, 7, 40, b"ASCII\0\0\0" + b"Ripples on a pond, late afternoon".ljust(32))]
    return [(274, 3, 1, struct.pack("<H", 1)),
            (318, 5, 2, rationals((3127, 10000), (3290, 10000))),
            (319, 5, 6, rationals((64, 100), (33, 100), (30, 100), (60, 100), (15, 100),
                                  (6, 100))),
            (34665, 4, 1, lambda at: directory(exif, at)),
            (34675, 7, icc_bytes, bytes(profile))]


def write_tiff(path, width, height, planes, bits, bands, tags=()):
    """Writes a `width` x `height` TIFF of `planes` samples a pixel, `bits` (8 or 16) each, from
    `bands`: bytes-like pieces of whole rows, top to bottom, in little-endian sample order.
    Three planes or more are RGB (the fourth, if any, an extra sample); fewer are grey. `tags`:
    more entries for the directory, as `directory` takes them (real_file_tags())."""
    size = width * height * planes * bits // 8
    bits_offset = 8 + size
    extra = 2 * planes if planes > 1 else 0  # BitsPerSample's values, when they are several

    def short(value):
        return struct.pack("<H", value)

    def long(value):
        return struct.pack("<I", value)

    entries = [(256, 4, 1, long(width)), (257, 4, 1, long(height)),
               (258, 3, planes, long(bits_offset) if planes > 1 else short(bits)),
               (259, 3, 1, short(1)), (262, 3, 1, short(2 if planes >= 3 else 1)),
               (273, 4, 1, long(8)), (277, 3, 1, short(planes)), (278, 4, 1, long(height)),
               (279, 4, 1, long(size)), (284, 3, 1, short(1))] + list(tags)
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
        out.write(directory(entries, bits_offset + extra))


def write_array_tiff(path, pixels):
    """The same for an H x W x C uint8 or uint16 numpy array."""
    height, width, planes = pixels.shape
    size = pixels.dtype.itemsize
    write_tiff(path, width, height, planes, 8 * size,
               [pixels.astype("<u%d" % size, copy=False).tobytes()])
