/*
 * Checks IPPCacheEngine, which keeps real and complex images under a size and a key, in float and
 * double. The tests pin down when a store is accepted, that an entry shares the caller's block
 * instead of copying it, and that erasing entries or destroying the cache gives pooled blocks
 * back. The switch, the threshold and the source of the memory figure are global, so the fixture
 * installs a fake figure before each of its tests and undoes all three settings afterwards. One
 * test runs stores, gets and erases from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "calculation/engines/IPPCacheEngine.h"
#include "interface/MemoryPool.h"
#include "platform/MemoryStatus.h"

namespace {

using Size = GeneralSize<std::size_t>;
constexpr std::uint64_t kGiB = 1073741824ULL;

// A memory figure the tests set by hand, with a count of how often it was asked for. The fields
// are atomic because the threaded test queries it from several workers at once.
class FakeMemoryStatus : public IMemoryStatus {
public:
    std::atomic<std::uint64_t> available{64 * kGiB};
    std::atomic<bool> answers{true};
    std::atomic<int> queries{0};

    bool availablePhysicalMemory(std::uint64_t* bytes) override
    {
        ++queries;
        // The count has already gone up, but bytes stays unwritten: a caller must look at the
        // result before using the figure.
        if (!answers) return false;
        *bytes = available;
        return true;
    }
};

template <typename T>
RawImage<T> filled(const Size& size, T value)
{
    return RawImage<T>(size, value);
}

// Puts the value in the real part and zero in the imaginary part, so a test can recognise an image
// by its first sample's re.
template <typename T>
RawImage<Complex<T>> complexFilled(const Size& size, T re)
{
    RawImage<Complex<T>> image(size);
    for (std::size_t i = 0; i < size.area(); ++i) image.data()[i] = Complex<T>{re, T(0)};
    return image;
}

// The fake offers 64 GiB against a threshold of 1 GiB, so stores pass unless a test changes the
// figure, the answer or the switch.
template <typename T>
class CacheEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setMemoryStatus(&memory);
        IPPCacheEngine<T>::setCaching(true, kGiB);
    }
    void TearDown() override
    {
        // Both precisions are switched off whatever T is, so no test inherits a switch from one
        // run with the other type.
        IPPCacheEngine<float>::setCaching(false, kGiB);
        IPPCacheEngine<double>::setCaching(false, kGiB);
        // The fake is a member of the fixture and dies right after this, so the global pointer to
        // it has to go first.
        setMemoryStatus(nullptr);
    }

    FakeMemoryStatus memory;
    IPPCacheEngine<T> cache;
};

using Types = ::testing::Types<float, double>;
// Each typed test runs once per precision. The fixture is a template base there, which is why its
// members need this->.
TYPED_TEST_SUITE(CacheEngineTest, Types);

TYPED_TEST(CacheEngineTest, StoreSharesTheCallersBlockAndGetHandsItBack)
{
    using T = TypeParam;
    RawImage<T> image = filled<T>({4, 3}, T(7));
    this->cache.storeImage(image, {1, 2}, 42);
    ASSERT_TRUE(this->cache.containsImage({1, 2}, 42));
    RawImage<T> got = this->cache.getImage({1, 2}, 42);
    // Equal pointers prove sharing; equal samples would also pass with a copy.
    EXPECT_EQ(got.data(), image.data());
    EXPECT_EQ(got.size(), Size(4, 3));
}

TYPED_TEST(CacheEngineTest, AbsentEntriesGiveEmptyImagesAndFalse)
{
    using T = TypeParam;
    this->cache.storeImage(filled<T>({2, 2}, T(1)), {0, 0}, 1);
    // Each pair differs from the stored {0, 0} with key 1 in one part only, first the size and
    // then the key, so a lookup that ignored either would be caught.
    for (auto [size, key] : std::vector<std::pair<Size, std::int64_t>>{{{0, 1}, 1}, {{0, 0}, 2}, {{0, 0}, -1}}) {
        EXPECT_FALSE(this->cache.containsImage(size, key));
        RawImage<T> got = this->cache.getImage(size, key);
        EXPECT_EQ(got.width(), 0u);
        EXPECT_EQ(got.height(), 0u);
        // An absent entry is told by the missing block, in host and in device memory, not by an
        // error.
        EXPECT_FALSE(got.hasHostBlock());
        EXPECT_FALSE(got.hasDeviceBlock());
        RawImage<Complex<T>> gotComplex = this->cache.getComplexImage(size, key);
        EXPECT_FALSE(gotComplex.hasHostBlock());
    }
}

TYPED_TEST(CacheEngineTest, SwitchedOffStoresNothingAndDoesNotAskForMemory)
{
    using T = TypeParam;
    IPPCacheEngine<T>::setCaching(false, kGiB);
    this->cache.storeImage(filled<T>({2, 2}, T(1)), {0, 0}, 5);
    this->cache.storeComplexImage(complexFilled<T>({2, 2}, T(1)), {0, 0}, 5);
    EXPECT_FALSE(this->cache.containsImage({0, 0}, 5));
    EXPECT_FALSE(this->cache.containsComplexImage({0, 0}, 5));
    // No query at all means the switch is looked at before the memory figure.
    EXPECT_EQ(this->memory.queries.load(), 0);
}

TYPED_TEST(CacheEngineTest, SecondStoreUnderTheSameEntryKeepsTheFirst)
{
    using T = TypeParam;
    RawImage<T> first = filled<T>({2, 2}, T(1));
    RawImage<T> second = filled<T>({2, 2}, T(2));
    this->cache.storeImage(first, {3, 4}, 9);
    this->cache.storeImage(second, {3, 4}, 9);
    // The pointer tells the two images apart without relying on their values.
    EXPECT_EQ(this->cache.getImage({3, 4}, 9).data(), first.data());
    // The memory figure is asked for on every store the switch lets through.
    EXPECT_EQ(this->memory.queries.load(), 2);
}

TYPED_TEST(CacheEngineTest, FreeMemoryMustBeStrictlyAboveTheThreshold)
{
    using T = TypeParam;
    // Exactly the threshold is refused, and one byte more is accepted. Real and complex stores
    // follow the same rule.
    this->memory.available = kGiB;
    this->cache.storeImage(filled<T>({1, 1}, T(1)), {0, 0}, 1);
    this->cache.storeComplexImage(complexFilled<T>({1, 1}, T(1)), {0, 0}, 1);
    EXPECT_FALSE(this->cache.containsImage({0, 0}, 1));
    EXPECT_FALSE(this->cache.containsComplexImage({0, 0}, 1));

    this->memory.available = kGiB + 1;
    this->cache.storeImage(filled<T>({1, 1}, T(1)), {0, 0}, 1);
    this->cache.storeComplexImage(complexFilled<T>({1, 1}, T(1)), {0, 0}, 1);
    EXPECT_TRUE(this->cache.containsImage({0, 0}, 1));
    EXPECT_TRUE(this->cache.containsComplexImage({0, 0}, 1));
}

TYPED_TEST(CacheEngineTest, ThresholdComesFromSetCaching)
{
    using T = TypeParam;
    // With the fixture's 1 GiB still in force, the store at 101 bytes would be refused, so its
    // success shows that the new threshold counts.
    IPPCacheEngine<T>::setCaching(true, 100);
    this->memory.available = 100;
    this->cache.storeImage(filled<T>({1, 1}, T(1)), {0, 0}, 1);
    EXPECT_FALSE(this->cache.containsImage({0, 0}, 1));
    this->memory.available = 101;
    this->cache.storeImage(filled<T>({1, 1}, T(1)), {0, 0}, 1);
    EXPECT_TRUE(this->cache.containsImage({0, 0}, 1));
}

TYPED_TEST(CacheEngineTest, FailedMemoryQueryRefusesTheStore)
{
    using T = TypeParam;
    // The figure itself stays at 64 GiB, so the refusal can only come from the failed query.
    this->memory.answers = false;
    this->cache.storeImage(filled<T>({1, 1}, T(1)), {0, 0}, 1);
    EXPECT_FALSE(this->cache.containsImage({0, 0}, 1));
}

TYPED_TEST(CacheEngineTest, SwitchingOffKeepsWhatIsStored)
{
    using T = TypeParam;
    RawImage<T> image = filled<T>({2, 1}, T(3));
    this->cache.storeImage(image, {0, 0}, 1);
    // The switch gates stores alone; contains and get still serve what was stored earlier.
    IPPCacheEngine<T>::setCaching(false, kGiB);
    EXPECT_TRUE(this->cache.containsImage({0, 0}, 1));
    EXPECT_EQ(this->cache.getImage({0, 0}, 1).data(), image.data());
}

TYPED_TEST(CacheEngineTest, RealAndComplexMapsAreIndependent)
{
    using T = TypeParam;
    // Both maps use the same size and key here, so an erase that reached into the other map would
    // show. The second half repeats it the other way round.
    this->cache.storeImage(filled<T>({2, 2}, T(1)), {1, 1}, 7);
    EXPECT_FALSE(this->cache.containsComplexImage({1, 1}, 7));
    this->cache.storeComplexImage(complexFilled<T>({2, 2}, T(2)), {1, 1}, 7);
    this->cache.eraseComplexImages(7);
    EXPECT_FALSE(this->cache.containsComplexImage({1, 1}, 7));
    EXPECT_TRUE(this->cache.containsImage({1, 1}, 7));

    this->cache.storeComplexImage(complexFilled<T>({2, 2}, T(2)), {1, 1}, 7);
    this->cache.eraseImages(7);
    EXPECT_FALSE(this->cache.containsImage({1, 1}, 7));
    EXPECT_TRUE(this->cache.containsComplexImage({1, 1}, 7));
    EXPECT_EQ(this->cache.getComplexImage({1, 1}, 7).data()[0].re, T(2));
}

TYPED_TEST(CacheEngineTest, EraseRemovesEverySizeOfTheKeyOnly)
{
    using T = TypeParam;
    // Four entries under key 3, with sizes {0, 1}, {1, 2}, {2, 3} and {3, 4}.
    for (std::size_t i = 0; i < 4; ++i) this->cache.storeImage(filled<T>({1, 1}, T(i)), {i, i + 1}, 3);
    // Has the size of one key 3 entry but another key, so it survives only if the erase goes by
    // key.
    this->cache.storeImage(filled<T>({1, 1}, T(9)), {0, 1}, 4);
    this->cache.eraseImages(3);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(this->cache.containsImage({i, i + 1}, 3));
    EXPECT_TRUE(this->cache.containsImage({0, 1}, 4));
    this->cache.eraseImages(12345);  // absent: nothing happens
    // Key 4 exists only as a real image, so a complex erase must leave it alone.
    this->cache.eraseComplexImages(4);
    EXPECT_TRUE(this->cache.containsImage({0, 1}, 4));
}

TYPED_TEST(CacheEngineTest, TransposedSizesAreDistinctAndZeroSizeIsAnEntry)
{
    using T = TypeParam;
    // 3 x 5 and 5 x 3 have the same area; each must return its own value, 35 or 53.
    this->cache.storeImage(filled<T>({1, 1}, T(35)), {3, 5}, 0);
    EXPECT_FALSE(this->cache.containsImage({5, 3}, 0));
    this->cache.storeImage(filled<T>({1, 1}, T(53)), {5, 3}, 0);
    EXPECT_EQ(this->cache.getImage({3, 5}, 0).data()[0], T(35));
    EXPECT_EQ(this->cache.getImage({5, 3}, 0).data()[0], T(53));

    // Zero size with key zero is a valid entry and not a sign for "nothing stored".
    this->cache.storeImage(filled<T>({1, 1}, T(0)), {0, 0}, 0);
    EXPECT_TRUE(this->cache.containsImage({0, 0}, 0));
    // Extreme keys are ordinary keys.
    this->cache.storeImage(filled<T>({1, 1}, T(1)), {0, 0}, INT64_MIN);
    this->cache.storeImage(filled<T>({1, 1}, T(2)), {0, 0}, INT64_MAX);
    EXPECT_EQ(this->cache.getImage({0, 0}, INT64_MIN).data()[0], T(1));
    EXPECT_EQ(this->cache.getImage({0, 0}, INT64_MAX).data()[0], T(2));
}

TYPED_TEST(CacheEngineTest, InPlaceWritesShowInLaterGets)
{
    using T = TypeParam;
    this->cache.storeImage(filled<T>({3, 1}, T(1)), {0, 0}, 1);
    // The image from get is a temporary, yet the write lasts because it goes into the block the
    // cache shares.
    this->cache.getImage({0, 0}, 1).data()[2] = T(8);
    EXPECT_EQ(this->cache.getImage({0, 0}, 1).data()[2], T(8));

    this->cache.storeComplexImage(complexFilled<T>({3, 1}, T(1)), {0, 0}, 1);
    this->cache.getComplexImage({0, 0}, 1).data()[1].im = T(5);
    EXPECT_EQ(this->cache.getComplexImage({0, 0}, 1).data()[1].im, T(5));
}

TYPED_TEST(CacheEngineTest, StoredBlockStaysInUseUntilErased)
{
    using T = TypeParam;
    const Size size{13, 7};  // a size no other test registers
    MemoryPool<T>::registerSize(size);
    // The pool is shared by the whole program, so the checks compare with this count instead of a
    // fixed number.
    const std::size_t freeBefore = MemoryPool<T>::freeCount();
    {
        // The inner scope ends the caller's share, which leaves the cache as the only holder.
        RawImage<T> image(size, T(1));
        this->cache.storeImage(image, {0, 0}, 77);
    }
    // Unchanged while the cache holds the block; the erase below drops the last share, and the
    // free count rises by exactly one.
    EXPECT_EQ(MemoryPool<T>::freeCount(), freeBefore);
    this->cache.eraseImages(77);
    EXPECT_EQ(MemoryPool<T>::freeCount(), freeBefore + 1);
    // Undoes the registration so the size does not carry over into later tests.
    MemoryPool<T>::unregisterSize(size);
    MemoryPool<T>::purge();
}

TYPED_TEST(CacheEngineTest, DestroyingTheCacheGivesItsSharesBack)
{
    using T = TypeParam;
    const Size size{11, 3};
    MemoryPool<T>::registerSize(size);
    const std::size_t freeBefore = MemoryPool<T>::freeCount();
    {
        IPPCacheEngine<T> local;
        // The images are temporaries, so after each store the cache alone holds the block.
        local.storeImage(RawImage<T>(size, T(1)), {0, 0}, 1);
        local.storeImage(RawImage<T>(size, T(2)), {0, 1}, 2);
        EXPECT_EQ(MemoryPool<T>::freeCount(), freeBefore);
    }
    // Two blocks, one per entry, come back through the destructor without any erase.
    EXPECT_EQ(MemoryPool<T>::freeCount(), freeBefore + 2);
    MemoryPool<T>::unregisterSize(size);
    MemoryPool<T>::purge();
}

TEST(CacheEngineSwitchTest, FloatAndDoubleHaveSeparateSwitches)
{
    // Without the fixture, this test has to install the fake and undo everything itself.
    FakeMemoryStatus memory;
    setMemoryStatus(&memory);
    IPPCacheEngine<float>::setCaching(true, kGiB);
    IPPCacheEngine<double>::setCaching(false, kGiB);
    IPPCacheEngine<float> floatCache;
    IPPCacheEngine<double> doubleCache;
    floatCache.storeImage(RawImage<float>(Size{1, 1}, 1.0f), {0, 0}, 1);
    // The memory figure would allow this store too, so its refusal comes from the double switch
    // alone.
    doubleCache.storeImage(RawImage<double>(Size{1, 1}, 1.0), {0, 0}, 1);
    EXPECT_TRUE(floatCache.containsImage({0, 0}, 1));
    EXPECT_FALSE(doubleCache.containsImage({0, 0}, 1));
    IPPCacheEngine<float>::setCaching(false, kGiB);
    // The fake is a local variable, so the global pointer must be cleared before the function
    // returns. The double switch was never turned on here.
    setMemoryStatus(nullptr);
}

TEST(CacheEngineSwitchTest, SystemMemoryStatusGivesAFigure)
{
    std::uint64_t bytes = 0;
    // No fake is installed at this point, so this relies on the other tests having reset the
    // source.
    ASSERT_TRUE(memoryStatus().availablePhysicalMemory(&bytes));
    EXPECT_GT(bytes, 0u);
}

// Stores, gets, contains and erases from several threads while cached images
// of pooled sizes die under the cache lock and take the pool lock. Run under
// ThreadSanitizer to check the lock order and the map guarding.
TYPED_TEST(CacheEngineTest, ConcurrentStoreGetEraseWhileImagesDie)
{
    using T = TypeParam;
    const Size pooled{17, 5};
    // Real and complex images come from separate pools, so the size is registered, and later
    // removed, in both.
    MemoryPool<T>::registerSize(pooled);
    MemoryPool<Complex<T>>::registerSize(pooled);
    constexpr int threads = 4;
    constexpr int rounds = 300;
    // Workers only count mismatches; the expectation is checked once, after they have joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while earlier workers are running.
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // The key is also the value stored in the image, so a get can tell whether it
                // received the right entry.
                const std::int64_t key = r % 5;
                // The width is the thread number, so each thread stores and reads its own cells.
                // Erases go by key and hit the other threads' entries as well.
                const Size cell{static_cast<std::size_t>(t), static_cast<std::size_t>(r % 3)};
                // Adding t staggers the threads: in round 0, threads 0 to 3 store, get, look up
                // and erase. As 5 keys, 3 heights and 4 operations share no factor, all
                // combinations come up within 60 rounds, so 300 rounds repeat them five times.
                switch ((r + t) % 4) {
                case 0: {
                    // The local share ends with this case. From then on another thread's erase may
                    // drop the last one and free the block.
                    RawImage<T> image(pooled, T(key));
                    this->cache.storeImage(image, cell, key);
                    this->cache.storeComplexImage(complexFilled<T>(pooled, T(key)), cell, key);
                    break;
                }
                case 1: {
                    RawImage<T> got = this->cache.getImage(cell, key);
                    // An empty image is no mismatch, as the entry may not be stored yet or may
                    // have been erased; only a block with the wrong value counts.
                    if (got.hasHostBlock() && got.data()[0] != T(key)) ++mismatches;
                    RawImage<Complex<T>> gotComplex = this->cache.getComplexImage(cell, key);
                    if (gotComplex.hasHostBlock() && gotComplex.data()[0].re != T(key)) ++mismatches;
                    break;
                }
                case 2:
                    if (this->cache.containsImage(cell, key)) {
                        // An erase in between may empty the get: that is allowed.
                        RawImage<T> got = this->cache.getImage(cell, key);
                        if (got.hasHostBlock() && got.size() != pooled) ++mismatches;
                    }
                    break;
                case 3:
                    this->cache.eraseImages(key);
                    this->cache.eraseComplexImages(key);
                    break;
                }
            }
        });
    }
    // The workers use locals of this test by reference, so they must finish before the results are
    // read.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Removes what the last rounds left under the five keys, from all threads' cells; otherwise
    // the used counts below could not be zero.
    for (std::int64_t key = 0; key < 5; ++key) {
        this->cache.eraseImages(key);
        this->cache.eraseComplexImages(key);
    }
    // Every block came back, whichever thread dropped its last share.
    EXPECT_EQ(MemoryPool<T>::usedCount(), 0u);
    // Zero is an absolute figure, so no other block of this pool may be in use at this point
    // either.
    EXPECT_EQ(MemoryPool<Complex<T>>::usedCount(), 0u);
    MemoryPool<T>::unregisterSize(pooled);
    MemoryPool<Complex<T>>::unregisterSize(pooled);
    MemoryPool<T>::purge();
    MemoryPool<Complex<T>>::purge();
}

}  // namespace
