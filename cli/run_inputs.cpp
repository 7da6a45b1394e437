// The kept parameters, their overrides and the mask file of the apply and map commands.
#include "cli/run_inputs.h"

#include "cli/commands.h"
#include "core/image.h"
#include "core/parameter_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace core {

namespace {

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

KeptParameters loadKeptParameters(const CommandLine& line) {
    KeptParameters kept;
    // A plain run starts from the module's defaults and keeps nothing.
    if (!line.last && !line.dialog) {
        return kept;
    }
    kept.path = line.parameterFile.empty() ? defaultParameterPath() : line.parameterFile;
    if (kept.path.empty()) {
        return kept;
    }
    Expected<std::optional<ParameterRecord>> loaded = loadParameters(kept.path);
    if (loaded && !*loaded && line.parameterFile.empty()) {
        // Read from the former place once: from now on they live in the new one.
        const std::string former = formerParameterPath();
        if (Expected<std::optional<ParameterRecord>> earlier = loadParameters(former);
            !former.empty() && earlier && *earlier) {
            loaded = earlier;
            if (Expected<void> saved = saveParameters(kept.path, **earlier); !saved) {
                reportWarning(kept.path +
                              ": cannot keep the parameters: " + describe(saved.error()));
            }
        }
    }
    if (!loaded && loaded.error().kind == ErrorKind::damaged) {
        reportWarning(kept.path + ": damaged (" + loaded.error().message +
                      "); the filter's defaults are used");
    } else if (!loaded) {
        // Nothing is kept where nothing could be read: the path is not the record's file.
        reportWarning(kept.path + ": cannot be read (" + loaded.error().message +
                      "); the filter's defaults are used and nothing is kept");
        kept.path.clear();
    } else {
        kept.record = *loaded;
    }
    return kept;
}

RunRequest requestFor(const CommandLine& line, const KeptParameters& kept) {
    RunRequest request;
    request.stored = kept.record;
    request.mode = line.mode;
    request.amount = line.amount;
    request.ridges = line.ridges;
    request.rect = line.rect;
    if (line.maskAlpha) {
        request.maskSource = MaskSource::alpha;
    }
    request.interpolation = line.option;
    if (line.threads != 0) {
        request.threads = line.threads;
    }
    return request;
}

std::string readMaskFile(const CommandLine& line, int32_t width, int32_t height,
                         const std::string& target, PixelBuffer& mask) {
    // A mask wider or taller than what it masks, or of many times its bytes, is refused from
    // its header, before it is decoded.
    Expected<ImageLimits> process = processImageLimits();
    if (!process) {
        return process.error().message;
    }
    ImageLimits limits = *process;
    limits.side = std::max(width, height);
    limits.imageBytes = uint64_t(width) * uint64_t(height) * 10; // five planes of 16 bits
    limits.userText =
        "the mask is larger than the " + target + " (" + sizeText(width, height) + ")";
    Image file;
    std::vector<std::string> warnings;
    if (Expected<void> read = readImage(line.maskFile, file, warnings, limits); !read) {
        return line.maskFile + ": " + describe(read.error());
    }
    if (file.colour != ColourKind::grey) {
        return line.maskFile + ": a mask must be a grey image";
    }
    if (file.width != width || file.height != height) {
        return line.maskFile + ": the mask is " + sizeText(file.width, file.height) + ", the " +
               target + " " + sizeText(width, height);
    }
    // 8-bit grey alone is the mask as it was read; else the first plane's high bytes.
    if (file.planes == 1 && file.bytesPerSample == 1 && file.stride() == size_t(width)) {
        mask = std::move(file.pixels);
        return "";
    }
    const size_t count = size_t(width) * size_t(height);
    mask = allocatePixels(count);
    const size_t step = size_t(file.planes) * size_t(file.bytesPerSample);
    const uint8_t* from = file.pixels.get();
    if (file.bytesPerSample == 2) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t wide; // native order
            std::memcpy(&wide, from + i * step, 2);
            mask[i] = uint8_t(wide >> 8);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            mask[i] = from[i * step];
        }
    }
    return "";
}

} // namespace core
