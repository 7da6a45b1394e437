// `zedova map`: the selection's source-coordinate map as the module computes it, as a file.
#include "canvas/atomic_file.h"
#include "canvas/commands.h"
#include "canvas/filter_run.h"
#include "canvas/image.h"
#include "canvas/run_inputs.h"

#include "win16/kernel/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace canvas {

namespace {

// Little-endian int32 pairs, y then x [16.16], selection row-major.
std::string writeRaw(const std::string& path, const std::vector<MapEntry>& map) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return std::strerror(errno);
    }
    // Each entry takes eight bytes: entry 5 has y in bytes 40 to 43 and x in 44 to 47. The shifts
    // fix the byte order whatever the host's is, so x = 1.5, held as 0x00018000, becomes 00 80 01
    // 00.
    std::vector<uint8_t> bytes(map.size() * 8);
    for (size_t i = 0; i < map.size(); ++i) {
        uint32_t values[2] = {uint32_t(map[i].y), uint32_t(map[i].x)};
        for (int k = 0; k < 2; ++k) {
            for (int b = 0; b < 4; ++b) {
                bytes[i * 8 + size_t(k) * 4 + size_t(b)] = uint8_t(values[k] >> (8 * b));
            }
        }
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    bool closed = std::fclose(file) == 0;
    return written && closed ? "" : std::strerror(errno);
}

// ST map: red (x + 0.5) / width, green 1 - (y + 0.5) / height, blue 0.
std::string writeStmap(const std::string& path, int32_t width, int32_t height,
                       const std::vector<MapEntry>& map) {
    std::vector<float> rgb(map.size() * 3);
    for (size_t i = 0; i < map.size(); ++i) {
        // The division undoes the 16.16 scaling, and the half added below moves to the pixel's
        // centre. With width 4, x = 98304 is 1.5 and gives red 0.5; with height 2, y = 0 gives
        // green 0.75, as green counts from the bottom.
        double x = map[i].x / 65536.0, y = map[i].y / 65536.0;
        rgb[i * 3] = float((x + 0.5) / width);
        rgb[i * 3 + 1] = float(1.0 - (y + 0.5) / height);
        rgb[i * 3 + 2] = 0.0f;
    }
    return writeFloatTiff(path, width, height, rgb.data());
}

} // namespace

// Runs the filter on a selection of the given size with a single grey plane, and keeps the
// coordinates that it passes to the resample hook. No image is read. The collected map is written
// only after the module has ended with RESULT_OK.
int runMap(const CommandLine& line) {
    const int32_t width = line.width, height = line.height;
    std::unique_ptr<uint8_t[]> mask;
    if (!line.maskFile.empty()) {
        if (std::string error = readMaskFile(line, width, height, "map", mask); !error.empty()) {
            return reportError(error);
        }
    }
    const KeptParameters kept = loadKeptParameters(line);
    LoadedModule module;
    if (std::string error = loadModule(modulePath(line.modulePath), module); !error.empty()) {
        return reportError(error);
    }

    // Holds the full selection from the start, so tiles can arrive in any order and each is placed
    // by its own position.
    std::vector<MapEntry> map(size_t(width) * size_t(height));
    FilterBuffers buffers;
    buffers.planes = 1;
    buffers.colourMode = COLOUR_MODE_GREY;
    buffers.mask = mask.get();
    buffers.maskStride = size_t(width);
    buffers.maskBytes = size_t(width) * size_t(height);
    // The selection starts at 0, 0, so a tile's coordinates index the map directly.
    buffers.selection = {0, 0, int16_t(height), int16_t(width)};

    FilterHooks hooks;
    // Values given on the command line are laid over the kept record here.
    hooks.adjust = [&line](ParameterRecord& record) { overrideParameters(line, record); };
    // Records each tile's map where its pixels lie in the selection.
    hooks.resample = [&](const ResampleRequest& request, const Delivery& delivery) {
        const Rect16& tile = delivery.tile;
        int32_t rows = request.rows, columns = request.columns;
        // The copy below trusts these sizes to stay inside the tile's place in the map. The
        // exception is caught around runFilter() and becomes the error message.
        if (rows != tile.bottom - tile.top || columns != tile.right - tile.left) {
            throw std::runtime_error(module.name + " resampled a map that is not its tile's size");
        }
        // Resolved for the tile's full length at once: 64 x 64 entries are 32768 bytes.
        const std::byte* entries =
            win16::resolveFar(FarPtr(request.map), uint32_t(rows) * uint32_t(columns) * 8);
        for (int32_t row = 0; row < rows; ++row) {
            // Copied row by row because a tile may be narrower than the selection. With width 100,
            // row 2 of a tile at top 10, left 20 starts at entry 12 * 100 + 20 = 1220. MapEntry
            // must keep the module's eight-byte layout.
            std::memcpy(&map[size_t(tile.top + row) * size_t(width) + size_t(tile.left)],
                        entries + size_t(row) * size_t(columns) * 8, size_t(columns) * 8);
        }
    };
    FilterOutcome outcome;
    try {
        outcome = runFilter(module.entry, buffers, kept.record, hooks);
    } catch (const win16::ProtectionFault& fault) {
        return reportError(protectionFaultText(module.name, fault));
    } catch (const std::runtime_error& failure) {
        return reportError(failure.what());
    }
    // The map is already our own copy, so writing it does not need the module.
    unloadModule(module);
    if (outcome.result != RESULT_OK) {
        return reportError(module.name + " ended with result " + std::to_string(outcome.result) +
                           "; nothing written");
    }
    std::string error = writeThroughTemporary(line.output, [&](const std::string& temporary) {
        return line.mapFormat == MapFormat::stmap ? writeStmap(temporary, width, height, map)
                                                  : writeRaw(temporary, map);
    });
    if (!error.empty()) {
        return reportError(line.output + ": " + error);
    }
    return 0;
}

} // namespace canvas
