// The module's calls to the host: the service procedure, resample and display requests,
// the cancel query and the progress report, all through the current FilterHostRecord.
#pragma once

#include "protocol/host_records.h"
#include "win16/kernel/handles.h"

#include <cstdint>

namespace zedova {

// Cells and requests handed to the host's services. They live in the module's data segment
// (data_segment.h), so the host reaches them through far pointers.
struct ServiceBlocks {
    int32_t queryCells[2]; // 32-bit cells of the services answering in a cell (query, option)
    FarPtr requestCell;    // far pointer to the request of service 16 or 19
    alignas(4) ResampleRequest resampleRequest;
    DisplayRequest displayRequest;
};
extern ServiceBlocks serviceBlocks;

// Calls the host's serviceProc(service, block) and returns its answer.
int16_t callHostService(int16_t service, FarPtr block);

// Service 16 with a ResampleRequest holding the fourteen arguments in this order.
int16_t requestResample(FarPtr map, FarPtr source, FarPtr dest, int16_t rows, int16_t columns,
                        int32_t sourceRowStride, int32_t sourceColumnStep, int32_t destRowStride,
                        int32_t destColumnStep, int16_t boundsTop, int16_t boundsBottom,
                        int16_t boundsLeft, int16_t boundsRight, int16_t option);

// Service 19 with a DisplayRequest; `area` points to four int32 (top, left, bottom, right).
int16_t requestDisplay(win16::HDC deviceContext, FarPtr pixelMap, FarPtr area, int32_t destY,
                       int32_t destX);

// True when the low byte of the host's cancel answer is nonzero.
bool cancelRequested();

void reportProgress(int32_t done, int32_t total);

} // namespace zedova
