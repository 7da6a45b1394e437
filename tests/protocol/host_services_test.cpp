// The module's calls into the host, run directly against the test host's record.
#include "tests/protocol/test_host.h"

#include "protocol/data_segment.h"
#include "protocol/error_message.h"
#include "protocol/filter_state.h"
#include "protocol/host_services.h"
#include "protocol/memory_blocks.h"
#include "win16/kernel/memory.h"
#include "win16/user/message_box.h"

#include <gtest/gtest.h>

namespace zedova::testing {
namespace {

// Each test runs with the module's data segment mapped and the module's global state pointed at a
// TestHost's record, so the wrappers reach the host without any filter run. SetUp maps the segment
// first; if that fails, the ASSERT ends SetUp and the test body is skipped.
class HostServices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mapDataSegment());
        filterState.hostRecord = host.record;
    }
    // GoogleTest runs this before the fixture's members are destroyed, so filterState drops its
    // pointer to the record while host still exists. Only filterState is reset here; a test that
    // depends on a serviceBlocks value has to set it itself.
    void TearDown() override {
        unmapDataSegment();
        filterState = {};
    }
    TestHost host;
};

TEST_F(HostServices, CallPassesServiceAndBlockAndReturnsTheAnswer) {
    host.serviceAnswer = -7;
    const FarPtr block = win16::advanceFar(host.dataCell, 0);
    EXPECT_EQ(callHostService(99, block), -7);
    ASSERT_EQ(host.serviceCalls.size(), 1u);
    EXPECT_EQ(host.serviceCalls[0].service, 99);
    EXPECT_EQ(host.serviceCalls[0].block, block);
}

TEST_F(HostServices, QueryAndOptionCellsAreReachedByFarPointer) {
    // One cell carries both the question and the answer: the host reads the service number from it
    // during the call, then overwrites it with the 32-bit reply. A reply cut to 16 bits would turn
    // 0x00010000 into 0.
    serviceBlocks.queryCells[0] = SERVICE_RESAMPLE;
    host.queryAnswers[SERVICE_RESAMPLE] = 0x00010000; // only the high half set
    callHostService(SERVICE_QUERY, farAddressOf(serviceBlocks.queryCells[0]));
    EXPECT_EQ(host.serviceCalls.at(0).cell, SERVICE_RESAMPLE);
    EXPECT_EQ(serviceBlocks.queryCells[0], 0x00010000);

    host.optionAnswer = 0;
    callHostService(SERVICE_OPTION, farAddressOf(serviceBlocks.queryCells[1]));
    EXPECT_EQ(serviceBlocks.queryCells[1], 0);
}

TEST_F(HostServices, ResampleRequestHoldsTheArgumentsInOrder) {
    // Rows come before columns, and the bounds run top, bottom, left, right. The destination row
    // stride of 384 is 128 columns times a step of 3.
    const FarPtr map{0x0123, 0x0010}, source{0x0234, 0x0001}, dest{0x0345, 0x0002};
    requestResample(map, source, dest, 64, 128, 900, 3, 384, 3, -1, 101, -2, 301, -1);
    ASSERT_EQ(host.serviceCalls.size(), 1u);
    const ServiceCall& call = host.serviceCalls[0];
    EXPECT_EQ(call.service, SERVICE_RESAMPLE);
    // Stops the test here if no resample block was captured, since the next line dereferences it.
    ASSERT_TRUE(call.resample);
    const ResampleRequest& r = *call.resample;
    EXPECT_EQ(r.map, map);
    EXPECT_EQ(r.source, source);
    EXPECT_EQ(r.dest, dest);
    EXPECT_EQ(r.rows, 64);
    EXPECT_EQ(r.columns, 128);
    EXPECT_EQ(r.sourceRowStride, 900);
    EXPECT_EQ(r.sourceColumnStep, 3);
    EXPECT_EQ(r.destRowStride, 384);
    EXPECT_EQ(r.destColumnStep, 3);
    EXPECT_EQ(r.boundsTop, -1);
    EXPECT_EQ(r.boundsBottom, 101);
    EXPECT_EQ(r.boundsLeft, -2);
    EXPECT_EQ(r.boundsRight, 301);
    EXPECT_EQ(r.option, -1);
}

TEST_F(HostServices, DisplayRequestCopiesTheAreaAndClearsReserved) {
    filterState.previewBounds = {0, 0, 40, 60};
    serviceBlocks.displayRequest.reserved = 0x7777; // left over from nothing: must be cleared
    const FarPtr pixelMap = farAddressOf(filterState.previewPixelMap);
    // The destination is passed vertical first: 12 arrives as destY and 34 as destX.
    requestDisplay(win16::HDC(0x0321), pixelMap, farAddressOf(filterState.previewBounds), 12, 34);
    filterState.previewBounds = {9, 9, 9, 9}; // a copy, not a reference
    ASSERT_EQ(host.serviceCalls.size(), 1u);
    const ServiceCall& call = host.serviceCalls[0];
    EXPECT_EQ(call.service, SERVICE_DISPLAY);
    ASSERT_TRUE(call.display);
    EXPECT_EQ(call.display->area, (PixelArea{0, 0, 40, 60}));
    EXPECT_EQ(call.display->destY, 12);
    EXPECT_EQ(call.display->destX, 34);
    EXPECT_EQ(call.display->pixelMap, pixelMap);
    EXPECT_EQ(call.display->deviceContext, 0x0321);
    EXPECT_EQ(call.display->reserved, 0);
}

// The 16-bit answer is cut to its low byte before the zero test. So 0x0100 and -0x8000 (bits
// 0x8000) leave 0 and do not cancel, while 0x0180 leaves 0x80 and does.
TEST_F(HostServices, CancelCountsOnlyTheLowByte) {
    struct Case {
        int16_t answer;
        bool cancelled;
    };
    const Case cases[] = {{0, false},     {1, true},      {0x0100, false}, {0x7F00, false},
                          {0x00FF, true}, {0x0180, true}, {-1, true},      {-0x8000, false}};
    for (const Case& c : cases) {
        host.cancelAnswers.push_back(c.answer);
        EXPECT_EQ(cancelRequested(), c.cancelled) << "answer 0x" << std::hex << c.answer;
    }
    // One host call for each cancelRequested, so no answer is remembered from an earlier query.
    EXPECT_EQ(host.cancelCalls, int(std::size(cases)));
}

TEST_F(HostServices, ProgressPassesDoneThenTotal) {
    reportProgress(128, 30000);
    // Both values are signed 32-bit: -1 must keep its sign, and 0x7FFFFFFF would not survive a
    // 16-bit parameter.
    reportProgress(-1, 0x7FFFFFFF);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{128, 30000}, {-1, 0x7FFFFFFF}};
    EXPECT_EQ(host.progressCalls, expected);
}

TEST_F(HostServices, ARecordWithoutProceduresFaults) {
    host.set(hostField::serviceProc, FarPtr{});
    host.set(hostField::cancelQuery, host.record); // data, not a procedure
    // The block argument is a valid cell, so the fault comes from the null procedure pointer and
    // not from the data passed.
    EXPECT_THROW(callHostService(SERVICE_QUERY, host.dataCell), win16::ProtectionFault);
    EXPECT_THROW(cancelRequested(), win16::ProtectionFault);
}

TEST_F(HostServices, ErrorMessageShowsTheModuleStringsOverTheMainWindow) {
    filterState.moduleInstance = host.instance;
    // Recorded boxes outlive a single test, and the count of 1 below needs an empty list.
    win16::clearRecordedMessageBoxes();
    showErrorMessage(STRING_NEEDS_SERVICES);
    ASSERT_EQ(win16::recordedMessageBoxes().size(), 1u);
    const win16::RecordedMessageBox& box = win16::recordedMessageBoxes()[0];
    EXPECT_EQ(box.owner, win16::HWND(TestHost::mainWindow));
    // The literal is split after \x0D because a hex escape takes every hex digit that follows;
    // joined up, the C and a of the next word would become part of it.
    EXPECT_EQ(box.text, "Sorry, this filter requires\x0D"
                        "Canvasora 2.5 specific features.");
    EXPECT_EQ(box.caption, "Zedova");
    EXPECT_EQ(box.style, 0x10);
}

TEST(MemoryBlocks, AllocatedBlocksAreLockedAndFreedAgain) {
    const uint32_t blocks = win16::liveBlockCount();
    // 100000 bytes exceed one 65536-byte segment. The last byte, 99999, lies at offset 34463 of
    // the second, so the write below must step to the next selector.
    const FarPtr pointer = allocBlock(100000); // spans two selectors
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer.offset(), 0);
    const win16::HGLOBAL handle = win16::GlobalHandle(pointer.selector());
    EXPECT_EQ(win16::GlobalSize(handle), 100000u);
    win16::writeFar<uint8_t>(win16::advanceFar(pointer, 99999), 1);
    EXPECT_EQ(win16::liveBlockCount(), blocks + 1);
    freeBlock(pointer);
    EXPECT_EQ(win16::liveBlockCount(), blocks);
    EXPECT_THROW(win16::readFar<uint8_t>(pointer), win16::ProtectionFault);
}

TEST(MemoryBlocks, FailedAllocationIsNull) {
    const uint32_t blocks = win16::liveBlockCount();
    win16::failNthAllocation(1);
    EXPECT_FALSE(allocBlock(52));
    EXPECT_EQ(win16::liveBlockCount(), blocks);
}

TEST(MemoryBlocks, FailedLockFreesTheBlockAgainAndIsNull) {
    const uint32_t blocks = win16::liveBlockCount();
    // The allocation itself succeeds here and only the lock fails, so a block without a usable
    // pointer exists for a moment. Unless allocBlock frees it, the live count stays one too high.
    win16::failNthLock(1);
    EXPECT_FALSE(allocBlock(52));
    EXPECT_EQ(win16::liveBlockCount(), blocks);
    const FarPtr pointer = allocBlock(52); // the failure came once
    ASSERT_TRUE(pointer);
    freeBlock(pointer);
    EXPECT_EQ(win16::liveBlockCount(), blocks);
}

TEST(MemoryBlocks, FreeingNullOrASegmentlessPointerDoesNothing) {
    const FarPtr pointer = allocBlock(16);
    // Counted after the allocation, so the baseline includes the block that the three calls below
    // must leave alone.
    const uint32_t blocks = win16::liveBlockCount();
    freeBlock(FarPtr{});
    // A zero selector makes the pointer null for freeing, whatever its offset.
    freeBlock(FarPtr{0, 0x1234});
    freeBlock(FarPtr{0x0050, 0}); // a selector of no block
    EXPECT_EQ(win16::liveBlockCount(), blocks);
    win16::writeFar<uint8_t>(pointer, 1); // still allocated and locked
    freeBlock(pointer);
}

} // namespace
} // namespace zedova::testing
