// Locking a slider's record through its "SLDATA" property.
#include "slider/slider_data.h"

#include "win16/kernel/memory.h"
#include "win16/user/window.h"

namespace zedova {

win16::FarPtr lockSliderData(win16::HWND window) {
    uint16_t handle = win16::GetProp(window, SLIDER_PROPERTY);
    return handle == 0 ? win16::FarPtr{} : win16::GlobalLock(win16::HGLOBAL{handle});
}

void unlockSliderData(win16::HWND window) {
    if (uint16_t handle = win16::GetProp(window, SLIDER_PROPERTY); handle != 0) {
        win16::GlobalUnlock(win16::HGLOBAL{handle});
    }
}

SliderData& SliderLock::record() const {
    // Blocks come from operator new, aligned for any record; the packing asks only for 2.
    return *reinterpret_cast<SliderData*>(win16::resolveFar(pointer, sizeof(SliderData)));
}

} // namespace zedova
