// A module whose entry point writes through a far pointer it was never given.
#include "win16/kernel/memory.h"
#include "win16/kernel/module_image.h"

namespace {

int16_t startup(win16::HINSTANCE) {
    return 1;
}

int16_t entryPoint(int16_t, win16::FarPtr, win16::FarPtr, win16::FarPtr) {
    win16::writeFar<int32_t>(win16::FarPtr(0x7FF00010), 1);
    return 0;
}

const win16::ModuleExport exports[] = {
    {1, "ENTRYPOINT1", reinterpret_cast<void (*)()>(entryPoint)}};

} // namespace

WIN16_EXPORT const win16::ModuleImage* WIN16_MODULE_IMAGE() {
    static const win16::ModuleImage image{
        "FAULTY", "A module that faults", startup, exports, 1, nullptr, 0};
    return &image;
}
