// The tiled filtering passes over the destination.
#include "host/filter_passes.h"

namespace zedova {

// FIXME: temporary empty handlers; the tiled filtering passes fill them.
void prepareFilter() {}
void startFilter() {}
void continueFilter() {}
void finishFilter() {}

} // namespace zedova
