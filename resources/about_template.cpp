// Dialog 16000, the About box: three centred lines and a hidden default button for Enter.
#include "resources/about_template.h"

namespace zedova {

namespace {

// No caption and no visible button; each line spans the box. The default push button is
// never shown: it is there so that Enter gives IDOK.
constexpr char aboutTemplate[] = R"(DIALOG 16000
STYLE WS_POPUP | DS_MODALFRAME | DS_SETFONT
POSITION 78 28
SIZE 184 84
FONT 8 "Helv"
CONTROL "Zedova 1.0" -1 Static SS_CENTER | WS_CHILD | WS_VISIBLE | WS_GROUP 0 24 184 10
CONTROL "A zippy plug-in filter module" -1 Static SS_CENTER | WS_CHILD | WS_VISIBLE | WS_GROUP 0 38 184 10
CONTROL "Concentric ripples in three modes" -1 Static SS_CENTER | WS_CHILD | WS_VISIBLE | WS_GROUP 0 66 184 10
CONTROL "" 1 Button BS_DEFPUSHBUTTON | WS_CHILD | WS_GROUP | WS_TABSTOP 70 76 44 8
)";

constexpr win16::ModuleResource templates[] = {
    {win16::RT_DIALOG, 16000, aboutTemplate, sizeof aboutTemplate - 1},
};

} // namespace

std::span<const win16::ModuleResource> aboutTemplateResources() {
    return templates;
}

} // namespace zedova
