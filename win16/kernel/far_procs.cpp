// The far procedure table: one code selector whose offsets number the registered callables.
#include "win16/kernel/far_procs.h"

#include "win16/kernel/kernel_state.h"

#include <vector>

namespace win16 {

namespace {

using namespace kernel;

FarProcTable& table() {
    return kernelState().farProcs;
}

} // namespace

namespace detail {

FarPtr registerFarProc(std::shared_ptr<const void> callable, const std::type_info& signature) {
    FarProcTable& t = table();
    if (t.live >= 0xFFFF)
        return FarPtr{};
    // Offsets go round before they are reused, so a freed address keeps faulting for long.
    while (t.nextOffset == 0 || t.used(t.nextOffset))
        ++t.nextOffset;
    const uint16_t offset = t.nextOffset++;
    if (offset >= t.procs.size())
        t.procs.resize(size_t(offset) + 1);
    t.procs[offset] = FarProc{std::move(callable), &signature};
    ++t.live;
    return FarPtr(CODE_SELECTOR, offset);
}

std::shared_ptr<const void> lookupFarProc(FarPtr address, const std::type_info& signature) {
    const FarProcTable& t = table();
    if (address.selector() == CODE_SELECTOR && t.used(address.offset())) {
        const FarProc& proc = t.procs[address.offset()];
        if (&signature == proc.matched || &signature == proc.signature ||
            signature == *proc.signature) {
            proc.matched = &signature;
            return proc.callable;
        }
    }
    throw ProtectionFault(address, 0);
}

void forgetCallerSignatures() {
    for (const FarProc& proc : table().procs)
        proc.matched = nullptr;
}

} // namespace detail

void freeFarProc(FarPtr address) {
    FarProcTable& t = table();
    if (address.selector() == CODE_SELECTOR && t.used(address.offset())) {
        t.procs[address.offset()] = FarProc{};
        --t.live;
    }
}

} // namespace win16
