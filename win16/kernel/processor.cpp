// The processor flags, read from the environment once per call.
#include "win16/kernel/processor.h"

#include "win16/kernel/kernel_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace win16 {

// Keeps the modules' thread count in the kernel state and chooses the CPU flags from the
// environment at each call, so a changed WIN16_CPU shows at the next GetWinFlags.
int processorThreads() {
    return kernel::kernelState().moduleThreads.load(std::memory_order_relaxed);
}

void setProcessorThreads(int threads) {
    // 0 or -3 is stored as 1.
    kernel::kernelState().moduleThreads.store(std::max(1, threads), std::memory_order_relaxed);
}

uint32_t GetWinFlags() {
    const char* cpu = std::getenv("WIN16_CPU");
    if (cpu != nullptr && std::strcmp(cpu, "286") == 0)
        return WF_PMODE | WF_STANDARD | WF_CPU286;
    return WF_PMODE | WF_ENHANCED | WF_CPU386;
}

} // namespace win16
