// The far procedure table: one code selector whose offsets number the registered callables.
#include "win16/kernel/far_procs.h"

#include <unordered_map>

namespace win16 {

namespace {

// Never handed out as a data selector (memory.cpp stops at 0xFFFE).
constexpr uint16_t CODE_SELECTOR = 0xFFFF;

struct FarProc {
    std::shared_ptr<const std::any> callable;
    const std::type_info* signature;
};

struct FarProcTable {
    std::unordered_map<uint16_t, FarProc> procs; // by offset
    uint16_t nextOffset = 1;
};

FarProcTable& table() {
    static FarProcTable instance;
    return instance;
}

} // namespace

namespace detail {

FarPtr registerFarProc(std::any callable, const std::type_info& signature) {
    FarProcTable& t = table();
    if (t.procs.size() >= 0xFFFF)
        return FarPtr{};
    // Offsets go round before they are reused, so a freed address keeps faulting for long.
    while (t.nextOffset == 0 || t.procs.count(t.nextOffset) != 0)
        ++t.nextOffset;
    const uint16_t offset = t.nextOffset++;
    t.procs[offset] = FarProc{std::make_shared<const std::any>(std::move(callable)), &signature};
    return FarPtr(CODE_SELECTOR, offset);
}

std::shared_ptr<const std::any> lookupFarProc(FarPtr address, const std::type_info& signature) {
    FarProcTable& t = table();
    if (address.selector() == CODE_SELECTOR) {
        auto found = t.procs.find(address.offset());
        if (found != t.procs.end() && *found->second.signature == signature)
            return found->second.callable;
    }
    throw ProtectionFault(address, 0);
}

} // namespace detail

void freeFarProc(FarPtr address) {
    if (address.selector() == CODE_SELECTOR)
        table().procs.erase(address.offset());
}

} // namespace win16
