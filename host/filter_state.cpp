// The module's state record itself.
#include "host/filter_state.h"

namespace zedova {

FilterState filterState;

} // namespace zedova
