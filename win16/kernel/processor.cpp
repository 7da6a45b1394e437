// The processor flags, read from the environment once per call.
#include "win16/kernel/processor.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace win16 {

namespace {

std::atomic<int> moduleThreads{1};

} // namespace

int processorThreads() {
    return moduleThreads.load(std::memory_order_relaxed);
}

void setProcessorThreads(int threads) {
    moduleThreads.store(std::max(1, threads), std::memory_order_relaxed);
}

uint32_t GetWinFlags() {
    const char* cpu = std::getenv("WIN16_CPU");
    if (cpu != nullptr && std::strcmp(cpu, "286") == 0)
        return WF_PMODE | WF_STANDARD | WF_CPU286;
    return WF_PMODE | WF_ENHANCED | WF_CPU386;
}

} // namespace win16
