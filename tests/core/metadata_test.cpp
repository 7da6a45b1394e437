// Metadata carried from input to output: every EXIF, XMP and IPTC tag kept with its value, and
// the resolution, within and across formats, read back with Exiv2's own reader.
#include "core/image.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "tests/core/temp_folder.h"
#include "tests/core/zedova_child.h"

namespace canvas {
namespace {

double dotsPerInch(double value, Resolution::Unit unit) {
    return unit == Resolution::Unit::centimetre ? value * 2.54 : value;
}

Image smallPicture() {
    Image image;
    allocateImage(image, 40, 30, ColourKind::rgb, false);
    for (size_t i = 0; i < image.byteCount(); ++i) {
        image.pixels[i] = uint8_t(i * 7);
    }
    image.resolution = {300, 300, Resolution::Unit::inch};
    return image;
}

// Every EXIF (but the layout of the pixels), XMP and IPTC tag by key, as text.
std::map<std::string, std::string> tagsOf(const std::string& path) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    std::map<std::string, std::string> tags;
    for (const auto& datum : image->exifData()) {
        // Not the layout of a TIFF's pixels nor the offsets of sub-directories: each file has
        // its own.
        static const std::set<std::string> layout = {"ImageWidth",
                                                     "ImageLength",
                                                     "BitsPerSample",
                                                     "Compression",
                                                     "StripOffsets",
                                                     "SamplesPerPixel",
                                                     "RowsPerStrip",
                                                     "StripByteCounts",
                                                     "PlanarConfiguration",
                                                     "PhotometricInterpretation",
                                                     "ExtraSamples",
                                                     "SampleFormat",
                                                     "ExifTag",
                                                     "GPSTag",
                                                     "XMLPacket", // the XMP and IPTC, compared
                                                     "IPTCNAA"};  // on their own below
        const bool own = datum.groupName() == "Image" && layout.count(datum.tagName()) > 0;
        if (!own && (datum.groupName() == "Image" || datum.groupName() == "Photo" ||
                     datum.groupName() == "GPSInfo")) {
            tags[datum.key()] = datum.toString();
        }
    }
    for (const auto& datum : image->xmpData()) {
        tags[datum.key()] = datum.toString();
    }
    for (const auto& datum : image->iptcData()) {
        tags[datum.key()] = datum.toString();
    }
    return tags;
}

// A photograph as a phone leaves it: turned on its side, with maker, artist, rights, a title.
void tag(const std::string& path) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.Make"] = "Zedova Test Camera";
    exif["Exif.Image.Artist"] = "A. Photographer";
    exif["Exif.Image.Copyright"] = "(c) 2026 A. Photographer";
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    exif["Exif.Photo.DateTimeOriginal"] = "2026:12:23 10:11:12";
    image->xmpData()["Xmp.dc.title"] = "lang=x-default Ripples on a pond";
    image->iptcData()["Iptc.Application2.Caption"] = "A pond";
    image->writeMetadata();
}

TEST(Metadata, EveryTagAndTheResolutionReachTheOutputInEachFormat) {
    TempFolder folder;
    for (const char* from : {"in.jpg", "in.png", "in.tif"}) {
        const std::string input = folder.file(from);
        ASSERT_EQ(writeImage(input, smallPicture()), "");
        tag(input);
        const auto wanted = tagsOf(input);
        ASSERT_EQ(wanted.at("Exif.Image.Orientation"), "6") << from;
        for (const char* to : {"out.jpg", "out.png", "out.tif"}) {
            Image image;
            std::vector<std::string> warnings;
            ASSERT_EQ(readImage(input, image, warnings), "") << from;
            EXPECT_TRUE(warnings.empty()) << from << ": " << warnings.front();
            EXPECT_NEAR(dotsPerInch(image.resolution.x, image.resolution.unit), 300, 0.01) << from;
            const std::string output = folder.file(to);
            ASSERT_EQ(writeImage(output, image), "") << from << " to " << to;
            const auto kept = tagsOf(output);
            for (const auto& [key, value] : wanted) {
                auto found = kept.find(key);
                ASSERT_NE(found, kept.end()) << key << " lost from " << from << " to " << to;
                EXPECT_EQ(found->second, value) << key << " from " << from << " to " << to;
            }
            Image back;
            ASSERT_EQ(readImage(output, back, warnings), "");
            EXPECT_NEAR(dotsPerInch(back.resolution.x, back.resolution.unit), 300, 0.05)
                << from << " to " << to;
            EXPECT_NEAR(dotsPerInch(back.resolution.y, back.resolution.unit), 300, 0.05)
                << from << " to " << to;
            EXPECT_EQ(back.width, 40);
        }
    }
}

TEST(Metadata, TheCommandLineKeepsThePhonesOrientationAndPixelOrder) {
    TempFolder folder;
    const std::string input = folder.file("phone.jpg");
    ASSERT_EQ(writeImage(input, smallPicture()), "");
    tag(input);
    const std::string output = folder.file("rippled.tif");
    const std::string command = std::string(ZEDOVA_BUILD_DIR "/zedova apply ") + input + " " +
                                output + " --quiet --mode around --amount 40";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto kept = tagsOf(output);
    EXPECT_EQ(kept.at("Exif.Image.Orientation"), "6");
    EXPECT_EQ(kept.at("Exif.Image.Artist"), "A. Photographer");
    EXPECT_EQ(kept.at("Xmp.dc.title"), "lang=\"x-default\" Ripples on a pond");
    Image back;
    std::vector<std::string> warnings;
    ASSERT_EQ(readImage(output, back, warnings), "");
    EXPECT_EQ(back.width, 40); // stored order: not turned
    EXPECT_EQ(back.height, 30);
}

// The JFIF segment right after the start of the image removed, as a camera's JPEG has none.
void dropJfif(const std::string& path) {
    std::string bytes = bytesOf(path);
    ASSERT_GT(bytes.size(), 6u);
    ASSERT_EQ(bytes.substr(2, 2), "\xFF\xE0") << "no JFIF segment first";
    const size_t length = size_t(uint8_t(bytes[4])) << 8 | uint8_t(bytes[5]);
    bytes.erase(2, 2 + length);
    writeBytes(path, bytes);
}

// The resolution as the file's own header holds it (JFIF, pHYs, the TIFF tags), EXIF aside.
Resolution headerResolution(const std::string& path) {
    ImageLimits limits;
    EXPECT_EQ(processImageLimits(limits), "");
    Image image;
    std::vector<std::string> warnings;
    const FileFormat format = formatFromExtension(path);
    const std::string error = format == FileFormat::png ? readPng(path, image, warnings, limits)
                              : format == FileFormat::jpeg
                                  ? readJpeg(path, image, warnings, limits)
                                  : readTiff(path, image, warnings, limits);
    EXPECT_EQ(error, "") << path;
    return image.resolution;
}

TEST(Metadata, AJpegWithoutAUnitInItsJfifTakesTheResolutionOfItsExif) {
    enum class Jfif { none, aspectOnly, dpi72 };
    struct Case {
        const char* name;
        Jfif jfif;
        Exiv2::URational exifX, exifY;
        uint16_t exifUnit; // 0: no ResolutionUnit tag (EXIF's default is inch)
        double x, y;       // what every output holds: dots per inch, or the aspect ratio
        bool ofLength;     // false: only an aspect ratio, no unit
    };
    const Case cases[] = {
        {"no JFIF, EXIF 300 dpi", Jfif::none, {300, 1}, {300, 1}, 2, 300, 300, true},
        {"JFIF aspect, EXIF 300 dpi", Jfif::aspectOnly, {300, 1}, {300, 1}, 2, 300, 300, true},
        {"JFIF aspect, no EXIF unit", Jfif::aspectOnly, {600, 2}, {300, 1}, 0, 300, 300, true},
        {"no JFIF, EXIF per cm", Jfif::none, {118, 1}, {59, 1}, 3, 118 * 2.54, 59 * 2.54, true},
        {"JFIF 72 dpi over EXIF 300 dpi", Jfif::dpi72, {300, 1}, {300, 1}, 2, 72, 72, true},
        // ResolutionUnit 1: the EXIF gives only an aspect ratio, taken when the file has none.
        {"no JFIF, EXIF aspect 2:1", Jfif::none, {200, 1}, {100, 1}, 1, 200, 100, false},
        {"JFIF 1:1 over EXIF aspect 2:1", Jfif::aspectOnly, {200, 1}, {100, 1}, 1, 1, 1, false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image picture = smallPicture();
        picture.resolution = c.jfif == Jfif::dpi72 ? Resolution{72, 72, Resolution::Unit::inch}
                                                   : Resolution{}; // JFIF says 1:1, no unit
        const std::string input = folder.file("camera.jpg");
        ASSERT_EQ(writeImage(input, picture), "");
        if (c.jfif == Jfif::none) {
            dropJfif(input);
        }
        {
            auto file = Exiv2::ImageFactory::open(input);
            file->readMetadata();
            Exiv2::ExifData& exif = file->exifData();
            exif["Exif.Image.Make"] = "Zedova Test Camera";
            exif["Exif.Image.XResolution"] = c.exifX;
            exif["Exif.Image.YResolution"] = c.exifY;
            if (c.exifUnit) {
                exif["Exif.Image.ResolutionUnit"] = c.exifUnit;
            }
            file->writeMetadata();
        }
        Image image;
        std::vector<std::string> warnings;
        ASSERT_EQ(readImage(input, image, warnings), "");
        for (const char* to : {"out.tif", "out.png", "out.jpg"}) {
            SCOPED_TRACE(to);
            const std::string output = folder.file(to);
            ASSERT_EQ(writeImage(output, image), "");
            const Resolution held = headerResolution(output);
            EXPECT_EQ(held.unit != Resolution::Unit::none, c.ofLength);
            EXPECT_NEAR(dotsPerInch(held.x, held.unit), c.x, 0.05);
            EXPECT_NEAR(dotsPerInch(held.y, held.unit), c.y, 0.05);
        }
    }
}

// A resolution beyond what a header can hold (pHYs: 1 to 2^31 - 1 a metre; JFIF: 1 to 65535)
// is left out of that header, never wrapped into another one.
TEST(Metadata, AResolutionAHeaderCannotHoldIsLeftOut) {
    TempFolder folder;
    for (const double dpi : {4e9, 0.001}) {
        for (const char* to : {"out.png", "out.jpg"}) {
            SCOPED_TRACE(std::string(to) + " at " + std::to_string(dpi) + " dpi");
            Image picture = smallPicture();
            picture.resolution = {dpi, dpi, Resolution::Unit::inch};
            const std::string output = folder.file(to);
            ASSERT_EQ(writeImage(output, picture), "");
            const Resolution held = headerResolution(output);
            EXPECT_EQ(held.unit, Resolution::Unit::none) << held.x << " x " << held.y;
        }
    }
}

} // namespace
} // namespace canvas
