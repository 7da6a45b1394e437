// EXIF, XMP and IPTC read through Exiv2 and serialised for the writers.
#include "core/metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

namespace core {

struct Metadata::Data {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::ByteOrder byteOrder = Exiv2::littleEndian; // the input's, kept in the EXIF block
};

namespace {

void quietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// Tags of the main image that describe how its pixels are stored: the output's own encoder
// sets them, and one copied from a file of another shape would lie about the pixels.
bool describesStorage(const Exiv2::Exifdatum& datum) {
    if (datum.groupName() != "Image") {
        return false;
    }
    switch (datum.tag()) {
    case 0x00FE: // NewSubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x011C: // PlanarConfiguration
    case 0x013D: // Predictor
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x014C: // InkSet
    case 0x0201: // JPEGInterchangeFormat
    case 0x0202: // JPEGInterchangeFormatLength
    case 0x8773: // InterColorProfile: the codecs carry the profile
    case 0x02BC: // XMLPacket: a TIFF's XMP, carried as XMP
    case 0x83BB: // IPTCNAA: a TIFF's IPTC, carried as IPTC
        return true;
    default:
        return false;
    }
}

// IFD0 tags a TIFF writer sets itself, or that only a TIFF's own strips give meaning to.
bool ownedByTiffWriter(uint16_t tag) {
    switch (tag) {
    case 0x0107: // Threshholding
    case 0x010A: // FillOrder
    case 0x011A: // XResolution: the writer's, from the image's resolution
    case 0x011B: // YResolution
    case 0x0118: // MinSampleValue, MaxSampleValue: a value a sample
    case 0x0119:
    case 0x0124: // T4Options
    case 0x0125: // T6Options
    case 0x0128: // ResolutionUnit
    case 0x0129: // PageNumber: libtiff takes its two values apart, and a page is ours
    case 0x012D: // TransferFunction: a table per plane, sized by the bits of a sample
    case 0x0140: // ColorMap
    case 0x0141: // HalftoneHints: two values apart, as PageNumber
    case 0x014A: // SubIFDs
    case 0x014D: // InkNames: one a plane, checked against the planes written
    case 0x014E: // NumberOfInks
    case 0x0150: // DotRange
    case 0x0154: // SMinSampleValue, SMaxSampleValue: a value a sample
    case 0x0155:
    case 0x0156: // TransferRange
    case 0x015B: // JPEGTables
    case 0x0211: // YCbCrCoefficients
    case 0x0212: // YCbCrSubSampling
    case 0x0213: // YCbCrPositioning
    case 0x0214: // ReferenceBlackWhite
    case 0x8769: // ExifTag: the pointers between directories are the writer's
    case 0x8825: // GPSTag
        return true;
    default:
        return false;
    }
}

// WhitePoint and PrimaryChromaticities of IFD0 (a TIFF's, or any EXIF's), when the file's own
// chunks gave none.
void takeChromaticities(const Exiv2::ExifData& exif, Colorimetry& colour) {
    const auto white = exif.findKey(Exiv2::ExifKey("Exif.Image.WhitePoint"));
    const auto primaries = exif.findKey(Exiv2::ExifKey("Exif.Image.PrimaryChromaticities"));
    if (colour.hasChromaticities || white == exif.end() || primaries == exif.end() ||
        white->count() != 2 || primaries->count() != 6) {
        return;
    }
    double values[8];
    for (long k = 0; k < 8; ++k) {
        values[k] = k < 2 ? double(white->toFloat(k)) : double(primaries->toFloat(k - 2));
        if (!std::isfinite(values[k]) || values[k] < 0 || values[k] > 1) {
            return;
        }
    }
    std::copy(values, values + 8, colour.chromaticities);
    colour.hasChromaticities = true;
}

std::string toString(const Exiv2::DataBuf& buffer) {
    return buffer.size_ > 0
               ? std::string(reinterpret_cast<const char*>(buffer.pData_), size_t(buffer.size_))
               : std::string();
}

} // namespace

Expected<void> readMetadata(const std::string& path, Metadata& metadata,
                            std::vector<std::string>& warnings) {
    quietLibrary();
    metadata.data.reset();
    metadata.xmp.clear();
    metadata.comment.clear();
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        auto data = std::make_shared<Metadata::Data>();
        std::string tiffPacket; // a TIFF's XMLPACKET: Exiv2 keeps no packet it cannot parse
        for (const Exiv2::Exifdatum& datum : image->exifData()) {
            if (!describesStorage(datum)) {
                data->exif.add(datum);
            } else if (datum.tag() == 0x02BC && datum.size() > 0) {
                tiffPacket.resize(size_t(datum.size()));
                datum.copy(reinterpret_cast<Exiv2::byte*>(tiffPacket.data()), Exiv2::littleEndian);
            }
        }
        data->iptc = image->iptcData();
        if (image->byteOrder() != Exiv2::invalidByteOrder) {
            data->byteOrder = image->byteOrder();
        }
        takeChromaticities(data->exif, metadata.colour);
        if (!data->exif.empty() || !data->iptc.empty()) {
            metadata.data = std::move(data);
        }
        if (image->mimeType() == "image/jpeg") {
            metadata.comment = image->comment();
        }
        metadata.xmp = image->xmpPacket().empty() ? tiffPacket : image->xmpPacket();
        // Padding after the packet: PNG's text chunks hold no zero bytes.
        metadata.xmp.erase(metadata.xmp.find_last_not_of('\0') + 1);
        // Exiv2 keeps a packet it could not parse as it came: checked here, so that a damaged
        // one costs only itself, not the run at its end.
        Exiv2::XmpData parsed;
        if (!metadata.xmp.empty() && Exiv2::XmpParser::decode(parsed, metadata.xmp) != 0) {
            metadata.xmp.clear();
            warnings.push_back("its XMP packet is damaged; it is dropped, the rest is kept");
        }
    } catch (const Exiv2::AnyError& error) {
        metadata.data.reset();
        metadata.xmp.clear();
        metadata.comment.clear();
        return makeError(ErrorKind::damaged,
                         std::string("its metadata cannot be read (") + error.what() + ")");
    }
    return {};
}

bool exifResolution(const Metadata& metadata, double& x, double& y, uint16_t& unit) {
    if (!metadata.data) {
        return false;
    }
    const Exiv2::ExifData& exif = metadata.data->exif;
    const auto xFound = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    const auto yFound = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
    if (xFound == exif.end() || yFound == exif.end() || xFound->count() == 0 ||
        yFound->count() == 0) {
        return false;
    }
    x = double(xFound->toFloat());
    y = double(yFound->toFloat());
    unit = 2;
    if (const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        found != exif.end() && found->count() > 0) {
        const long value = found->toLong();
        unit = value > 0 && value <= 0xFFFF ? uint16_t(value) : 0; // 0: no unit EXIF knows
    }
    return std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0;
}

std::string exifBlock(const Metadata& metadata) {
    if (!metadata.data || metadata.data->exif.empty()) {
        return "";
    }
    quietLibrary();
    try {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, nullptr, 0, metadata.data->byteOrder, metadata.data->exif);
        return std::string(blob.begin(), blob.end());
    } catch (const Exiv2::AnyError&) {
        return "";
    }
}

std::string iptcRecords(const Metadata& metadata) {
    if (!metadata.data || metadata.data->iptc.empty()) {
        return "";
    }
    return toString(Exiv2::IptcParser::encode(metadata.data->iptc));
}

std::string iptcResources(const Metadata& metadata) {
    if (!metadata.data || metadata.data->iptc.empty()) {
        return "";
    }
    return toString(Exiv2::Photoshop::setIptcIrb(nullptr, 0, metadata.data->iptc));
}

std::vector<ExifTag> exifTags(const Metadata& metadata) {
    std::vector<ExifTag> tags;
    if (!metadata.data) {
        return tags;
    }
    constexpr Exiv2::ByteOrder native =
        std::endian::native == std::endian::little ? Exiv2::littleEndian : Exiv2::bigEndian;
    for (const Exiv2::Exifdatum& datum : metadata.data->exif) {
        ExifTag tag;
        const std::string group = datum.groupName();
        if (group == "Image" && !ownedByTiffWriter(datum.tag())) {
            tag.directory = ExifTag::Directory::image;
        } else if (group == "Photo" && datum.tag() != 0xA005 && datum.tag() != 0x927C) {
            tag.directory = ExifTag::Directory::exif; // not the interoperability IFD's offset,
                                                      // nor the maker note: makerNote() has it
        } else if (group == "GPSInfo") {
            tag.directory = ExifTag::Directory::gps;
        } else if (group == "Iop") {
            tag.directory = ExifTag::Directory::interoperability;
        } else {
            continue;
        }
        const int type = int(datum.typeId());
        if (type < Exiv2::unsignedByte || type > Exiv2::tiffDouble || datum.size() == 0) {
            continue; // none of TIFF's twelve types
        }
        tag.tag = datum.tag();
        tag.type = uint16_t(type);
        tag.value.resize(size_t(datum.size()));
        datum.copy(tag.value.data(), native);
        if (tag.type == Exiv2::asciiString) {
            if (tag.value.back() != 0) {
                tag.value.push_back(0);
            }
            tag.count = uint32_t(tag.value.size());
        } else {
            const long unit = Exiv2::TypeInfo::typeSize(datum.typeId());
            tag.count = uint32_t(tag.value.size() / size_t(unit));
            tag.value.resize(size_t(tag.count) * size_t(unit));
        }
        if (tag.count > 0) {
            tags.push_back(std::move(tag));
        }
    }
    return tags;
}

namespace {

// A classic TIFF structure's 16- and 32-bit numbers, bounds checked: false past its end.
struct TiffBytes {
    const std::string& bytes;
    bool bigEndian;
    bool read(size_t at, size_t size, uint32_t& value) const {
        if (at > bytes.size() || size > bytes.size() - at) {
            return false;
        }
        value = 0;
        for (size_t k = 0; k < size; ++k) {
            const uint32_t byte = uint8_t(bytes[at + (bigEndian ? k : size - 1 - k)]);
            value = value << 8 | byte;
        }
        return true;
    }
    // The entry of `tag` in the directory at `offset`: where its 12 bytes start, or 0.
    size_t entry(uint32_t offset, uint16_t tag) const {
        uint32_t entries = 0;
        if (!read(offset, 2, entries)) {
            return 0;
        }
        for (uint32_t k = 0; k < entries; ++k) {
            const size_t at = size_t(offset) + 2 + 12 * size_t(k);
            uint32_t number = 0;
            if (!read(at, 2, number)) {
                return 0;
            }
            if (number == tag) {
                return at + 12 <= bytes.size() ? at : 0;
            }
        }
        return 0;
    }
};

} // namespace

MakerNote makerNote(const Metadata& metadata, bool bigEndian) {
    MakerNote note;
    if (!metadata.data || metadata.data->exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")) ==
                              metadata.data->exif.end()) {
        return note;
    }
    quietLibrary();
    std::string block;
    try {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, nullptr, 0,
                                  bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian,
                                  metadata.data->exif);
        block.assign(blob.begin(), blob.end());
    } catch (const Exiv2::AnyError&) {
        return note;
    }
    // Header: byte order, 42, IFD0's offset; IFD0's ExifTag entry holds the Exif IFD's offset,
    // whose MakerNote entry holds (type UNDEFINED, one byte a value) the count and, past 4
    // bytes, the offset of the note.
    const TiffBytes tiff{block, bigEndian};
    uint32_t ifd0 = 0, exif = 0, count = 0, at = 0;
    const size_t pointer = tiff.read(4, 4, ifd0) ? tiff.entry(ifd0, 0x8769) : 0;
    const size_t entry = pointer && tiff.read(pointer + 8, 4, exif) ? tiff.entry(exif, 0x927C) : 0;
    if (!entry || !tiff.read(entry + 4, 4, count) || count == 0) {
        return note;
    }
    if (count <= 4) {
        at = uint32_t(entry + 8); // the value within the entry: too short to hold an offset
    } else if (!tiff.read(entry + 8, 4, at) || at > block.size() || count > block.size() - at) {
        return note;
    }
    note.offset = at;
    note.bytes = block.substr(at, count);
    return note;
}

} // namespace core
