#include "platform/Forking.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <vector>

namespace {

// Lengths below, at and past the size that goes to the team, none a multiple
// of the blocks: every byte is written, and nothing past the end.
TEST(ForkingTest, WholeImageFillsAndCopiesReachEveryByteAndNoMore)
{
    const int team = omp_get_max_threads();
    for (int threads : {1, 3, 8})
        for (std::size_t bytes : {std::size_t(0), std::size_t(77), (std::size_t(1) << 19) - 1, std::size_t(1) << 19,
                                  (std::size_t(1) << 20) + 13}) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes on " << threads);
            omp_set_num_threads(threads);
            std::vector<std::uint8_t> source(bytes + 16), target(bytes + 16, 0xAB);
            for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 31 + 7);
            copyBytes(target.data() + 1, source.data() + 3, bytes);
            EXPECT_EQ(target[0], 0xAB);
            for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(target[i + 1], source[i + 3]) << i;
            for (std::size_t i = bytes + 1; i < target.size(); ++i) ASSERT_EQ(target[i], 0xAB) << i;

            zeroBytes(target.data() + 1, bytes);
            EXPECT_EQ(target[0], 0xAB);
            for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(target[i + 1], 0) << i;
            for (std::size_t i = bytes + 1; i < target.size(); ++i) ASSERT_EQ(target[i], 0xAB) << i;
        }
    omp_set_num_threads(team);
}

// Every index once, on the team when asked; otherwise no OpenMP region at
// all, not even one of a single thread: the body runs at its caller's level.
TEST(ForkingTest, IndicesRunOnceAndOnlyAForkEntersARegion)
{
    for (bool fork : {false, true}) {
        SCOPED_TRACE(fork ? "fork" : "no fork");
        std::vector<int> hits(1000, 0);
        int outerLevel = -1;
        std::vector<int> levels(hits.size(), -1);
#pragma omp parallel num_threads(2)
        {
#pragma omp single
            {
                outerLevel = omp_get_level();
                forIndices(std::ptrdiff_t(hits.size()), fork, [&](std::ptrdiff_t i) {
                    ++hits[std::size_t(i)];
                    levels[std::size_t(i)] = omp_get_level();
                });
            }
        }
        for (std::size_t i = 0; i < hits.size(); ++i) {
            ASSERT_EQ(hits[i], 1) << i;
            ASSERT_EQ(levels[i], fork ? outerLevel + 1 : outerLevel) << i;
        }
    }
}

}  // namespace
