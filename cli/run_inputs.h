// What the apply and map commands read alike before a run: the kept parameters, the command
// line's values over them as the run's request, and a mask from a grey image file.
#pragma once

#include "cli/command_line.h"
#include "core/host_records.h"
#include "core/image.h"
#include "core/run_request.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace core {

struct Image;

struct KeptParameters {
    std::string path;                      // where they are kept; "" = nowhere
    std::optional<ParameterRecord> record; // none: the module's defaults
};

// With --last or --dialog: the record kept at --params, else at the default path (or, the first
// time, at the former one). A damaged file is warned about and gives no record. Without either
// option: no record and no path, so nothing is kept.
KeptParameters loadKeptParameters(const CommandLine& line);

// The run's request from the command line: the kept record, --mode, --amount and --ridges
// over it, --rect, --mask alpha, --interpolation and --threads (a mask file is the caller's).
RunRequest requestFor(const CommandLine& line, const KeptParameters& kept);

// The first plane of the grey image --mask FILE, which must be `width` x `height` like the
// `target` ("image" or "map") it masks. Returns "" or the error.
std::string readMaskFile(const CommandLine& line, int32_t width, int32_t height,
                         const std::string& target, PixelBuffer& mask);

} // namespace core
