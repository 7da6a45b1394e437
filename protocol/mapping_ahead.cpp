// The maps of the tiles to come, on threads of the module's own. The walk's order follows from
// the selection and the tile size alone, so the threads can run ahead of the host's calls; the
// calls themselves (progress, cancel, resample) stay on the caller's thread in their order, and
// a thread reaches nothing of the platform: the tables and the mask are resolved to native
// memory before it starts.
#include "protocol/mapping_ahead.h"

#include "protocol/coordinate_mapping.h"
#include "protocol/filter_state.h"
#include "protocol/host_services.h"
#include "protocol/parameter_block.h"
#include "protocol/ripple_tables.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/processor.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <vector>

namespace zedova {

namespace {

// Every signal blocked on the calling thread while this lives; threads started then inherit it.
struct SignalsBlocked {
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    sigset_t previous;
};

// The threads that map: as many as the host offers beside its caller's, up to four, which keep
// ahead of the caller's thread with its calls for every tile (more take cores the host's sampling
// needs; bench/README.md has the measurement); and two at least, since the caller would wait for
// a thread alone one tile at a time, and does better mapping its tiles itself. Maps made and not
// yet taken, a thread: a few, so that a slow host holds little memory (a tile's map is 64 KB). A
// thread that finds every slot full sleeps until half of them are free again: woken for every tile
// taken, the threads would cost the caller a wake-up a tile.
constexpr int MOST_THREADS = 4;
constexpr int FEWEST_THREADS = 2;
constexpr int SLOTS_PER_THREAD = 6;

// A slot holds as many bytes as the caller's map buffer, so that a map made in it can become the
// buffer's memory without a copy (the buffer's old memory becomes the slot's).
struct Slot {
    std::unique_ptr<std::byte[]> memory;
    int64_t tile = -1; // the tile whose map it holds; -1: none

    engine::CoordinateEntry* entries() const {
        return reinterpret_cast<engine::CoordinateEntry*>(memory.get());
    }
};

class MappingAhead {
  public:
    ~MappingAhead() { stop(); }

    bool active() const { return !threads.empty(); }

    void start(const Rect16& selectionRect, const Rect16& firstTile) {
        stop();
        const int threadCount = std::min(MOST_THREADS, win16::processorThreads() - 1);
        selection = selectionRect;
        tileWidth = firstTile.right - firstTile.left;
        tileHeight = firstTile.bottom - firstTile.top;
        const int32_t width = selection.right - selection.left;
        const int32_t height = selection.bottom - selection.top;
        if (threadCount < FEWEST_THREADS || tileWidth <= 0 || tileHeight <= 0 ||
            firstTile.top != selection.top || firstTile.left != selection.left) {
            return;
        }
        tilesAcross = (width + tileWidth - 1) / tileWidth;
        tileCount = int64_t(tilesAcross) * ((height + tileHeight - 1) / tileHeight);
        if (tileCount < 2 || !takeInputs(width, height)) {
            return;
        }
        slots.clear();
        slots.resize(size_t(threadCount * SLOTS_PER_THREAD));
        slotBytes = uint32_t(tileWidth) * uint32_t(tileHeight) * sizeof(engine::CoordinateEntry);
        for (Slot& slot : slots) {
            slot.memory.reset(new std::byte[slotBytes]);
        }
        next = taken = 0;
        stopping = false;
        // The threads take no signals: those are the host's, handled where it expects them.
        const SignalsBlocked blocked;
        for (int k = 0; k < threadCount; ++k) {
            threads.emplace_back([this] { work(); });
        }
    }

    bool take(const Rect16& tile, win16::FarPtr buffer) {
        if (!active()) {
            return false;
        }
        if (tile != tileAt(taken) || readParameterRecord().mode != tables.mode ||
            maskInUse() != (maskBase != nullptr)) {
            stop();
            return false;
        }
        Slot& slot = slots[size_t(taken % int64_t(slots.size()))];
        std::unique_lock<std::mutex> guard(lock);
        if (slot.tile != taken) {
            callerWaiting = true;
            mapped.wait(guard, [&] { return slot.tile == taken; });
            callerWaiting = false;
        }
        guard.unlock();
        // The map becomes the buffer's memory; a buffer that is not a whole block of the slot's
        // size is copied to.
        const win16::HGLOBAL block = win16::GlobalHandle(buffer.selector());
        if (buffer.offset() != 0 || !win16::exchangeBlockMemory(block, slot.memory, slotBytes)) {
            const auto bytes = uint32_t(tile.bottom - tile.top) * uint32_t(tile.right - tile.left) *
                               uint32_t(sizeof(engine::CoordinateEntry));
            std::memcpy(win16::resolveFar(buffer, bytes), slot.memory.get(), bytes);
        }
        guard.lock();
        slot.tile = -1;
        ++taken;
        const bool wake = threadsWaiting > 0 && enoughRoom();
        guard.unlock();
        if (wake) {
            roomMade.notify_all();
        }
        return true;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        roomMade.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
        slots.clear();
    }

  private:
    // The mode's tables and the mask as native memory, as mapRow reads them for every row; the
    // whole mask must be in reach, else nothing maps ahead (and mapRow meets what is wrong).
    bool takeInputs(int32_t width, int32_t height) {
        geometry = mappingGeometry();
        tables = resolveRippleTables(readParameterRecord().mode);
        maskBase = nullptr;
        if (!maskInUse()) {
            return true;
        }
        const FarPtr mask = readHost(hostField::maskPixels);
        maskStride = readHost(hostField::maskStride);
        if (maskStride < width) {
            return false;
        }
        const int64_t bytes = int64_t(height - 1) * maskStride + width;
        if (bytes > INT32_MAX) {
            return false;
        }
        try {
            // One block, native memory in one piece, however many selectors it spans.
            maskBase = reinterpret_cast<const uint8_t*>(win16::resolveFar(mask, uint32_t(bytes)));
        } catch (const win16::ProtectionFault&) {
            return false;
        }
        return true;
    }

    Rect16 tileAt(int64_t index) const {
        const int32_t band = int32_t(index / tilesAcross), column = int32_t(index % tilesAcross);
        const int32_t top = selection.top + band * tileHeight;
        const int32_t left = selection.left + column * tileWidth;
        return {int16_t(top), int16_t(left),
                int16_t(std::min<int32_t>(top + tileHeight, selection.bottom)),
                int16_t(std::min<int32_t>(left + tileWidth, selection.right))};
    }

    // A slot is free for a tile once the tile a round of slots before it is taken.
    bool room() const { return next < taken + int64_t(slots.size()); }
    bool enoughRoom() const {
        return 2 * (taken + int64_t(slots.size()) - next) >= int64_t(slots.size());
    }

    void work() {
        for (;;) {
            int64_t index;
            {
                std::unique_lock<std::mutex> guard(lock);
                if (!stopping && next < tileCount && !room()) {
                    ++threadsWaiting;
                    roomMade.wait(guard, [&] { return stopping || enoughRoom(); });
                    --threadsWaiting;
                }
                if (stopping || next >= tileCount) {
                    return;
                }
                index = next++;
            }
            Slot& slot = slots[size_t(index % int64_t(slots.size()))];
            mapTile(tileAt(index), slot.entries());
            bool wake;
            {
                std::lock_guard<std::mutex> guard(lock);
                slot.tile = index;
                wake = callerWaiting;
            }
            if (wake) {
                mapped.notify_one();
            }
        }
    }

    void mapTile(const Rect16& tile, engine::CoordinateEntry* out) const {
        const int32_t firstColumn = tile.left - selection.left;
        const int32_t columns = tile.right - tile.left;
        for (int32_t row = tile.top - selection.top; row < tile.bottom - selection.top; ++row) {
            const uint8_t* maskRow = maskBase ? maskBase + int64_t(row) * maskStride : nullptr;
            engine::mapPoints(geometry, tables, row, firstColumn, 1, columns, maskRow, out);
            out += columns;
        }
    }

    Rect16 selection;
    int32_t tileWidth = 0, tileHeight = 0, tilesAcross = 1;
    int64_t tileCount = 0;
    engine::MappingGeometry geometry{};
    engine::RippleTables tables{};
    const uint8_t* maskBase = nullptr;
    int32_t maskStride = 0;

    std::mutex lock;
    std::condition_variable mapped;   // the caller waits here for its tile
    std::condition_variable roomMade; // threads wait here for free slots
    std::vector<Slot> slots;
    uint32_t slotBytes = 0;
    int64_t next = 0;  // the next tile a thread maps
    int64_t taken = 0; // the next tile the caller takes
    int threadsWaiting = 0;
    bool callerWaiting = false;
    bool stopping = false;
    std::vector<std::thread> threads;
};

MappingAhead ahead;

} // namespace

void startMappingAhead(const Rect16& selection, const Rect16& firstTile) {
    ahead.start(selection, firstTile);
}

bool mappingAhead() {
    return ahead.active();
}

bool takeMappedTile(const Rect16& tile, win16::FarPtr buffer) {
    return ahead.take(tile, buffer);
}

void stopMappingAhead() {
    ahead.stop();
}

} // namespace zedova
