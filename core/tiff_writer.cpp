// TIFF files written through libtiff: grey, RGB, CMYK, each with or without alpha, 8 or 16 bits,
// with their compression, predictor and planes; and float RGB maps.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/tiff_common.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <tiffio.h>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif
#include <unistd.h>

namespace core {

using namespace tiff_io;

namespace {

// Plane `plane` of `columns` pixels of `planes` samples, into a row of that plane alone.
template <typename Sample>
void gatherPlane(const uint8_t* in, uint8_t* out, size_t columns, int planes, int plane) {
    const uint8_t* from = in + size_t(plane) * sizeof(Sample);
    const size_t step = size_t(planes) * sizeof(Sample);
    for (size_t k = 0; k < columns; ++k) {
        Sample value;
        std::memcpy(&value, from + k * step, sizeof(Sample));
        std::memcpy(out + k * sizeof(Sample), &value, sizeof(Sample));
    }
}

#if defined(__x86_64__)
// The first of every 16 pixels of 3 or 4 8-bit samples taken apart with byte shuffles, 16 pixels
// a step; returns how many pixels it did (the rest are the caller's).
[[gnu::target("ssse3")]] size_t deinterleaveBytes(const uint8_t* in, uint8_t* const* out,
                                                  size_t columns, int planes) {
    // Sample p of pixel k lies in vector (planes k + p) / 16 of a step, at byte (planes k + p) %
    // 16; a shuffle mask a plane and vector, 0x80 where the byte comes from another vector.
    alignas(16) uint8_t masks[4][4][16];
    for (int p = 0; p < planes; ++p) {
        for (int v = 0; v < planes; ++v) {
            for (int k = 0; k < 16; ++k) {
                const int at = planes * k + p;
                masks[p][v][k] = uint8_t(at / 16 == v ? at % 16 : 0x80);
            }
        }
    }
    size_t k = 0;
    for (; k + 16 <= columns; k += 16) {
        __m128i vectors[4];
        for (int v = 0; v < planes; ++v) {
            vectors[v] = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(in + k * size_t(planes) + size_t(v) * 16));
        }
        for (int p = 0; p < planes; ++p) {
            __m128i plane = _mm_setzero_si128();
            for (int v = 0; v < planes; ++v) {
                plane = _mm_or_si128(
                    plane,
                    _mm_shuffle_epi8(
                        vectors[v], _mm_load_si128(reinterpret_cast<const __m128i*>(masks[p][v]))));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[p] + k), plane);
        }
    }
    return k;
}
#endif

// Every plane of `columns` pixels of `planes` samples, each into a row of its own, in one pass.
template <typename Sample>
void deinterleaveRow(const uint8_t* in, uint8_t* const* out, size_t columns, int planes) {
    const auto sample = [in](size_t at) {
        Sample value;
        std::memcpy(&value, in + at * sizeof(Sample), sizeof(Sample));
        return value;
    };
    const auto put = [](uint8_t* row, size_t k, Sample value) {
        std::memcpy(row + k * sizeof(Sample), &value, sizeof(Sample));
    };
    size_t done = 0;
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (sizeof(Sample) == 1 && (planes == 3 || planes == 4) && shuffles) {
        done = deinterleaveBytes(in, out, columns, planes);
    }
#endif
    if (planes == 3) {
        for (size_t k = done; k < columns; ++k) {
            put(out[0], k, sample(3 * k));
            put(out[1], k, sample(3 * k + 1));
            put(out[2], k, sample(3 * k + 2));
        }
    } else if (planes == 4) {
        for (size_t k = done; k < columns; ++k) {
            put(out[0], k, sample(4 * k));
            put(out[1], k, sample(4 * k + 1));
            put(out[2], k, sample(4 * k + 2));
            put(out[3], k, sample(4 * k + 3));
        }
    } else {
        for (size_t k = 0; k < columns; ++k) {
            for (int p = 0; p < planes; ++p) {
                put(out[p], k, sample(k * size_t(planes) + size_t(p)));
            }
        }
    }
}
// The fax codings, which hold bilevel pixels alone.
bool isFaxCoding(uint16_t compression) {
    return compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}
} // namespace

namespace {

// The largest file `image` makes with `compression`: LZW's codes of up to 12 bits can spend
// 1.5 bytes on a byte, PackBits a byte on 128, deflate and zstd a few in a thousand; JPEG
// makes less than its input. Besides: the directory, the profile and the metadata.
uint64_t largestTiffBytes(const Image& image, uint16_t compression) {
    const uint64_t pixels = image.byteCount();
    const uint64_t coded = compression == COMPRESSION_LZW        ? pixels / 2 * 3
                           : compression == COMPRESSION_PACKBITS ? pixels / 128 * 129
                           : compression == COMPRESSION_NONE     ? pixels
                                                                 : pixels / 64 * 65;
    return coded + image.iccProfile.size() + (uint64_t(64) << 20);
}

// A tag's values as numbers, from the bytes of its TIFF type (native byte order).
std::vector<double> numbersOf(const ExifTag& tag) {
    std::vector<double> numbers(tag.count);
    const uint8_t* at = tag.value.data();
    for (uint32_t k = 0; k < tag.count; ++k) {
        auto next = [&at]<typename T>(T) {
            T value;
            std::memcpy(&value, at, sizeof value);
            at += sizeof value;
            return value;
        };
        switch (tag.type) {
        case TIFF_BYTE:
        case TIFF_UNDEFINED:
            numbers[k] = next(uint8_t());
            break;
        case TIFF_SBYTE:
            numbers[k] = next(int8_t());
            break;
        case TIFF_SHORT:
            numbers[k] = next(uint16_t());
            break;
        case TIFF_SSHORT:
            numbers[k] = next(int16_t());
            break;
        case TIFF_LONG:
        case TIFF_IFD:
            numbers[k] = next(uint32_t());
            break;
        case TIFF_SLONG:
            numbers[k] = next(int32_t());
            break;
        case TIFF_RATIONAL: {
            const uint32_t numerator = next(uint32_t()), denominator = next(uint32_t());
            numbers[k] = denominator ? double(numerator) / denominator : 0;
            break;
        }
        case TIFF_SRATIONAL: {
            const int32_t numerator = next(int32_t()), denominator = next(int32_t());
            numbers[k] = denominator ? double(numerator) / denominator : 0;
            break;
        }
        case TIFF_FLOAT:
            numbers[k] = next(float());
            break;
        case TIFF_DOUBLE:
            numbers[k] = next(double());
            break;
        default:
            return {};
        }
    }
    return numbers;
}

bool isReal(TIFFDataType type) {
    return type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
           type == TIFF_DOUBLE;
}

// `numbers` as the array of `size`-byte elements libtiff keeps for a field of `type`; false
// when one does not fit that type (a SHORT field given 70000, a BYTE field given -1).
bool packedAs(TIFFDataType type, int size, const std::vector<double>& numbers,
              std::vector<uint8_t>& bytes) {
    if (numbers.empty()) {
        return false;
    }
    const bool signedType =
        type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
    const double bits = 8.0 * size;
    // libtiff refuses to write a RATIONAL below 0 (the whole directory with it).
    const double lowest = type == TIFF_RATIONAL ? 0
                          : isReal(type)        ? -HUGE_VAL
                          : signedType          ? -std::exp2(bits - 1)
                                                : 0;
    const double highest = isReal(type) ? HUGE_VAL
                           : signedType ? std::exp2(bits - 1) - 1
                                        : std::exp2(bits) - 1;
    bytes.resize(numbers.size() * size_t(size));
    uint8_t* at = bytes.data();
    for (const double number : numbers) {
        if (!(number >= lowest && number <= highest) ||
            (isReal(type) && size == 4 && std::fabs(number) > FLT_MAX)) {
            return false;
        }
        auto put = [&at](auto value) {
            std::memcpy(at, &value, sizeof value);
            at += sizeof value;
        };
        if (isReal(type)) {
            size == 4 ? put(float(number)) : put(number);
        } else if (signedType) {
            size == 1   ? put(int8_t(number))
            : size == 2 ? put(int16_t(number))
            : size == 4 ? put(int32_t(number))
                        : put(int64_t(number));
        } else {
            size == 1   ? put(uint8_t(number))
            : size == 2 ? put(uint16_t(number))
            : size == 4 ? put(uint32_t(number))
                        : put(uint64_t(number));
        }
    }
    return true;
}

// Counted bytes (an XMP packet, IIM records) into a field that libtiff takes with a count.
bool setCounted(TIFF* tiff, uint32_t tag, const std::string& bytes) {
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    if (!field || bytes.empty()) {
        return false;
    }
    // A field of longs (IPTC in older libtiff) counts in whole ones, zero-padded.
    const size_t unit = size_t(std::max(TIFFFieldSetGetSize(field), 1));
    std::vector<uint8_t> padded(bytes.begin(), bytes.end());
    padded.resize((padded.size() + unit - 1) / unit * unit);
    const uint32_t count = uint32_t(padded.size() / unit);
    return TIFFFieldWriteCount(field) == TIFF_VARIABLE2
               ? TIFFSetField(tiff, tag, count, padded.data()) == 1
               : count <= 0xFFFF && TIFFSetField(tiff, tag, int(count), padded.data()) == 1;
}

// Tags libtiff does not know are written as they came: their own type, any count.
const TIFFField* fieldFor(TIFF* tiff, const ExifTag& tag) {
    if (const TIFFField* known = TIFFFindField(tiff, tag.tag, TIFF_ANY)) {
        return known;
    }
    static char name[] = "carried";
    TIFFFieldInfo info{
        tag.tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFFDataType(tag.type), FIELD_CUSTOM, 1, 1, name};
    if (TIFFMergeFieldInfo(tiff, &info, 1) != 0) {
        return nullptr;
    }
    return TIFFFindField(tiff, tag.tag, TIFF_ANY);
}

// One EXIF tag into the current directory, in the form libtiff's field for it takes: counted
// or fixed arrays, or one value (numbers converted to the field's own type). A tag libtiff
// cannot take in that form is left out.
bool setExifTag(TIFF* tiff, const ExifTag& tag) {
    const TIFFField* field = fieldFor(tiff, tag);
    if (!field) {
        return false;
    }
    const TIFFDataType type = TIFFFieldDataType(field);
    const int size = TIFFFieldSetGetSize(field);
    const int writeCount = TIFFFieldWriteCount(field);
    const bool counted = TIFFFieldPassCount(field) != 0;
    std::vector<uint8_t> bytes;
    uint32_t count = tag.count;
    if (type == TIFF_ASCII ||
        ((type == TIFF_UNDEFINED || type == TIFF_BYTE) &&
         (tag.type == TIFF_UNDEFINED || tag.type == TIFF_BYTE || tag.type == TIFF_ASCII))) {
        bytes = tag.value;
        if (type == TIFF_ASCII && (tag.type != TIFF_ASCII || bytes.empty() || bytes.back() != 0)) {
            bytes.push_back(0);
        }
        count = uint32_t(bytes.size());
    } else if (tag.type == TIFF_ASCII || size <= 0) {
        return false; // text for a number, or a kind of field libtiff sets in a way of its own
    } else if (!packedAs(type, size, numbersOf(tag), bytes)) {
        return false; // values the field's type cannot hold
    }
    if (counted) {
        if (writeCount == TIFF_VARIABLE2) {
            return TIFFSetField(tiff, tag.tag, count, bytes.data()) == 1;
        }
        return count <= 0xFFFF && TIFFSetField(tiff, tag.tag, int(count), bytes.data()) == 1;
    }
    if (type == TIFF_ASCII) {
        return TIFFSetField(tiff, tag.tag, reinterpret_cast<const char*>(bytes.data())) == 1;
    }
    if (writeCount == 1 && count >= 1) {
        uint64_t raw = 0;
        std::memcpy(&raw, bytes.data(), size_t(size));
        if (isReal(type)) {
            return TIFFSetField(tiff, tag.tag, numbersOf(tag)[0]) == 1;
        }
        if (size <= 2) {
            // Promoted through the call as an int, as libtiff reads it back.
            return TIFFSetField(tiff, tag.tag, size == 1 ? int(bytes[0]) : int(uint16_t(raw))) == 1;
        }
        return size == 4 ? TIFFSetField(tiff, tag.tag, uint32_t(raw)) == 1
                         : TIFFSetField(tiff, tag.tag, raw) == 1;
    }
    if (writeCount > 1 && count == uint32_t(writeCount)) {
        return TIFFSetField(tiff, tag.tag, bytes.data()) == 1; // a fixed number of values
    }
    return false;
}

// libtiff keeps a rational as a floating-point number and writes its own nearest fraction
// (1/250 as 8589935/2147483648). Once a directory is in the file, the fractions as they came
// go back where libtiff wrote the tag with the same type and count: a classic TIFF's entry is
// 12 bytes (tag, type, count, then the value's offset, a rational's 8 bytes a value being more
// than the 4 an entry holds), in the machine's byte order as libtiff writes new files.
bool restoreFractions(TIFF* tiff, uint64_t offset, const std::vector<ExifTag>& tags,
                      ExifTag::Directory directory) {
    if (offset == 0 || TIFFIsBigTIFF(tiff) || TIFFIsByteSwapped(tiff)) {
        return true;
    }
    const int descriptor = TIFFFileno(tiff);
    uint16_t entries = 0;
    if (pread(descriptor, &entries, 2, off_t(offset)) != 2) {
        return false;
    }
    std::vector<uint8_t> table(size_t(entries) * 12);
    if (pread(descriptor, table.data(), table.size(), off_t(offset + 2)) != ssize_t(table.size())) {
        return false;
    }
    for (size_t k = 0; k < entries; ++k) {
        uint16_t tag, type;
        uint32_t count, at;
        std::memcpy(&tag, &table[k * 12], 2);
        std::memcpy(&type, &table[k * 12 + 2], 2);
        std::memcpy(&count, &table[k * 12 + 4], 4);
        std::memcpy(&at, &table[k * 12 + 8], 4);
        if (type != TIFF_RATIONAL && type != TIFF_SRATIONAL) {
            continue;
        }
        const auto given = std::find_if(tags.begin(), tags.end(), [&](const ExifTag& t) {
            return t.directory == directory && t.tag == tag && t.type == type && t.count == count;
        });
        if (given != tags.end() && pwrite(descriptor, given->value.data(), given->value.size(),
                                          off_t(at)) != ssize_t(given->value.size())) {
            return false;
        }
    }
    return true;
}

// The offset of the first directory, from a classic TIFF's header (0 for another).
uint64_t firstDirectory(TIFF* tiff) {
    uint32_t offset = 0;
    if (TIFFIsBigTIFF(tiff) || TIFFIsByteSwapped(tiff) ||
        pread(TIFFFileno(tiff), &offset, 4, 4) != 4) {
        return 0;
    }
    return offset;
}

// Points the entry of `tag` in the directory at `offset` at `count` values at `at`: the maker
// note, written apart from libtiff. In the machine's byte order, a classic TIFF's directory
// counts its entries in 16 bits, each 12 bytes: tag, type, 32-bit count, 32-bit offset; a
// BigTIFF's in 64 bits, each 20 bytes, count and offset of 64 bits.
bool pointEntry(TIFF* tiff, uint64_t offset, uint16_t tag, uint64_t count, uint64_t at) {
    const int descriptor = TIFFFileno(tiff);
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    uint64_t entries = 0;
    uint16_t classicEntries = 0;
    if (big ? pread(descriptor, &entries, 8, off_t(offset)) != 8
            : pread(descriptor, &classicEntries, 2, off_t(offset)) != 2) {
        return false;
    }
    if (!big) {
        entries = classicEntries;
    }
    const uint64_t first = offset + (big ? 8 : 2), size = big ? 20 : 12;
    for (uint64_t k = 0; k < entries; ++k) {
        const off_t entry = off_t(first + size * k);
        uint16_t number = 0;
        if (pread(descriptor, &number, 2, entry) != 2) {
            return false;
        }
        if (number == tag) {
            if (big) {
                const uint64_t value[2] = {count, at};
                return pwrite(descriptor, value, 16, entry + 4) == 16;
            }
            const uint32_t value[2] = {uint32_t(count), uint32_t(at)};
            return pwrite(descriptor, value, 8, entry + 4) == 8;
        }
    }
    return false;
}

// The interoperability, Exif and GPS directories of `tags` (the Exif one with `note` and the
// pointer to the interoperability one), written before the image's own, the last two each at
// its offset (0: none). libtiff writes a custom directory on its own, apart from the chain of
// images; the image's directory then points at them. The interoperability tags are none
// libtiff knows: on the Exif directory's fields they are written as they came.
bool writeExifDirectories(TIFF* tiff, std::vector<ExifTag> tags, const MakerNote& note,
                          uint64_t& exifOffset, uint64_t& gpsOffset) {
    exifOffset = gpsOffset = 0;
    // A maker note past the 4 bytes of an entry goes where Exiv2 put it in its EXIF block,
    // ahead of everything libtiff writes after the header: offsets within it that count from
    // the TIFF header hold there too. The entry first gets 4 bytes of its own, then points at
    // the note (a BigTIFF's entry holds 8 bytes, its header is 16).
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    const bool placed = note.bytes.size() > (big ? 8u : 4u) && note.offset >= (big ? 16u : 8u) &&
                        !TIFFIsByteSwapped(tiff);
    if (placed && pwrite(TIFFFileno(tiff), note.bytes.data(), note.bytes.size(),
                         off_t(note.offset)) != ssize_t(note.bytes.size())) {
        return false;
    }
    if (!note.bytes.empty()) {
        ExifTag tag{ExifTag::Directory::exif, EXIFTAG_MAKERNOTE, TIFF_UNDEFINED, 4, {}};
        tag.value.assign(note.bytes.begin(), note.bytes.end());
        tag.value.resize(placed ? (big ? 8 : 4) : note.bytes.size());
        tag.count = uint32_t(tag.value.size());
        tags.push_back(std::move(tag));
    }
    bool switched = false; // from the image's directory to a custom one
    for (const ExifTag::Directory directory : {ExifTag::Directory::interoperability,
                                               ExifTag::Directory::exif, ExifTag::Directory::gps}) {
        if (std::none_of(tags.begin(), tags.end(),
                         [&](const ExifTag& tag) { return tag.directory == directory; })) {
            continue;
        }
        const bool gps = directory == ExifTag::Directory::gps;
        if ((gps ? TIFFCreateGPSDirectory(tiff) : TIFFCreateEXIFDirectory(tiff)) != 0) {
            return false;
        }
        switched = true;
        bool any = false, noted = false;
        for (const ExifTag& tag : tags) {
            if (tag.directory == directory) {
                const bool set = setExifTag(tiff, tag);
                any = set || any;
                noted = noted || (set && tag.tag == EXIFTAG_MAKERNOTE);
            }
        }
        // libtiff cannot write a directory of no entries.
        uint64_t written = 0;
        if (any && (!TIFFWriteCustomDirectory(tiff, &written) ||
                    !restoreFractions(tiff, written, tags, directory) ||
                    (placed && noted &&
                     !pointEntry(tiff, written, EXIFTAG_MAKERNOTE, uint32_t(note.bytes.size()),
                                 note.offset)))) {
            return false;
        }
        TIFFFreeDirectory(tiff);
        if (directory == ExifTag::Directory::interoperability && written) {
            // The Exif directory's pointer to it: a LONG, as EXIF has it.
            ExifTag pointer{ExifTag::Directory::exif, TIFFTAG_INTEROPERABILITYIFD, TIFF_LONG, 1,
                            std::vector<uint8_t>(4)};
            const uint32_t at = uint32_t(written);
            std::memcpy(pointer.value.data(), &at, 4);
            tags.push_back(std::move(pointer));
        }
        if (directory == ExifTag::Directory::exif) {
            exifOffset = written;
        } else if (gps) {
            gpsOffset = written;
        }
    }
    if (switched) {
        TIFFCreateDirectory(tiff); // the image's directory, from libtiff's defaults
    }
    return true;
}

// The metadata into the image's directory: its EXIF tags, the pointers to the directories
// written before it, the chromaticities, the XMP packet and the IPTC records.
void setMetadataTags(TIFF* tiff, const Metadata& metadata, const std::vector<ExifTag>& tags,
                     uint64_t exifOffset, uint64_t gpsOffset) {
    if (exifOffset) {
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset);
    }
    if (gpsOffset) {
        TIFFSetField(tiff, TIFFTAG_GPSIFD, gpsOffset);
    }
    if (metadata.colour.hasChromaticities) {
        float white[2], primaries[6];
        std::copy(metadata.colour.chromaticities, metadata.colour.chromaticities + 2, white);
        std::copy(metadata.colour.chromaticities + 2, metadata.colour.chromaticities + 8,
                  primaries);
        TIFFSetField(tiff, TIFFTAG_WHITEPOINT, white);
        TIFFSetField(tiff, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
    }
    // After the chromaticities: where the EXIF has its own, their fractions are kept.
    for (const ExifTag& tag : tags) {
        if (tag.directory == ExifTag::Directory::image) {
            setExifTag(tiff, tag);
        }
    }
    if (!metadata.xmp.empty()) {
        setCounted(tiff, TIFFTAG_XMLPACKET, metadata.xmp);
    }
    if (const std::string iptc = iptcRecords(metadata); !iptc.empty()) {
        setCounted(tiff, TIFFTAG_RICHTIFFIPTC, iptc);
    }
}

} // namespace

namespace {

// libtiff's close of the file says nothing of its failure; a copy of the descriptor closed
// first reports what a close can (a network file system's write-back, a quota met only then).
// `tags`: the EXIF tags whose fractions go back into the image's directory once it is written.
bool flushedAndClosable(TIFF* tiff, const std::vector<ExifTag>& tags = {}) {
    if (TIFFFlush(tiff) != 1 ||
        !restoreFractions(tiff, firstDirectory(tiff), tags, ExifTag::Directory::image)) {
        return false;
    }
    const int copy = dup(TIFFFileno(tiff));
    return copy >= 0 && close(copy) == 0;
}

// The file, or the message of what stopped it (RUN_ENDED when the run failed first).
std::string writeTiffFile(const std::string& path, const Image& image,
                          const FinishedRows* finished) {
    // Classic TIFF's offsets are of 32 bits: a larger file is a BigTIFF, and so is one from a
    // BigTIFF.
    const bool big = image.encoding.tiffBig ||
                     largestTiffBytes(image, writableCompression(image.encoding.tiffCompression)) >=
                         (uint64_t(1) << 32);
    TiffMessages messages;
    // Planes apart, uncompressed, in strips, beside a run: the later planes are placed in the
    // file as the first plane's strips go (their places follow from the first strip's).
    PlacedFile placedFile;
    const bool placeAhead =
        finished && image.encoding.tiffSeparatePlanes && image.planes > 1 && image.planes <= 5 &&
        writableCompression(image.encoding.tiffCompression) == COMPRESSION_NONE &&
        !(image.encoding.tiffTileWidth > 0 && image.encoding.tiffTileHeight > 0);
    TIFF* tiff = openTiff(path, big ? "w8" : "w", messages, 0, placeAhead ? &placedFile : nullptr);
    if (!tiff) {
        return failure("cannot write TIFF", messages);
    }
    const std::vector<ExifTag> tags = exifTags(image.metadata);
    uint64_t exifOffset = 0, gpsOffset = 0;
    if (!writeExifDirectories(tiff, tags, makerNote(image.metadata, TIFFIsBigEndian(tiff) != 0),
                              exifOffset, gpsOffset)) {
        TIFFClose(tiff);
        return failure("cannot write TIFF", messages);
    }
    const Encoding& encoding = image.encoding;
    // Grey read from 1, 2 or 4 bits goes back at that depth when every sample still is one of
    // its levels, which is known only once every row is.
    bool packed = false;
    if (encoding.packedBits > 0 && image.colour == ColourKind::grey && !image.hasAlpha &&
        image.bytesPerSample == 1) {
        if (awaitRows(finished, image.height, image.height) < 0) {
            TIFFClose(tiff);
            return RUN_ENDED;
        }
        packed = fitsPackedGrey(image, encoding);
    }
    const int bits = packed ? encoding.packedBits : 8 * image.bytesPerSample;
    uint16_t photometric = image.colour == ColourKind::grey  ? PHOTOMETRIC_MINISBLACK
                           : image.colour == ColourKind::rgb ? PHOTOMETRIC_RGB
                                                             : PHOTOMETRIC_SEPARATED;
    const bool inverted = packed && encoding.tiffMinIsWhite;
    if (inverted) {
        photometric = PHOTOMETRIC_MINISWHITE;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.planes);
    const bool separate = encoding.tiffSeparatePlanes && image.planes > 1;
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    uint16_t compression = writableCompression(encoding.tiffCompression);
    uint16_t predictor = encoding.tiffPredictor;
    if (compression == COMPRESSION_JPEG &&
        (image.bytesPerSample == 2 || packed || encoding.tiffSignedSamples)) {
        // JPEG holds 8 unsigned bits: keep the 16, or the signs, losslessly.
        compression = TIFF_DEFLATE;
    }
    if (isFaxCoding(encoding.tiffCompression)) {
        if (packed && bits == 1) {
            compression = encoding.tiffCompression; // bilevel still: its own coding
        } else {
            // The fax codings hold bilevel pixels only: grey between goes losslessly.
            compression = TIFF_DEFLATE;
            predictor = PREDICTOR_HORIZONTAL;
        }
    }
    if (!TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression)) {
        TIFFClose(tiff);
        return failure("cannot write TIFF with this compression", messages);
    }
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, std::clamp(encoding.jpegQuality, 1, 100));
    } else if (takesPredictor(compression) && predictor == PREDICTOR_HORIZONTAL && !packed) {
        // Differencing works on whole bytes of samples, not on packed ones.
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (image.colour == ColourKind::cmyk) {
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    }
    const bool associated = image.hasAlpha && image.encoding.tiffAssociatedAlpha;
    if (image.hasAlpha) {
        uint16_t kind = associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (image.encoding.tiffSignedSamples) {
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
    }
    // Signed samples and premultiplied alpha are the file's, not the image's: converted a row at
    // a time.
    const bool converted = associated || image.encoding.tiffSignedSamples;
    std::vector<uint8_t> convertedRow;
    if (!image.iccProfile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(image.iccProfile.size()),
                     image.iccProfile.data());
    }
    setMetadataTags(tiff, image.metadata, tags, exifOffset, gpsOffset);
    messages.error.clear(); // a tag left out is no failure of the write
    if (const Resolution& r = image.resolution; r.known()) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(r.x));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(r.y));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                     uint16_t(r.unit == Resolution::Unit::inch         ? RESUNIT_INCH
                              : r.unit == Resolution::Unit::centimetre ? RESUNIT_CENTIMETER
                                                                       : RESUNIT_NONE));
    }
    // One plane's samples when the planes are apart, else the whole pixel's.
    const size_t samples = separate ? 1 : size_t(image.planes);
    const size_t sampleBytes = size_t(image.bytesPerSample);
    // The bytes of `columns` pixels of a row as the file holds them.
    const auto fileRowBytes = [&](uint32_t columns) {
        return (size_t(columns) * samples * size_t(bits) + 7) / 8;
    };
    // Row `y` from column `left` on, `columns` pixels of plane `p` (all planes unless they are
    // apart), as the file holds them.
    const auto fileRow = [&](uint32_t y, uint32_t left, uint32_t columns, int16_t p, uint8_t* out) {
        const uint8_t* from = image.pixels.get() + size_t(y) * image.stride() +
                              size_t(left) * size_t(image.planes) * sampleBytes;
        if (converted) {
            convertedRow.assign(from, from + size_t(columns) * size_t(image.planes) * sampleBytes);
            convertSamples(convertedRow.data(), columns, image, false);
            from = convertedRow.data();
        }
        if (packed) {
            packGreyRow(from, columns, bits, inverted, out);
        } else if (separate && sampleBytes == 2) {
            gatherPlane<uint16_t>(from, out, columns, image.planes, p);
        } else if (separate) {
            gatherPlane<uint8_t>(from, out, columns, image.planes, p);
        } else {
            std::memcpy(out, from, size_t(columns) * size_t(image.planes) * sampleBytes);
        }
    };
    // Row `y`'s planes apart in one pass: the first into `first`, the later ones into `later`
    // and on, `planeBytes` apart.
    const auto planeRows = [&](uint32_t y, uint8_t* first, uint8_t* later, size_t planeBytes) {
        const uint8_t* from = image.pixels.get() + size_t(y) * image.stride();
        if (converted) {
            convertedRow.assign(from,
                                from + size_t(image.width) * size_t(image.planes) * sampleBytes);
            convertSamples(convertedRow.data(), size_t(image.width), image, false);
            from = convertedRow.data();
        }
        uint8_t* rows[5] = {first};
        for (int16_t p = 1; p < image.planes && p < 5; ++p) {
            rows[p] = later + size_t(p - 1) * planeBytes;
        }
        if (sampleBytes == 2) {
            deinterleaveRow<uint16_t>(from, rows, size_t(image.width), image.planes);
        } else {
            deinterleaveRow<uint8_t>(from, rows, size_t(image.width), image.planes);
        }
    };
    std::vector<uint8_t> chunk; // a strip or tile as the file holds it, when not the image's own
    size_t released = 0;
    bool done = true;
    const uint32_t width = uint32_t(image.width), height = uint32_t(image.height);
    if (encoding.tiffTileWidth > 0 && encoding.tiffTileHeight > 0) {
        // Tiles as the input had them: 16 x 16 pixels or more, multiples of 16.
        const uint32_t tileWidth = std::max<uint32_t>(16, (encoding.tiffTileWidth + 15) / 16 * 16);
        const uint32_t tileHeight =
            std::max<uint32_t>(16, (encoding.tiffTileHeight + 15) / 16 * 16);
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileWidth);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileHeight);
        const size_t tileRowBytes = fileRowBytes(tileWidth);
        for (uint32_t top = 0; done && top < height; top += tileHeight) {
            const uint32_t rows = std::min(tileHeight, height - top);
            if (awaitRows(finished, int32_t(top + rows), image.height) < 0) {
                TIFFClose(tiff);
                return RUN_ENDED;
            }
            for (int16_t p = 0; done && p < (separate ? image.planes : 1); ++p) {
                for (uint32_t left = 0; done && left < width; left += tileWidth) {
                    // Beyond the image's edge a tile is zeros.
                    chunk.assign(tileRowBytes * tileHeight, 0);
                    const uint32_t columns = std::min(tileWidth, width - left);
                    for (uint32_t row = 0; row < rows; ++row) {
                        fileRow(top + row, left, columns, p, chunk.data() + row * tileRowBytes);
                    }
                    done =
                        TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, uint16_t(p)),
                                             chunk.data(), tmsize_t(chunk.size())) >= 0;
                }
            }
            if (finished && !separate) {
                releaseRows(image, int32_t(top + rows), released, finished);
            }
        }
    } else {
        // Strips of about 1 MB, but no more rows than the image has: few directory entries,
        // small buffers; JPEG wants whole blocks of 16 rows (or a single strip).
        const size_t rowBytes = fileRowBytes(width);
        uint32_t rowsPerStrip =
            uint32_t(std::max<size_t>(1, (1u << 20) / std::max<size_t>(1, rowBytes)));
        if (compression == COMPRESSION_JPEG) {
            rowsPerStrip = std::max<uint32_t>(16, rowsPerStrip / 16 * 16);
        }
        rowsPerStrip = std::min(rowsPerStrip, std::max<uint32_t>(height, 1));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        const uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
        // Planes apart, written beside a run: the later planes' rows are taken out as the first
        // plane's strips go, while the run still samples (the writer waits for rows then
        // anyway), and the rows go back as they are taken, so what is left after the run is
        // writing them. A finished image, or one without room for them, is taken a plane at a
        // time.
        const size_t planeBytes = rowBytes * height;
        // Placed in the file as they are taken out, the later planes need room for one strip
        // each, used again strip after strip (fresh memory for the whole planes cost more in the
        // kernel's zeroing of its pages than the taking apart); libtiff's own writes of them
        // later find them there (PlacedFile::placed) and write nothing.
        const bool placing = placedFile.descriptor >= 0 && compression == COMPRESSION_NONE;
        const size_t laterStride = placing ? size_t(rowsPerStrip) * rowBytes : planeBytes;
        std::unique_ptr<uint8_t[]> laterPlanes;
        if (finished && separate && !packed && image.planes <= 5) {
            laterPlanes.reset(new (std::nothrow) uint8_t[laterStride * size_t(image.planes - 1)]);
        }
        // Until the room goes (libtiff's own buffers may take its place after).
        struct StandUntilFreed {
            PlacedFile& file;
            ~StandUntilFreed() { file.stand = {nullptr, nullptr}; }
        } standing{placedFile};
        if (placing && laterPlanes) {
            placedFile.stand = {laterPlanes.get(),
                                laterPlanes.get() + laterStride * size_t(image.planes - 1)};
        }
        // Where row `y` of later plane 1 goes (plane q's lies q - 1 strides on).
        const auto laterRow = [&](uint32_t y) {
            return laterPlanes.get() + size_t(placing ? y % rowsPerStrip : y) * rowBytes;
        };
        for (int16_t p = 0; done && p < (separate ? image.planes : 1); ++p) {
            for (uint32_t top = 0; done && top < height; top += rowsPerStrip) {
                const uint32_t rows = std::min(rowsPerStrip, height - top);
                const uint32_t strip = uint32_t(p) * stripsPerPlane + top / rowsPerStrip;
                const tmsize_t bytes = tmsize_t(size_t(rows) * rowBytes);
                if (p > 0 && laterPlanes) {
                    uint8_t* data = laterRow(top) + size_t(p - 1) * laterStride;
                    done = (compression == COMPRESSION_NONE
                                ? TIFFWriteRawStrip(tiff, strip, data, bytes)
                                : TIFFWriteEncodedStrip(tiff, strip, data, bytes)) >= 0;
                    continue;
                }
                // Later planes come after the first's strips, from rows finished by then.
                if (awaitRows(finished, int32_t(top + rows), image.height) < 0) {
                    TIFFClose(tiff);
                    return RUN_ENDED;
                }
                const uint8_t* first = image.pixels.get() + size_t(top) * image.stride();
                if (separate && laterPlanes) {
                    chunk.resize(size_t(bytes));
                    for (uint32_t row = 0; row < rows; ++row) {
                        planeRows(top + row, chunk.data() + row * rowBytes, laterRow(top + row),
                                  laterStride);
                    }
                    done = (compression == COMPRESSION_NONE
                                ? TIFFWriteRawStrip(tiff, strip, chunk.data(), bytes)
                                : TIFFWriteEncodedStrip(tiff, strip, chunk.data(), bytes)) >= 0;
                    // Raw strips follow one another from the first: plane q's strip of these
                    // rows lies q planes' bytes after the first plane's strip of them.
                    // A strip that cannot be placed fails the write: its room is used again.
                    const uint64_t first = TIFFGetStrileOffset(tiff, 0);
                    done = done && (!placing || first > 0);
                    for (int16_t q = 1; done && placing && q < image.planes; ++q) {
                        const uint8_t* data = laterRow(top) + size_t(q - 1) * laterStride;
                        const uint64_t at =
                            first + uint64_t(q) * planeBytes + uint64_t(top) * rowBytes;
                        done = writeAt(placedFile.descriptor, data, size_t(bytes), at);
                        placedFile.placed[at] = {data, size_t(bytes)};
                    }
                } else if (separate || packed || converted) {
                    chunk.resize(size_t(bytes));
                    for (uint32_t row = 0; row < rows; ++row) {
                        fileRow(top + row, 0, width, p, chunk.data() + row * rowBytes);
                    }
                    // Uncompressed, the strip's bytes are the chunk's as they stand.
                    done = (compression == COMPRESSION_NONE
                                ? TIFFWriteRawStrip(tiff, strip, chunk.data(), bytes)
                                : TIFFWriteEncodedStrip(tiff, strip, chunk.data(), bytes)) >= 0;
                } else {
                    // Uncompressed rows are the strip's bytes as they stand: written from the
                    // image, not first copied into libtiff's buffer.
                    auto* data = const_cast<uint8_t*>(first);
                    done = (compression == COMPRESSION_NONE
                                ? TIFFWriteRawStrip(tiff, strip, data, bytes)
                                : TIFFWriteEncodedStrip(tiff, strip, data, bytes)) >= 0;
                }
                // libtiff has encoded the strip (its predictor works on a copy): as the run
                // finishes rows, this is their last reader.
                if (finished && (!separate || laterPlanes)) {
                    releaseRows(image, int32_t(top + rows), released, finished);
                }
            }
        }
    }
    // The directory is written here; a full disk may show only now.
    done = done && flushedAndClosable(tiff, tags);
    TIFFClose(tiff);
    return done ? "" : failure("cannot write TIFF", messages);
}

std::string writeFloatTiffFile(const std::string& path, int32_t width, int32_t height,
                               const float* rgb) {
    TiffMessages messages;
    TIFF* tiff = openTiff(path, "w", messages, 0);
    if (!tiff) {
        return failure("cannot write TIFF", messages);
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    bool done = true;
    for (int32_t row = 0; done && row < height; ++row) {
        done = TIFFWriteScanline(tiff, const_cast<float*>(rgb + size_t(row) * size_t(width) * 3),
                                 uint32_t(row), 0) >= 0;
    }
    done = done && flushedAndClosable(tiff);
    TIFFClose(tiff);
    return done ? "" : failure("cannot write TIFF", messages);
}

} // namespace

Expected<void> writeTiff(const std::string& path, const Image& image,
                         const FinishedRows* finished) {
    errno = 0;
    if (const std::string error = writeTiffFile(path, image, finished); !error.empty()) {
        return writeFailure(error, errno);
    }
    return {};
}

Expected<void> writeFloatTiff(const std::string& path, int32_t width, int32_t height,
                              const float* rgb) {
    errno = 0;
    if (const std::string error = writeFloatTiffFile(path, width, height, rgb); !error.empty()) {
        return writeFailure(error, errno);
    }
    return {};
}

} // namespace core
