"""Uncompressed TIFFs for the benchmarks' inputs: interleaved, little-endian, one strip.

The strip is written from bands of rows as they come, so a large picture need not be held whole;
BitsPerSample's values and the tags' own values follow the strip, the directory follows them.
With `tagged`, the file carries what cameras and editors put in real files: Orientation,
WhitePoint and PrimaryChromaticities (sRGB's), an EXIF block and an ICC profile.
"""

import struct

# TIFF field types.
SHORT, LONG, RATIONAL, UNDEFINED, ASCII = 3, 4, 5, 7, 2
TYPE_SIZES = {ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1}


def rationals(*values):
    """RATIONAL values as bytes, each to a millionth."""
    return b"".join(struct.pack("<II", round(v * 1000000), 1000000) for v in values)


def s15(value):
    """An ICC s15Fixed16Number."""
    return struct.pack(">i", round(value * 65536))


def icc_profile():
    """A small ICC v2 RGB display profile: sRGB's D50-adapted primaries and a 2.2 gamma."""
    def xyz(x, y, z):
        return b"XYZ \0\0\0\0" + s15(x) + s15(y) + s15(z)

    def text(kind, words):
        if kind == b"desc":
            data = words.encode() + b"\0"
            return b"desc\0\0\0\0" + struct.pack(">I", len(data)) + data + bytes(4 + 4 + 2 + 1 + 67)
        return b"text\0\0\0\0" + words.encode() + b"\0"

    curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, round(2.2 * 256)) + b"\0\0"
    tags = [(b"desc", text(b"desc", "bench RGB")), (b"cprt", text(b"cprt", "none")),
            (b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"rXYZ", xyz(0.4361, 0.2225, 0.0139)),
            (b"gXYZ", xyz(0.3851, 0.7169, 0.0971)), (b"bXYZ", xyz(0.1431, 0.0606, 0.7141)),
            (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)]
    table = struct.pack(">I", len(tags))
    body = b""
    offset = 128 + 4 + 12 * len(tags)
    for signature, data in tags:
        table += signature + struct.pack(">II", offset + len(body), len(data))
        body += data + bytes(-len(data) % 4)
    size = 128 + len(table) + len(body)
    header = (struct.pack(">I", size) + b"none" + b"\x02\x10\0\0" + b"mntrRGB XYZ " +
              bytes(12) + b"acsp" + bytes(24) + struct.pack(">I", 0) +
              s15(0.9642) + s15(1.0) + s15(0.8249) + b"none" + bytes(44))
    assert len(header) == 128
    return header + table + body


def exif_block(offset):
    """An EXIF directory to be written at file offset `offset`: exposure, f-number, ISO, the
    time taken, colour space sRGB. Returns its bytes."""
    taken = b"2026:12:24 10:30:00\0"
    entries = [(0x829A, RATIONAL, 1, struct.pack("<II", 1, 250)),  # ExposureTime
               (0x829D, RATIONAL, 1, struct.pack("<II", 56, 10)),  # FNumber
               (0x8827, SHORT, 1, struct.pack("<H", 200)),  # ISOSpeedRatings
               (0x9003, ASCII, len(taken), taken),  # DateTimeOriginal
               (0xA001, SHORT, 1, struct.pack("<H", 1))]  # ColorSpace: sRGB
    return directory(entries, offset)


def directory(entries, offset):
    """A TIFF directory of `entries` (tag, type, count, value bytes), sorted by tag, to be
    written at file offset `offset`, with the values that do not fit an entry after it."""
    entries = sorted(entries)
    values_at = offset + 2 + 12 * len(entries) + 4
    head, tail = struct.pack("<H", len(entries)), b""
    for tag, kind, count, value in entries:
        if len(value) <= 4:
            head += struct.pack("<HHI", tag, kind, count) + value + bytes(4 - len(value))
        else:
            head += struct.pack("<HHII", tag, kind, count, values_at + len(tail))
            tail += value + bytes(len(value) % 2)
    return head + struct.pack("<I", 0) + tail


def write_tiff(path, width, height, planes, bits, bands, tagged=False):
    """Writes a `width` x `height` TIFF of `planes` samples a pixel, `bits` (8 or 16) each, from
    `bands`: bytes-like pieces of whole rows, top to bottom, in little-endian sample order.
    Three planes or more are RGB (the fourth, if any, an extra sample); fewer are grey. With
    `tagged`, the tags of a real file as well (see above)."""
    size = width * height * planes * bits // 8
    entries = [(256, LONG, 1, struct.pack("<I", width)),
               (257, LONG, 1, struct.pack("<I", height)),
               (258, SHORT, planes, struct.pack("<%dH" % planes, *([bits] * planes))),
               (259, SHORT, 1, struct.pack("<H", 1)),
               (262, SHORT, 1, struct.pack("<H", 2 if planes >= 3 else 1)),
               (273, LONG, 1, struct.pack("<I", 8)),
               (277, SHORT, 1, struct.pack("<H", planes)),
               (278, LONG, 1, struct.pack("<I", height)),
               (279, LONG, 1, struct.pack("<I", size)),
               (284, SHORT, 1, struct.pack("<H", 1))]
    # After the strip: the EXIF block and the profile (each on a word boundary), then the
    # image's directory.
    after = b""
    if tagged:
        profile = icc_profile()
        exif_at = 8 + size
        exif = exif_block(exif_at)
        after = exif + bytes(len(exif) % 2)
        entries += [(274, SHORT, 1, struct.pack("<H", 1)),  # Orientation: top left
                    (318, RATIONAL, 2, rationals(0.3127, 0.329)),  # WhitePoint: D65
                    (319, RATIONAL, 6, rationals(0.64, 0.33, 0.3, 0.6, 0.15, 0.06)),
                    (34665, LONG, 1, struct.pack("<I", exif_at)),
                    (34675, UNDEFINED, len(profile), profile)]
    ifd_at = 8 + size + len(after)
    ifd = directory(entries, ifd_at)
    written = 0
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", ifd_at))
        for band in bands:
            out.write(band)
            written += len(band)
        if written != size:
            raise ValueError(f"{path}: {written} bytes of pixels given, {size} needed")
        out.write(after)
        out.write(ifd)


def write_array_tiff(path, pixels):
    """The same for an H x W x C uint8 or uint16 numpy array."""
    height, width, planes = pixels.shape
    size = pixels.dtype.itemsize
    write_tiff(path, width, height, planes, 8 * size,
               [pixels.astype("<u%d" % size, copy=False).tobytes()])
