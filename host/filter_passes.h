// The handlers of the filter run's selectors: Prepare, Start, Continue and Finish. They work on
// FilterState and the current FilterHostRecord and report through resultCode.
#pragma once

namespace zedova {

void prepareFilter();
void startFilter();
void continueFilter();
void finishFilter();

} // namespace zedova
