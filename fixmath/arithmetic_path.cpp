// The library's processor flag, handed in by the module at start-up.
#include "fixmath/arithmetic_path.h"

namespace fixmath {

std::atomic<int16_t> arithmeticPath{ARITHMETIC_PATH_UNKNOWN};

void setArithmeticPath(int16_t path) {
    arithmeticPath.store(path, std::memory_order_relaxed);
}

} // namespace fixmath
