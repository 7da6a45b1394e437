// The module's state record itself.
#include "protocol/filter_state.h"

namespace zedova {

FilterState filterState;

} // namespace zedova
