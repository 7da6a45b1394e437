// The profile diagram: a 129 x 129 black-on-white drawing of what the live parameters do to a
// test figure, drawn off screen in FilterState memoryDC and copied to the dialog.
#pragma once

#include "win16/kernel/handles.h"

#include <cstdint>

namespace zedova {

constexpr int16_t DIAGRAM_SIZE = 129; // bitmap, frame and copy [pixels]
constexpr int16_t ID_DIAGRAM_ANCHOR = 210;

// Rebuilds the live mode's table of diagramProfile, diagramSine and diagramCosine (entries 0
// to 100); the other mode's tables keep what they held.
void buildDiagramTables();

// The framed white square, the tables and the live mode's figure, drawn into `context` at
// (0, 0). drawProfileDiagram draws into memoryDC with it.
void paintDiagram(win16::HDC context);

// paintDiagram into memoryDC, then one copy to the top-left corner of the dialog's control 210.
void drawProfileDiagram(win16::HWND dialog);

} // namespace zedova
