// Fuzz target: the loaded module's ENTRYPOINT1 fed selectors in any order over a host record
// that the input patches at will, as a careless or hostile host would.
//
// Input: planes (1..4), selection width and height (1..48), its left and top (0..15), then
// steps. A step's low three bits pick a selector (0..5, 6: any 16-bit value from the next two
// bytes) or, for 7, a patch: offset and length bytes, then up to 8 bytes written into the
// host record (or, with bit 3, into the parameter record). A call's bit 3 delivers the tiles'
// pixel pointers first; bits 4-5 and 6-7 choose the cancel and service answers.
//
// A protection fault is the platform's answer to a bad far pointer and ends the run, as the
// host would end it; anything else (a crash, undefined behaviour, a leak) is a fault found.
#include "protocol/host_protocol.h"
#include "protocol/host_records.h"
#include "tests/protocol/test_host.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"
#include "win16/user/window_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using zedova::testing::TestHost;

constexpr size_t MAX_STEPS = 24;
constexpr int16_t ANSWERS[4] = {0, 1, -1, 0x7FFF};

// Holds one reference to the module for the whole process: each host's own load and free
// then never unmaps it, which the fuzzer's coverage counters inside it could not survive.
void keepModuleLoaded() {
    static const win16::HINSTANCE kept = win16::LoadLibrary(ZEDOVA_BUILD_DIR "/ZIZODAD7.so");
    if (win16::loadFailed(kept)) {
        std::fprintf(stderr, "dispatcher: %s\n",
                     win16::describeLoadError(kept, ZEDOVA_BUILD_DIR "/ZIZODAD7.so").c_str());
        std::abort();
    }
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

void patch(TestHost& host, Reader& in, bool parameters) {
    const uint8_t offset = in.byte();
    const size_t length = 1 + in.byte() % 8;
    uint8_t bytes[8];
    for (size_t i = 0; i < length; ++i)
        bytes[i] = in.byte();
    win16::FarPtr target = host.record;
    size_t room = TestHost::recordBytes;
    if (parameters) {
        const win16::FarPtr cell = host.get(zedova::hostField::paramHandle);
        if (!cell)
            return; // no parameter block yet
        target = win16::readFar<win16::FarPtr>(cell);
        room = sizeof(zedova::ParameterRecord);
    }
    const size_t start = offset % room;
    const size_t count = std::min(length, room - start);
    std::memcpy(win16::resolveFar(win16::advanceFar(target, int32_t(start)), uint32_t(count)),
                bytes, count);
}

// The parameter blocks the module made are the host's to free, even after the input has
// overwritten paramHandle. The module makes one only where paramHandle was null, so a block
// counts only when a call turned a null paramHandle into a pointer (the input may point it at
// any other block, the host's own included).
void noteParameterBlock(const TestHost& host, win16::FarPtr before,
                        std::vector<win16::HGLOBAL>& blocks) {
    const win16::FarPtr cell = host.get(zedova::hostField::paramHandle);
    if (before || !cell)
        return;
    const win16::HGLOBAL block = win16::GlobalHandle(cell.selector());
    if (block != win16::HGLOBAL{} && std::find(blocks.begin(), blocks.end(), block) == blocks.end())
        blocks.push_back(block);
}

void freeBlocks(const std::vector<win16::HGLOBAL>& blocks) {
    for (const win16::HGLOBAL block : blocks) {
        if (win16::GlobalSize(block) != 0) { // not freed by anyone else yet
            win16::GlobalUnlock(block);
            win16::GlobalFree(block);
        }
    }
}

// The host's side of a tile: the pixel pointers at the areas the module asked for, as
// TestHost::deliver() sets them but in 64 bits, since the input may have made the strides and
// areas anything. An offset no far pointer can take gives a null pointer.
void deliverTiles(TestHost& host) {
    using namespace zedova;
    auto at = [&](win16::FarPtr buffer, Rect16 area, int32_t rowBytes, int64_t pixelBytes) {
        const int64_t offset = int64_t(area.top - host.selection.top) * rowBytes +
                               int64_t(area.left - host.selection.left) * pixelBytes;
        if (area == Rect16{} || offset < INT32_MIN || offset > INT32_MAX)
            return win16::FarPtr{};
        return win16::advanceFar(buffer, int32_t(offset));
    };
    const int32_t stride = host.get(hostField::sourceStride);
    const int32_t maskStride = host.get(hostField::maskStride);
    host.set(hostField::sourcePixels,
             at(host.source, host.get(hostField::sourceRect), stride, host.planes));
    host.set(hostField::destPixels,
             at(host.dest, host.get(hostField::destRect), stride, host.planes));
    host.set(hostField::maskPixels, at(host.mask, host.get(hostField::maskRect), maskStride, 1));
}

// Runs the steps; false when the platform raised a protection fault.
bool run(TestHost& host, Reader& in, std::vector<win16::HGLOBAL>& parameterBlocks) {
    try {
        for (size_t step = 0; step < MAX_STEPS && in.more(); ++step) {
            const uint8_t op = in.byte();
            const int kind = op & 7;
            if (kind == 7) {
                patch(host, in, (op & 8) != 0);
                continue;
            }
            int16_t selector = int16_t(kind);
            if (kind == 6) {
                const uint8_t low = in.byte(); // read in order: the operands of | are not
                selector = int16_t(low | in.byte() << 8);
            }
            if (op & 8)
                deliverTiles(host);
            host.cancelAnswer = ANSWERS[(op >> 4) & 3];
            host.serviceAnswer = ANSWERS[(op >> 6) & 3];
            const win16::FarPtr before = host.get(zedova::hostField::paramHandle);
            host.call(selector);
            noteParameterBlock(host, before, parameterBlocks);
        }
        // A host ends every run with Finish; whatever the module made must be gone then.
        host.cancelAnswer = 0;
        host.serviceAnswer = 0;
        const win16::FarPtr before = host.get(zedova::hostField::paramHandle);
        host.call(zedova::SELECTOR_FINISH);
        noteParameterBlock(host, before, parameterBlocks);
    } catch (const win16::ProtectionFault&) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    keepModuleLoaded();
    Reader in{data, size};
    const int16_t planes = int16_t(1 + in.byte() % 4);
    const int16_t width = int16_t(1 + in.byte() % 48);
    const int16_t height = int16_t(1 + in.byte() % 48);
    const int16_t left = int16_t(in.byte() % 16);
    const int16_t top = int16_t(in.byte() % 16);

    const uint32_t blocksBefore = win16::liveBlockCount();
    const size_t windowsBefore = win16::liveWindows().size();
    bool clean = false;
    {
        TestHost host;
        host.setImage({top, left, int16_t(top + height), int16_t(left + width)}, planes);
        std::vector<win16::HGLOBAL> parameterBlocks;
        clean = run(host, in, parameterBlocks);
        host.set(zedova::hostField::paramHandle, win16::FarPtr{});
        freeBlocks(parameterBlocks);
    }
    // After a fault the module's work stopped halfway: what it held then is not counted (and
    // may be freed by a later run, so only growth counts).
    if (clean && win16::liveBlockCount() > blocksBefore) {
        std::fprintf(stderr, "dispatcher: %u global blocks left after Finish\n",
                     unsigned(win16::liveBlockCount() - blocksBefore));
        std::abort();
    }
    if (clean && win16::liveWindows().size() != windowsBefore) {
        std::fprintf(stderr, "dispatcher: windows left after Finish\n");
        std::abort();
    }
    return 0;
}
