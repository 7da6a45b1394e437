// JPEG files read through libjpeg-turbo: grey, RGB and CMYK, with the ICC profile and the
// resolution.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/jpeg_bands.h"
#include "core/jpeg_common.h"
#include "core/source_rows.h"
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

namespace core {

using namespace jpeg_io;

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
        if (image.colour != ColourKind::cmyk) { // CMYK is inverted once all rows are in
            noteRowsRead(int32_t(info.output_scanline));
        }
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
Expected<void> checkFileHolds(const jpeg_decompress_struct& info, FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return {};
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

Expected<void> checkJpegStreamHolds(bool arithmetic, uint64_t blocks, uint64_t bytes,
                                    uint64_t width, uint64_t height, const char* format) {
    if (blocks <= jpegLargestBlocks(arithmetic, bytes)) {
        return {};
    }
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (arithmetic) {
        return makeError(ErrorKind::damaged,
                         std::string("unsupported ") + format + ": " + std::to_string(bytes) +
                             " bytes of arithmetic coding claim " + size + " pixels, more than " +
                             std::to_string(JPEG_ARITHMETIC_BLOCKS_A_BYTE) +
                             " blocks of 8 x 8 a byte");
    }
    return makeError(ErrorKind::damaged, std::string("damaged ") + format + ": " +
                                             std::to_string(bytes) + " bytes cannot hold " + size +
                                             " pixels (the file is cut short or its header is "
                                             "wrong)");
}

Expected<void> readJpeg(const std::string& path, Image& image, std::vector<std::string>& warnings,
                        const ImageLimits& limits) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return ioError(errno);
    }
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recordError;
    errors.manager.emit_message = warningIsError;
    uint8_t* profile = nullptr;
    unsigned profileLength = 0;
    ColourKind colour = ColourKind::rgb;
    Expected<void> read;
    ScanWatch watch{};
    startWatch(watch);
    if (!readHeader(info, errors, watch, file, limits.memory, colour, profile, profileLength)) {
        const std::string unsupported = unsupportedText(errors.manager);
        read = unsupported.empty() ? readFailure("JPEG", errors.message)
                                   : makeError(ErrorKind::damaged, unsupported);
    } else if (errors.warning[0]) {
        warnings.push_back(std::string("its ICC profile is damaged (") + errors.warning +
                           "); it is dropped");
    }
    // Before the rows: finishing the read frees the saved markers.
    const bool inverted = read && colour == ColourKind::cmyk && hasApp14Marker(info);
    if (read) {
        read = checkImageSize(limits, info.image_width, info.image_height, planesFor(colour, false),
                              decoderBytes(info));
    }
    if (read) {
        // The markers kept (the profile's, APP14) and the profile made of them: no more than
        // the file holds, but counted against the same budget as a PNG's text.
        uint64_t markerBytes = profileLength;
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
            markerBytes += marker->data_length;
        }
        const uint64_t imageBytes =
            uint64_t(info.image_width) * info.image_height * uint64_t(planesFor(colour, false)) +
            decoderBytes(info);
        read =
            checkMetadataSize(limits, info.image_width, info.image_height, imageBytes, markerBytes);
    }
    if (read) {
        read = checkFileHolds(info, file);
    }
    if (read) {
        read =
            makeImage(image, int32_t(info.image_width), int32_t(info.image_height), colour, false);
    }
    if (read) {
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
        if (profile) {
            image.iccProfile.assign(profile, profile + profileLength);
        }
        noteDescribed(image); // everything but the pixels is known before the scans
    }
    // A file with restart markers a band per thread, where it lends itself to it.
    const bool banded = read && readRestartBands(file, info, image, limits);
    if (read && !banded && !readRows(info, errors, image)) {
        const bool memory = errors.manager.msg_code == JERR_OUT_OF_MEMORY ||
                            errors.manager.msg_code == JERR_NO_BACKING_STORE;
        read = memory ? makeError(ErrorKind::tooLarge,
                                  "too large: the decoder's buffers are over the memory limit of " +
                                      bytesText(limits.memory) + " (ZEDOVA_MEMORY_LIMIT raises it)")
                      : readFailure("JPEG", errors.message);
    }
    if (read && inverted) {
        invert(image.pixels.get(), image.byteCount());
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    std::free(profile);
    if (!read) {
        image = Image{};
    }
    return read;
}

} // namespace core
