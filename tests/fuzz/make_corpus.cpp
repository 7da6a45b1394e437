// Writes the seed corpora into a folder (tests/fuzz/corpus): a few valid inputs per target,
// the images made by our own writers, each also cut short and with a byte flipped.
//
//   build/tests/fuzz/make_fuzz_corpus tests/fuzz/corpus
#include "core/atomic_file.h"
#include "core/image.h"
#include "tests/support/failure_text.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tiffio.h>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Builds the seeds in memory and stores every one of them through put(), under
// root/<target>/<name>. Image seeds first go to a file in the system's temporary folder, because
// the writers, libtiff and Exiv2 work on paths; the bytes are then read back and the temporary is
// removed. Damaged variants are cut from those bytes, not written anew. main() must set root
// before it calls a generator; the generators share nothing else, so their order is free. An image
// that cannot be written ends the program with status 1, leaving the seeds stored so far.
fs::path root;

// Creates the target's folder on first use and does nothing about one that exists. Opening the
// stream truncates, so a second run replaces a seed of the same name, but a seed since renamed
// here stays behind under its old name.
void put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = root / target;
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void putText(const std::string& target, const std::string& name, const std::string& text) {
    put(target, name, Bytes(text.begin(), text.end()));
}

// Binary mode keeps each byte as it is. A path that cannot be opened gives an empty vector, not an
// error.
Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The template text of a resource source: what lies between its raw string's delimiters.
std::string templateIn(const fs::path& source) {
    const Bytes bytes = bytesOf(source);
    const std::string text(bytes.begin(), bytes.end());
    // Finds only the first raw string with an empty delimiter. In x = R"(DIALOG)" the opening is
    // at 4 and the closing at 13, so the text starts at 4 + 3 = 7 and is 13 - 4 - 3 = 6 characters
    // long.
    const size_t start = text.find("R\"(");
    const size_t end = text.find(")\"", start);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return text.substr(start + 3, end - start - 3);
}

// The bytes depend only on their index, so each run makes the same picture. The sum wraps at 256:
// byte 7 is 7 * 37 + 1 = 260, stored as 4.
core::Image pattern(int32_t width, int32_t height, core::ColourKind colour, bool alpha) {
    core::Image image;
    core::allocateImage(image, width, height, colour, alpha);
    for (size_t i = 0; i < image.byteCount(); ++i)
        image.pixels[i] = uint8_t(i * 37 + i / 7);
    return image;
}

// The file as written, its first half, and one byte of its second half flipped.
void putImageFile(const std::vector<std::string>& targets, const std::string& name,
                  const Bytes& prefix, const core::Image& image) {
    // The name comes last so that the path keeps its extension: pattern() sets no format, so .png
    // or .tif is all that tells these images apart to the writer.
    const fs::path temporary = fs::temp_directory_path() / ("zedova-seed-" + name);
    if (const std::string error =
            testing_support::failureText(core::writeImage(temporary.string(), image));
        !error.empty()) {
        std::fprintf(stderr, "make_fuzz_corpus: %s: %s\n", name.c_str(), error.c_str());
        std::exit(1);
    }
    const Bytes file = bytesOf(temporary);
    fs::remove(temporary);
    Bytes whole = prefix;
    whole.insert(whole.end(), file.begin(), file.end());
    // Both kinds of damage are measured from the end of the prefix, which stays whole so that a
    // target still reads its leading bytes as meant. With a prefix of 2 and a file of 100 bytes,
    // the half keeps 52 bytes and the flipped byte is number 2 + 75 = 77. The file must not be
    // empty, or that index would lie past the end.
    Bytes half(whole.begin(), whole.begin() + std::ptrdiff_t(prefix.size() + file.size() / 2));
    Bytes flipped = whole;
    flipped[prefix.size() + file.size() * 3 / 4] ^= 0x10;
    for (const std::string& target : targets) {
        put(target, name, whole);
        put(target, "half-" + name, half);
        put(target, "flipped-" + name, flipped);
    }
}

void images() {
    using core::ColourKind;
    // Each file goes to the reader of its own format and to the one that takes any image, so one
    // putImageFile() call with such a list stores six seeds.
    const std::vector<std::string> png = {"png_reader", "image_reader"};
    const std::vector<std::string> jpeg = {"jpeg_reader", "image_reader"};
    const std::vector<std::string> tiff = {"tiff_reader", "image_reader"};
    putImageFile(png, "grey.png", {}, pattern(4, 3, ColourKind::grey, false));
    putImageFile(png, "rgba.png", {}, pattern(5, 4, ColourKind::rgb, true));
    // JPEG codes blocks of 8 by 8 samples, so 9 columns leave a second block with one real column,
    // and 17 by 9 leaves a remainder both ways. The 8 by 8 CMYK image fits its block exactly.
    putImageFile(jpeg, "grey.jpg", {}, pattern(9, 8, ColourKind::grey, false));
    putImageFile(jpeg, "rgb.jpg", {}, pattern(17, 9, ColourKind::rgb, false));
    putImageFile(jpeg, "cmyk.jpg", {}, pattern(8, 8, ColourKind::cmyk, false));
    putImageFile(tiff, "grey.tif", {}, pattern(4, 3, ColourKind::grey, false));
    putImageFile(tiff, "rgba.tif", {}, pattern(5, 4, ColourKind::rgb, true));
    putImageFile(tiff, "cmyk.tif", {}, pattern(3, 3, ColourKind::cmyk, false));
    // Enough pixels in enough strips to be read on several threads, in a few KB.
    core::Image flat;
    core::allocateImage(flat, 3000, 1400, ColourKind::grey, false);
    // A single value throughout is what lets 3000 * 1400 = 4,200,000 samples deflate to so little;
    // pattern() would give a larger seed.
    std::memset(flat.pixels.get(), 90, flat.byteCount());
    flat.encoding.format = core::FileFormat::tiff;
    flat.encoding.tiffCompression = 8; // deflate
    putImageFile(tiff, "strips.tif", {}, flat);
    // Masks: the expected size (less one, a byte each) in front of a grey file of that size.
    putImageFile({"mask_reader"}, "mask.png", {3, 2}, pattern(4, 3, ColourKind::grey, false));
    putImageFile({"mask_reader"}, "mask.tif", {3, 2}, pattern(4, 3, ColourKind::grey, false));
    putImageFile({"mask_reader"}, "mask.jpg", {7, 7}, pattern(8, 8, ColourKind::grey, false));
    // The size agrees here, so the colour kind is the only difference from mask.png.
    putImageFile({"mask_reader"}, "rgb-mask.png", {3, 2}, pattern(4, 3, ColourKind::rgb, false));

    // Two by two pixels of three samples; 2.0 and -1.0 lie outside the range 0 to 1 on
    // purpose-made positions of their own.
    const float rgb[2 * 2 * 3] = {0.0f,  0.5f, 1.0f, 0.25f, 0.75f, 2.0f,
                                  -1.0f, 0.1f, 0.9f, 1.0f,  1.0f,  1.0f};
    const fs::path floats = fs::temp_directory_path() / "zedova-seed-float.tif";
    // The float writer writes into a temporary made for it, as the map command's does.
    if (const core::Expected<void> written = core::writeThroughTemporary(
            floats.string(),
            [&](const std::string& temporary) {
                return core::writeFloatTiff(temporary, 2, 2, rgb);
            },
            false);
        !written) {
        std::fprintf(stderr, "make_fuzz_corpus: float.tif: %s\n", written.error().message.c_str());
        std::exit(1);
    }
    // Stored for the TIFF reader alone, and without the cut and flipped variants that
    // putImageFile() would add.
    put("tiff_reader", "float.tif", bytesOf(floats));
    fs::remove(floats);
}

// A profile header the codecs accept (size, colour space, 'acsp', no tags), then filler.
std::vector<uint8_t> iccProfile(size_t size) {
    // Needs a size of at least 132: the 128-byte header and the four-byte tag count. The count
    // keeps the zeros set here, which is why the filler starts at 132.
    std::vector<uint8_t> profile(size, 0);
    for (size_t i = 132; i < size; ++i)
        profile[i] = uint8_t(i * 31 + 5);
    // The size is stored big-endian and must equal the real length: 3000 is 0x0BB8, giving the
    // bytes 0, 0, 0x0B, 0xB8.
    for (int b = 0; b < 4; ++b)
        profile[size_t(b)] = uint8_t(size >> (24 - 8 * b));
    // Version 2.1: the major number fills the first byte, the minor one the high half of the
    // second.
    profile[8] = 2;
    profile[9] = 0x10;
    // Three four-character fields in a row, at 12, 16 and 20. The spaces after RGB and XYZ pad
    // them to four and must stay.
    std::memcpy(&profile[12], "mntrRGB XYZ ", 12);
    std::memcpy(&profile[36], "acsp", 4);
    // The D50 white point as three big-endian 16.16 fixed-point numbers: 0xF6D6 / 65536 = 0.9642,
    // then 1.0, then 0xD32D / 65536 = 0.8249.
    const uint8_t illuminant[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    std::memcpy(&profile[68], illuminant, 12);
    return profile;
}

// Writes as putImageFile() does but returns the bytes and stores no seed, for callers that splice
// extra chunks or markers into a valid file.
Bytes written(const std::string& name, const core::Image& image) {
    const fs::path temporary = fs::temp_directory_path() / ("zedova-seed-" + name);
    if (const std::string error =
            testing_support::failureText(core::writeImage(temporary.string(), image));
        !error.empty()) {
        std::fprintf(stderr, "make_fuzz_corpus: %s: %s\n", name.c_str(), error.c_str());
        std::exit(1);
    }
    Bytes file = bytesOf(temporary);
    fs::remove(temporary);
    return file;
}

void append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Most significant byte first, as PNG stores its numbers: 258 becomes 0, 0, 1, 2.
void appendBig(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

Bytes pngChunk(const std::string& type, const std::string& data) {
    Bytes chunk;
    // The length counts the data alone, without the type or the checksum.
    appendBig(chunk, uint32_t(data.size()));
    append(chunk, type + data);
    // The checksum covers type and data but not the length, hence the 4 skipped. For 13 bytes of
    // data the chunk is 21 bytes long here, 17 of them are summed, and it ends up with 25.
    appendBig(chunk, uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));
    return chunk;
}

std::string deflated(const std::string& text) {
    // compress2 takes the room available in size and leaves the bytes used there. Starting from
    // compressBound gives it enough room for any text of this length, and the resize drops the
    // unused tail.
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9);
    out.resize(size);
    return out;
}

// `chunks` before the first IDAT of a PNG.
Bytes withChunks(const Bytes& png, const std::vector<Bytes>& chunks) {
    const std::string text(png.begin(), png.end());
    // A chunk's four-byte length stands before its type, so the cut goes 4 bytes ahead of the
    // name; cutting at the name would part the two. The PNG must contain an IDAT chunk.
    const size_t idat = text.find("IDAT") - 4;
    Bytes out(png.begin(), png.begin() + std::ptrdiff_t(idat));
    for (const Bytes& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + std::ptrdiff_t(idat), png.end());
    return out;
}

// Files whose text and metadata the readers count against their budget: text chunks of each
// kind (compressed ones inflating a hundredfold), an ICC profile, more text chunks than are
// read; a JPEG whose profile spans two markers, and one with a stray profile marker.
void metadata() {
    using core::ColourKind;
    const std::vector<std::string> png = {"png_reader", "image_reader"};
    const std::vector<std::string> jpeg = {"jpeg_reader", "image_reader"};
    core::Image plain = pattern(6, 5, ColourKind::rgb, false);
    const Bytes small = written("plain.png", plain);
    const std::string longText(20000, 'z');
    // The lengths are spelled out because a string built from a bare literal would stop at its
    // first NUL, and NULs separate the fields here. "Title", NUL and "a title" make 5 + 1 + 7 =
    // 13. Recount when a text changes.
    const std::vector<Bytes> texts = {
        pngChunk("tEXt", std::string("Title\0a title", 13)),
        pngChunk("zTXt", std::string("Comment\0\0", 9) + deflated(longText)),
        pngChunk("iTXt",
                 std::string("Description\0\1\0en\0Beschreibung\0", 30) + deflated(longText)),
        pngChunk("iTXt", std::string("Author\0\0\0\0\0someone", 17)),
        pngChunk("eXIf", std::string("MM\0\x2a\0\0\0\x08\0\0", 10)),
    };
    for (const std::string& target : png)
        put(target, "texts.png", withChunks(small, texts));
    std::vector<Bytes> many;
    // The NUL between keyword and text is a string of its own, since "K\0" as a literal would lose
    // it. Chunk 7 holds three bytes: K, NUL and the digit 7.
    for (int i = 0; i < 1001; ++i)
        many.push_back(pngChunk("tEXt", "K" + std::string(1, '\0') + std::to_string(i)));
    for (const std::string& target : png)
        put(target, "many-texts.png", withChunks(small, many));

    core::Image profiled = pattern(6, 5, ColourKind::rgb, false);
    profiled.iccProfile = iccProfile(3000);
    putImageFile(png, "icc.png", {}, profiled);
    core::Image wide = pattern(9, 8, ColourKind::rgb, false);
    // A JPEG segment's 16-bit length counts its own two bytes, leaving 65533. The 14 bytes in
    // front of the profile data leave 65519, so 70000 bytes cannot fit in one marker.
    wide.iccProfile = iccProfile(70000); // two APP2 markers
    putImageFile(jpeg, "icc.jpg", {}, wide);
    // APP2: "ICC_PROFILE", 0, this marker's number, the markers in all, then profile bytes.
    const Bytes baseline = written("plain.jpg", pattern(9, 8, ColourKind::rgb, false));
    // The first two bytes are the start-of-image marker, which has to stay first; the stray
    // segment goes straight after it.
    Bytes stray(baseline.begin(), baseline.begin() + 2);
    // Claims to be marker 2 of 3, while no marker 1 or 3 exists in the file.
    std::string segment = std::string("ICC_PROFILE\0\x02\x03", 14) + std::string(64, 'p');
    // The length includes its own two bytes but not the marker's: 14 + 64 + 2 = 80, stored as
    // 0x00, 0x50.
    stray.insert(stray.end(),
                 {0xFF, 0xE2, uint8_t((segment.size() + 2) >> 8), uint8_t(segment.size() + 2)});
    append(stray, segment);
    stray.insert(stray.end(), baseline.begin() + 2, baseline.end());
    for (const std::string& target : jpeg)
        put(target, "stray-icc.jpg", stray);
}

// JPEG-compressed YCbCr TIFFs (which libjpeg turns into RGB), of a strip and of strips of
// 16 rows, each also cut short and with a byte flipped.
void ycbcrTiffs() {
    // With 24 rows in the image, 24 gives a single strip, and 16 gives one full strip and a last
    // one of 8 rows.
    for (const uint32_t rows : {24u, 16u}) {
        const std::string name = "ycbcr-" + std::to_string(rows) + ".tif";
        const fs::path temporary = fs::temp_directory_path() / ("zedova-seed-" + name);
        TIFF* tiff = TIFFOpen(temporary.c_str(), "w");
        if (!tiff) {
            std::fprintf(stderr, "make_fuzz_corpus: %s: cannot write\n", name.c_str());
            std::exit(1);
        }
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 20);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 24);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        // Lets the scanlines be passed as RGB, with libjpeg converting them to YCbCr. The tag
        // belongs to the JPEG codec, so it can only be set after the compression has been chosen.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
        const core::Image image = pattern(20, 24, core::ColourKind::rgb, false);
        // Compressed strips are written in sequence, so the rows must go in from top to bottom.
        // The cast is there because libtiff takes a pointer to non-const data.
        for (uint32_t y = 0; y < 24; ++y)
            TIFFWriteScanline(tiff, const_cast<uint8_t*>(image.pixels.get() + y * image.stride()),
                              y, 0);
        // Closing flushes the last strip and writes the directory, so the file must not be read
        // back before this.
        TIFFClose(tiff);
        const Bytes file = bytesOf(temporary);
        fs::remove(temporary);
        Bytes half(file.begin(), file.begin() + std::ptrdiff_t(file.size() / 2));
        Bytes flipped = file;
        flipped[file.size() * 3 / 4] ^= 0x10;
        for (const std::string target : {"tiff_reader", "image_reader"}) {
            put(target, name, file);
            put(target, "half-" + name, half);
            put(target, "flipped-" + name, flipped);
        }
    }
}

// Files with every kind of metadata our writers carry, as a camera and an editor leave them:
// the colour and text notes through our writer, EXIF (IFD0, Exif, GPS), IPTC and XMP through
// Exiv2. Each also cut short and with a byte flipped.
void taggedImages() {
    using core::ColourKind;
    const std::string xmp =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
        "xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>image/png"
        "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    // The name decides both the format, by its extension, and the colour kind, by the word "grey"
    // in it.
    for (const char* name : {"tagged.png", "tagged.jpg", "tagged.tif", "tagged-grey.png"}) {
        const bool grey = std::strstr(name, "grey") != nullptr;
        core::Image image = pattern(6, 5, grey ? ColourKind::grey : ColourKind::rgb, false);
        image.resolution = {300, 300, core::Resolution::Unit::inch};
        core::Metadata& notes = image.metadata;
        notes.xmp = xmp;
        notes.comment = "a comment";
        notes.colour.gamma = 0.45455;
        notes.colour.hasChromaticities = true;
        // The white point comes first (0.3127, 0.329 is D65), then red, green and blue, each as an
        // x, y pair.
        const double chromaticities[8] = {0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06};
        std::copy(chromaticities, chromaticities + 8, notes.colour.chromaticities);
        notes.background = {true, 7, 1, 2, 3};
        notes.texts = {{core::TextChunk::Kind::plain, "Title", "Seed", "", ""},
                       {core::TextChunk::Kind::internationalCompressed, "Description", "Graine",
                        "fr", "Description"}};
        const fs::path temporary = fs::temp_directory_path() / ("zedova-seed-" + std::string(name));
        if (const std::string error =
                testing_support::failureText(core::writeImage(temporary.string(), image));
            !error.empty()) {
            std::fprintf(stderr, "make_fuzz_corpus: %s: %s\n", name, error.c_str());
            std::exit(1);
        }
        auto file = Exiv2::ImageFactory::open(temporary.string());
        // Loads what our writer stored, so that the entries below are added to it; writing without
        // this read would drop the XMP packet.
        file->readMetadata();
        Exiv2::ExifData& exif = file->exifData();
        // The value's C++ type selects the stored type, so uint16_t makes this a SHORT.
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Image.Make"] = "Seed Camera";
        // A string is parsed by the tag's own type: this becomes two numbers, and the latitude
        // below three fractions, 52 degrees, 30 minutes and 12.34 seconds.
        exif["Exif.Image.PageNumber"] = "1 2";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
        exif["Exif.Photo.UserComment"] = "charset=Ascii seed";
        exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
        exif["Exif.GPSInfo.GPSLatitude"] = "52/1 30/1 1234/100";
        file->iptcData()["Iptc.Application2.Caption"] = "A seed";
        // The changes above exist only in memory until this call, so it has to come before the
        // bytes are read.
        file->writeMetadata();
        const Bytes whole = bytesOf(temporary);
        fs::remove(temporary);
        Bytes flipped = whole;
        // A third of the way in, not three quarters as for the other images: in a file of 3000
        // bytes, byte 1000.
        flipped[whole.size() / 3] ^= 0x10;
        put("metadata_writer", name, whole);
        put("metadata_writer", std::string("half-") + name,
            Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)));
        put("metadata_writer", std::string("flipped-") + name, flipped);
    }
}

void scripts() {
    putText("script_parser", "click", "# a click and a key\nclick 10 20\nkey Enter\n");
    putText("script_parser", "drag",
            "move 5 5\ndrag 110 120 290 120 300\ndrag @300 0 4 @300 40 4 0\n");
    putText("script_parser", "typing",
            "click @100 4 4\nkey Ctrl+A\ntype \" -12 \"\nkey Shift+Tab\nkey Backspace\n"
            "paste 42\nkey Alt+P\n");
    putText("script_parser", "hold", "down\nhold 50\nmove @1 2 3\nup\nwait 20\n");
    // The target parses these steps but removes them before playing the script, so running this
    // seed creates no out.png.
    putText("script_parser", "screenshot",
            "wait 5\nscreenshot out.png window\nscreenshot all.png\n");
}

// Takes the dialogs' text from the program's own sources, so these seeds follow a change there the
// next time the corpus is made.
void templates(const fs::path& source) {
    putText("dialog_template_parser", "parameters",
            templateIn(source / "resources" / "parameters_dialog.cpp"));
    putText("dialog_template_parser", "about",
            templateIn(source / "resources" / "about_template.cpp"));
    putText("dialog_template_parser", "named",
            "DIALOG demo\nSTYLE WS_POPUP | 0x80\nPOSITION -4 0x10\nSIZE 10 10\n"
            "CAPTION \"a \\\"quoted\\\" \\\\ caption\"\n"
            "CONTROL \"&Go\" -2 \"Button\" BS_PUSHBUTTON | WS_TABSTOP 1 2 3 4\n");
}

// Minimum, maximum (int32 little-endian), the rewrite flag, then the text.
void numberFields() {
    // Nine bytes precede the text: two limits of four and the flag. The limits are copied in the
    // machine's own byte order, which has to be little-endian to match the target. The "in-range"
    // seed starts 9C FF FF FF for -100 and is 11 bytes long.
    auto field = [](int32_t minimum, int32_t maximum, bool rewrite, const std::string& text) {
        std::string bytes(9, '\0');
        std::memcpy(bytes.data(), &minimum, 4);
        std::memcpy(bytes.data() + 4, &maximum, 4);
        bytes[8] = rewrite ? 1 : 0;
        bytes += text;
        return Bytes(bytes.begin(), bytes.end());
    };
    put("number_fields", "in-range", field(-100, 100, true, "42"));
    put("number_fields", "blanks-and-sign", field(1, 20, false, "  -7"));
    put("number_fields", "above", field(1, 20, true, "1000"));
    // Twenty digits, more than even a 64-bit integer can hold.
    put("number_fields", "beyond-long", field(-100, 100, true, "-99999999999999999999"));
    put("number_fields", "trailing", field(-100, 100, false, "+12x"));
    put("number_fields", "lone-minus", field(-100, 100, true, "-"));
}

void parameters() {
    // Read as little-endian 16-bit numbers, this is 10, 5, 2, and the next seed is -100, 20, 0.
    // The target accepts a loaded record only from exactly 6 bytes, which is why the last two
    // seeds have 5 and 7.
    put("parameter_store", "defaults", {10, 0, 5, 0, 2, 0});
    put("parameter_store", "limits", {0x9c, 0xff, 20, 0, 0, 0});
    put("parameter_store", "out-of-range", {101, 0, 0, 0, 3, 0});
    put("parameter_store", "short", {10, 0, 5, 0, 2});
    put("parameter_store", "long", {10, 0, 5, 0, 2, 0, 0});
}

// Planes-1, width-1, height-1, left, top, then steps (see dispatcher.cpp).
void dispatcher() {
    // The leading bytes give 3 planes, 8 by 6 pixels and a corner at 0, 0; the steps start at the
    // sixth byte. Each 4 | 8 is a single byte, 12.
    put("dispatcher", "whole-run", {2, 7, 5, 0, 0, 2, 3, 4 | 8, 4 | 8, 4 | 8, 4 | 8, 5});
    put("dispatcher", "grey-run", {0, 15, 15, 3, 2, 2, 3, 4 | 8, 4 | 8, 4 | 8, 5});
    put("dispatcher", "dialog", {3, 3, 3, 0, 0, 1, 2, 3, 4 | 8, 4 | 8});
    put("dispatcher", "about", {0, 0, 0, 0, 0, 0});
    put("dispatcher", "cancelled", {2, 7, 7, 0, 0, 2, 3, 4 | 8 | 16, 5});
    put("dispatcher", "bad-selector", {0, 1, 1, 0, 0, 6, 0xff, 0x7f, 6, 7, 0});
    // Parameters out of range, then a run.
    put("dispatcher", "patched-parameters",
        {2, 7, 7, 0, 0, 2, 7 | 8, 0, 5, 0x10, 0x27, 0xff, 0xff, 3, 0, 3, 4 | 8, 5});
    // The selection moved after Prepare.
    put("dispatcher", "patched-selection",
        {2, 7, 7, 0, 0, 2, 7, 22, 7, 0, 0, 0, 0, 0x80, 0, 0x80, 0, 3, 4 | 8, 5});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus FOLDER\n");
        return 2;
    }
    // Set before the first generator runs, since put() builds its paths from it. A relative folder
    // is resolved against the current directory.
    root = argv[1];
    images();
    metadata();
    ycbcrTiffs();
    taggedImages();
    scripts();
    templates(ZEDOVA_SOURCE_DIR);
    numberFields();
    parameters();
    dispatcher();
    return 0;
}
