// The kept parameters, their overrides and the mask file of the apply and map commands.
#include "canvas/run_inputs.h"

#include "canvas/commands.h"
#include "canvas/image.h"
#include "canvas/parameter_store.h"

#include <vector>

namespace canvas {

namespace {

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

// The path is returned even if the file is damaged or gives no record; the record then keeps its
// initial values.
KeptParameters loadKeptParameters(const CommandLine& line) {
    KeptParameters kept;
    kept.path = line.parameterFile.empty() ? defaultParameterPath() : line.parameterFile;
    if (kept.path.empty()) {
        return kept;
    }
    StoredParameters loaded = loadParameters(kept.path);
    // Damage is not fatal: the user gets a warning and the run goes on. Any state besides damaged
    // and loaded passes silently.
    if (loaded.state == StoredState::damaged) {
        reportWarning(kept.path + ": damaged (" + loaded.problem +
                      "); the filter's defaults are used");
    } else if (loaded.state == StoredState::loaded) {
        kept.record = loaded.record;
    }
    return kept;
}

void overrideParameters(const CommandLine& line, ParameterRecord& record) {
    // An option absent from the command line leaves the kept value alone.
    record.amount = line.amount.value_or(record.amount);
    record.ridges = line.ridges.value_or(record.ridges);
    record.mode = line.mode.value_or(record.mode);
}

// Returns an error text, or an empty string on success. The mask is only assigned once the file
// has passed all checks, and its size must match exactly as nothing is scaled.
std::string readMaskFile(const CommandLine& line, int32_t width, int32_t height,
                         const std::string& target, std::unique_ptr<uint8_t[]>& mask) {
    Image file;
    std::vector<std::string> warnings;
    if (std::string error = readImage(line.maskFile, file, warnings); !error.empty()) {
        return line.maskFile + ": " + error;
    }
    if (file.colour != ColourKind::grey) {
        return line.maskFile + ": a mask must be a grey image";
    }
    if (file.width != width || file.height != height) {
        return line.maskFile + ": the mask is " + sizeText(file.width, file.height) + ", the " +
               target + " " + sizeText(width, height);
    }
    size_t count = size_t(width) * size_t(height);
    mask = std::make_unique_for_overwrite<uint8_t[]>(count);
    for (size_t i = 0; i < count; ++i) {
        // Takes the first sample of each pixel, so an alpha plane beside the grey one is skipped.
        mask[i] = file.pixels[i * size_t(file.planes)];
    }
    return "";
}

} // namespace canvas
