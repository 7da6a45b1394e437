// The metadata an image file carries besides its pixels and colour profile (EXIF, XMP, IPTC),
// read from the input through Exiv2 and turned into the blocks each writer puts into its file
// as it writes it: the finished file is never rewritten.
#pragma once

#include "core/expected.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

// A PNG text chunk other than those that carry EXIF, XMP or IPTC.
struct TextChunk {
    enum class Kind { plain, compressed, international, internationalCompressed }; // tEXt zTXt iTXt
    Kind kind = Kind::plain;
    std::string keyword;
    std::string text;       // Latin-1 in tEXt and zTXt, UTF-8 in iTXt
    std::string language;   // iTXt only
    std::string translated; // iTXt only: the keyword in that language

    bool operator==(const TextChunk&) const = default;
};

// Colour facts a file states besides an ICC profile.
struct Colorimetry {
    double gamma = 0; // PNG gAMA: the file's encoding exponent (0.45455 for 1 / 2.2); 0 none
    // CIE 1931 x, y of the white point, then of the red, green and blue primaries: PNG cHRM,
    // TIFF WhitePoint and PrimaryChromaticities.
    bool hasChromaticities = false;
    double chromaticities[8] = {};
    int srgbIntent = -1; // PNG sRGB: the rendering intent 0..3; -1 none
};

// PNG bKGD, in the image's own sample range (8 or 16 bits); palettes already looked up.
struct Background {
    bool known = false;
    uint16_t grey = 0, red = 0, green = 0, blue = 0;
};

struct Metadata {
    // Opaque: the EXIF and IPTC that Exiv2 read. Null when the file had neither.
    struct Data;
    std::shared_ptr<const Data> data;
    std::string xmp;     // the XMP packet as read; "" when none (or dropped as damaged)
    std::string comment; // a JPEG's COM segment
    std::vector<TextChunk> texts;
    Colorimetry colour;
    Background background;
};

// Reads the EXIF, XMP and IPTC of the image file at `path`, and a JPEG's comment; the
// chromaticities its EXIF gives when the codec found none. A damaged error says why they could
// not be read (the pixels may still be fine: the caller warns). A damaged XMP packet alone is
// dropped with a note in `warnings`, the rest kept. The codec's own fields are left as they are.
Expected<void> readMetadata(const std::string& path, Metadata& metadata,
                            std::vector<std::string>& warnings);

// The resolution the main image's EXIF states: XResolution and YResolution, and ResolutionUnit
// (1 none, 2 inch, 3 centimetre; 2 when it is missing, as EXIF has it). False when either is
// missing or not a finite number above 0.
bool exifResolution(const Metadata& metadata, double& x, double& y, uint16_t& unit);

// The EXIF as a TIFF-structured block (byte order mark, IFD0 and the directories it points
// at), as PNG's eXIf chunk holds it and JPEG's APP1 after "Exif\0\0". Tags that describe the
// pixels' layout are left out: the size and encoding are the output's own. "" when none, or
// when Exiv2 cannot encode it.
std::string exifBlock(const Metadata& metadata);

// The IPTC as IIM records, or "" when none.
std::string iptcRecords(const Metadata& metadata);
// The same as a Photoshop image resource block (8BIM, resource 0x0404), as JPEG's APP13 holds
// it after "Photoshop 3.0\0".
std::string iptcResources(const Metadata& metadata);

// One EXIF tag, for a writer that sets tags one by one (TIFF): its directory, number, TIFF
// type (1 BYTE ... 12 DOUBLE) and count, and its value as the TIFF types store it, in the
// machine's own byte order (a RATIONAL is two uint32, numerator first; ASCII ends in a 0).
struct ExifTag {
    enum class Directory { image, exif, gps, interoperability };
    Directory directory = Directory::image;
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;
};
// The EXIF tags of IFD0, the Exif IFD, the GPS IFD and the interoperability IFD (which the
// Exif IFD points at), but for the layout tags and the resolution (the writer's own); the
// pointers between directories, the thumbnail and the maker note are not among them.
std::vector<ExifTag> exifTags(const Metadata& metadata);

// The maker note (EXIF MakerNote) as Exiv2 writes it into an EXIF block of the given byte
// order, and its offset from that block's TIFF header. Some makers count the offsets inside
// the note from the TIFF header of the file that holds it: the bytes hold at that same offset
// in a TIFF file, whose header is at its start. No bytes when there is none.
struct MakerNote {
    uint32_t offset = 0;
    std::string bytes;
};
MakerNote makerNote(const Metadata& metadata, bool bigEndian);

} // namespace core
