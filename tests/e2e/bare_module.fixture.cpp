// A module with an entry point but no resources: `zedova info` must say what is missing.
#include "win16/kernel/far_ptr.h"
#include "win16/kernel/module_image.h"

namespace {

int16_t startup(win16::HINSTANCE) {
    return 1;
}

int16_t entryPoint(int16_t, win16::FarPtr, win16::FarPtr, win16::FarPtr) {
    return 0;
}

const win16::ModuleExport exports[] = {
    {1, "ENTRYPOINT1", reinterpret_cast<void (*)()>(entryPoint)}};

} // namespace

WIN16_EXPORT const win16::ModuleImage* WIN16_MODULE_IMAGE() {
    static const win16::ModuleImage image{
        "BAREMOD", "A module with nothing in it", startup, exports, 1, nullptr, 0};
    return &image;
}
