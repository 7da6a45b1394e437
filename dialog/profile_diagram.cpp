// drawProfileDiagram: the diagram drawn off screen, then copied to the dialog in one block.
#include "dialog/profile_diagram.h"

#include "dialog/window_routines.h"
#include "protocol/filter_state.h"
#include "win16/gdi/gdi.h"
#include "win16/user/painting.h"

namespace zedova {

void drawProfileDiagram(win16::HWND dialog) {
    paintDiagram(filterState.memoryDC);
    // At once, outside any paint cycle, and not clipped to the (empty) anchor control.
    win16::RECT anchor;
    getControlRect(dialog, ID_DIAGRAM_ANCHOR, &anchor);
    const win16::HDC context = win16::GetDC(dialog);
    win16::BitBlt(context, anchor.left, anchor.top, DIAGRAM_SIZE, DIAGRAM_SIZE,
                  filterState.memoryDC, 0, 0, win16::SRCCOPY);
    win16::ReleaseDC(dialog, context);
}

} // namespace zedova
