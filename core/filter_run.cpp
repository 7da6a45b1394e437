// One filter run: the selectors Prepare, Start, Continue ... and Finish over host buffers.
#include "core/filter_run.h"

#include "core/services.h"
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/platform.h"

#include <chrono>
#include <stdexcept>
#include <vector>

namespace core {

namespace {

// Undoes the mappings and far procedures of a run however it ends.
struct RunResources {
    std::vector<FarPtr> mappings;
    std::vector<FarPtr> procedures;
    // Set by prepareAndStart() only when the host supplied no block of its own.
    FarPtr moduleParameterBlock; // a block the module allocated into our handle

    FarPtr map(void* memory, size_t bytes) {
        FarPtr far = win16::mapHost(memory, uint32_t(bytes));
        // A null address means that the mapping failed. It is not recorded, so the destructor
        // unmaps only what was really mapped.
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
            // The block is known by its far address, so its global handle is looked up from the
            // selector first. A null handle leaves nothing to free. The lock is released before
            // the block is freed.
            win16::HGLOBAL block = win16::GlobalHandle(moduleParameterBlock.selector());
            if (block != win16::HGLOBAL{}) {
                win16::GlobalUnlock(block);
                win16::GlobalFree(block);
            }
        }
    }
};

bool isZero(const Rect16& rect) {
    // All four edges must be zero. A rectangle that is merely empty, such as one with top and
    // bottom both 10, is not the module's sign that it has finished.
    return rect == Rect16{};
}

// A tile may touch the selection's edges but must have an area: for a selection from 0 to 100 both
// ways the full 0 to 100 passes, while a tile with top = bottom = 10 does not.
bool inside(const Rect16& tile, const Rect16& selection) {
    return tile.top >= selection.top && tile.left >= selection.left &&
           tile.bottom <= selection.bottom && tile.right <= selection.right &&
           tile.top < tile.bottom && tile.left < tile.right;
}

// Counts one byte a sample, with the planes interleaved. Row 2, column 5 with a stride of 300 and
// 3 planes is 2 * 300 + 5 * 3 = 615.
size_t byteOffset(const FilterBuffers& buffers, int32_t row, int32_t column) {
    return size_t(row) * buffers.stride + size_t(column) * size_t(buffers.planes);
}

// Everything the module sees during one run, at fixed addresses: it holds far pointers to these
// records and callbacks, so a session is made in place and never moved.
struct FilterSession {
    // Both are references to the caller's objects, which must outlive the session; the callbacks
    // reach the hooks through them.
    const FilterBuffers& buffers;
    const FilterHooks& hooks;
    RunResources resources;

    FilterHostRecord record{};
    HostWindowInfo window{};
    ParameterBlock parameters{};
    // One 32-bit value whose address goes with every call, so what the module stores there under
    // one selector is still there for the next.
    int32_t data = 0;
    int16_t result = 0;
    uint8_t placeholder[8] = {}; // the pixel pointers of a run without pixels
    // Null until mapBuffers() fills them in; maskFar stays null in a run without a mask.
    FarPtr recordFar, dataFar, resultFar, sourceFar, destFar, maskFar;

    Delivery delivery;
    ServiceHandlers services;

    FilterSession(const FilterBuffers& buffers, const FilterHooks& hooks)
        : buffers(buffers), hooks(hooks) {}
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;

    int16_t call(EntryPoint entry, int16_t selector) {
        // The module answers by writing through resultFar. Clearing the field first means that a
        // call which writes nothing does not return the previous call's result.
        result = 0;
        entry(selector, recordFar, dataFar, resultFar);
        return result;
    }
    // The parameter record in the block the host record's handle holds; null when none.
    FarPtr parameterRecord() const {
        // Two steps: the handle is the far address of a cell, and the cell holds the far address
        // of the record. The cell is read afresh on each call, so a record the module has moved is
        // still found.
        return record.paramHandle ? win16::readFar<FarPtr>(record.paramHandle) : FarPtr{};
    }
};

// The records, the kept parameter block and the pixel buffers, mapped for the module.
void mapBuffers(FilterSession& session, const std::optional<ParameterRecord>& stored) {
    // Runs before the first call of the module, which is given only the far addresses made here.
    // The map() calls throw when selectors run out, and the session's resources then undo the
    // mappings already made.
    RunResources& resources = session.resources;
    FilterHostRecord& record = session.record;
    const FilterBuffers& buffers = session.buffers;
    session.window.mainWindow = session.hooks.mainWindow;
    session.recordFar = resources.map(&record, sizeof record);
    session.dataFar = resources.map(&session.data, sizeof session.data);
    session.resultFar = resources.map(&session.result, sizeof session.result);
    record.windowInfo = resources.map(&session.window, sizeof session.window);
    if (stored) {
        // The module works on a copy in the session, so its changes do not reach the caller's
        // record; runFilter() returns them in the outcome.
        session.parameters.record = *stored;
        FarPtr blockFar = resources.map(&session.parameters, sizeof session.parameters);
        // The cell points at the record inside the same mapped block. The block's own address then
        // serves as the handle, which needs the cell to be the block's first member, since
        // parameterRecord() reads it from the start.
        session.parameters.cell =
            win16::advanceFar(blockFar, int32_t(offsetof(ParameterBlock, record)));
        record.paramHandle = blockFar;
    }
    if (buffers.source) {
        // Each buffer is mapped whole, once; deliverTile() then only moves the addresses within
        // the mapping.
        session.sourceFar = resources.map(buffers.source, buffers.bytes);
        session.destFar = resources.map(buffers.dest, buffers.bytes);
    } else {
        // Without pixels both addresses lead to the same eight bytes, so the module still gets
        // addresses that are mapped.
        session.sourceFar = session.destFar =
            resources.map(session.placeholder, sizeof session.placeholder);
    }
    if (buffers.mask) {
        session.maskFar = resources.map(const_cast<uint8_t*>(buffers.mask), buffers.maskBytes);
    }
}

// The cancel query, the progress report and the service procedure as far procedures.
void registerCallbacks(FilterSession& session) {
    // The procedures made here refer to the session and its hooks, so they must be freed no later
    // than the session ends. `registered` notes each address for that.
    const FilterHooks& hooks = session.hooks;
    FilterHostRecord& record = session.record;
    session.delivery.planes = session.buffers.planes;
    session.services.option = hooks.option;
    // The delivery is looked up when the service is called, not now, so the hook sees the tile of
    // the Continue in progress.
    session.services.resample = [&session](const ResampleRequest& request) {
        session.hooks.resample(request, session.delivery);
    };
    session.services.display = hooks.display;
    auto registered = [&session](FarPtr address) {
        session.resources.procedures.push_back(address);
        return address;
    };
    record.cancelQuery = registered(win16::makeFarProc(std::function<int16_t()>(
        [&hooks]() -> int16_t { return hooks.cancelled && hooks.cancelled() ? 1 : 0; })));
    record.progressReport = registered(win16::makeFarProc(
        std::function<void(int32_t, int32_t)>([&hooks](int32_t done, int32_t total) {
            if (hooks.progress) {
                hooks.progress(done, total);
            }
        })));
    record.serviceProc = registered(win16::makeFarProc(
        std::function<int16_t(int16_t, FarPtr)>([&session](int16_t service, FarPtr block) {
            return answerService(session.services, service, block);
        })));
}

void describeImage(FilterSession& session) {
    const FilterBuffers& buffers = session.buffers;
    FilterHostRecord& record = session.record;
    record.planeCount = buffers.planes;
    record.colourMode = buffers.colourMode;
    record.selectionRect = buffers.selection;
    record.maskAvailable = buffers.mask ? 1 : 0;
    record.floatingSelection = 0;
    // In a run without pixels the strides are 0, which keeps every row at the start of the
    // placeholder instead of stepping beyond its eight bytes.
    record.sourceStride = int32_t(buffers.source ? buffers.stride : 0);
    record.destStride = int32_t(buffers.source ? buffers.stride : 0);
    record.maskStride = int32_t(buffers.maskStride);
}

// Parameters (when the dialog is wanted), Prepare, the host's adjustments, Start.
int16_t prepareAndStart(FilterSession& session, EntryPoint entry,
                        const std::optional<ParameterRecord>& stored) {
    const FilterHooks& hooks = session.hooks;
    int16_t result = RESULT_OK;
    // RESULT_OK stands when no dialog is wanted, so Prepare then runs first. If the Parameters
    // call fails, Prepare is skipped.
    if (hooks.showDialog) {
        result = session.call(entry, SELECTOR_PARAMETERS); // the dialog comes in Continue
    }
    if (result == RESULT_OK) {
        result = session.call(entry, SELECTOR_PREPARE);
    }
    // Comes before the test of the result, so that a block the module made is freed even when the
    // same call then failed. A stored block belongs to the session and must not be freed as the
    // module's.
    if (!stored && session.record.paramHandle) {
        session.resources.moduleParameterBlock = session.record.paramHandle;
    }
    if (result != RESULT_OK) {
        return result;
    }
    // The hook changes a host copy, which is then written back over the module's record, so that
    // Start already sees the adjusted values.
    if (FarPtr far = session.parameterRecord(); far && hooks.adjust) {
        ParameterRecord current = win16::readFar<ParameterRecord>(far);
        hooks.adjust(current);
        win16::writeFar(far, current);
    }
    return session.call(entry, SELECTOR_START);
}

// The tile the module asks for, delivered at its place in the buffers.
void deliverTile(FilterSession& session) {
    const FilterBuffers& buffers = session.buffers;
    FilterHostRecord& record = session.record;
    // continueTiles() has stored the tile before this call; the module's source area is a
    // rectangle of its own and can differ from it.
    const Rect16& tile = session.delivery.tile;
    if (buffers.source) {
        const Rect16& source = record.sourceRect;
        // The address is that of the area's first pixel, not of the buffer, so the module counts
        // rows and columns from the tile's corner.
        record.sourcePixels = win16::advanceFar(
            session.sourceFar, int32_t(byteOffset(buffers, source.top, source.left)));
        record.destPixels =
            win16::advanceFar(session.destFar, int32_t(byteOffset(buffers, tile.top, tile.left)));
    } else {
        record.sourcePixels = session.sourceFar;
        record.destPixels = session.destFar;
    }
    if (buffers.mask) {
        const Rect16& area = record.maskRect;
        // The mask has one byte a pixel, so the column is not multiplied by the planes as
        // byteOffset() does.
        record.maskPixels = win16::advanceFar(
            session.maskFar, int32_t(size_t(area.top) * buffers.maskStride + size_t(area.left)));
    }
    // The resample service reads the source address from the delivery, so it is renewed for each
    // tile.
    session.delivery.sourcePixels = record.sourcePixels;
}

// Continue while the module asks for tiles (until both rectangles are empty).
void continueTiles(FilterSession& session, EntryPoint entry, FilterOutcome& outcome) {
    FilterHostRecord& record = session.record;
    auto started = std::chrono::steady_clock::now();
    // Start, and after it each Continue, leaves the next request in the two rectangles. A result
    // other than RESULT_OK ends the loop as well, so after a failed Start no tile is delivered.
    while (outcome.result == RESULT_OK && !(isZero(record.sourceRect) && isZero(record.destRect))) {
        // Kept as a copy, because during Continue the module can overwrite destRect with its next
        // request while the resample hook still needs the present tile.
        session.delivery.tile = record.destRect;
        if (!inside(session.delivery.tile, session.buffers.selection)) {
            // The module gets its Finish before the exception leaves, since runFilter() does not
            // reach its own call then. A request with a source area but an empty destination also
            // ends here.
            session.call(entry, SELECTOR_FINISH);
            throw std::runtime_error("the module asked for a tile outside the selection");
        }
        deliverTile(session);
        outcome.result = session.call(entry, SELECTOR_CONTINUE);
        // Counts the Continue calls made, including one that returned an error.
        ++outcome.tiles;
    }
    outcome.continueSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

} // namespace

FilterOutcome runFilter(EntryPoint entry, const FilterBuffers& buffers,
                        const std::optional<ParameterRecord>& stored, const FilterHooks& hooks) {
    // Held until the session has undone its mappings and far procedures.
    const win16::PlatformRun claim;
    // The claim is tested before anything is mapped, so a refused run leaves the platform as it
    // was.
    if (!claim.held()) {
        throw std::runtime_error(claim.refusal());
    }
    FilterSession session(buffers, hooks);
    FilterOutcome outcome;
    // These three must all come before the first call of the module, which may read any field of
    // the record or call back at once.
    mapBuffers(session, stored);
    registerCallbacks(session);
    describeImage(session);
    outcome.result = prepareAndStart(session, entry, stored);
    continueTiles(session, entry, outcome);
    // Finish is called after a failed Parameters, Prepare, Start or Continue too. Its own result
    // counts only when all before it went well, so the first failure is the one returned.
    const int16_t finished = session.call(entry, SELECTOR_FINISH);
    if (outcome.result == RESULT_OK) {
        outcome.result = finished;
    }
    // The record is read out while the block still exists: leaving this function unmaps the
    // session's block or frees the module's. It is returned after a failed run too, if there is
    // one.
    if (FarPtr far = session.parameterRecord()) {
        outcome.record = win16::readFar<ParameterRecord>(far);
    }
    return outcome;
}

} // namespace core
