// plug-in-zedova-about: the module's About box in the live window.
#pragma once

#include <string>

namespace zedova_gimp {

// Shows the box until it is dismissed. Returns "" or why it could not be shown.
std::string showAboutBox();

} // namespace zedova_gimp
