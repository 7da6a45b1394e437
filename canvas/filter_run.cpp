// One filter run: the selectors Prepare, Start, Continue ... and Finish over host buffers.
#include "canvas/filter_run.h"

#include "canvas/services.h"
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"

#include <chrono>
#include <stdexcept>
#include <vector>

namespace canvas {

namespace {

// Undoes the mappings and far procedures of a run however it ends.
struct RunResources {
    std::vector<FarPtr> mappings;
    std::vector<FarPtr> procedures;
    FarPtr moduleParameterBlock; // a block the module allocated into our handle

    // Adds each mapping to the list at once, so when a later one fails and throws, the destructor
    // still releases the earlier ones.
    FarPtr map(void* memory, size_t bytes) {
        FarPtr far = win16::mapHost(memory, uint32_t(bytes));
        if (!far) {
            throw std::runtime_error("the platform cannot map the image (out of selectors)");
        }
        mappings.push_back(far);
        return far;
    }
    ~RunResources() {
        for (FarPtr far : procedures) {
            win16::freeFarProc(far);
        }
        for (FarPtr far : mappings) {
            win16::unmapHost(far);
        }
        if (moduleParameterBlock) {
            // The block is known only by its far address, so its handle is looked up from the
            // selector; a zero handle means there is nothing to free.
            win16::HGLOBAL block = win16::GlobalHandle(moduleParameterBlock.selector());
            if (block != win16::HGLOBAL{}) {
                win16::GlobalUnlock(block);
                win16::GlobalFree(block);
            }
        }
    }
};

bool isZero(const Rect16& rect) {
    return rect == Rect16{};
}

// Edges may touch those of the selection, but an empty or inverted tile is refused. With the
// selection 0,0,100,100, the tile 90,0,110,100 fails because its bottom, 110, is past 100.
bool inside(const Rect16& tile, const Rect16& selection) {
    return tile.top >= selection.top && tile.left >= selection.left &&
           tile.bottom <= selection.bottom && tile.right <= selection.right &&
           tile.top < tile.bottom && tile.left < tile.right;
}

// Counts from the first pixel of the whole buffer: with a stride of 300 and 3 planes, row 2,
// column 5 is at 2 * 300 + 5 * 3 = 615.
size_t byteOffset(const FilterBuffers& buffers, int32_t row, int32_t column) {
    return size_t(row) * buffers.stride + size_t(column) * size_t(buffers.planes);
}

} // namespace

// Host and module talk through the shared `record`: the module sets the rectangles of the next
// tile, and the host aims the pixel pointers at them and calls Continue, until both rectangles are
// zero or a call fails. Throws std::runtime_error when memory cannot be mapped or a tile leaves
// the selection; `resources` cleans up on every way out.
FilterOutcome runFilter(EntryPoint entry, const FilterBuffers& buffers,
                        const std::optional<ParameterRecord>& stored, const FilterHooks& hooks) {
    RunResources resources;
    FilterOutcome outcome;

    FilterHostRecord record{};
    HostWindowInfo window{hooks.mainWindow};
    ParameterBlock parameters{};
    int32_t data = 0;
    int16_t result = 0;
    uint8_t placeholder[8] = {}; // the pixel pointers of a run without pixels

    FarPtr recordFar = resources.map(&record, sizeof record);
    FarPtr dataFar = resources.map(&data, sizeof data);
    FarPtr resultFar = resources.map(&result, sizeof result);
    record.windowInfo = resources.map(&window, sizeof window).raw;
    if (stored) {
        parameters.record = *stored;
        FarPtr blockFar = resources.map(&parameters, sizeof parameters);
        // The handle leads to a cell that holds the far address of the record, here in the same
        // block. This matches the two steps that recordFromHandle takes.
        parameters.cell =
            win16::advanceFar(blockFar, int32_t(offsetof(ParameterBlock, record))).raw;
        record.paramHandle = blockFar.raw;
    }
    FarPtr sourceFar, destFar, maskFar;
    if (buffers.source) {
        sourceFar = resources.map(buffers.source, buffers.bytes);
        destFar = resources.map(buffers.dest, buffers.bytes);
    } else {
        // Without pixels both pointers aim at the placeholder and the strides are set to 0, and
        // the loop applies no tile offset to them.
        sourceFar = destFar = resources.map(placeholder, sizeof placeholder);
    }
    if (buffers.mask) {
        maskFar = resources.map(const_cast<uint8_t*>(buffers.mask), buffers.maskBytes);
    }

    Delivery delivery;
    delivery.planes = buffers.planes;
    // A reference into `delivery`, so setting `tile` in the loop also updates what the resample
    // service is given.
    Rect16& tile = delivery.tile;
    ServiceHandlers services;
    services.option = hooks.option;
    services.resample = [&](const ResampleRequest& request) { hooks.resample(request, delivery); };
    services.display = hooks.display;
    auto registered = [&resources](FarPtr address) {
        resources.procedures.push_back(address);
        return address.raw;
    };
    record.cancelQuery = registered(win16::makeFarProc(std::function<int16_t()>(
        [&]() -> int16_t { return hooks.cancelled && hooks.cancelled() ? 1 : 0; })));
    record.progressReport = registered(
        win16::makeFarProc(std::function<void(int32_t, int32_t)>([&](int32_t done, int32_t total) {
            if (hooks.progress) {
                hooks.progress(done, total);
            }
        })));
    record.serviceProc = registered(win16::makeFarProc(std::function<int16_t(int16_t, FarPtr)>(
        [&](int16_t service, FarPtr block) { return answerService(services, service, block); })));

    record.planeCount = buffers.planes;
    record.colourMode = buffers.colourMode;
    record.selectionRect = buffers.selection;
    record.maskAvailable = buffers.mask ? 1 : 0;
    record.floatingSelection = 0;
    record.sourceStride = int32_t(buffers.source ? buffers.stride : 0);
    record.destStride = int32_t(buffers.source ? buffers.stride : 0);
    record.maskStride = int32_t(buffers.maskStride);

    auto call = [&](int16_t selector) {
        // Cleared so that a module which writes no result does not seem to repeat the code of the
        // previous call.
        result = 0;
        entry(selector, recordFar, dataFar, resultFar);
        return result;
    };
    auto recordFromHandle = [&]() -> FarPtr {
        if (!record.paramHandle) {
            return FarPtr{};
        }
        return win16::readFar<FarPtr>(FarPtr(record.paramHandle));
    };

    if (hooks.showDialog) {
        outcome.result = call(SELECTOR_PARAMETERS); // the dialog comes in the first Continue
    }
    if (outcome.result == RESULT_OK) {
        outcome.result = call(SELECTOR_PREPARE);
    }
    // Done whatever Prepare returned, so a block the module made is freed even after a failure.
    // With stored parameters the handle is the host's own mapping and must not be freed this way.
    if (!stored && record.paramHandle) {
        resources.moduleParameterBlock = FarPtr(record.paramHandle);
    }
    if (outcome.result == RESULT_OK) {
        // Prepare may be what creates the record, and Start must see the adjusted values, so the
        // change goes between the two.
        if (FarPtr far = recordFromHandle(); far && hooks.adjust) {
            ParameterRecord current = win16::readFar<ParameterRecord>(far);
            hooks.adjust(current);
            win16::writeFar(far, current);
        }
        outcome.result = call(SELECTOR_START);
    }
    auto started = std::chrono::steady_clock::now();
    while (outcome.result == RESULT_OK && !(isZero(record.sourceRect) && isZero(record.destRect))) {
        tile = record.destRect;
        if (!inside(tile, buffers.selection)) {
            // Finish still runs, so the module gets its closing call before the exception leaves.
            call(SELECTOR_FINISH);
            throw std::runtime_error("the module asked for a tile outside the selection");
        }
        if (buffers.source) {
            const Rect16& source = record.sourceRect;
            record.sourcePixels =
                win16::advanceFar(sourceFar, int32_t(byteOffset(buffers, source.top, source.left)))
                    .raw;
            record.destPixels =
                win16::advanceFar(destFar, int32_t(byteOffset(buffers, tile.top, tile.left))).raw;
        } else {
            record.sourcePixels = sourceFar.raw;
            record.destPixels = destFar.raw;
        }
        if (buffers.mask) {
            const Rect16& area = record.maskRect;
            // The mask has one byte a pixel, so the column is not multiplied by the planes: stride
            // 100, top 2 and left 5 give 205.
            record.maskPixels =
                win16::advanceFar(
                    maskFar, int32_t(size_t(area.top) * buffers.maskStride + size_t(area.left)))
                    .raw;
        }
        delivery.sourcePixels = FarPtr(record.sourcePixels);
        outcome.result = call(SELECTOR_CONTINUE);
        ++outcome.tiles;
    }
    outcome.continueSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Finish is called even when an earlier call failed, and its own code counts only when none
    // did.
    int16_t finished = call(SELECTOR_FINISH);
    if (outcome.result == RESULT_OK) {
        outcome.result = finished;
    }
    // Read after Finish but before `resources` releases the block on return.
    if (FarPtr far = recordFromHandle()) {
        outcome.record = win16::readFar<ParameterRecord>(far);
    }
    return outcome;
}

} // namespace canvas
