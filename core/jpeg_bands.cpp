// Baseline JPEG streams cut at their restart markers, and a file decoded a band per thread.
#include "core/jpeg_bands.h"

#include "core/tile_workers.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

constexpr uint8_t MARKER = 0xFF;
constexpr uint8_t SOI = 0xD8;
constexpr uint8_t EOI = 0xD9;
constexpr uint8_t SOS = 0xDA;
constexpr uint8_t SOF0 = 0xC0; // baseline
constexpr uint8_t SOF1 = 0xC1; // extended sequential, Huffman
constexpr uint8_t RST0 = 0xD0;
constexpr uint8_t RST7 = 0xD7;

// The frame markers of every other coding: progressive, lossless, hierarchical, arithmetic.
bool otherFrame(uint8_t marker) {
    return marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

unsigned bigEndian16(const uint8_t* bytes) {
    return unsigned(bytes[0]) << 8 | bytes[1];
}

} // namespace

bool findStreamParts(const uint8_t* bytes, size_t size, JpegStreamParts& parts) {
    if (size < 4 || bytes[0] != MARKER || bytes[1] != SOI) {
        return false;
    }
    parts = {};
    bool frame = false;
    size_t at = 2;
    while (true) {
        if (at >= size || bytes[at] != MARKER) {
            return false;
        }
        while (at < size && bytes[at] == MARKER) {
            ++at; // fill bytes may come before a marker
        }
        if (at + 3 > size) {
            return false;
        }
        const uint8_t marker = bytes[at++];
        // Every marker of a header but SOI, EOI, RSTn and TEM (none of which may come here) is
        // followed by a length that counts itself.
        if (marker == SOI || marker == EOI || (marker >= RST0 && marker <= RST7) ||
            marker == 0x01 || otherFrame(marker)) {
            return false;
        }
        const size_t length = bigEndian16(bytes + at);
        if (length < 2 || at + length > size) {
            return false;
        }
        if (marker == SOF0 || marker == SOF1) {
            // Length, precision (1 byte), then the height.
            if (frame || length < 8) {
                return false;
            }
            frame = true;
            parts.heightAt = at + 3;
        }
        at += length;
        if (marker == SOS) {
            break;
        }
    }
    if (!frame) {
        return false;
    }
    parts.dataAt = at;
    parts.dataEnd =
        size >= at + 2 && bytes[size - 2] == MARKER && bytes[size - 1] == EOI ? size - 2 : size;
    return true;
}

bool findRestartMarkers(const uint8_t* bytes, size_t size, JpegStreamParts& parts,
                        std::vector<size_t>& markers) {
    markers.clear();
    // Within entropy-coded data a 0xFF byte is followed by 0x00 (a stuffed 0xFF), by more 0xFF
    // (fill before a marker) or by a marker's code.
    size_t at = parts.dataAt;
    while (at < size) {
        const void* found = std::memchr(bytes + at, MARKER, size - at);
        if (!found) {
            return false;
        }
        size_t code = size_t(static_cast<const uint8_t*>(found) - bytes) + 1;
        while (code < size && bytes[code] == MARKER) {
            ++code;
        }
        if (code >= size) {
            return false;
        }
        const uint8_t marker = bytes[code];
        if (marker >= RST0 && marker <= RST7) {
            if (marker - RST0 != int(markers.size() % 8)) {
                return false;
            }
            markers.push_back(code - 1);
        } else if (marker == EOI) {
            parts.dataEnd = code - 1;
            return true;
        } else if (marker != 0) {
            return false;
        }
        at = code + 1;
    }
    return false;
}

std::vector<uint8_t> restartBandStream(const uint8_t* bytes, const JpegStreamParts& parts,
                                       const std::vector<size_t>& markers, size_t first, size_t end,
                                       uint16_t height) {
    const size_t from = first == 0 ? parts.dataAt : markers[first - 1] + 2;
    const size_t to = end > markers.size() ? parts.dataEnd : markers[end - 1];
    std::vector<uint8_t> stream;
    stream.reserve(parts.dataAt + (to - from) + 2);
    stream.insert(stream.end(), bytes, bytes + parts.dataAt);
    stream[parts.heightAt] = uint8_t(height >> 8);
    stream[parts.heightAt + 1] = uint8_t(height);
    stream.insert(stream.end(), bytes + from, bytes + to);
    for (size_t k = first; k + 1 < end; ++k) {
        stream[parts.dataAt + (markers[k] - from) + 1] = uint8_t(RST0 + (k - first) % 8);
    }
    stream.push_back(MARKER);
    stream.push_back(EOI);
    return stream;
}

namespace {

struct BandErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void bandFailed(j_common_ptr info) {
    longjmp(reinterpret_cast<BandErrors*>(info->err)->jump, 1);
}

// A warning (level -1) is damage, as for the whole file's decoder.
void bandWarning(j_common_ptr info, int level) {
    if (level < 0) {
        bandFailed(info);
    }
}

// Rows [skip, skip + rows) of a band's stream into the image from row `to`; the others into
// `scratch`. Apart from C++ objects with destructors, since an error longjmps.
bool decodeBand(jpeg_decompress_struct& info, BandErrors& errors,
                const std::vector<uint8_t>& stream, J_COLOR_SPACE colour, Image& image,
                int32_t skip, int32_t rows, int32_t to, uint8_t* scratch) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = colour;
    jpeg_start_decompress(&info);
    if (int32_t(info.output_width) != image.width || info.output_components != image.planes) {
        return false;
    }
    while (info.output_scanline < info.output_height) {
        const int32_t line = int32_t(info.output_scanline);
        JSAMPROW row = line >= skip && line < skip + rows
                           ? image.pixels.get() + size_t(to + line - skip) * image.stride()
                           : scratch;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // The whole band, to its EOI, so that its decoder judges every byte of it.
    jpeg_finish_decompress(&info);
    return true;
}

bool decodeBandOf(const std::vector<uint8_t>& stream, J_COLOR_SPACE colour, Image& image,
                  int32_t skip, int32_t rows, int32_t to) {
    std::vector<uint8_t> scratch(image.stride());
    jpeg_decompress_struct info{};
    BandErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = bandFailed;
    errors.manager.emit_message = bandWarning;
    const bool done =
        decodeBand(info, errors, stream, colour, image, skip, rows, to, scratch.data());
    jpeg_destroy_decompress(&info);
    return done;
}

// The smallest image decoded in bands: below it the threads cost more than they save.
constexpr size_t BANDED_FROM = size_t(4) << 20; // [bytes of pixels]

} // namespace

bool decodeRestartBands(const std::vector<uint8_t>& bytes, const jpeg_decompress_struct& header,
                        Image& image, int threads) {
    if (threads < 2 || image.bytesPerSample != 1 || header.progressive_mode || header.arith_code ||
        header.restart_interval == 0 || header.data_precision != 8 ||
        header.comps_in_scan != header.num_components || header.num_components < 1 ||
        header.num_components > 4) {
        return false;
    }
    // An MCU is the largest sampling factors' blocks of 8 x 8 pixels; a scan of one component
    // codes a block an MCU, each 8 x 8 pixels.
    int maxH = 1, maxV = 1;
    for (int i = 0; i < header.num_components; ++i) {
        maxH = std::max(maxH, header.comp_info[i].h_samp_factor);
        maxV = std::max(maxV, header.comp_info[i].v_samp_factor);
    }
    const bool single = header.num_components == 1;
    const uint32_t mcuWidth = single ? DCTSIZE : uint32_t(DCTSIZE * maxH);
    const uint32_t mcuHeight = single ? DCTSIZE : uint32_t(DCTSIZE * maxV);
    const uint32_t mcusPerRow = (header.image_width + mcuWidth - 1) / mcuWidth;
    const uint32_t mcuRows = (header.image_height + mcuHeight - 1) / mcuHeight;
    if (header.restart_interval % mcusPerRow != 0) {
        return false; // intervals that begin within an MCU row
    }
    const uint32_t intervalMcuRows = header.restart_interval / mcusPerRow;
    const uint32_t intervals = (mcuRows + intervalMcuRows - 1) / intervalMcuRows;
    const int32_t intervalRows = int32_t(intervalMcuRows * mcuHeight);
    // Fancy upsampling makes a chroma row's pixels from its neighbours above and below too, so a
    // band is decoded with an interval more on each side, whose rows are dropped.
    bool context = false;
    if (!single && header.do_fancy_upsampling) {
        for (int i = 0; i < header.num_components; ++i) {
            context = context || header.comp_info[i].v_samp_factor < maxV;
        }
    }
    const uint32_t bands = std::min<uint32_t>(uint32_t(threads), intervals / (context ? 3 : 1));
    if (bands < 2) {
        return false;
    }
    JpegStreamParts parts;
    std::vector<size_t> markers;
    if (!findStreamParts(bytes.data(), bytes.size(), parts) ||
        !findRestartMarkers(bytes.data(), bytes.size(), parts, markers) ||
        markers.size() + 1 != intervals) {
        return false;
    }
    const J_COLOR_SPACE colour = header.out_color_space;
    std::vector<char> done(bands, 0);
    try {
        TileWorkers workers{int(bands)};
        for (uint32_t band = 0; band < bands; ++band) {
            workers.run([&, band](int) {
                const size_t first = size_t(uint64_t(intervals) * band / bands);
                const size_t end = size_t(uint64_t(intervals) * (band + 1) / bands);
                const size_t from = context && first > 0 ? first - 1 : first;
                const size_t until = context && end < intervals ? end + 1 : end;
                const auto rowOf = [&](size_t interval) {
                    return int32_t(std::min<uint64_t>(uint64_t(interval) * uint64_t(intervalRows),
                                                      uint64_t(image.height)));
                };
                const std::vector<uint8_t> stream =
                    restartBandStream(bytes.data(), parts, markers, from, until,
                                      uint16_t(rowOf(until) - rowOf(from)));
                done[band] = decodeBandOf(stream, colour, image, rowOf(first) - rowOf(from),
                                          rowOf(end) - rowOf(first), rowOf(first));
            });
        }
        workers.drain();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return std::all_of(done.begin(), done.end(), [](char one) { return one != 0; });
}

bool readRestartBands(FILE* file, const jpeg_decompress_struct& header, Image& image,
                      const ImageLimits& limits) {
    struct stat status {};
    if (limits.threads < 2 || header.restart_interval == 0 || image.byteCount() < BANDED_FROM ||
        fstat(fileno(file), &status) != 0 ||
        uint64_t(status.st_size) + image.byteCount() > limits.memory) {
        return false;
    }
    try {
        // Read beside libjpeg's own reading of `file`, which pread leaves where it was.
        std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
        if (pread(fileno(file), bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) {
            return false;
        }
        return decodeRestartBands(bytes, header, image, limits.threads);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace core
