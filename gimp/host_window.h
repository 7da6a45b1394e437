// The GIMP window a run's dialog belongs to, and the title GIMP's dialogs carry.
#pragma once

#include <libgimp/gimp.h>

#include <string>

namespace zedova_gimp {

// The X11 window of the image display the plug-in was called from (libgimp's window handle),
// else that of the window showing the call's progress; 0 when there is none (a batch call).
unsigned long hostWindowHandle();

// "Zedova - NAME-ID": the filter's name with the image's, as GIMP names an image in its menus.
std::string dialogTitle(gint32 image);

} // namespace zedova_gimp
