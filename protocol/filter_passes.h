// The handlers of the filter run's selectors: Prepare, Start, Continue and Finish. They work on
// FilterState and the current FilterHostRecord and report through resultCode.
#pragma once

namespace zedova {

void prepareFilter();
void startFilter();
void continueFilter();
void finishFilter();

// Moves destRect to the next tile, left to right and band by band; after the last tile it sets
// the requested rectangles to zeros.
void advanceTile();

} // namespace zedova
