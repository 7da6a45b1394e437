// Calls into the host through the far procedures of the current FilterHostRecord.
#include "protocol/host_services.h"

#include "protocol/data_segment.h"
#include "protocol/filter_state.h"
#include "win16/kernel/far_procs.h"

namespace zedova {

// Calls go out through procedure pointers read from the current FilterHostRecord each time, so
// filterState.hostRecord must be set first. A resample or display request is built in the shared
// serviceBlocks, its far address is put in requestCell, and the host gets the address of that
// cell. Since both kinds share the cell and each reuses its own block, a new request overwrites
// the last.
ServiceBlocks serviceBlocks;

int16_t callHostService(int16_t service, FarPtr block) {
    return win16::callFarProc<int16_t>(readHost(hostField::serviceProc), service, block);
}

namespace {

// The request goes by a cell holding its far address.
int16_t callWithRequest(int16_t service, FarPtr request) {
    serviceBlocks.requestCell = request;
    return callHostService(service, farAddressOf(serviceBlocks.requestCell));
}

} // namespace

// Neighbouring arguments share types, so a swapped pair still compiles. The bounds run top,
// bottom, left, right, unlike Rect16's top, left, bottom, right.
int16_t requestResample(FarPtr map, FarPtr source, FarPtr dest, int16_t rows, int16_t columns,
                        int32_t sourceRowStride, int32_t sourceColumnStep, int32_t destRowStride,
                        int32_t destColumnStep, int16_t boundsTop, int16_t boundsBottom,
                        int16_t boundsLeft, int16_t boundsRight, int16_t option) {
    // Field by field: the request stays where it is aligned, in the data segment.
    ResampleRequest& request = serviceBlocks.resampleRequest;
    request.map = map;
    request.source = source;
    request.dest = dest;
    request.rows = rows;
    request.columns = columns;
    request.sourceRowStride = sourceRowStride;
    request.sourceColumnStep = sourceColumnStep;
    request.destRowStride = destRowStride;
    request.destColumnStep = destColumnStep;
    request.boundsTop = boundsTop;
    request.boundsBottom = boundsBottom;
    request.boundsLeft = boundsLeft;
    request.boundsRight = boundsRight;
    request.option = option;
    return callWithRequest(SERVICE_RESAMPLE, farAddressOf(serviceBlocks.resampleRequest));
}

int16_t requestDisplay(win16::HDC deviceContext, FarPtr pixelMap, FarPtr area, int32_t destY,
                       int32_t destX) {
    // The area is copied here, but the pixel map goes on as a far pointer.
    serviceBlocks.displayRequest = {win16::readFar<PixelArea>(area),   destY, destX, pixelMap,
                                    win16::handleValue(deviceContext), 0};
    return callWithRequest(SERVICE_DISPLAY, farAddressOf(serviceBlocks.displayRequest));
}

bool cancelRequested() {
    const int16_t answer = win16::callFarProc<int16_t>(readHost(hostField::cancelQuery));
    // An answer of 0x0100 is nonzero yet means go on; 0x0001 cancels.
    return (answer & 0xFF) != 0;
}

// Both counts are pixels: for a 200 x 100 selection, the first row of a 128-column tile reports
// 128 of 20000.
void reportProgress(int32_t done, int32_t total) {
    win16::callFarProc<void>(readHost(hostField::progressReport), done, total);
}

} // namespace zedova
