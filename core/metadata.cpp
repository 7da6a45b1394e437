// EXIF, XMP and IPTC from one image file to another through Exiv2.
#include "core/metadata.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <mutex>

namespace canvas {

struct Metadata::Data {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    std::string xmpPacket;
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

} // namespace

std::string readMetadata(const std::string& path, Metadata& metadata) {
    quietLibrary();
    metadata.data.reset();
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        auto data = std::make_shared<Metadata::Data>();
        for (const Exiv2::Exifdatum& datum : image->exifData()) {
            if (!describesStorage(datum)) {
                data->exif.add(datum);
            }
        }
        data->xmp = image->xmpData();
        data->xmpPacket = image->xmpPacket();
        data->iptc = image->iptcData();
        if (!data->exif.empty() || !data->xmp.empty() || !data->iptc.empty() ||
            !data->xmpPacket.empty()) {
            metadata.data = std::move(data);
        }
    } catch (const Exiv2::Error& error) {
        return std::string("its metadata cannot be read (") + error.what() + ")";
    }
    return "";
}

bool exifResolution(const Metadata& metadata, double& x, double& y, uint16_t& unit) {
    if (metadata.empty()) {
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

std::string writeMetadata(const std::string& path, const Metadata& metadata) {
    if (metadata.empty()) {
        return "";
    }
    quietLibrary();
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata(); // the tags the encoder wrote stay
        Exiv2::ExifData& exif = image->exifData();
        for (const Exiv2::Exifdatum& datum : metadata.data->exif) {
            exif[datum.key()] = datum.value();
        }
        image->setIptcData(metadata.data->iptc);
        if (!metadata.data->xmp.empty()) {
            image->setXmpData(metadata.data->xmp);
        } else if (!metadata.data->xmpPacket.empty()) {
            image->setXmpPacket(metadata.data->xmpPacket);
        }
        image->writeMetadata();
    } catch (const Exiv2::Error& error) {
        return std::string("cannot write the metadata (") + error.what() + ")";
    }
    return "";
}

} // namespace canvas
