#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include "interface/RawImage.h"

namespace {

using Size = GeneralSize<std::size_t>;

class MemoryPoolTest : public ::testing::Test {
protected:
    const Size registered{16, 8};

    void SetUp() override { MemoryPool<float>::registerSize(registered); }
    void TearDown() override
    {
        MemoryPool<float>::unregisterSize(registered);
        MemoryPool<float>::purge();
    }
};

TEST_F(MemoryPoolTest, UnregisteredSizesAreNeverTracked)
{
    float* first;
    {
        RawImage<float> image(Size(5, 5));
        first = image.data();
    }
    EXPECT_EQ(MemoryPool<float>::usedCount(), 0u);
    EXPECT_EQ(MemoryPool<float>::freeCount(), 0u);
    (void)first;
}

TEST_F(MemoryPoolTest, RegisteredBlockIsReusedFirstInFirstOut)
{
    float* address;
    {
        RawImage<float> image(registered);
        address = image.data();
        EXPECT_EQ(MemoryPool<float>::usedCount(), 1u);
    }
    EXPECT_EQ(MemoryPool<float>::freeCount(), 1u);
    RawImage<float> again(registered);
    EXPECT_EQ(again.data(), address);
    EXPECT_EQ(MemoryPool<float>::freeCount(), 0u);
    EXPECT_EQ(MemoryPool<float>::usedCount(), 1u);
}

TEST_F(MemoryPoolTest, ReusedBlockIsZeroedOnlyOnRequest)
{
    {
        RawImage<float> image(registered, 3.0f);
    }
    {
        RawImage<float> dirty(registered);
        EXPECT_EQ(dirty.data()[10], 3.0f);
    }
    RawImage<float> clean(registered, 0.0f);
    for (std::size_t i = 0; i < registered.area(); ++i) ASSERT_EQ(clean.data()[i], 0.0f);
}

// Every allocation path: the heap below 512 KiB, the heap cleared on the team
// up to 1 MiB, huge-page blocks above; unregistered and pooled alike. A
// zero-filled block reads zero though the block freed before it was dirty.
TEST_F(MemoryPoolTest, ZeroFilledBlocksOfEverySizeReadZeroAfterADirtyOne)
{
    for (Size size : {Size{300, 300}, Size{400, 400}, Size{600, 600}})
        for (bool pooled : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << (pooled ? " pooled" : ""));
            if (pooled) MemoryPool<float>::registerSize(size);
            for (int round = 0; round < 3; ++round) {
                {
                    RawImage<float> dirty(size, 3.0f);
                }
                RawImage<float> clean(size, 0.0f);
                for (std::size_t i = 0; i < size.area(); ++i) ASSERT_EQ(clean.data()[i], 0.0f) << i;
            }
            if (pooled) {
                MemoryPool<float>::unregisterSize(size);
                MemoryPool<float>::purge();
            }
        }
}

TEST_F(MemoryPoolTest, SharedBlockReturnsWhenTheLastCopyDies)
{
    auto* a = new RawImage<float>(registered);
    RawImage<float>* b = new RawImage<float>(*a);
    delete a;
    EXPECT_EQ(MemoryPool<float>::freeCount(), 0u);
    EXPECT_EQ(MemoryPool<float>::usedCount(), 1u);
    delete b;
    EXPECT_EQ(MemoryPool<float>::freeCount(), 1u);
    EXPECT_EQ(MemoryPool<float>::usedCount(), 0u);
}

// Assignment and clear used to strand the old block on the used list.
TEST_F(MemoryPoolTest, AssignmentLoopKeepsTheUsedListConstant)
{
    RawImage<float> x(registered, 1.0f);
    for (int i = 0; i < 50; ++i) {
        RawImage<float> next(registered);
        std::memcpy(next.data(), x.data(), x.byteSize());
        x = next;
    }
    EXPECT_EQ(MemoryPool<float>::usedCount(), 1u);
    EXPECT_LE(MemoryPool<float>::freeCount(), 1u);
    x.clear();
    EXPECT_EQ(MemoryPool<float>::usedCount(), 0u);
}

// A free block matched by size alone used to be handed to a request with
// more channels than it was allocated for.
TEST_F(MemoryPoolTest, MoreChannelsThanTheFreeBlockGetAFreshBlock)
{
    float* single;
    {
        RawImage<float> image(registered, std::uint64_t(1), false);
        single = image.data();
    }
    RawImage<float> rgb(registered, std::uint64_t(3), true);
    EXPECT_NE(rgb.data(), single);
    for (std::uint64_t i = 0; i < rgb.elementCount(); ++i) ASSERT_EQ(rgb.data()[i], 0.0f);
    EXPECT_EQ(MemoryPool<float>::freeCount(), 1u);
}

TEST_F(MemoryPoolTest, PurgeLeavesLiveImagesWorking)
{
    RawImage<float> image(registered, 2.0f);
    MemoryPool<float>::purge();
    EXPECT_EQ(MemoryPool<float>::usedCount(), 0u);
    EXPECT_EQ(image.data()[3], 2.0f);
}

// Blocks of a MiB or more are mappings, not malloc blocks: one purged while an
// image holds it must still be freed as a mapping by that image.
TEST_F(MemoryPoolTest, LargeBlockPurgedWhileInUseIsFreedByItsImage)
{
    const Size large{1024, 512};
    MemoryPool<float>::registerSize(large);
    {
        RawImage<float> image(large, 2.0f);
        RawImage<float> unregistered(Size{1024, 300}, 1.0f);
        MemoryPool<float>::purge();
        EXPECT_EQ(image.data()[large.area() - 1], 2.0f);
        EXPECT_EQ(unregistered.data()[1024 * 300 - 1], 1.0f);
    }
    MemoryPool<float>::unregisterSize(large);
    // A new registration gets a fresh, zeroed block of its own.
    MemoryPool<float>::registerSize(large);
    {
        RawImage<float> again(large, 0.0f);
        EXPECT_EQ(again.data()[7], 0.0f);
    }
    MemoryPool<float>::unregisterSize(large);
}

TEST_F(MemoryPoolTest, EachUnregisterCancelsOneRegistration)
{
    MemoryPool<float>::registerSize(registered);
    MemoryPool<float>::unregisterSize(registered);
    EXPECT_EQ(MemoryPool<float>::registeredCount(), 1u);
    {
        RawImage<float> image(registered);
    }
    EXPECT_EQ(MemoryPool<float>::freeCount(), 1u);
}

TEST_F(MemoryPoolTest, BlockOfASizeNoLongerRegisteredIsLetGo)
{
    auto* image = new RawImage<float>(registered);
    MemoryPool<float>::unregisterSize(registered);
    delete image;
    EXPECT_EQ(MemoryPool<float>::usedCount(), 0u);
    EXPECT_EQ(MemoryPool<float>::freeCount(), 0u);
    MemoryPool<float>::registerSize(registered);
}

// Both threads leave each phase together: a sleeping wait would separate
// the two drops by far more than the window it needs to hit.
class SpinBarrier {
public:
    void arriveAndWait()
    {
        const int phase = generation.load();
        if (arrived.fetch_add(1) == 1) {
            arrived.store(0);
            generation.fetch_add(1);
        } else {
            while (generation.load() == phase) {}
        }
    }

private:
    std::atomic<int> arrived{0};
    std::atomic<int> generation{0};
};

// The last two shares of an image dying on two threads at once used to leave
// the block on the used list (each saw the other's share still alive).
TEST_F(MemoryPoolTest, LastSharesDyingOnTwoThreadsHandTheBlockBack)
{
    constexpr int rounds = 20000;
    SpinBarrier sync;
    std::optional<RawImage<float>> first;
    std::optional<RawImage<float>> second;
    std::thread other([&] {
        for (int r = 0; r < rounds; ++r) {
            sync.arriveAndWait();  // both shares exist
            second.reset();
            sync.arriveAndWait();  // both are gone
            sync.arriveAndWait();  // counted
        }
    });
    std::size_t stranded = 0;
    for (int r = 0; r < rounds; ++r) {
        first.emplace(registered);
        second.emplace(*first);
        sync.arriveAndWait();
        first.reset();
        sync.arriveAndWait();
        stranded += MemoryPool<float>::usedCount();
        sync.arriveAndWait();
    }
    other.join();
    EXPECT_EQ(stranded, 0u);
    EXPECT_EQ(MemoryPool<float>::usedCount(), 0u);
    EXPECT_EQ(MemoryPool<float>::freeCount(), 1u);
}

}  // namespace
