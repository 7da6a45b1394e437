// Dialog template 16001: the parameters dialog, in the platform's template text.
#include "resources/module_resources.h"

namespace zedova {

namespace {

// Controls 210 (the diagram's anchor) and 102 (the preview frame) are never shown: they only
// hold places. The sliders take no tab stop; the mode buttons are marked by the dialog itself.
constexpr char parametersTemplate[] = R"(DIALOG 16001
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
POSITION 60 28
SIZE 184 194
CAPTION "Zedova"
FONT 8 "Helv"
CONTROL "&Amount:" -1 Static SS_LEFT | WS_CHILD | WS_VISIBLE | WS_GROUP 10 8 28 10
CONTROL "" 100 Edit WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL 44 6 20 12
CONTROL "" 300 slider WS_CHILD | WS_VISIBLE 4 22 80 8
CONTROL "&Ridges:" -1 Static SS_LEFT | WS_CHILD | WS_VISIBLE | WS_GROUP 10 38 28 10
CONTROL "" 101 Edit WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL 44 36 20 12
CONTROL "" 301 slider WS_CHILD | WS_VISIBLE 4 52 80 8
CONTROL "Mode:" -1 Static SS_LEFT | WS_CHILD | WS_VISIBLE | WS_GROUP 94 38 30 8
CONTROL "&Pond ripples" 202 Button BS_RADIOBUTTON | WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP 98 50 68 10
CONTROL "&Out from center" 201 Button BS_RADIOBUTTON | WS_CHILD | WS_VISIBLE 98 60 68 10
CONTROL "Around &center" 200 Button BS_RADIOBUTTON | WS_CHILD | WS_VISIBLE 98 70 68 10
CONTROL "" 210 Static SS_CENTER | WS_CHILD | WS_GROUP 5 88 0 0
CONTROL "" 102 Static SS_CENTER | WS_CHILD | WS_GROUP 5 88 90 90
CONTROL "OK" 1 Button BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP 116 4 40 14
CONTROL "Cancel" 2 Button BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP 116 22 40 14
)";

constexpr win16::ModuleResource dialogs[] = {
    {win16::RT_DIALOG, 16001, parametersTemplate, sizeof parametersTemplate - 1},
};

} // namespace

std::span<const win16::ModuleResource> parametersDialogResources() {
    return dialogs;
}

} // namespace zedova
