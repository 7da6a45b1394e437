// The library's processor flag and its one question to the platform.
#include "fixmath/arithmetic_path.h"

#include "win16/kernel/processor.h"

namespace fixmath {

std::atomic<int16_t> arithmeticPath{ARITHMETIC_PATH_UNKNOWN};

void selectArithmeticPath() {
    const bool is286 = (win16::GetWinFlags() & win16::WF_CPU286) != 0;
    arithmeticPath.store(is286 ? ARITHMETIC_PATH_NARROW : ARITHMETIC_PATH_WIDE,
                         std::memory_order_relaxed);
}

void setArithmeticPath(int16_t path) {
    arithmeticPath.store(path, std::memory_order_relaxed);
}

} // namespace fixmath
