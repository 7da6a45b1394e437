// Far procedures: registering, calling, wrong signatures, freed and bogus addresses.
#include "win16/kernel/far_procs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace win16;

namespace {

int16_t twice(int16_t value) {
    return int16_t(value * 2);
}

void expectCallFaults(FarPtr address) {
    EXPECT_THROW(callFarProc<int16_t>(address, int16_t(1)), ProtectionFault)
        << std::hex << address.raw;
}

} // namespace

TEST(FarProcs, CallsReachTheCallableWithItsArguments) {
    int32_t seenDone = 0, seenTotal = 0;
    const FarPtr progress =
        makeFarProc([&](int32_t done, int32_t total) { seenDone = done, seenTotal = total; });
    const FarPtr doubler = makeFarProc(&twice);
    ASSERT_FALSE(progress.isNull());
    EXPECT_NE(progress, doubler);

    callFarProc<void>(progress, int32_t(-7), int32_t(70000));
    EXPECT_EQ(seenDone, -7);
    EXPECT_EQ(seenTotal, 70000);
    EXPECT_EQ(callFarProc<int16_t>(doubler, int16_t(0x4001)), int16_t(0x8002)); // wraps
    freeFarProc(progress);
    freeFarProc(doubler);
}

TEST(FarProcs, WrongSignatureFreedAndBogusAddressesFault) {
    const FarPtr doubler = makeFarProc(&twice);
    EXPECT_THROW(callFarProc<int16_t>(doubler, int32_t(1)), ProtectionFault);
    EXPECT_THROW(callFarProc<int32_t>(doubler, int16_t(1)), ProtectionFault);
    EXPECT_THROW(callFarProc<int16_t>(doubler), ProtectionFault);
    expectCallFaults(FarPtr{});
    expectCallFaults(advanceFar(doubler, 0x10000)); // another selector
    expectCallFaults(advanceFar(doubler, 1));       // the next slot, unused
    // A code address is no data.
    EXPECT_THROW(resolveFar(doubler, 1), ProtectionFault);

    freeFarProc(doubler);
    expectCallFaults(doubler);
    freeFarProc(doubler); // twice is harmless
    freeFarProc(FarPtr{});
}

TEST(FarProcs, ProcedureMayFreeItselfWhileRunning) {
    FarPtr self;
    int calls = 0;
    // What the callable holds stays until it returns (a sanitizer build sees a use after free).
    self = makeFarProc(std::function<int16_t()>([&, held = std::string(64, 'x')]() -> int16_t {
        freeFarProc(self);
        return int16_t(++calls + 41 + int(held.size()) - 64);
    }));
    EXPECT_EQ(callFarProc<int16_t>(self), 42);
    EXPECT_THROW(callFarProc<int16_t>(self), ProtectionFault);
    // A call that throws leaves as well: a procedure freed after it is gone at once.
    const FarPtr thrower =
        makeFarProc(std::function<void()>([] { throw std::runtime_error("from the callee"); }));
    EXPECT_THROW(callFarProc<void>(thrower), std::runtime_error);
    freeFarProc(thrower);
    EXPECT_THROW(callFarProc<void>(thrower), ProtectionFault);
}
