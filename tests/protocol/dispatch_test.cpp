// ENTRYPOINT1 as the host calls it: selector results, the parameter block, faults.
#include "tests/protocol/test_host.h"

#include "win16/kernel/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace zedova::testing {
namespace {

using win16::FarPtr;

// A far pointer whose selector no block ever gets.
constexpr FarPtr UNUSED_SELECTOR{0x0050, 0};

// The whole parameter block copied out as bytes, so that a before and after comparison also
// catches a change in a field the test does not name.
std::array<std::byte, TestHost::recordBytes> recordBytes(const TestHost& host) {
    std::array<std::byte, TestHost::recordBytes> bytes;
    std::memcpy(bytes.data(), win16::resolveFar(host.record, bytes.size()), bytes.size());
    return bytes;
}

TEST(Dispatch, EverySelectorOfARunSucceeds) {
    TestHost host;
    // One plane of 4 x 4 pixels fits a single tile, so one Continue is enough before Finish.
    host.setImage({0, 0, 4, 4}, 1);
    EXPECT_EQ(host.call(SELECTOR_ABOUT), RESULT_OK);
    EXPECT_EQ(host.storedResult(), RESULT_OK);
    for (int16_t selector :
         {SELECTOR_PREPARE, SELECTOR_START, SELECTOR_CONTINUE, SELECTOR_FINISH}) {
        host.deliver();
        // Overwritten before each call: a RESULT_OK left by the previous selector cannot then pass
        // for one this call stored.
        win16::writeFar<int16_t>(host.resultCell, 0x5555);
        EXPECT_EQ(host.call(selector), RESULT_OK) << "selector " << selector;
        EXPECT_EQ(host.storedResult(), RESULT_OK) << "selector " << selector;
    }
}

TEST(Dispatch, ParametersReturnsOkAndLeavesTheRecordAlone) {
    TestHost host;
    ASSERT_EQ(host.call(SELECTOR_PREPARE), RESULT_OK); // makes the parameter block
    // Taken after Prepare, because making the parameter block writes paramHandle into the record
    // and would show up as a difference.
    const auto before = recordBytes(host);
    win16::writeFar<int16_t>(host.resultCell, 0x5555);
    EXPECT_EQ(host.call(SELECTOR_PARAMETERS), RESULT_OK);
    EXPECT_EQ(host.storedResult(), RESULT_OK);
    EXPECT_EQ(recordBytes(host), before);
    EXPECT_TRUE(host.serviceCalls.empty());
}

TEST(Dispatch, SelectorsOutsideTheTableAreRejected) {
    TestHost host;
    ASSERT_EQ(host.call(SELECTOR_PREPARE), RESULT_OK);
    const auto before = recordBytes(host);
    const uint32_t blocks = win16::liveBlockCount();
    // Both signs and both ends of int16_t: a check against the upper bound alone would let -1 and
    // -32768 index in front of the table.
    for (int16_t selector : {int16_t(6), int16_t(-1), int16_t(0x7FFF), int16_t(-0x8000)}) {
        EXPECT_EQ(host.call(selector), RESULT_BAD_SELECTOR) << "selector " << selector;
        EXPECT_EQ(host.storedResult(), RESULT_BAD_SELECTOR) << "selector " << selector;
    }
    EXPECT_EQ(recordBytes(host), before);
    EXPECT_EQ(win16::liveBlockCount(), blocks);
    // The rejection does not stick to the next call.
    EXPECT_EQ(host.call(SELECTOR_PARAMETERS), RESULT_OK);
}

TEST(ParameterBlock, IsMadeOnceWithTheDefaultsAndNeverRewritten) {
    TestHost host;
    host.setImage({0, 0, 4, 4}, 1);
    // The handle has to start out null, or the call below would find a block present and make
    // none.
    ASSERT_FALSE(host.get(hostField::paramHandle));
    const uint32_t blocks = win16::liveBlockCount();
    ASSERT_EQ(host.call(SELECTOR_PARAMETERS), RESULT_OK);
    EXPECT_EQ(win16::liveBlockCount(), blocks + 1);

    // One 52-byte block: a cell pointing at its byte 4, the record, then zeros.
    const FarPtr handle = host.get(hostField::paramHandle);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle.offset(), 0);
    // 52 bytes are the 4-byte far pointer, the 6-byte record at offset 4 (amount, ridges and mode,
    // an int16_t each) and 42 spare bytes from offset 10 to the end.
    EXPECT_EQ(win16::GlobalSize(win16::GlobalHandle(handle.selector())), 52u);
    EXPECT_EQ(win16::readFar<FarPtr>(handle), win16::advanceFar(handle, 4));
    EXPECT_EQ(host.parameters(), (ParameterRecord{10, 5, 2}));
    const auto spare = win16::readFar<std::array<uint8_t, 42>>(win16::advanceFar(handle, 10));
    EXPECT_EQ(spare, (std::array<uint8_t, 42>{}));

    // What the host keeps (the user's last values) survives every later selector.
    host.setParameters({-33, 17, 0});
    // 6 is in the list because a rejected selector must leave the stored values alone too.
    for (int16_t selector : {SELECTOR_PARAMETERS, SELECTOR_ABOUT, SELECTOR_PREPARE, int16_t(6)})
        host.call(selector);
    EXPECT_EQ(host.get(hostField::paramHandle), handle);
    EXPECT_EQ(host.parameters(), (ParameterRecord{-33, 17, 0}));
    EXPECT_EQ(win16::liveBlockCount(), blocks + 1);
}

TEST(ParameterBlock, HandleWithOnlyItsHighHalfSetCountsAsPresent) {
    TestHost host;
    // The selector is the high half and the offset, here 0, the low half. A test of the low 16
    // bits alone would take this handle for null and allocate a block over it.
    host.set(hostField::paramHandle, UNUSED_SELECTOR);
    const uint32_t blocks = win16::liveBlockCount();
    EXPECT_EQ(host.call(SELECTOR_PARAMETERS), RESULT_OK);
    EXPECT_EQ(host.get(hostField::paramHandle), UNUSED_SELECTOR);
    EXPECT_EQ(win16::liveBlockCount(), blocks);
    // The made-up handle names no block, so it is taken out again before the host is destroyed.
    host.set(hostField::paramHandle, FarPtr{});
}

TEST(ParameterBlock, AboutNeitherTestsNorCreatesIt) {
    TestHost host;
    // An AboutBlock is four bytes: reading a paramHandle at 12 would fault.
    const uint32_t blocks = win16::liveBlockCount();
    EXPECT_EQ(host.call(SELECTOR_ABOUT), RESULT_OK);
    EXPECT_EQ(win16::liveBlockCount(), blocks);
    EXPECT_FALSE(host.get(hostField::paramHandle));
}

TEST(ParameterBlock, AllocationFailureGivesNoMemoryAndTheNextCallRetries) {
    TestHost host;
    const uint32_t blocks = win16::liveBlockCount();
    win16::failNthAllocation(1);
    EXPECT_EQ(host.call(SELECTOR_PARAMETERS), RESULT_NO_MEMORY);
    EXPECT_EQ(host.storedResult(), RESULT_NO_MEMORY);
    EXPECT_FALSE(host.get(hostField::paramHandle));
    EXPECT_EQ(win16::liveBlockCount(), blocks);

    // Nothing resets the injected failure here: it hits one allocation and is then spent, so the
    // retry gets its block.
    EXPECT_EQ(host.call(SELECTOR_PARAMETERS), RESULT_OK);
    ASSERT_TRUE(host.get(hostField::paramHandle));
    EXPECT_EQ(host.parameters(), (ParameterRecord{10, 5, 2}));
}

TEST(Dispatch, BadPointersAreProtectionFaultsWithNothingStored) {
    TestHost host;
    // 12 bytes end exactly where paramHandle begins, so this record lies in a real block but its
    // handle field does not.
    const FarPtr shortRecord = win16::GlobalLock(win16::GlobalAlloc(win16::GHND, 12));
    struct Case {
        const char* name;
        int16_t selector;
        FarPtr block;
        FarPtr result;
    };
    // In the last case the selector is bad as well, yet the call faults instead of returning
    // RESULT_BAD_SELECTOR, since that code too has to be stored through the result pointer.
    const Case cases[] = {
        {"record in no block", SELECTOR_PREPARE, UNUSED_SELECTOR, host.resultCell},
        {"null record", SELECTOR_PARAMETERS, FarPtr{}, host.resultCell},
        {"record too short for paramHandle", SELECTOR_PARAMETERS, shortRecord, host.resultCell},
        {"result in no block", SELECTOR_PARAMETERS, host.record, UNUSED_SELECTOR},
        {"null result, bad selector", 6, host.record, FarPtr{}},
    };
    for (const Case& c : cases) {
        win16::writeFar<int16_t>(host.resultCell, 0x5555);
        EXPECT_THROW(host.callWith(c.selector, c.block, c.result), win16::ProtectionFault)
            << c.name;
        EXPECT_EQ(host.storedResult(), 0x5555) << c.name;
    }
    freeGlobal(shortRecord);
}

} // namespace
} // namespace zedova::testing
