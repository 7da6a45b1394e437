// Metadata carried from input to output: every EXIF, XMP and IPTC tag kept with its value, and
// the resolution, within and across formats, read back with Exiv2's own reader.
#include "core/atomic_file.h"
#include "core/image.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"
#include "tests/support/failure_text.h"

namespace core {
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

// A PNG's chunks in file order: type and data.
std::vector<std::pair<std::string, std::string>> chunksOf(const std::string& path) {
    const std::string bytes = bytesOf(path);
    std::vector<std::pair<std::string, std::string>> chunks;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const size_t length = size_t(uint8_t(bytes[at])) << 24 |
                              size_t(uint8_t(bytes[at + 1])) << 16 |
                              size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        chunks.emplace_back(bytes.substr(at + 4, 4), bytes.substr(at + 8, length));
        at += 12 + length;
    }
    return chunks;
}

std::string bigEndian32(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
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
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250); // fractions kept as they are
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 3);
    exif["Exif.GPSInfo.GPSLatitude"] = "52/1 30/1 1234/100";
    exif["Exif.Image.WhitePoint"] = "3127/10000 329/1000";
    image->xmpData()["Xmp.dc.title"] = "lang=x-default Ripples on a pond";
    image->iptcData()["Iptc.Application2.Caption"] = "A pond";
    image->writeMetadata();
}

TEST(Metadata, EveryTagAndTheResolutionReachTheOutputInEachFormat) {
    TempFolder folder;
    for (const char* from : {"in.jpg", "in.png", "in.tif"}) {
        const std::string input = folder.file(from);
        ASSERT_EQ(testing_support::failureText(writeImage(input, smallPicture())), "");
        tag(input);
        const auto wanted = tagsOf(input);
        ASSERT_EQ(wanted.at("Exif.Image.Orientation"), "6") << from;
        for (const char* to : {"out.jpg", "out.png", "out.tif"}) {
            Image image;
            std::vector<std::string> warnings;
            ASSERT_EQ(testing_support::failureText(readImage(input, image, warnings)), "") << from;
            EXPECT_TRUE(warnings.empty()) << from << ": " << warnings.front();
            EXPECT_NEAR(dotsPerInch(image.resolution.x, image.resolution.unit), 300, 0.01) << from;
            const std::string output = folder.file(to);
            ASSERT_EQ(testing_support::failureText(writeImage(output, image)), "")
                << from << " to " << to;
            const auto kept = tagsOf(output);
            for (const auto& [key, value] : wanted) {
                auto found = kept.find(key);
                ASSERT_NE(found, kept.end()) << key << " lost from " << from << " to " << to;
                EXPECT_EQ(found->second, value) << key << " from " << from << " to " << to;
            }
            Image back;
            ASSERT_EQ(testing_support::failureText(readImage(output, back, warnings)), "");
            EXPECT_NEAR(dotsPerInch(back.resolution.x, back.resolution.unit), 300, 0.05)
                << from << " to " << to;
            EXPECT_NEAR(dotsPerInch(back.resolution.y, back.resolution.unit), 300, 0.05)
                << from << " to " << to;
            EXPECT_EQ(back.width, 40);
            if (std::string(to) == "out.png") {
                // One eXIf; it and the other metadata chunks before the image data.
                int exifChunks = 0;
                bool imageData = false;
                for (const auto& [type, data] : chunksOf(output)) {
                    exifChunks += type == "eXIf";
                    imageData = imageData || type == "IDAT";
                    if (type == "eXIf" || type == "iTXt" || type == "zTXt") {
                        EXPECT_FALSE(imageData) << type << " after the image data, from " << from;
                    }
                }
                EXPECT_EQ(exifChunks, 1) << from;
            }
        }
    }
}

TEST(Metadata, TheCommandLineKeepsThePhonesOrientationAndPixelOrder) {
    TempFolder folder;
    const std::string input = folder.file("phone.jpg");
    ASSERT_EQ(testing_support::failureText(writeImage(input, smallPicture())), "");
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
    ASSERT_EQ(testing_support::failureText(readImage(output, back, warnings)), "");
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
    const ImageLimits limits = processImageLimits().value();
    Image image;
    std::vector<std::string> warnings;
    const FileFormat format = formatFromExtension(path);
    const std::string error =
        format == FileFormat::png
            ? testing_support::failureText(readPng(path, image, warnings, limits))
        : format == FileFormat::jpeg
            ? testing_support::failureText(readJpeg(path, image, warnings, limits))
            : testing_support::failureText(readTiff(path, image, warnings, limits));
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
        ASSERT_EQ(testing_support::failureText(writeImage(input, picture)), "");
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
        ASSERT_EQ(testing_support::failureText(readImage(input, image, warnings)), "");
        for (const char* to : {"out.tif", "out.png", "out.jpg"}) {
            SCOPED_TRACE(to);
            const std::string output = folder.file(to);
            ASSERT_EQ(testing_support::failureText(writeImage(output, image)), "");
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
            ASSERT_EQ(testing_support::failureText(writeImage(output, picture)), "");
            const Resolution held = headerResolution(output);
            EXPECT_EQ(held.unit, Resolution::Unit::none) << held.x << " x " << held.y;
        }
    }
}

// The metadata goes into the output in the one write with the pixels: a file-size limit met
// while it is written fails the run, and the old output stays as it was.
TEST(Metadata, AFileSizeLimitMetInTheMetadataKeepsTheOldOutput) {
    struct Case {
        const char* input;
        const char* output;
        bool largeXmp; // else a large EXIF comment (JPEG's segments hold at most 64 KB)
        long limit;    // [bytes] below the metadata's size, above the pixels'
    };
    const Case cases[] = {
        {"in.png", "out.png", true, 96 << 10},  {"in.tif", "out.tif", true, 256 << 10},
        {"in.jpg", "out.jpg", false, 24 << 10}, {"in.png", "out.tif", true, 256 << 10},
        {"in.tif", "out.jpg", false, 24 << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " to " + c.output);
        TempFolder folder;
        ASSERT_EQ(writeTestPicture(folder.file(c.input), ColourKind::rgb, false, 300, 200), "");
        {
            auto image = Exiv2::ImageFactory::open(folder.file(c.input));
            image->readMetadata();
            if (c.largeXmp) {
                image->xmpData()["Xmp.dc.description"] =
                    "lang=x-default " + std::string(400 << 10, 'x');
            } else {
                image->exifData()["Exif.Photo.UserComment"] =
                    "charset=Ascii " + std::string(60000, 'c');
            }
            image->writeMetadata();
        }
        ASSERT_EQ(writeTestPicture(folder.file(c.output), ColourKind::grey, false, 8, 8), "");
        const std::string previous = bytesOf(folder.file(c.output));
        ChildOptions options;
        options.fileSizeLimit = c.limit;
        ChildEnd end = runZedova(folder.path, {"apply", c.input, c.output, "--quiet"}, options);
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.errorLines, std::vector<std::string>{std::string("zedova: ") + c.output +
                                                           ": File too large"});
        EXPECT_TRUE(bytesOf(folder.file(c.output)) == previous) << "the old output changed";
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{c.input, c.output}));
        // Without the limit the same run writes it all.
        end = runZedova(folder.path, {"apply", c.input, c.output, "--quiet"});
        EXPECT_EQ(end.status, 0);
        EXPECT_GT(bytesOf(folder.file(c.output)).size(), size_t(c.limit));
    }
}

// The close of a TIFF output failing (write-back to a network file system, a quota met only
// then) fails the run: the old output stays, no temporary is left. A library preloaded into
// the run fails every close of its temporary file.
TEST(Metadata, AFailingCloseOfATiffOutputFailsTheRunAndKeepsTheOldOutput) {
    TempFolder folder;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("in.jpg"), smallPicture())), "");
    tag(folder.file("in.jpg"));
    ASSERT_EQ(writeTestPicture(folder.file("out.tif"), ColourKind::grey, false, 8, 8), "");
    const std::string previous = bytesOf(folder.file("out.tif"));
    ChildOptions options;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.environment = {
        "LD_PRELOAD=" ZEDOVA_BUILD_DIR "/tests/core_failing_close.so",
        std::string("ZEDOVA_TEST_FAILING_CLOSE=") + TEMPORARY_PREFIX,
        // The sanitizer's runtime would want to come before the preloaded library.
        std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer + std::string(":") : "") +
            "verify_asan_link_order=0"};
    ChildEnd end = runZedova(folder.path, {"apply", "in.jpg", "out.tif", "--quiet"}, options);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.errorLines,
              std::vector<std::string>{"zedova: out.tif: " + std::string(std::strerror(EIO))});
    EXPECT_TRUE(bytesOf(folder.file("out.tif")) == previous) << "the old output changed";
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.jpg", "out.tif"}));
    // A close of another file failing is none of the output's business.
    options.environment[1] = "ZEDOVA_TEST_FAILING_CLOSE=in.jpg";
    end = runZedova(folder.path, {"apply", "in.jpg", "out.tif", "--quiet"}, options);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.errorLines, std::vector<std::string>{});
    EXPECT_EQ(tagsOf(folder.file("out.tif")).at("Exif.Image.Artist"), "A. Photographer");
}

// A damaged XMP packet costs only itself: a warning as the input is read, the run goes on and
// the rest of the metadata is kept.
TEST(Metadata, ADamagedXmpPacketIsDroppedWithAWarningAndTheRestKept) {
    for (const char* name : {"in.png", "in.jpg", "in.tif"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        // Exiv2 writes no damaged packet; our writers put in what they are given.
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file(name), smallPicture())), "");
        {
            auto image = Exiv2::ImageFactory::open(folder.file(name));
            image->readMetadata();
            image->exifData()["Exif.Image.Artist"] = "A. Photographer";
            image->writeMetadata();
        }
        Image tagged;
        std::vector<std::string> warnings;
        ASSERT_EQ(testing_support::failureText(readImage(folder.file(name), tagged, warnings)), "");
        tagged.metadata.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><unclosed";
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file(name), tagged)), "");
        const std::string output = std::string("out") + std::strrchr(name, '.');
        ChildEnd end = runZedova(folder.path, {"apply", name, output, "--quiet"});
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(end.errorLines,
                  std::vector<std::string>{std::string("zedova: warning: ") + name +
                                           ": its XMP packet is damaged; it is dropped, the rest "
                                           "is kept"});
        auto kept = Exiv2::ImageFactory::open(folder.file(output));
        kept->readMetadata();
        EXPECT_EQ(kept->exifData()["Exif.Image.Artist"].toString(), "A. Photographer");
        EXPECT_EQ(kept->xmpPacket(), "");
    }
}

// A picture with every colour and text note a PNG holds, as an editor might leave it.
Image notedPicture() {
    Image image = smallPicture();
    Metadata& notes = image.metadata;
    notes.colour.gamma = 1.0;
    notes.colour.hasChromaticities = true;
    const double chromaticities[8] = {0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06};
    std::copy(chromaticities, chromaticities + 8, notes.colour.chromaticities);
    notes.background = {true, 0, 10, 200, 30};
    notes.texts = {
        {TextChunk::Kind::plain, "Title", "Ripples", "", ""},
        {TextChunk::Kind::compressed, "Comment", std::string(2000, 'c'), "", ""},
        {TextChunk::Kind::international, "Description",
         "Wellen \xC3\xBC"
         "ber dem Teich",
         "de", "Beschreibung"},
        {TextChunk::Kind::internationalCompressed, "Software", "Zedova", "en", "Software"},
    };
    return image;
}

// Every colour and text chunk of a PNG comes out of a run as it went in, before the image data.
TEST(Metadata, APngsColourAndTextChunksAreKept) {
    TempFolder folder;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("in.png"), notedPicture())), "");
    const auto in = chunksOf(folder.file("in.png"));
    std::map<std::string, std::vector<std::string>> wanted;
    for (const auto& [type, data] : in) {
        wanted[type].push_back(data);
    }
    // What the writer was given is what the file holds: gAMA in 100000ths, bKGD as 16-bit RGB.
    ASSERT_EQ(wanted["gAMA"], std::vector<std::string>{bigEndian32(100000)});
    ASSERT_EQ(wanted["bKGD"], std::vector<std::string>{std::string("\0\x0A\0\xC8\0\x1E", 6)});
    ASSERT_EQ(wanted["cHRM"].size(), 1u);
    EXPECT_EQ(wanted["cHRM"][0].substr(0, 8), bigEndian32(31270) + bigEndian32(32900));
    ASSERT_EQ(wanted["tEXt"], std::vector<std::string>{std::string("Title\0Ripples", 13)});
    ASSERT_EQ(wanted["zTXt"].size(), 1u);
    ASSERT_EQ(wanted["iTXt"].size(), 2u);
    ASSERT_EQ(wanted["pHYs"].size(), 1u);

    ChildEnd end = runZedova(folder.path, {"apply", "in.png", "out.png", "--quiet"});
    ASSERT_EQ(end.status, 0);
    bool imageData = false;
    std::map<std::string, std::vector<std::string>> kept;
    for (const auto& [type, data] : chunksOf(folder.file("out.png"))) {
        imageData = imageData || type == "IDAT";
        if (type != "IDAT" && type != "IEND") {
            EXPECT_FALSE(imageData) << type << " after the image data";
        }
        kept[type].push_back(data);
    }
    for (const char* type : {"gAMA", "cHRM", "bKGD", "pHYs", "tEXt", "zTXt", "iTXt"}) {
        EXPECT_EQ(kept[type], wanted[type]) << type;
    }
}

// A file that states sRGB keeps it.
TEST(Metadata, AnSrgbChunkIsKept) {
    TempFolder folder;
    Image picture = smallPicture();
    picture.metadata.colour.srgbIntent = 1; // relative colorimetric
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("in.png"), picture)), "");
    ChildEnd end = runZedova(folder.path, {"apply", "in.png", "out.png", "--quiet"});
    ASSERT_EQ(end.status, 0);
    std::vector<std::string> intents;
    for (const auto& [type, data] : chunksOf(folder.file("out.png"))) {
        if (type == "sRGB") {
            intents.push_back(data);
        }
    }
    EXPECT_EQ(intents, std::vector<std::string>{"\x01"});
}

// Across formats each note goes where the output holds one: the chromaticities as TIFF's
// WhitePoint and PrimaryChromaticities and back, a JPEG's comment as PNG's Comment text.
TEST(Metadata, ChromaticitiesAndTheCommentCrossFormats) {
    TempFolder folder;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("a.png"), notedPicture())), "");
    // TIFF holds no PNG texts, JPEG no chromaticities: two chains.
    for (const auto& chain : {std::vector<std::string>{"a.png", "b.tif", "c.tif", "d.png"},
                              std::vector<std::string>{"a.png", "e.jpg", "f.png", "g.jpg"}}) {
        for (size_t k = 1; k < chain.size(); ++k) {
            ChildEnd end = runZedova(folder.path, {"apply", chain[k - 1], chain[k], "--quiet"});
            ASSERT_EQ(end.status, 0) << chain[k];
        }
    }
    for (const char* tiff : {"b.tif", "c.tif"}) {
        auto file = Exiv2::ImageFactory::open(folder.file(tiff));
        file->readMetadata();
        EXPECT_NEAR(file->exifData()["Exif.Image.WhitePoint"].toFloat(0), 0.3127, 1e-6) << tiff;
        EXPECT_NEAR(file->exifData()["Exif.Image.WhitePoint"].toFloat(1), 0.329, 1e-6) << tiff;
        EXPECT_NEAR(file->exifData()["Exif.Image.PrimaryChromaticities"].toFloat(4), 0.15, 1e-6);
    }
    Image back;
    std::vector<std::string> warnings;
    ASSERT_EQ(testing_support::failureText(readImage(folder.file("d.png"), back, warnings)), "");
    ASSERT_TRUE(back.metadata.colour.hasChromaticities);
    EXPECT_NEAR(back.metadata.colour.chromaticities[0], 0.3127, 1e-5);
    EXPECT_NEAR(back.metadata.colour.chromaticities[7], 0.06, 1e-5);
    // The PNG's Comment text (2000 bytes, compressed) as the JPEG's COM, and back again.
    for (const char* jpeg : {"e.jpg", "g.jpg"}) {
        auto file = Exiv2::ImageFactory::open(folder.file(jpeg));
        file->readMetadata();
        EXPECT_TRUE(file->comment() == std::string(2000, 'c')) << jpeg;
    }
    ASSERT_EQ(testing_support::failureText(readImage(folder.file("f.png"), back, warnings)), "");
    std::map<std::string, std::string> texts;
    for (const TextChunk& text : back.metadata.texts) {
        texts[text.keyword] = text.text;
    }
    EXPECT_TRUE(texts["Comment"] == std::string(2000, 'c'));
}

// A TIFF output takes each EXIF tag as libtiff's field for it does, or leaves it out: a value
// the field's type cannot hold, a count the field does not have, a directory left with no tag
// it can take. The write goes on with the rest.
TEST(Metadata, ATagATiffCannotHoldAsItIsIsLeftOutAndTheWriteGoesOn) {
    TempFolder folder;
    const std::string input = folder.file("in.jpg");
    ASSERT_EQ(testing_support::failureText(writeImage(input, smallPicture())), "");
    {
        auto file = Exiv2::ImageFactory::open(input);
        file->readMetadata();
        Exiv2::ExifData& exif = file->exifData();
        exif["Exif.Image.Make"] = "Zedova Test Camera";
        Exiv2::ULongValue large;
        large.read("70000");
        exif.add(Exiv2::ExifKey("Exif.Image.Orientation"), &large); // SHORT in TIFF
        Exiv2::UShortValue one;
        one.read("2");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID"), &one); // four BYTEs in TIFF
        Exiv2::ShortValue negative;
        negative.read("-5");
        exif.add(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings"), &negative); // unsigned SHORTs
        Exiv2::RationalValue below;
        below.read("-5/2");
        exif.add(Exiv2::ExifKey("Exif.Image.XPosition"), &below);    // RATIONALs in TIFF
        exif.add(Exiv2::ExifKey("Exif.Photo.ExposureTime"), &below); // (unsigned ones)
        file->writeMetadata();
    }
    ChildEnd end = runZedova(folder.path, {"apply", "in.jpg", "out.tif", "--quiet"});
    ASSERT_EQ(end.status, 0);
    EXPECT_EQ(end.errorLines, std::vector<std::string>{});
    const auto kept = tagsOf(folder.file("out.tif"));
    EXPECT_EQ(kept.count("Exif.Image.Orientation"), 0u);
    EXPECT_EQ(kept.count("Exif.GPSInfo.GPSVersionID"), 0u);
    EXPECT_EQ(kept.count("Exif.Photo.ISOSpeedRatings"), 0u);
    EXPECT_EQ(kept.count("Exif.Image.XPosition"), 0u);
    EXPECT_EQ(kept.count("Exif.Photo.ExposureTime"), 0u);
    EXPECT_EQ(kept.at("Exif.Image.Make"), "Zedova Test Camera");
    Image back;
    std::vector<std::string> warnings;
    EXPECT_EQ(testing_support::failureText(readImage(folder.file("out.tif"), back, warnings)), "");
    EXPECT_EQ(warnings, std::vector<std::string>{});
}

// The maker note's bytes and the tags Exiv2 decodes from it and from the interoperability
// directory, by key, as text; not where the note lies in the file.
std::map<std::string, std::string> makerAndInteropOf(const std::string& path) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    std::map<std::string, std::string> tags;
    for (const auto& datum : image->exifData()) {
        const std::string group = datum.groupName();
        if (datum.key() == "Exif.Photo.MakerNote") {
            std::string bytes(size_t(datum.size()), '\0');
            datum.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
            tags[datum.key()] = bytes;
        } else if (group != "Image" && group != "Photo" && group != "GPSInfo" &&
                   group != "Thumbnail" && datum.key() != "Exif.MakerNote.Offset") {
            tags[datum.key()] = datum.toString();
        }
    }
    return tags;
}

TEST(Metadata, ATiffOutputKeepsTheMakerNoteAndTheInteroperabilityDirectory) {
    // A note of a type Exiv2 knows nothing of; a note with a TIFF header of its own that its
    // offsets count from (after "Nikon\0", a version and two zeros), whose quality is 8 bytes
    // past its directory; one that Exiv2 makes itself from its tags, whose offsets count from
    // the TIFF header of the file that holds it. The first two are kept byte for byte.
    const std::string selfRelative = std::string("Nikon\0\x02\x10\0\0", 10) +
                                     std::string("II*\0\x08\0\0\0", 8) +
                                     std::string("\x01\0"
                                                 "\x04\0\x02\0\x08\0\0\0\x1a\0\0\0"
                                                 "\0\0\0\0",
                                                 18) +
                                     std::string("FINE   \0", 8);
    struct Note {
        const char* make;
        std::string bytes;  // "": made by Exiv2 from the tag below
        const char* tagKey; // a tag Exiv2 decodes from the note, or nullptr
        const char* tagValue;
    };
    const Note notes[] = {
        {"Zedova Test Camera", std::string("ZEDOVA\0\x01\x02\x00\x00\x00\x10\xff", 14), nullptr,
         nullptr},
        {"NIKON CORPORATION", selfRelative, "Exif.Nikon3.Quality", "FINE   "},
        {"Canon", "", "Exif.Canon.ImageType", "Zedova Canon"},
    };
    TempFolder folder;
    for (const char* from : {"in.jpg", "in.png", "in.tif"}) {
        for (const Note& note : notes) {
            const std::string input = folder.file(from);
            ASSERT_EQ(testing_support::failureText(writeImage(input, smallPicture())), "");
            {
                auto file = Exiv2::ImageFactory::open(input);
                file->readMetadata();
                Exiv2::ExifData& exif = file->exifData();
                exif["Exif.Image.Make"] = note.make;
                if (note.bytes.empty()) {
                    exif[note.tagKey] = note.tagValue;
                } else {
                    Exiv2::DataValue bytes(Exiv2::undefined);
                    bytes.read(reinterpret_cast<const Exiv2::byte*>(note.bytes.data()),
                               long(note.bytes.size()));
                    exif["Exif.Photo.MakerNote"] = bytes;
                }
                exif["Exif.Iop.InteroperabilityIndex"] = "R98";
                Exiv2::DataValue version(Exiv2::undefined);
                version.read("48 49 48 48");
                exif["Exif.Iop.InteroperabilityVersion"] = version;
                file->writeMetadata();
            }
            const auto wanted = makerAndInteropOf(input);
            ASSERT_EQ(wanted.at("Exif.Iop.InteroperabilityIndex"), "R98") << from;
            if (note.tagKey) {
                ASSERT_EQ(wanted.at(note.tagKey), note.tagValue) << from << " " << note.make;
            }
            Image image;
            std::vector<std::string> warnings;
            ASSERT_EQ(testing_support::failureText(readImage(input, image, warnings)), "") << from;
            const std::string output = folder.file("out.tif");
            ASSERT_EQ(testing_support::failureText(writeImage(output, image)), "")
                << from << " " << note.make;
            auto kept = makerAndInteropOf(output);
            if (note.bytes.empty()) {
                // Rewritten by Exiv2 for where it lies: its values are what is compared, and its
                // bytes with those Exiv2 writes into a JPEG (the input's byte order is the
                // TIFF output's, little-endian, here).
                const std::string jpeg = folder.file("out.jpg");
                ASSERT_EQ(testing_support::failureText(writeImage(jpeg, image)), "") << from;
                ASSERT_EQ(kept.count("Exif.Photo.MakerNote"), 1u) << from;
                EXPECT_EQ(kept.at("Exif.Photo.MakerNote"),
                          makerAndInteropOf(jpeg).at("Exif.Photo.MakerNote"))
                    << from;
                kept.erase("Exif.Photo.MakerNote");
                auto without = wanted;
                without.erase("Exif.Photo.MakerNote");
                EXPECT_EQ(kept, without) << from << " " << note.make;
            } else {
                EXPECT_EQ(kept.at("Exif.Photo.MakerNote"), note.bytes) << from << " " << note.make;
                EXPECT_EQ(kept, wanted) << from << " " << note.make;
            }
            Image back;
            ASSERT_EQ(testing_support::failureText(readImage(output, back, warnings)), "");
            ASSERT_EQ(back.byteCount(), image.byteCount());
            EXPECT_EQ(std::memcmp(back.pixels.get(), image.pixels.get(), image.byteCount()), 0);
        }
    }
}

// The maker note as libtiff reads it from the Exif directory of a TIFF or BigTIFF.
std::string makerNoteOf(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) {
        return "";
    }
    toff_t exif = 0;
    uint32_t count = 0;
    void* bytes = nullptr;
    std::string note;
    if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif) && TIFFReadEXIFDirectory(tiff, exif) &&
        TIFFGetField(tiff, EXIFTAG_MAKERNOTE, &count, &bytes) && bytes) {
        note.assign(static_cast<const char*>(bytes), count);
    }
    TIFFClose(tiff);
    return note;
}

// A BigTIFF's entries are larger than a classic TIFF's: its maker note, too, lies where Exiv2's
// EXIF block has it, so that offsets counted from the TIFF header still hold.
TEST(Metadata, ABigTiffOutputKeepsTheMakerNoteWhereExiv2HasIt) {
    TempFolder folder;
    const std::string input = folder.file("in.jpg");
    ASSERT_EQ(testing_support::failureText(writeImage(input, smallPicture())), "");
    {
        auto file = Exiv2::ImageFactory::open(input);
        file->readMetadata();
        file->exifData()["Exif.Image.Make"] = "Canon";
        file->exifData()["Exif.Canon.ImageType"] = "Zedova Canon";
        file->writeMetadata();
    }
    Image image;
    std::vector<std::string> warnings;
    ASSERT_EQ(testing_support::failureText(readImage(input, image, warnings)), "");
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("classic.tif"), image)), "");
    image.encoding.tiffBig = true;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("big.tif"), image)), "");
    auto classic = Exiv2::ImageFactory::open(folder.file("classic.tif"));
    classic->readMetadata();
    const auto offset = classic->exifData().findKey(Exiv2::ExifKey("Exif.MakerNote.Offset"));
    ASSERT_NE(offset, classic->exifData().end());
    const std::string note = makerNoteOf(folder.file("classic.tif"));
    ASSERT_GT(note.size(), 8u);
    const std::string big = bytesOf(folder.file("big.tif"));
    ASSERT_EQ(big.substr(0, 4), std::string("II+\0", 4));
    EXPECT_EQ(makerNoteOf(folder.file("big.tif")), note);
    EXPECT_EQ(big.substr(size_t(offset->toLong()), note.size()), note);
}

// A PNG chunk of `type` and `data`, its CRC-32 (of the type and data) computed here.
std::string pngChunk(const std::string& type, const std::string& data) {
    uint32_t crc = 0xFFFFFFFF;
    for (const char c : type + data) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return bigEndian32(uint32_t(data.size())) + type + data + bigEndian32(~crc);
}

// libpng reads text chunks whose keywords it would not write (spaces at an end or together):
// such a text is left out of the output, the rest is written, those after the image data too.
TEST(Metadata, ATextWhoseKeywordPngCannotWriteIsLeftOut) {
    TempFolder folder;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("in.png"), smallPicture())), "");
    std::string bytes = bytesOf(folder.file("in.png"));
    const size_t imageData = bytes.find("IDAT") - 4;
    bytes.insert(bytes.size() - 12, pngChunk("tEXt", std::string("Author\0After", 12))); // IEND
    bytes.insert(imageData, pngChunk("tEXt", std::string("  \0spaces", 9)) +
                                pngChunk("tEXt", std::string("Two  spaces\0inside", 18)) +
                                pngChunk("tEXt", std::string("Title\0Kept", 10)));
    writeBytes(folder.file("in.png"), bytes);
    ChildEnd run = runZedova(folder.path, {"apply", "in.png", "out.png", "--quiet"});
    ASSERT_EQ(run.status, 0) << (run.errorLines.empty() ? "" : run.errorLines[0]);
    std::vector<std::string> texts;
    for (const auto& [type, data] : chunksOf(folder.file("out.png"))) {
        if (type == "tEXt") {
            texts.push_back(data);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{std::string("Title\0Kept", 10),
                                               std::string("Author\0After", 12)}));
}

} // namespace
} // namespace core
