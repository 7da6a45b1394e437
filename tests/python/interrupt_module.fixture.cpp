// A module that interrupts its own process (SIGINT) as a run is prepared, then asks its host's
// cancel query until the host says stop: it ends the run as cancelled, or refuses it when the
// host has not said so after 2^31 asks (minutes, far longer than the host takes to look).
// Any other call succeeds without a word.
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/module_image.h"

#include <csignal>
#include <cstdint>

namespace {

constexpr int16_t SELECTOR_PREPARE = 2;
constexpr int16_t CANCELLED = 1;
constexpr int16_t REFUSED = -30;
constexpr uint16_t CANCEL_QUERY_OFFSET = 4; // in the host's record: far proc int16_t()

int16_t startup(win16::HINSTANCE) {
    return 1;
}

int16_t entryPoint(int16_t selector, win16::FarPtr block, win16::FarPtr, win16::FarPtr result) {
    if (selector != SELECTOR_PREPARE) {
        return 0;
    }
    std::raise(SIGINT);
    const win16::FarPtr query(win16::readFar<uint32_t>(
        win16::FarPtr(block.selector(), uint16_t(block.offset() + CANCEL_QUERY_OFFSET))));
    for (int32_t ask = 0; ask < INT32_MAX; ++ask) {
        if (win16::callFarProc<int16_t>(query) & 0xFF) {
            win16::writeFar<int16_t>(result, CANCELLED);
            return 0;
        }
    }
    win16::writeFar<int16_t>(result, REFUSED);
    return 0;
}

const win16::ModuleExport exports[] = {
    {1, "ENTRYPOINT1", reinterpret_cast<void (*)()>(entryPoint)}};

} // namespace

WIN16_EXPORT const win16::ModuleImage* WIN16_MODULE_IMAGE() {
    static const win16::ModuleImage image{
        "INTERRUPTED",
        "A module that interrupts its process and waits to be cancelled",
        startup,
        exports,
        1,
        nullptr,
        0};
    return &image;
}
