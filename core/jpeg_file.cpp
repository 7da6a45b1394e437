// JPEG files through libjpeg-turbo: grey, RGB and CMYK, with the ICC profile and the resolution.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/jpeg_bands.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <sys/stat.h>

namespace canvas {

namespace {

// The luminance quantisation table of the JPEG standard's example (its annex K), in natural
// order: quality q scales it by 5000 / q below 50 and by 200 - 2q from 50 on.
constexpr uint16_t STANDARD_LUMINANCE[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// The quality whose scaled standard table lies nearest the file's luminance table (the sum of
// the differences; the higher quality on a tie). Files made from other tables get the nearest.
int estimateQuality(const JQUANT_TBL* table) {
    int best = 92;
    long bestDistance = -1;
    for (int quality = 1; quality <= 100; ++quality) {
        const long scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        long distance = 0;
        for (int i = 0; i < 64; ++i) {
            const long step = std::clamp((STANDARD_LUMINANCE[i] * scale + 50) / 100, 1L, 255L);
            distance += std::labs(step - long(table->quantval[i]));
        }
        if (bestDistance < 0 || distance <= bestDistance) {
            best = quality;
            bestDistance = distance;
        }
    }
    return best;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warningsKept = false; // a warning is noted in `warning` instead of ending the read
    char warning[JMSG_LENGTH_MAX];
};

void recordError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    longjmp(errors->jump, 1);
}

void silence(j_common_ptr, int) {}

// A warning (level -1) means the data is damaged: premature end, corrupt entropy data. It ends
// the read as an error does, but where the reader keeps warnings (reading the ICC profile,
// which is dropped then); trace messages (levels 0 and up) are dropped.
void warningIsError(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && errors->warningsKept) {
        errors->manager.format_message(info, errors->warning);
    } else if (level < 0) {
        recordError(info);
    }
}

// Each coefficient of each component is coded once from its top bit (Ah 0) in a scan, then
// refined a bit a scan; libjpeg checks the refinements but takes the same first scan again
// (where it codes every bit, Al 0) as often as it comes, each costing a pass over the image:
// 20,000 repeats of a 14-byte scan over 4000 x 4000 pixels took 4.6 s. So a scan that codes
// from the top what an earlier scan coded is refused. That bounds a file at 64 coefficients x
// 14 bits a component, and a sequential file (Ss 0, Se 63, Ah 0) at one scan a component.
struct ScanWatch {
    jpeg_progress_mgr manager; // first, so that libjpeg's pointer to it is one to this
    int lastScan = 0;
    int8_t coded[MAX_COMPONENTS][DCTSIZE2]; // the lowest bit coded so far (Al); -1: none
};

void watchScans(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* watch = reinterpret_cast<ScanWatch*>(info->progress);
    if (info->input_scan_number == watch->lastScan) {
        return;
    }
    watch->lastScan = info->input_scan_number;
    for (int i = 0; i < info->comps_in_scan; ++i) {
        const int component = info->cur_comp_info[i]->component_index;
        for (int k = std::max(info->Ss, 0); k <= std::min(info->Se, DCTSIZE2 - 1); ++k) {
            int8_t& bit = watch->coded[component][k];
            if (info->Ah == 0 && bit >= 0) {
                auto* errors = reinterpret_cast<JpegErrors*>(info->err);
                std::snprintf(errors->message, sizeof errors->message,
                              "scan %d codes again what an earlier scan coded (a repeated scan)",
                              info->input_scan_number);
                longjmp(errors->jump, 1);
            }
            bit = int8_t(info->Al);
        }
    }
}

void startWatch(ScanWatch& watch) {
    watch.manager.progress_monitor = watchScans;
    std::memset(watch.coded, -1, sizeof watch.coded);
}

// The APP14 marker of the standard length (12 data bytes) marks CMYK stored inverted (255 = no
// ink); planes here hold ink.
constexpr unsigned APP14_LENGTH = 12;

bool hasApp14Marker(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 14 && marker->original_length == APP14_LENGTH) {
            return true;
        }
    }
    return false;
}

void invert(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = uint8_t(255 - bytes[i]);
    }
}

// The header and the output colour space. Apart from C++ objects with destructors, since an
// error longjmps; so is readRows().
bool readHeader(jpeg_decompress_struct& info, JpegErrors& errors, ScanWatch& watch, FILE* file,
                uint64_t memory, ColourKind& colour, uint8_t*& profile, unsigned& profileLength) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &watch.manager;
    info.mem->max_memory_to_use = long(std::min<uint64_t>(memory, uint64_t(LONG_MAX)));
    jpeg_stdio_src(&info, file);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 14, APP14_LENGTH);
    jpeg_read_header(&info, TRUE);
    colour = ColourKind::rgb;
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
        colour = ColourKind::grey;
    } else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        info.out_color_space = JCS_CMYK;
        colour = ColourKind::cmyk;
    } else {
        info.out_color_space = JCS_RGB;
    }
    // A profile whose markers do not fit together (one stray marker of several, say) is dropped
    // with a warning; the pixels do not depend on it.
    errors.warningsKept = true;
    jpeg_read_icc_profile(&info, &profile, &profileLength);
    errors.warningsKept = false;
    return true;
}

// Row by row, stopping at the first warning.
bool readRows(jpeg_decompress_struct& info, JpegErrors& errors, Image& image) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.get() + size_t(info.output_scanline) * image.stride();
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

// The buffers libjpeg makes besides the image: a progressive file keeps every coefficient
// (64 of 2 bytes a block and plane) until its last scan.
uint64_t decoderBytes(jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(&info)) {
        return 0;
    }
    const uint64_t blocks =
        (uint64_t(info.image_width) + 7) / 8 * ((uint64_t(info.image_height) + 7) / 8);
    return blocks * 128 * uint64_t(info.num_components);
}

// A file too short for the blocks its header claims (jpegLargestBlocks) is refused before the
// decoder's buffers are made.
std::string checkFileHolds(const jpeg_decompress_struct& info, FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return "";
    }
    const uint64_t blocks =
        uint64_t(info.comp_info[0].width_in_blocks) * uint64_t(info.comp_info[0].height_in_blocks);
    return checkJpegStreamHolds(info.arith_code, blocks, uint64_t(status.st_size), info.image_width,
                                info.image_height, "JPEG");
}

// What libjpeg refused in a header that is not damage: a coding it does not decode.
std::string unsupportedText(const jpeg_error_mgr& manager) {
    if (manager.msg_code == JERR_BAD_PRECISION) {
        return "unsupported JPEG: " + std::to_string(manager.msg_parm.i[0]) +
               "-bit samples (JPEG of 8 bits a sample is read)";
    }
    if (manager.msg_code != JERR_SOF_UNSUPPORTED) {
        return "";
    }
    // The frame markers: SOF3, 7, 11 and 15 are lossless (7 and 15 hierarchical too), SOF5, 6,
    // 13 and 14 hierarchical.
    switch (manager.msg_parm.i[0]) {
    case 0xC3:
    case 0xC7:
    case 0xCB:
    case 0xCF:
        return "unsupported JPEG: lossless coding (lossy JPEG is read)";
    case 0xC5:
    case 0xC6:
    case 0xCD:
    case 0xCE:
        return "unsupported JPEG: hierarchical coding";
    default:
        char text[80];
        std::snprintf(text, sizeof text, "unsupported JPEG: the coding of frame marker 0x%02X",
                      unsigned(manager.msg_parm.i[0]));
        return text;
    }
}

} // namespace

uint64_t jpegLargestBlocks(bool arithmetic, uint64_t bytes) {
    // Huffman coding spends at least one bit on each 8 x 8 block of the first plane (its DC
    // difference, in every scan order), besides up to 4 KB of headers and tables.
    // Arithmetic coding can spend a thousandth of a bit on a block of a flat picture (libjpeg
    // codes a flat 16000 x 16000 one in 211 bytes), so its floor says nothing: it is held to
    // JPEG_ARITHMETIC_BLOCKS_A_BYTE instead, which a picture with any detail is far below and a
    // flat one reaches at about 8000 x 8000 pixels; beyond it a few hundred bytes would claim
    // hundreds of megabytes of pixels.
    constexpr uint64_t SLACK = 4096; // [bytes]
    return arithmetic ? bytes * JPEG_ARITHMETIC_BLOCKS_A_BYTE : (bytes + SLACK) * 8;
}

std::string checkJpegStreamHolds(bool arithmetic, uint64_t blocks, uint64_t bytes, uint64_t width,
                                 uint64_t height, const char* format) {
    if (blocks <= jpegLargestBlocks(arithmetic, bytes)) {
        return "";
    }
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (arithmetic) {
        return std::string("unsupported ") + format + ": " + std::to_string(bytes) +
               " bytes of arithmetic coding claim " + size + " pixels, more than " +
               std::to_string(JPEG_ARITHMETIC_BLOCKS_A_BYTE) + " blocks of 8 x 8 a byte";
    }
    return std::string("damaged ") + format + ": " + std::to_string(bytes) + " bytes cannot hold " +
           size + " pixels (the file is cut short or its header is wrong)";
}

std::string readJpeg(const std::string& path, Image& image, std::vector<std::string>& warnings,
                     const ImageLimits& limits) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return std::strerror(errno);
    }
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recordError;
    errors.manager.emit_message = warningIsError;
    uint8_t* profile = nullptr;
    unsigned profileLength = 0;
    ColourKind colour = ColourKind::rgb;
    std::string error;
    ScanWatch watch{};
    startWatch(watch);
    if (!readHeader(info, errors, watch, file, limits.memory, colour, profile, profileLength)) {
        error = unsupportedText(errors.manager);
        error = error.empty() ? readFailure("JPEG", errors.message) : error;
    } else if (errors.warning[0]) {
        warnings.push_back(std::string("its ICC profile is damaged (") + errors.warning +
                           "); it is dropped");
    }
    // Before the rows: finishing the read frees the saved markers.
    const bool inverted = error.empty() && colour == ColourKind::cmyk && hasApp14Marker(info);
    if (error.empty()) {
        error = checkImageSize(limits, info.image_width, info.image_height,
                               planesFor(colour, false), decoderBytes(info));
    }
    if (error.empty()) {
        // The markers kept (the profile's, APP14) and the profile made of them: no more than
        // the file holds, but counted against the same budget as a PNG's text.
        uint64_t markerBytes = profileLength;
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
            markerBytes += marker->data_length;
        }
        const uint64_t imageBytes =
            uint64_t(info.image_width) * info.image_height * uint64_t(planesFor(colour, false)) +
            decoderBytes(info);
        error =
            checkMetadataSize(limits, info.image_width, info.image_height, imageBytes, markerBytes);
    }
    if (error.empty()) {
        error = checkFileHolds(info, file);
    }
    if (error.empty()) {
        error =
            makeImage(image, int32_t(info.image_width), int32_t(info.image_height), colour, false);
    }
    if (error.empty()) {
        image.encoding.format = FileFormat::jpeg;
        if (info.quant_tbl_ptrs[0]) {
            image.encoding.jpegQuality = estimateQuality(info.quant_tbl_ptrs[0]);
        }
        image.encoding.jpegProgressive = info.progressive_mode != 0;
        if (info.num_components >= 3) {
            image.encoding.jpegLumaWidth = info.comp_info[0].h_samp_factor;
            image.encoding.jpegLumaHeight = info.comp_info[0].v_samp_factor;
        }
        if (info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0) {
            image.resolution = {double(info.X_density), double(info.Y_density),
                                info.density_unit == 1   ? Resolution::Unit::inch
                                : info.density_unit == 2 ? Resolution::Unit::centimetre
                                                         : Resolution::Unit::none};
        }
    }
    // A file with restart markers a band per thread, where it lends itself to it.
    const bool banded = error.empty() && readRestartBands(file, info, image, limits);
    if (error.empty() && !banded && !readRows(info, errors, image)) {
        const bool memory = errors.manager.msg_code == JERR_OUT_OF_MEMORY ||
                            errors.manager.msg_code == JERR_NO_BACKING_STORE;
        error = memory ? "too large: the decoder's buffers are over the memory limit of " +
                             bytesText(limits.memory) + " (ZEDOVA_MEMORY_LIMIT raises it)"
                       : readFailure("JPEG", errors.message);
    }
    if (error.empty() && inverted) {
        invert(image.pixels.get(), image.byteCount());
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (profile) {
        if (error.empty()) {
            image.iccProfile.assign(profile, profile + profileLength);
        }
        std::free(profile);
    }
    if (!error.empty()) {
        image = Image{};
    }
    return error;
}

namespace {

// A marker segment holds at most 65533 bytes after its marker and length.
constexpr size_t LARGEST_SEGMENT = 65533;

// The metadata's marker segments, each with its identifying prefix: EXIF and XMP in APP1,
// IPTC in APP13 (as Photoshop's resources), and the comment in COM; made before the write, since
// encode() must hold nothing with a destructor.
struct JpegSegment {
    int marker;
    const char* kind;
    std::string bytes;
};

std::string metadataSegments(const Metadata& metadata, std::vector<JpegSegment>& segments) {
    using namespace std::string_literals;
    if (std::string exif = exifBlock(metadata); !exif.empty()) {
        segments.push_back({JPEG_APP0 + 1, "EXIF", "Exif\0\0"s + exif});
    }
    if (!metadata.xmp.empty()) {
        segments.push_back(
            {JPEG_APP0 + 1, "XMP", "http://ns.adobe.com/xap/1.0/\0"s + metadata.xmp});
    }
    if (std::string iptc = iptcResources(metadata); !iptc.empty()) {
        segments.push_back({JPEG_APP0 + 13, "IPTC", "Photoshop 3.0\0"s + iptc});
    }
    // The comment: a JPEG's own, or a PNG's text of the keyword registered for one.
    std::string comment = metadata.comment;
    for (const TextChunk& text : metadata.texts) {
        if (comment.empty() && text.keyword == "Comment") {
            comment = text.text;
        }
    }
    if (!comment.empty()) {
        segments.push_back({JPEG_COM, "comment", comment});
    }
    for (const JpegSegment& segment : segments) {
        if (segment.bytes.size() > LARGEST_SEGMENT) {
            return std::string("cannot write JPEG: its ") + segment.kind + " is " +
                   std::to_string(segment.bytes.size()) + " bytes, more than the " +
                   std::to_string(LARGEST_SEGMENT) + " a JPEG segment holds";
        }
    }
    return "";
}

// The compressor's settings for `image`, the same for the whole image and for each band of it.
void setUp(jpeg_compress_struct& info, const Image& image) {
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = image.planes;
    info.in_color_space = image.colour == ColourKind::grey   ? JCS_GRAYSCALE
                          : image.colour == ColourKind::cmyk ? JCS_CMYK
                                                             : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(image.encoding.jpegQuality, 1, 100), TRUE);
    if (image.colour == ColourKind::rgb) {
        // The chroma planes keep one sample per pixel; the luma plane's factors subsample them.
        info.comp_info[0].h_samp_factor = std::clamp(image.encoding.jpegLumaWidth, 1, 4);
        info.comp_info[0].v_samp_factor = std::clamp(image.encoding.jpegLumaHeight, 1, 4);
    }
    if (image.encoding.jpegProgressive) {
        jpeg_simple_progression(&info); // the scans libjpeg makes by default for progressive
    }
    if (const Resolution& r = image.resolution; r.known() && r.x < 65536 && r.y < 65536) {
        info.density_unit = r.unit == Resolution::Unit::inch         ? 1
                            : r.unit == Resolution::Unit::centimetre ? 2
                                                                     : 0;
        info.X_density = UINT16(r.x + 0.5);
        info.Y_density = UINT16(r.y + 0.5);
    }
}

// The rows of an MCU of what setUp() makes: 8 x 8 blocks of the luma plane's vertical factor
// (grey and CMYK: one).
int32_t mcuRowsOf(const Image& image) {
    return DCTSIZE *
           (image.colour == ColourKind::rgb ? std::clamp(image.encoding.jpegLumaHeight, 1, 4) : 1);
}

void writeSegments(jpeg_compress_struct& info, const Image& image,
                   const std::vector<JpegSegment>& segments) {
    for (const JpegSegment& segment : segments) {
        jpeg_write_marker(&info, segment.marker,
                          reinterpret_cast<const JOCTET*>(segment.bytes.data()),
                          unsigned(segment.bytes.size()));
    }
    if (!image.iccProfile.empty()) {
        jpeg_write_icc_profile(&info, image.iccProfile.data(), unsigned(image.iccProfile.size()));
    }
}

// Row `y` as libjpeg takes it: 16-bit samples narrowed and CMYK inverted into `narrowed` and
// `inverted`, a row's room each where the image needs them.
JSAMPROW rowToWrite(const Image& image, int32_t y, uint8_t* inverted, uint8_t* narrowed) {
    const size_t samples = size_t(image.width) * size_t(image.planes);
    const uint8_t* source = image.pixels.get() + size_t(y) * image.stride();
    JSAMPROW row = const_cast<JSAMPROW>(source);
    if (narrowed) {
        // JPEG holds 8 bits a sample: 16-bit ones are rounded to the nearest.
        for (size_t k = 0; k < samples; ++k) {
            uint16_t value;
            std::memcpy(&value, source + 2 * k, 2);
            narrowed[k] = uint8_t((uint32_t(value) * 255 + 32767) / 65535);
        }
        row = narrowed;
    }
    if (inverted) {
        std::memcpy(inverted, row, samples);
        invert(inverted, samples);
        row = inverted;
    }
    return row;
}

// The whole image through one compressor: progressive files, and images of one band.
bool encode(jpeg_compress_struct& info, JpegErrors& errors, FILE* file, const Image& image,
            const FinishedRows* rows, uint8_t* inverted, uint8_t* narrowed,
            const std::vector<JpegSegment>& segments) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    setUp(info, image);
    jpeg_start_compress(&info, TRUE);
    writeSegments(info, image, segments);
    int32_t ready = 0;
    size_t released = 0;
    while (info.next_scanline < info.image_height) {
        const int32_t next = int32_t(info.next_scanline);
        if (next >= ready && (ready = awaitRows(rows, next + 1, image.height)) < 0) {
            return false;
        }
        JSAMPROW row = rowToWrite(image, next, inverted, narrowed);
        jpeg_write_scanlines(&info, &row, 1);
        // libjpeg has converted the row into buffers of its own: as the run finishes rows, this
        // is their last reader.
        if (rows) {
            releaseRows(image, int32_t(info.next_scanline), released);
        }
    }
    jpeg_finish_compress(&info);
    return true;
}

// A band's stream in memory, grown by realloc (libjpeg's own memory destination frees what it
// has handed out when it grows, so that an error halfway leaves nothing safe to free).
struct BandStream {
    jpeg_destination_mgr manager; // first, so that libjpeg's pointer to it is one to this
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
    size_t size = 0;
};

void startBandStream(j_compress_ptr info) {
    auto* stream = reinterpret_cast<BandStream*>(info->dest);
    stream->manager.next_output_byte = stream->bytes;
    stream->manager.free_in_buffer = stream->capacity;
}

boolean growBandStream(j_compress_ptr info) {
    auto* stream = reinterpret_cast<BandStream*>(info->dest);
    const size_t capacity = stream->capacity * 2;
    auto* bytes = static_cast<uint8_t*>(std::realloc(stream->bytes, capacity));
    if (!bytes) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    }
    stream->manager.next_output_byte = bytes + stream->capacity;
    stream->manager.free_in_buffer = capacity - stream->capacity;
    stream->bytes = bytes;
    stream->capacity = capacity;
    return TRUE;
}

void endBandStream(j_compress_ptr info) {
    auto* stream = reinterpret_cast<BandStream*>(info->dest);
    stream->size = stream->capacity - stream->manager.free_in_buffer;
}

// Rows [first, first + count) as a stream of their own, a restart interval an MCU row; the first
// band carries the metadata. A row's room each in `inverted` and `narrowed` as for rowToWrite.
bool encodeBand(jpeg_compress_struct& info, JpegErrors& errors, BandStream& stream,
                const Image& image, int32_t first, int32_t count, uint8_t* inverted,
                uint8_t* narrowed, const std::vector<JpegSegment>* segments) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_compress(&info);
    stream.manager.init_destination = startBandStream;
    stream.manager.empty_output_buffer = growBandStream;
    stream.manager.term_destination = endBandStream;
    info.dest = &stream.manager;
    setUp(info, image);
    info.image_height = JDIMENSION(count);
    info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    if (segments) {
        writeSegments(info, image, *segments);
    }
    for (int32_t y = first; y < first + count; ++y) {
        JSAMPROW row = rowToWrite(image, y, inverted, narrowed);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// What a band's job leaves: its stream (malloc'ed), or why it failed.
struct EncodedBand {
    BandStream stream;
    bool done = false;
    bool failed = false;
    std::string message;
};

void encodeBandOf(EncodedBand& band, const Image& image, int32_t first, int32_t count,
                  const std::vector<JpegSegment>* segments) {
    const size_t samples = size_t(image.width) * size_t(image.planes);
    std::unique_ptr<uint8_t[]> inverted, narrowed;
    if (image.colour == ColourKind::cmyk) {
        inverted = std::make_unique_for_overwrite<uint8_t[]>(samples);
    }
    if (image.bytesPerSample == 2) {
        narrowed = std::make_unique_for_overwrite<uint8_t[]>(samples);
    }
    // A start that fits most bands: a tenth of a byte a sample and the headers.
    band.stream.capacity = samples * size_t(count) / 10 + 65536;
    band.stream.bytes = static_cast<uint8_t*>(std::malloc(band.stream.capacity));
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recordError;
    errors.manager.emit_message = silence;
    band.failed = !band.stream.bytes || !encodeBand(info, errors, band.stream, image, first, count,
                                                    inverted.get(), narrowed.get(), segments);
    if (band.failed) {
        band.message = band.stream.bytes ? errors.message : "out of memory";
    }
    jpeg_destroy_compress(&info);
}

// The bands' streams joined into the one stream of the whole image: the first band's header
// with the whole image's height, then each band's entropy-coded data, RST7 between bands (see
// JPEG_BAND_MCU_ROWS), and EOI.
std::string writeBand(FILE* file, const EncodedBand& band, bool first, int32_t height) {
    JpegStreamParts parts;
    if (!findStreamParts(band.stream.bytes, band.stream.size, parts) ||
        parts.dataEnd != band.stream.size - 2) {
        return "cannot write JPEG: a band's stream is not one scan ending in EOI";
    }
    bool written;
    if (first) {
        band.stream.bytes[parts.heightAt] = uint8_t(height >> 8);
        band.stream.bytes[parts.heightAt + 1] = uint8_t(height);
        written = std::fwrite(band.stream.bytes, 1, parts.dataEnd, file) == parts.dataEnd;
    } else {
        static constexpr uint8_t RESTART[2] = {0xFF, 0xD0 + 7};
        const size_t data = parts.dataEnd - parts.dataAt;
        written = std::fwrite(RESTART, 1, 2, file) == 2 &&
                  std::fwrite(band.stream.bytes + parts.dataAt, 1, data, file) == data;
    }
    return written ? "" : std::string("cannot write JPEG: ") + std::strerror(errno);
}

// A baseline image of several bands, each encoded on one of `threads` threads as soon as the
// run has finished its rows, and written in order as the bands before it are done.
std::string encodeInBands(FILE* file, const Image& image, const FinishedRows* rows, int threads,
                          const std::vector<JpegSegment>& segments) {
    const int32_t bandRows = mcuRowsOf(image) * JPEG_BAND_MCU_ROWS;
    const int32_t bands = (image.height + bandRows - 1) / bandRows;
    std::vector<EncodedBand> encoded(static_cast<size_t>(bands));
    std::mutex lock;
    std::condition_variable finished;
    std::string error;
    int32_t written = 0;
    size_t released = 0;
    // The bands done from `written` on, in order; with `wait`, all of them.
    const auto writeDone = [&](bool wait) {
        while (written < bands && error.empty()) {
            EncodedBand& band = encoded[size_t(written)];
            {
                std::unique_lock<std::mutex> held(lock);
                if (!band.done && !wait) {
                    return;
                }
                finished.wait(held, [&] { return band.done; });
            }
            error = band.failed ? "cannot write JPEG: " + band.message
                                : writeBand(file, band, written == 0, image.height);
            std::free(band.stream.bytes);
            band.stream.bytes = nullptr;
            ++written;
            if (rows) {
                releaseRows(image, std::min(image.height, written * bandRows), released);
            }
        }
    };
    {
        TileWorkers workers(std::max(threads, 1));
        int32_t ready = 0;
        for (int32_t k = 0; k < bands && error.empty(); ++k) {
            const int32_t first = k * bandRows;
            const int32_t count = std::min(bandRows, image.height - first);
            if (first + count > ready &&
                (ready = awaitRows(rows, first + count, image.height)) < 0) {
                error = RUN_ENDED;
                break;
            }
            workers.run([&, k, first, count](int) {
                EncodedBand& band = encoded[size_t(k)];
                try {
                    encodeBandOf(band, image, first, count, k == 0 ? &segments : nullptr);
                } catch (const std::bad_alloc&) {
                    band.failed = true; // its row buffers
                    band.message = "out of memory";
                }
                std::lock_guard<std::mutex> held(lock);
                band.done = true;
                finished.notify_all();
            });
            writeDone(false);
        }
        workers.drain();
    }
    if (error.empty()) {
        writeDone(true);
    }
    for (EncodedBand& band : encoded) {
        std::free(band.stream.bytes);
    }
    static constexpr uint8_t END[2] = {0xFF, 0xD9};
    if (error.empty() && std::fwrite(END, 1, 2, file) != 2) {
        error = std::string("cannot write JPEG: ") + std::strerror(errno);
    }
    return error;
}

// Whether `image` is written in bands: a baseline image of more than one band, of a height the
// frame holds (one compressor refuses the others with libjpeg's own message, as before).
bool inBands(const Image& image) {
    return !image.encoding.jpegProgressive &&
           image.height > mcuRowsOf(image) * JPEG_BAND_MCU_ROWS &&
           image.height <= JPEG_MAX_DIMENSION;
}

std::string writeJpegFile(const std::string& path, const Image& image, const FinishedRows* rows,
                          int threads, bool banded) {
    if (image.hasAlpha) {
        return "JPEG cannot hold an alpha plane; write a PNG or a TIFF";
    }
    std::vector<JpegSegment> segments;
    if (std::string error = metadataSegments(image.metadata, segments); !error.empty()) {
        return error;
    }
    FILE* file = openTemporaryStream(path);
    if (!file) {
        return std::strerror(errno);
    }
    if (banded) {
        std::string error = encodeInBands(file, image, rows, threads, segments);
        const bool closed = std::fclose(file) == 0;
        return !error.empty() ? error : closed ? "" : std::strerror(errno);
    }
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recordError;
    errors.manager.emit_message = silence;
    const size_t samples = size_t(image.width) * size_t(image.planes);
    std::unique_ptr<uint8_t[]> inverted, narrowed;
    if (image.colour == ColourKind::cmyk) {
        inverted = std::make_unique_for_overwrite<uint8_t[]>(samples);
    }
    if (image.bytesPerSample == 2) {
        narrowed = std::make_unique_for_overwrite<uint8_t[]>(samples);
    }
    bool done = encode(info, errors, file, image, rows, inverted.get(), narrowed.get(), segments);
    jpeg_destroy_compress(&info);
    bool closed = std::fclose(file) == 0;
    if (!done) {
        return runEnded(rows) ? RUN_ENDED : std::string("cannot write JPEG: ") + errors.message;
    }
    return closed ? "" : std::strerror(errno);
}

} // namespace

std::string writeJpeg(const std::string& path, const Image& image, const FinishedRows* rows,
                      int threads) {
    return writeJpegFile(path, image, rows, threads, inBands(image));
}

std::string writeJpegInOnePiece(const std::string& path, const Image& image) {
    return writeThroughTemporary(path, [&](const std::string& temporary) {
        return writeJpegFile(temporary, image, nullptr, 1, false);
    });
}

} // namespace canvas
