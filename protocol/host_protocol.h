// The module's names for the numbers and procedure shapes both sides of the entry point agree
// on (abi/host_protocol.h).
#pragma once

#include "abi/host_protocol.h"

namespace zedova {

using win16::FarPtr;

using hostabi::SELECTOR_ABOUT;
using hostabi::SELECTOR_CONTINUE;
using hostabi::SELECTOR_FINISH;
using hostabi::SELECTOR_PARAMETERS;
using hostabi::SELECTOR_PREPARE;
using hostabi::SELECTOR_START;

using hostabi::RESULT_BAD_SELECTOR;
using hostabi::RESULT_CANCELLED;
using hostabi::RESULT_NO_MEMORY;
using hostabi::RESULT_OK;

using hostabi::SERVICE_DISPLAY;
using hostabi::SERVICE_OPTION;
using hostabi::SERVICE_QUERY;
using hostabi::SERVICE_RESAMPLE;

using hostabi::COLOUR_MODE_CMYK;

using hostabi::CancelQueryProc;
using hostabi::EntryPointProc;
using hostabi::HostServiceProc;
using hostabi::ProgressReportProc;

} // namespace zedova
