// SliderData, the per-window record of a slider, and its locking.
#pragma once

#include "win16/kernel/far_ptr.h"
#include "win16/kernel/handles.h"
#include "win16/user/types.h"

#include <cstddef>
#include <cstdint>

namespace zedova {

// The record in the slider's global block (property "SLDATA"), as the 16-bit code laid it out:
// 2-byte packing, so the 32-bit fields sit at offsets that are not multiples of 4.
#pragma pack(push, 2)
struct SliderData {
    uint16_t window;            //  0: the slider's own handle
    uint16_t vertical;          //  2: 1 with SLS_VERTICAL
    int16_t minimum;            //  4
    int16_t maximum;            //  6
    int16_t thumbPos;           //  8: client coordinate of the thumb's centre along the axis
    int16_t value;              // 10
    int16_t thumbOffset;        // 12: thumb's top row (horizontal) or left column (vertical)
    uint16_t thumbWidth;        // 14: [pixels]
    uint16_t thumbHeight;       // 16: [pixels]
    uint32_t flags;             // 18: SLF_SNAP
    uint32_t userData;          // 22: for painters, never read by the control
    win16::FarPtr thumbPainter; // 26: SliderPainter, drawn second; null: not drawn
    win16::FarPtr trackPainter; // 30: SliderPainter, drawn first; null: not drawn
};
#pragma pack(pop)
static_assert(sizeof(SliderData) == 34);
static_assert(offsetof(SliderData, window) == 0);
static_assert(offsetof(SliderData, vertical) == 2);
static_assert(offsetof(SliderData, minimum) == 4);
static_assert(offsetof(SliderData, maximum) == 6);
static_assert(offsetof(SliderData, thumbPos) == 8);
static_assert(offsetof(SliderData, value) == 10);
static_assert(offsetof(SliderData, thumbOffset) == 12);
static_assert(offsetof(SliderData, thumbWidth) == 14);
static_assert(offsetof(SliderData, thumbHeight) == 16);
static_assert(offsetof(SliderData, flags) == 18);
static_assert(offsetof(SliderData, userData) == 22);
static_assert(offsetof(SliderData, thumbPainter) == 26);
static_assert(offsetof(SliderData, trackPainter) == 30);

constexpr const char* SLIDER_PROPERTY = "SLDATA";

// The record of the "SLDATA" block, locked (locks nest); null when the window has none.
win16::FarPtr lockSliderData(win16::HWND window);
void unlockSliderData(win16::HWND window);

// A slider's record, locked for as long as this lives. The record is reached through its far
// pointer at every use (record()), so code that makes nested calls in between (painting,
// notifications) never keeps a native pointer into a block that may have gone meanwhile.
class SliderLock {
  public:
    explicit SliderLock(win16::HWND window) : window(window), pointer(lockSliderData(window)) {}
    ~SliderLock() {
        if (pointer) {
            unlockSliderData(window);
        }
    }
    SliderLock(const SliderLock&) = delete;
    SliderLock& operator=(const SliderLock&) = delete;

    explicit operator bool() const { return !pointer.isNull(); }
    win16::FarPtr far() const { return pointer; }
    SliderData& record() const; // ProtectionFault once the block is gone

  private:
    win16::HWND window;
    win16::FarPtr pointer;
};

} // namespace zedova
