// A tiny module for the loader tests: exports, resources of each naming kind, strings, a WEP.
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/module_image.h"

#include <cstdlib>

using namespace win16;

namespace {

HINSTANCE startedAs{};
FarPtr unloadListener; // void(int16_t exitType), set by the test before FreeLibrary

int16_t startModule(HINSTANCE instance) {
    if (std::getenv("KERNEL_TEST_MODULE_REFUSE") != nullptr)
        return 0;
    startedAs = instance;
    return 1;
}

} // namespace

WIN16_EXPORT int16_t ADDSHORTS(int16_t a, int16_t b) {
    return int16_t(a + b);
}
WIN16_EXPORT uint16_t STARTEDAS() {
    return handleValue(startedAs);
}
WIN16_EXPORT void SETUNLOADLISTENER(FarPtr listener) {
    unloadListener = listener;
}
// Reads through a far pointer, so a bad one faults inside the module.
WIN16_EXPORT int32_t READLONG(FarPtr pointer) {
    return readFar<int32_t>(pointer);
}

WIN16_EXPORT int16_t WEP(int16_t exitType) {
    if (unloadListener)
        callFarProc<void>(unloadListener, exitType);
    return 1;
}

namespace {

void (*exported(auto function))() {
    return reinterpret_cast<void (*)()>(function);
}

const ModuleExport exportTable[] = {
    {1, "ADDSHORTS", exported(&ADDSHORTS)},
    {2, "STARTEDAS", exported(&STARTEDAS)},
    {3, "SETUNLOADLISTENER", exported(&SETUNLOADLISTENER)},
    {4, "WEP", exported(&WEP)},
    {7, "READLONG", exported(&READLONG)},
};

const char greeting[] = {'H', 'e', 'l', 'l', 'o', '\r', 'w', 'o', 'r', 'l', 'd'}; // no zero
const char caption[] = {'T', 'e', 's', 't'};
const unsigned char listing[6] = {3, 0, 'A', 'B', 0, 0};
const unsigned char sample[3] = {0xDE, 0xAD, 0x01};

const ModuleResource resourceTable[] = {
    {RT_STRING, 100, caption, sizeof caption},
    {RT_STRING, 16008, greeting, sizeof greeting},
    {RT_STRING, 7, "", 0},
    {"Listing", 1, listing, sizeof listing},
    {300, "Sample", sample, sizeof sample},
};

const ModuleImage image = {
    "KTEST",
    "Kernel test module",
    &startModule,
    exportTable,
    uint16_t(std::size(exportTable)),
    resourceTable,
    uint16_t(std::size(resourceTable)),
};

} // namespace

WIN16_EXPORT const ModuleImage* WIN16_MODULE_IMAGE() {
    return &image;
}
