// `zedova map`: the selection's source-coordinate map as the module computes it, as a file.
#include "cli/commands.h"
#include "cli/output_checks.h"
#include "cli/run_inputs.h"
#include "core/atomic_file.h"
#include "core/exr_file.h"
#include "core/image.h"
#include "core/image_filter.h"
#include "core/run_request.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <strings.h>
#include <vector>

namespace core {

namespace {

// A raw map file's entry: two little-endian int32, y then x [16.16].
constexpr size_t RAW_VALUE_BYTES = 4;
constexpr size_t RAW_ENTRY_BYTES = 2 * RAW_VALUE_BYTES;
static_assert(RAW_ENTRY_BYTES == sizeof(MapEntry));

// The entries, selection row-major.
Expected<void> writeRaw(const std::string& path, const std::vector<MapEntry>& map) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return ioError(errno);
    }
    // In pieces, so that the bytes are never a second copy of the whole map.
    constexpr size_t PIECE = 8192; // [entries]
    std::vector<uint8_t> bytes(std::min(map.size(), PIECE) * RAW_ENTRY_BYTES);
    bool written = true;
    for (size_t first = 0; written && first < map.size(); first += PIECE) {
        const size_t count = std::min(PIECE, map.size() - first);
        for (size_t i = 0; i < count; ++i) {
            const MapEntry& entry = map[first + i];
            uint32_t values[2] = {uint32_t(entry.y), uint32_t(entry.x)};
            for (int k = 0; k < 2; ++k) {
                for (size_t b = 0; b < RAW_VALUE_BYTES; ++b) {
                    bytes[i * RAW_ENTRY_BYTES + size_t(k) * RAW_VALUE_BYTES + b] =
                        uint8_t(values[k] >> (8 * b));
                }
            }
        }
        const size_t pieceBytes = count * RAW_ENTRY_BYTES;
        written = std::fwrite(bytes.data(), 1, pieceBytes, file) == pieceBytes;
    }
    bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        return ioError(errno);
    }
    return {};
}

// ST map: red (x + 0.5) / width, green 1 - (y + 0.5) / height, blue 0; OpenEXR or TIFF.
Expected<void> writeStmap(const std::string& path, bool exr, int32_t width, int32_t height,
                          const std::vector<MapEntry>& map) {
    std::vector<float> rgb(map.size() * 3);
    for (size_t i = 0; i < map.size(); ++i) {
        double x = map[i].x / 65536.0, y = map[i].y / 65536.0;
        rgb[i * 3] = float((x + 0.5) / width);
        rgb[i * 3 + 1] = float(1.0 - (y + 0.5) / height);
        rgb[i * 3 + 2] = 0.0f;
    }
    return exr ? writeFloatExr(path, width, height, rgb.data())
               : writeFloatTiff(path, width, height, rgb.data());
}

// What the steps of one map run hand on to each other.
struct MapRun {
    int32_t width = 0; // --width and --height, or --image's size
    int32_t height = 0;
    Image image;      // --image
    PixelBuffer mask; // --mask FILE
    KeptParameters kept;
    std::optional<ValidatedRun> request;
    LoadedModule module;
    std::vector<MapEntry> map;
};

// --image: the selection is the whole image, and --mask alpha its alpha plane.
Failure readImageAndAlpha(const CommandLine& line, const ImageLimits& limits, MapRun& run) {
    Image& image = run.image;
    std::vector<std::string> warnings;
    if (Expected<void> read = readImage(line.input, image, warnings, limits); !read) {
        return failureOf(read.error(), line.input);
    }
    if (run.width != 0 && (run.width != image.width || run.height != image.height)) {
        return {"--width and --height differ from " + line.input + "'s " +
                    std::to_string(image.width) + " x " + std::to_string(image.height),
                EXIT_USAGE};
    }
    run.width = image.width;
    run.height = image.height;
    return {};
}

// The map's size against the limits, then the mask of --mask.
// Where the map goes, checked before anything is read: a file that can be written there and is
// neither the image nor the mask the map reads.
Failure checkOutput(const CommandLine& line, MapRun&) {
    if (std::string problem = outputProblem(line.output); !problem.empty()) {
        return {problem};
    }
    const std::pair<const std::string&, const char*> read[] = {{line.input, "--image"},
                                                               {line.maskFile, "--mask"}};
    for (const auto& [file, option] : read) {
        if (!file.empty() && sameFile(file, line.output)) {
            return {"-o " + line.output + " is the " + option + " file " + file, EXIT_USAGE};
        }
    }
    return {};
}

Failure checkSizeAndReadMask(const CommandLine& line, MapRun& run) {
    Expected<ImageLimits> process = processImageLimits();
    if (!process) {
        return failureOf(process.error());
    }
    const ImageLimits& limits = *process;
    run.width = line.width;
    run.height = line.height;
    if (!line.input.empty()) {
        if (Failure failure = readImageAndAlpha(line, limits, run)) {
            return failure;
        }
    }
    // The map's entries, and the float pixels of an ST map besides.
    const uint64_t besides =
        line.mapFormat == MapFormat::stmap ? uint64_t(run.width) * uint64_t(run.height) * 12 : 0;
    if (Expected<void> fits =
            checkImageSize(limits, run.width, run.height, int(sizeof(MapEntry)), besides);
        !fits) {
        return failureOf(fits.error(), "map");
    }
    if (!line.maskFile.empty()) {
        if (std::string error = readMaskFile(line, run.width, run.height, "map", run.mask);
            !error.empty()) {
            return {error};
        }
    }
    return {};
}

// The kept parameters, then the request, checked against the map's size.
Failure checkTheRequest(const CommandLine& line, MapRun& run) {
    run.kept = loadKeptParameters(line);
    RunRequest request = requestFor(line, run.kept);
    if (run.mask) {
        request.maskSource = MaskSource::pixels;
        request.maskPixels = run.mask.get();
        request.maskWidth = run.width;
        request.maskHeight = run.height;
    }
    const PixelView image = viewOf(run.image);
    Expected<ValidatedRun> validated =
        validateMap(request, run.width, run.height, line.input.empty() ? nullptr : &image);
    if (!validated) {
        return failureOf(validated.error(), line.input);
    }
    run.request = std::move(validated.value());
    run.image = Image{}; // its alpha, the mask, is the request's own now
    return {};
}

Failure loadTheModule(const CommandLine& line, MapRun& run) {
    if (Expected<void> opened = openModule(modulePath(line.modulePath), run.module); !opened) {
        return failureOf(opened.error());
    }
    return {};
}

Failure mapTheSelection(const CommandLine&, MapRun& run) {
    const Expected<ImageRunOutcome> mapped = mapSelection(run.module, *run.request, {}, run.map);
    if (!mapped) {
        return failureOf(mapped.error());
    }
    unloadModule(run.module);
    if (Expected<void> result = moduleResult(run.module.name, mapped->filter.result); !result) {
        Failure failure = failureOf(result.error());
        failure.message += "; nothing written";
        return failure;
    }
    return {};
}

Failure writeMap(const CommandLine& line, MapRun& run) {
    // The command line admits an ST map only as .exr, .tif or .tiff.
    const bool exr = line.output.size() >= 4 &&
                     strcasecmp(line.output.c_str() + line.output.size() - 4, ".exr") == 0;
    Expected<void> written = writeThroughTemporary(line.output, [&](const std::string& temporary) {
        return line.mapFormat == MapFormat::stmap
                   ? writeStmap(temporary, exr, run.width, run.height, run.map)
                   : writeRaw(temporary, run.map);
    });
    if (!written) {
        return failureOf(written.error(), line.output);
    }
    return {};
}

} // namespace

int runMap(const CommandLine& line) {
    MapRun run;
    for (auto step : {checkOutput, checkSizeAndReadMask, checkTheRequest, loadTheModule,
                      mapTheSelection, writeMap}) {
        if (Failure failure = step(line, run)) {
            return reportError(failure.message +
                                   (failure.status == EXIT_USAGE ? " (see zedova help map)" : ""),
                               failure.status);
        }
    }
    return 0;
}

} // namespace core
