// The metadata an image file carries besides its pixels and colour profile (EXIF, XMP, IPTC),
// read from the input and written into the output through Exiv2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace canvas {

// Opaque: what Exiv2 read. Empty when the file had none.
struct Metadata {
    struct Data;
    std::shared_ptr<const Data> data;
    bool empty() const { return !data; }
};

// Reads the EXIF, XMP and IPTC of the image file at `path`. Returns "" or why they could not be
// read (the pixels may still be fine: the caller warns).
std::string readMetadata(const std::string& path, Metadata& metadata);

// The resolution the main image's EXIF states: XResolution and YResolution, and ResolutionUnit
// (1 none, 2 inch, 3 centimetre; 2 when it is missing, as EXIF has it). False when either is
// missing or not a finite number above 0.
bool exifResolution(const Metadata& metadata, double& x, double& y, uint16_t& unit);

// Writes `metadata` into the finished image file at `path`, each kind where its format can hold
// it (EXIF, XMP and IPTC in JPEG, PNG and TIFF). Tags that describe the pixels' layout are left
// to the file as written: the size and encoding are its own. Returns "" or the error.
std::string writeMetadata(const std::string& path, const Metadata& metadata);

} // namespace canvas
