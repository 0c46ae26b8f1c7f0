#include "platform/HugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/BackgroundWork.h"
#include "platform/MemoryRelease.h"

namespace {

constexpr std::size_t mib = std::size_t(1) << 20;

class HugePagesTest : public testing::Test {
protected:
    void SetUp() override { releaseRetainedHugePageBlocks(); }
    void TearDown() override { releaseRetainedHugePageBlocks(); }
};

#if defined(__linux__)
// Whether any page of [data, data + bytes) is still mapped in this process.
bool anyPageMapped(void* data, std::size_t bytes)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    for (std::size_t offset = 0; offset < bytes; offset += page)
        if (mincore(static_cast<char*>(data) + offset, page, &resident) == 0) return true;
    return false;
}
#endif

TEST_F(HugePagesTest, BlocksStartOnHugePageBoundariesAndFreshOnesReadAsZero)
{
    auto* block = static_cast<unsigned char*>(allocateHugePageBlock(3 * mib + 5, false));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * mib), 0u);
    for (std::size_t i = 0; i < 3 * mib + 5; i += 4093) ASSERT_EQ(block[i], 0);
    block[3 * mib + 4] = 1;  // the last byte asked for is writable
    freeHugePageBlock(block, 3 * mib + 5);
}

// A freed block is kept and handed to the next request of its length; a
// dirty one is cleared only when the request asks for zeros.
TEST_F(HugePagesTest, FreedBlockIsReusedAndZeroedOnlyOnRequest)
{
    const HugePageReuse reuse;
    const std::size_t bytes = 4 * mib;
    auto* first = static_cast<unsigned char*>(allocateHugePageBlock(bytes, false));
    ASSERT_NE(first, nullptr);
    std::memset(first, 7, bytes);
    freeHugePageBlock(first, bytes);
    EXPECT_EQ(retainedHugePageBytes(), bytes);

    auto* dirty = static_cast<unsigned char*>(allocateHugePageBlock(bytes, false));
    EXPECT_EQ(dirty, first);
    EXPECT_EQ(dirty[bytes / 2], 7);
    EXPECT_EQ(retainedHugePageBytes(), 0u);
    freeHugePageBlock(dirty, bytes);

    auto* zeroed = static_cast<unsigned char*>(allocateHugePageBlock(bytes, true));
    EXPECT_EQ(zeroed, first);
    for (std::size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(zeroed[i], 0);
    freeHugePageBlock(zeroed, bytes);
}

// A small request must not pin a large kept block, nor a large request
// take a block that is too short.
TEST_F(HugePagesTest, OnlyABlockOfAboutTheRequestedLengthIsReused)
{
    const HugePageReuse reuse;
    void* large = allocateHugePageBlock(64 * mib, false);
    void* small = allocateHugePageBlock(2 * mib, false);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    freeHugePageBlock(large, 64 * mib);
    freeHugePageBlock(small, 2 * mib);

    void* smallAgain = allocateHugePageBlock(2 * mib, false);
    EXPECT_EQ(smallAgain, small);
    void* larger = allocateHugePageBlock(80 * mib, false);
    EXPECT_NE(larger, large);
    EXPECT_EQ(retainedHugePageBytes(), 64 * mib);
    freeHugePageBlock(smallAgain, 2 * mib);
    freeHugePageBlock(larger, 80 * mib);
}

// Heap blocks below the mapping size are kept like the mappings: the next
// request of the same page count gets the block back (cleared on request),
// another length gets a block of its own, and closing the scope frees them.
TEST_F(HugePagesTest, HeapBlocksAreReusedForTheirLengthWhileAScopeIsOpen)
{
    const std::size_t bytes = 300 * 1024 + 5;
    {
        const HugePageReuse reuse;
        auto* first = static_cast<unsigned char*>(allocateHeapBlock(bytes, false));
        ASSERT_NE(first, nullptr);
        std::memset(first, 7, bytes);
        freeHeapBlock(first, bytes);
        EXPECT_EQ(retainedHugePageBytes(), 304u * 1024);

        void* other = allocateHeapBlock(bytes + 8 * 1024, false);
        EXPECT_NE(other, first);
        auto* again = static_cast<unsigned char*>(allocateHeapBlock(bytes - 3, true));
        EXPECT_EQ(again, first);
        for (std::size_t i = 0; i < bytes - 3; i += 97) ASSERT_EQ(again[i], 0);
        EXPECT_EQ(retainedHugePageBytes(), 0u);
        freeHeapBlock(again, bytes - 3);
        freeHeapBlock(other, bytes + 8 * 1024);
        EXPECT_EQ(retainedHugePageBytes(), 304u * 1024 + 312u * 1024);
    }
    EXPECT_EQ(retainedHugePageBytes(), 0u);
    freeHeapBlock(allocateHeapBlock(bytes, false), bytes);
    EXPECT_EQ(retainedHugePageBytes(), 0u);
}

#if defined(__linux__)
// A kept block a little longer than asked is handed out to an owner that
// frees only what it asked for: nothing of the longer block may stay mapped.
TEST_F(HugePagesTest, AReusedLongerBlockIsUnmappedWhole)
{
    char* block = nullptr;
    {
        const HugePageReuse reuse;
        void* longer = allocateHugePageBlock(18 * mib, false);
        ASSERT_NE(longer, nullptr);
        freeHugePageBlock(longer, 18 * mib);
        block = static_cast<char*>(allocateHugePageBlock(16 * mib, false));
        ASSERT_EQ(block, longer);
        std::memset(block, 1, 16 * mib);
        freeHugePageBlock(block, 16 * mib);
    }
    EXPECT_EQ(retainedHugePageBytes(), 0u);
    waitForBackgroundWork();
    EXPECT_FALSE(anyPageMapped(block, 18 * mib));
}
#endif

// Heap blocks cut from one mapping while a scope is open: none overlaps
// another, each reads as zeros until written, and once the scope has closed
// and every block is back, nothing of them stays mapped, whether a block went
// back inside the scope or after it (still holding its data until then).
TEST_F(HugePagesTest, HeapBlocksCutInAScopeGoBackWithTheirLastBlock)
{
    const std::size_t sizes[] = {64 * 1024, 300 * 1024 + 5, 1000 * 1024, 200 * 1024, 700 * 1024, 64 * 1024 + 1};
    struct Cut {
        unsigned char* data;
        std::size_t bytes;
    };
    std::vector<Cut> cuts;
    Cut survivor{};
    {
        const HugePageReuse reuse;
        // More than one mapping's worth, so a full one is left for a new one.
        for (int round = 0; round < 4; ++round)
            for (std::size_t bytes : sizes) {
                auto* block = static_cast<unsigned char*>(allocateHeapBlock(bytes, true));
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4096, 0u);
                for (std::size_t i = 0; i < bytes; i += 509) ASSERT_EQ(block[i], 0);
                std::memset(block, static_cast<int>(cuts.size() + 1), bytes);
                cuts.push_back({block, bytes});
            }
        for (std::size_t k = 0; k < cuts.size(); ++k)
            for (std::size_t i = 0; i < cuts[k].bytes; i += 4093)
                ASSERT_EQ(cuts[k].data[i], static_cast<unsigned char>(k + 1)) << "block " << k << " overwritten";
        survivor = cuts.back();
        cuts.pop_back();
        for (const Cut& c : cuts) freeHeapBlock(c.data, c.bytes);
    }
    waitForBackgroundWork();
#if defined(__linux__)
    for (std::size_t i = 0; i < survivor.bytes; i += 4093) ASSERT_EQ(survivor.data[i], survivor.data[0]);
    freeHeapBlock(survivor.data, survivor.bytes);
    cuts.push_back(survivor);
    for (const Cut& c : cuts) EXPECT_FALSE(anyPageMapped(c.data, c.bytes));
    // A new mapping, most often at the addresses just given back, is all
    // writable (under AddressSanitizer: none of the old poison is left on it).
    auto* next = static_cast<unsigned char*>(allocateHugePageBlock(32 * mib, false));
    ASSERT_NE(next, nullptr);
    std::memset(next, 3, 32 * mib);
    freeHugePageBlock(next, 32 * mib);
#else
    freeHeapBlock(survivor.data, survivor.bytes);
#endif
}

// Threads cutting, filling and giving back blocks at once each find their
// own bytes intact.
TEST_F(HugePagesTest, HeapBlocksCutOnManyThreadsStayApart)
{
    const HugePageReuse reuse;
    std::vector<std::thread> threads;
    std::vector<int> faults(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 40; ++round) {
                const std::size_t bytes = (64 + 48 * static_cast<std::size_t>((t + round) % 9)) * 1024;
                auto* block = static_cast<unsigned char*>(allocateHeapBlock(bytes, round % 2 == 0));
                if (!block) {
                    ++faults[t];
                    continue;
                }
                const auto mark = static_cast<unsigned char>(t * 40 + round + 1);
                std::memset(block, mark, bytes);
                std::this_thread::yield();
                for (std::size_t i = 0; i < bytes; i += 1021)
                    if (block[i] != mark) ++faults[t];
                freeHeapBlock(block, bytes);
            }
        });
    for (std::thread& t : threads) t.join();
    for (int f : faults) EXPECT_EQ(f, 0);
}

// What is kept stays bounded, and the memory release after a workflow call
// gives all of it back.
TEST_F(HugePagesTest, KeptBytesAreBoundedAndReleasedWithFreedMemory)
{
    const HugePageReuse reuse;
    constexpr std::size_t bytes = 96 * mib;
    void* blocks[8];
    for (void*& b : blocks) {
        b = allocateHugePageBlock(bytes, false);
        ASSERT_NE(b, nullptr);
    }
    for (void* b : blocks) freeHugePageBlock(b, bytes);
    EXPECT_GT(retainedHugePageBytes(), 0u);
    EXPECT_LE(retainedHugePageBytes(), std::size_t(512) * mib);
    releaseFreedMemory();
    EXPECT_EQ(retainedHugePageBytes(), 0u);
}

// Outside every scope a freed block goes back at once, and closing the last
// of two scopes gives back what they kept: a finished call keeps nothing.
TEST_F(HugePagesTest, BlocksAreKeptOnlyWhileAReuseScopeIsOpen)
{
    const std::size_t bytes = 4 * mib;
    freeHugePageBlock(allocateHugePageBlock(bytes, false), bytes);
    EXPECT_EQ(retainedHugePageBytes(), 0u);
    {
        const HugePageReuse outer;
        {
            const HugePageReuse inner;
            freeHugePageBlock(allocateHugePageBlock(bytes, false), bytes);
            EXPECT_EQ(retainedHugePageBytes(), bytes);
        }
        EXPECT_EQ(retainedHugePageBytes(), bytes);
    }
    EXPECT_EQ(retainedHugePageBytes(), 0u);
}

}  // namespace
