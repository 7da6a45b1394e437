// Dialog templates: the readable text that a module's RT_DIALOG resources hold, and its parser.
//
// One item a line; blank lines and lines starting with '#' are skipped:
//
//   DIALOG 16001                                      first: the template's name (number or word)
//   STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
//   POSITION 60 28                                    dialog units from the owner's client origin
//   SIZE 184 194                                      the client area, dialog units
//   CAPTION "Zedova"                                  optional
//   FONT 8 "Helv"                                     optional; only the 8-point dialog font exists
//   CONTROL "&Amount:" -1 Static SS_LEFT | WS_CHILD | WS_VISIBLE | WS_GROUP 10 8 28 10
//
// A CONTROL line is: text (quoted; \" and \\ escape), id (signed), class name (a word or
// quoted; matched without regard to case when the dialog is made), style, then x y cx cy in
// dialog units. A style is names (WS_, DS_, SS_, ES_, BS_) and numbers (decimal or 0x hex)
// joined by '|'. A dialog unit is 1/4 of the font's average width (6 pixels) across and 1/8 of
// its height (13) down: 90 x 90 units are 135 x 146 pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win16 {

struct DialogControl {
    std::string text;
    int16_t id = 0;
    std::string className;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0; // dialog units
};

struct DialogTemplate {
    std::string name;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string caption;
    int16_t fontSize = 8;
    std::string fontName = "Helv";
    std::vector<DialogControl> controls;
};

// False with a message naming the line on a malformed template.
bool parseDialogTemplate(std::string_view text, DialogTemplate* dialog, std::string* error);

// Dialog units to pixels, rounded to the nearest pixel as the platform's dialog manager does.
int dialogUnitsToPixelsX(int units);
int dialogUnitsToPixelsY(int units);

} // namespace win16
