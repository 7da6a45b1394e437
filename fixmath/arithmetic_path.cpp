// The processor test that chooses the arithmetic path once per load.
#include "fixmath/arithmetic_path.h"

#include "win16/kernel/processor.h"

namespace fixmath {

std::atomic<int16_t> arithmeticPath{ARITHMETIC_PATH_UNKNOWN};

void selectArithmeticPath() {
    bool is286 = (win16::GetWinFlags() & win16::WF_CPU286) != 0;
    arithmeticPath.store(is286 ? ARITHMETIC_PATH_NARROW : ARITHMETIC_PATH_WIDE,
                         std::memory_order_relaxed);
}

void setArithmeticPathForTesting(int16_t path) {
    arithmeticPath.store(path, std::memory_order_relaxed);
}

} // namespace fixmath
