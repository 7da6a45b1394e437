// One filter run: the selectors Prepare, Start, Continue ... and Finish over host buffers.
#pragma once

#include "core/host_records.h"
#include "core/module_loader.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace core {

// The buffers the host delivers, native and whole: the module sees them through selectors.
struct FilterBuffers {
    int16_t planes = 0;
    int16_t colourMode = COLOUR_MODE_RGB;
    uint8_t* source = nullptr;     // null: no pixels are delivered (the map command)
    uint8_t* dest = nullptr;       // same geometry as the source
    size_t stride = 0;             // [bytes] of both
    size_t bytes = 0;              // of each buffer
    const uint8_t* mask = nullptr; // one byte a pixel, same rows and columns; null = none
    size_t maskStride = 0;
    size_t maskBytes = 0;
    Rect16 selection;
};

// What the host delivered for the Continue in progress.
struct Delivery {
    Rect16 tile;         // the destRect being filled
    FarPtr sourcePixels; // first byte of the source area
    int16_t planes = 0;
};

struct FilterHooks {
    std::function<bool()> cancelled;                // the cancel query
    std::function<void(int32_t, int32_t)> progress; // done, total
    // Service 16, with what was delivered for the tile.
    std::function<void(const ResampleRequest&, const Delivery&)> resample;
    std::function<void(ParameterRecord&)> adjust; // the record after Prepare, before Start
    int32_t option = OPTION_BILINEAR;
    // The parameters dialog: the Parameters selector before Prepare, the main window that
    // owns the dialog, and service 19 with the request's far address.
    bool showDialog = false;
    uint16_t mainWindow = 0;
    std::function<void(FarPtr)> display;
};

struct FilterOutcome {
    int16_t result = RESULT_OK;
    std::optional<ParameterRecord> record; // as the run left it in the host's keeping
    double continueSeconds = 0;            // in the Continue calls
    int32_t tiles = 0;
};

// Runs the passes. `stored` given: the host's own parameter block; none: the module creates
// it. Raises win16::ProtectionFault when the module touches memory it was not given, and
// std::runtime_error when it asks for a tile outside the selection or another run holds the
// platform (one module run a process at a time, win16/platform.h).
FilterOutcome runFilter(EntryPoint entry, const FilterBuffers& buffers,
                        const std::optional<ParameterRecord>& stored, const FilterHooks& hooks);

} // namespace core
