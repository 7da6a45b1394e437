// The numbers and procedure shapes the host and the module agree on: selectors, result codes,
// service numbers and their options, colour modes, and the signatures of the host's far
// procedures and of ENTRYPOINT1.
#pragma once

#include "win16/kernel/far_ptr.h"

#include <cstdint>

namespace hostabi {

using win16::FarPtr;

// The first argument of ENTRYPOINT1.
constexpr int16_t SELECTOR_ABOUT = 0;
constexpr int16_t SELECTOR_PARAMETERS = 1;
constexpr int16_t SELECTOR_PREPARE = 2;
constexpr int16_t SELECTOR_START = 3;
constexpr int16_t SELECTOR_CONTINUE = 4;
constexpr int16_t SELECTOR_FINISH = 5;

// Written through ENTRYPOINT1's result pointer.
constexpr int16_t RESULT_OK = 0;
constexpr int16_t RESULT_CANCELLED = 1;
constexpr int16_t RESULT_NO_MEMORY = -108;
constexpr int16_t RESULT_BAD_SELECTOR = -30100;

// Services of the host's service procedure.
constexpr int16_t SERVICE_QUERY = 0;     // block: 32-bit cell, the service asked about
constexpr int16_t SERVICE_OPTION = 2;    // block: 32-bit cell, the resampling option
constexpr int16_t SERVICE_RESAMPLE = 16; // block: cell holding a far pointer to a ResampleRequest
constexpr int16_t SERVICE_DISPLAY = 19;  // block: cell holding a far pointer to a DisplayRequest

// Answers of the option service; the module passes them on minus one (ResampleRequest option).
constexpr int32_t OPTION_NEAREST = 1;
constexpr int32_t OPTION_BILINEAR = 2;
constexpr int32_t OPTION_BICUBIC = 3;

// Colour modes of the host record (offset 125). The module tells only CMYK apart: the preview
// of an image of more than four planes keeps four of them in this mode, three in any other.
constexpr int16_t COLOUR_MODE_GREY = 1;
constexpr int16_t COLOUR_MODE_RGB = 3;
constexpr int16_t COLOUR_MODE_CMYK = 4;

// The host's far procedures, as registered with win16::makeFarProc and called with
// win16::callFarProc. Only the low byte of the cancel answer counts.
using CancelQueryProc = int16_t();
using ProgressReportProc = void(int32_t done, int32_t total);
using HostServiceProc = int16_t(int16_t service, FarPtr block);

// ENTRYPOINT1(selector, block, data, result): block is a FilterHostRecord (an AboutBlock for
// SELECTOR_ABOUT), data is unused, result points to the int16 result code.
using EntryPointProc = int16_t(int16_t selector, FarPtr block, FarPtr data, FarPtr result);

} // namespace hostabi
