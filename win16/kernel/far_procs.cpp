// The far procedure table: one code selector whose offsets number the registered callables.
#include "win16/kernel/far_procs.h"

#include <vector>

namespace win16 {

namespace {

// Never handed out as a data selector (memory.cpp stops at 0xFFFE).
constexpr uint16_t CODE_SELECTOR = 0xFFFF;

struct FarProc {
    std::shared_ptr<const void> callable; // null: a free offset
    const std::type_info* signature = nullptr;
    // The caller's type_info last found equal: each library has its own, and comparing them
    // compares their names, which a module calling the host per row would pay every time.
    mutable const std::type_info* matched = nullptr;
};

struct FarProcTable {
    std::vector<FarProc> procs; // by offset
    size_t live = 0;
    uint16_t nextOffset = 1;

    bool used(uint16_t offset) const { return offset < procs.size() && procs[offset].callable; }
};

FarProcTable& table() {
    static FarProcTable instance;
    return instance;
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
