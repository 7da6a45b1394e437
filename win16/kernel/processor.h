// The processor test: which CPU the platform reports to its modules.
#pragma once

#include <cstdint>

namespace win16 {

constexpr uint32_t WF_PMODE = 0x0001;
constexpr uint32_t WF_CPU286 = 0x0002;
constexpr uint32_t WF_CPU386 = 0x0004;
constexpr uint32_t WF_CPU486 = 0x0008;
constexpr uint32_t WF_ENHANCED = 0x0020;
constexpr uint32_t WF_STANDARD = 0x0010;

// An 80386 in enhanced mode by default; an 80286 in standard mode when the environment holds
// WIN16_CPU=286, so that both arithmetic paths of a module can be run through their real choice.
uint32_t GetWinFlags();

// Threads a module may run work of its own on, its caller's included: 1 (none beside the
// caller's) until the host program says otherwise. The calls into a module and the module's
// calls out stay on the caller's thread whatever this says.
int processorThreads();
void setProcessorThreads(int threads);

} // namespace win16
