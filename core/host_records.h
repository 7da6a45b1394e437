// The host's names for the records and numbers it shares with a filter module, byte for byte
// (abi/host_records.h, the one header both sides include).
#pragma once

#include "abi/host_records.h"
#include "win16/kernel/far_ptr.h"

namespace core {

using win16::FarPtr;

using hostabi::AboutBlock;
using hostabi::DisplayRequest;
using hostabi::FilterHostRecord;
using hostabi::HostWindowInfo;
using hostabi::MapEntry;
using hostabi::ParameterBlock;
using hostabi::ParameterRecord;
using hostabi::PixelArea;
using hostabi::PixelMapDescriptor;
using hostabi::Rect16;
using hostabi::ResampleRequest;

using hostabi::MODE_AROUND;
using hostabi::MODE_OUT;
using hostabi::MODE_POND;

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

using hostabi::OPTION_BICUBIC;
using hostabi::OPTION_BILINEAR;
using hostabi::OPTION_NEAREST;

using hostabi::COLOUR_MODE_CMYK;
using hostabi::COLOUR_MODE_GREY;
using hostabi::COLOUR_MODE_RGB;

} // namespace core
