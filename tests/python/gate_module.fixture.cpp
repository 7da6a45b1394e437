// A module whose entry point waits for one byte on the descriptor $ZEDOVA_TEST_GATE_FD before it
// refuses the run: only a caller that lets other threads go on while it runs can open the gate.
#include "win16/kernel/memory.h"
#include "win16/kernel/module_image.h"

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int16_t REFUSED = -30; // any result but OK ends the run after this call

int16_t startup(win16::HINSTANCE) {
    return 1;
}

int16_t entryPoint(int16_t, win16::FarPtr, win16::FarPtr, win16::FarPtr result) {
    static bool passed = false;
    if (!passed) {
        const char* gate = std::getenv("ZEDOVA_TEST_GATE_FD");
        char byte = 0;
        if (gate && read(std::atoi(gate), &byte, 1) != 1) {
            return 0; // a closed gate refuses the run as well
        }
        passed = true;
    }
    win16::writeFar<int16_t>(result, REFUSED);
    return 0;
}

const win16::ModuleExport exports[] = {
    {1, "ENTRYPOINT1", reinterpret_cast<void (*)()>(entryPoint)}};

} // namespace

WIN16_EXPORT const win16::ModuleImage* WIN16_MODULE_IMAGE() {
    static const win16::ModuleImage image{
        "GATED", "A module that waits for its caller's other threads", startup, exports, 1, nullptr,
        0};
    return &image;
}
