// The About box.
#include "host/dialog_steps.h"

namespace zedova {

// FIXME: temporary empty placeholder; the About box fills it.
void showAboutBox() {}

} // namespace zedova
