// Global blocks, selectors, huge pointers, host mappings and the allocation failure hook.
#include "win16/kernel/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace win16;

namespace {

// Allocates and locks; frees at the end of the test so leak counts stay exact.
struct LockedBlock {
    HGLOBAL handle;
    FarPtr pointer;
    LockedBlock(uint16_t flags, uint32_t bytes)
        : handle(GlobalAlloc(flags, bytes)), pointer(GlobalLock(handle)) {}
    ~LockedBlock() {
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
};

void expectFault(FarPtr pointer, uint32_t bytes) {
    try {
        resolveFar(pointer, bytes);
        ADD_FAILURE() << std::hex << "no fault at 0x" << pointer.raw << " for 0x" << bytes;
    } catch (const ProtectionFault& fault) {
        EXPECT_EQ(fault.pointer, pointer);
        EXPECT_EQ(fault.bytes, bytes);
    }
}

} // namespace

TEST(Memory, SmallBlockReadsBackAndChecksItsRange) {
    const uint32_t before = liveBlockCount();
    {
        LockedBlock block(GMEM_MOVEABLE, 100);
        ASSERT_FALSE(block.pointer.isNull());
        EXPECT_EQ(block.pointer.offset(), 0);
        EXPECT_EQ(GlobalSize(block.handle), 100u);
        EXPECT_EQ(liveBlockCount(), before + 1);

        writeFar<uint32_t>(advanceFar(block.pointer, 96), 0x11223344);
        EXPECT_EQ(readFar<uint32_t>(advanceFar(block.pointer, 96)), 0x11223344u);
        EXPECT_EQ(readFar<uint8_t>(advanceFar(block.pointer, 99)), 0x11);

        expectFault(advanceFar(block.pointer, 97), 4); // straddles the end
        expectFault(advanceFar(block.pointer, 100), 1);
        expectFault(advanceFar(block.pointer, -1), 1);
        expectFault(block.pointer, 101);
        EXPECT_NO_THROW(resolveFar(advanceFar(block.pointer, 100), 0));
    }
    EXPECT_EQ(liveBlockCount(), before);
}

TEST(Memory, NullAndUnknownPointersFault) {
    expectFault(FarPtr{}, 1);
    expectFault(FarPtr{}, 0);
    expectFault(FarPtr(0x0000, 0x0010), 1);
    expectFault(FarPtr(0x0001, 0x0000), 1);
    // A null pointer moved by a few segments still lands on no block.
    expectFault(advanceFar(FarPtr{}, 0x30000), 1);
}

TEST(Memory, ZeroInitAndUninitialisedFill) {
    LockedBlock zeroed(GHND, 70000);
    LockedBlock plain(GMEM_MOVEABLE, 70000);
    const std::byte* z = resolveFar(zeroed.pointer, 70000);
    const std::byte* p = resolveFar(plain.pointer, 70000);
    for (uint32_t i = 0; i < 70000; ++i) {
        ASSERT_EQ(z[i], std::byte{0}) << i;
        ASSERT_EQ(p[i], std::byte{0xCC}) << i;
    }
}

TEST(Memory, HugeBlockTakesConsecutiveSelectors) {
    const uint32_t size = 3 * 0x10000 + 0x100; // four selectors, the last one short
    LockedBlock block(GHND, size);
    ASSERT_FALSE(block.pointer.isNull());
    const uint16_t first = block.pointer.selector();

    // Advancing walks into the next selector of the same block, forwards and back.
    EXPECT_EQ(advanceFar(block.pointer, 0x10000), FarPtr(first + 1, 0));
    EXPECT_EQ(advanceFar(block.pointer, 0x2FFFF), FarPtr(first + 2, 0xFFFF));
    EXPECT_EQ(advanceFar(FarPtr(first + 3, 0x10), -0x20), FarPtr(first + 2, 0xFFF0));

    // The native bytes behind the selectors are one run: a value written across the 64 KB
    // line reads back whole, and byte 0x10000 is the same through both selectors' views.
    const FarPtr acrossLine(first, 0xFFFE);
    writeFar<uint32_t>(acrossLine, 0xA1B2C3D4);
    EXPECT_EQ(readFar<uint32_t>(acrossLine), 0xA1B2C3D4u);
    EXPECT_EQ(readFar<uint16_t>(FarPtr(first + 1, 0)), 0xA1B2);
    EXPECT_EQ(resolveFar(FarPtr(first + 1, 0), 1), resolveFar(block.pointer, size) + 0x10000);

    EXPECT_NO_THROW(resolveFar(FarPtr(first + 1, 0x8000), 0x18100)); // up to the very end
    expectFault(FarPtr(first + 1, 0x8000), 0x18101);
    EXPECT_NO_THROW(resolveFar(FarPtr(first + 3, 0xFF), 1));
    expectFault(FarPtr(first + 3, 0x100), 1);   // past the end in the short last selector
    expectFault(FarPtr(first + 3, 0xF0), 0x20); // straddles the end
    expectFault(FarPtr(first + 4, 0), 1);       // the selector after the block
    expectFault(advanceFar(block.pointer, -1), 1);

    for (uint16_t s = 0; s < 4; ++s)
        EXPECT_EQ(GlobalHandle(first + s), block.handle) << s;
    EXPECT_EQ(GlobalHandle(first + 4), HGLOBAL{});
}

TEST(Memory, RunningPastABlockNeverReachesTheNextOne) {
    LockedBlock a(GMEM_MOVEABLE, 0x10000);
    LockedBlock b(GMEM_MOVEABLE, 0x10000);
    EXPECT_NE(b.pointer.selector(), a.pointer.selector() + 1); // a guard selector between
    expectFault(advanceFar(a.pointer, 0x10000), 1);
    expectFault(advanceFar(b.pointer, -1), 1);
    expectFault(a.pointer, 0x10001);
}

TEST(Memory, FreedBlockFaultsAndItsHandleIsDead) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 0x18000);
    const FarPtr pointer = GlobalLock(handle);
    GlobalUnlock(handle);
    EXPECT_EQ(GlobalFree(handle), HGLOBAL{});
    expectFault(pointer, 1);
    expectFault(advanceFar(pointer, 0x10000), 1);
    EXPECT_EQ(GlobalHandle(pointer.selector()), HGLOBAL{});
    EXPECT_EQ(GlobalFree(handle), handle); // a second free fails
    EXPECT_TRUE(GlobalLock(handle).isNull());
    EXPECT_EQ(GlobalSize(handle), 0u);
}

TEST(Memory, LocksAreCounted) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 16);
    const FarPtr first = GlobalLock(handle);
    EXPECT_EQ(GlobalLock(handle), first);
    EXPECT_TRUE(GlobalUnlock(handle));  // one lock left
    EXPECT_FALSE(GlobalUnlock(handle)); // now unlocked
    EXPECT_FALSE(GlobalUnlock(handle)); // never below zero
    EXPECT_EQ(GlobalHandle(first.selector()), handle);
    GlobalFree(handle);
}

TEST(Memory, BadRequestsFailCleanly) {
    const uint32_t before = liveBlockCount();
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0), HGLOBAL{});
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFFF), HGLOBAL{}); // more than selectors cover
    EXPECT_TRUE(GlobalLock(HGLOBAL{}).isNull());
    EXPECT_EQ(GlobalFree(HGLOBAL{0x1234}), HGLOBAL{0x1234});
    EXPECT_EQ(GlobalHandle(0), HGLOBAL{});
    EXPECT_EQ(liveBlockCount(), before);
}

TEST(Memory, NthAllocationFailsOnce) {
    const uint32_t before = liveBlockCount();
    failNthAllocation(3);
    std::vector<HGLOBAL> results;
    for (int i = 0; i < 4; ++i)
        results.push_back(GlobalAlloc(GMEM_MOVEABLE, 8));
    EXPECT_NE(results[0], HGLOBAL{});
    EXPECT_NE(results[1], HGLOBAL{});
    EXPECT_EQ(results[2], HGLOBAL{});
    EXPECT_NE(results[3], HGLOBAL{});
    EXPECT_EQ(liveBlockCount(), before + 3);
    for (HGLOBAL h : results)
        GlobalFree(h);

    failNthAllocation(1);
    failNthAllocation(0); // cancelled
    HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_NE(kept, HGLOBAL{});
    GlobalFree(kept);
    EXPECT_EQ(liveBlockCount(), before);
}

TEST(Memory, HostMemoryIsMappedWithoutCopy) {
    std::vector<uint8_t> image(0x25000);
    const FarPtr mapped = mapHost(image.data(), uint32_t(image.size()));
    ASSERT_FALSE(mapped.isNull());
    image[0x20010] = 0x5A;
    EXPECT_EQ(readFar<uint8_t>(advanceFar(mapped, 0x20010)), 0x5A);
    writeFar<uint8_t>(advanceFar(mapped, 0x24FFF), 0x77);
    EXPECT_EQ(image.back(), 0x77);
    expectFault(advanceFar(mapped, 0x25000), 1);
    EXPECT_EQ(GlobalHandle(mapped.selector()), HGLOBAL{}); // no module can free it
    EXPECT_EQ(GlobalFree(HGLOBAL{mapped.selector()}), HGLOBAL{mapped.selector()});

    unmapHost(mapped);
    expectFault(mapped, 1);
    EXPECT_TRUE(mapHost(nullptr, 10).isNull());
    EXPECT_TRUE(mapHost(image.data(), 0).isNull());
}

TEST(Memory, LargeImagesMapAndExhaustionReturnsNull) {
    // 100 MB, as a large image; not touched, so the pages stay unallocated.
    const uint32_t large = 100u << 20;
    std::unique_ptr<std::byte[]> image(new std::byte[large]);
    const FarPtr mapped = mapHost(image.get(), large);
    ASSERT_FALSE(mapped.isNull());
    EXPECT_EQ(resolveFar(advanceFar(mapped, int32_t(large - 1)), 1), image.get() + large - 1);

    // Map the same memory until the selectors run out: the failure is a null pointer.
    std::vector<FarPtr> more;
    for (int i = 0; i < 100; ++i) {
        FarPtr next = mapHost(image.get(), large);
        if (next.isNull())
            break;
        more.push_back(next);
    }
    EXPECT_GE(more.size(), 30u); // about 4 GB of selector space
    EXPECT_LT(more.size(), 100u);
    for (FarPtr m : more)
        unmapHost(m);
    unmapHost(mapped);
    const FarPtr again = mapHost(image.get(), large); // the selectors came back
    EXPECT_FALSE(again.isNull());
    unmapHost(again);
}

TEST(Memory, ExchangedMemoryIsWhatTheBlocksPointersReach) {
    const uint32_t before = liveBlockCount();
    {
        LockedBlock block(GMEM_MOVEABLE, 0x18000); // two selectors
        writeFar<uint32_t>(advanceFar(block.pointer, 0x10004), 0xAAAAAAAA);
        auto memory = std::make_unique<std::byte[]>(0x18000);
        const uint32_t filled = 0x12345678;
        std::memcpy(memory.get() + 0x10004, &filled, 4);
        ASSERT_TRUE(exchangeBlockMemory(block.handle, memory, 0x18000));
        // The same far pointer, across the selector boundary, now reaches the new bytes; the old
        // ones come back, and the lock and size are as they were.
        EXPECT_EQ(readFar<uint32_t>(advanceFar(block.pointer, 0x10004)), filled);
        uint32_t old = 0;
        std::memcpy(&old, memory.get() + 0x10004, 4);
        EXPECT_EQ(old, 0xAAAAAAAAu);
        EXPECT_EQ(GlobalSize(block.handle), 0x18000u);
        EXPECT_TRUE(GlobalUnlock(block.handle) == false &&
                    GlobalLock(block.handle) == block.pointer);

        // Refused, with nothing exchanged: another size, no memory, a bad handle, host memory.
        const std::byte* kept = memory.get();
        EXPECT_FALSE(exchangeBlockMemory(block.handle, memory, 0x17FFF));
        EXPECT_EQ(memory.get(), kept);
        std::unique_ptr<std::byte[]> none;
        EXPECT_FALSE(exchangeBlockMemory(block.handle, none, 0x18000));
        EXPECT_FALSE(exchangeBlockMemory(HGLOBAL{}, memory, 0x18000));
        std::vector<uint8_t> image(16);
        const FarPtr mapped = mapHost(image.data(), 16);
        auto small = std::make_unique<std::byte[]>(16);
        EXPECT_FALSE(exchangeBlockMemory(HGLOBAL{mapped.selector()}, small, 16));
        unmapHost(mapped);
        EXPECT_EQ(readFar<uint32_t>(advanceFar(block.pointer, 0x10004)), filled);
    } // freeing the block frees the memory it was given (the sanitizers' leak check sees it)
    EXPECT_EQ(liveBlockCount(), before);
}
