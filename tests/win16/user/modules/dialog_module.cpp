// A tiny module carrying dialog templates as resources, for DialogBox's reading of them.
#include "win16/kernel/module_image.h"

#include <iterator>

using namespace win16;

namespace {

// Makes a loadable module out of two dialog templates, a complete one and one whose SIZE line
// lacks a number. The exported function returns a static image that names the start function and
// the resource table.
int16_t startModule(HINSTANCE) {
    return 1;
}

constexpr char goodDialog[] = R"(DIALOG 16001
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
POSITION 60 28
SIZE 100 40
CAPTION "From the module"
FONT 8 "Helv"
CONTROL "OK" 1 "button" BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP 30 12 40 14
)";

constexpr char brokenDialog[] = "DIALOG 16002\nSIZE 100\n";

// The sizes leave out the terminating zero that sizeof counts.
const ModuleResource resourceTable[] = {
    {RT_DIALOG, 16001, goodDialog, sizeof goodDialog - 1},
    {RT_DIALOG, 16002, brokenDialog, sizeof brokenDialog - 1},
};

const ModuleImage image = {
    "UTEST",       "Window manager test module",       &startModule, nullptr, 0,
    resourceTable, uint16_t(std::size(resourceTable)),
};

} // namespace

WIN16_EXPORT const ModuleImage* WIN16_MODULE_IMAGE() {
    return &image;
}
