#include "platform/Forking.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/TeamThreads.h"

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

// Together, each task runs once on a thread of its own (a team of four here)
// and a throw is rethrown only after every task has run; otherwise they run
// in order on the caller.
TEST(ForkingTest, TasksRunTogetherOnceEachAndTheirFirstFailureComesBack)
{
    const int team = omp_get_max_threads();
    omp_set_num_threads(4);
    for (bool together : {false, true}) {
        SCOPED_TRACE(together ? "together" : "in order");
        std::vector<int> order;
        std::vector<std::thread::id> runners(4);
        std::vector<int> ran(4, 0);
        auto task = [&](int i) {
            return [&, i] {
                ran[static_cast<std::size_t>(i)] = 1;
                runners[static_cast<std::size_t>(i)] = std::this_thread::get_id();
#pragma omp critical
                order.push_back(i);
            };
        };
        runTogether(together, {task(0), task(1), task(2), task(3)});
        EXPECT_EQ(ran, std::vector<int>(4, 1));
        const std::set<std::thread::id> distinct(runners.begin(), runners.end());
        EXPECT_EQ(distinct.size(), together ? 4u : 1u);
        if (!together) EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

        std::vector<int> finished(3, 0);
        try {
            runTogether(together, {[&] { finished[0] = 1; },
                                   [&] {
                                       finished[1] = 1;
                                       throw std::runtime_error("second");
                                   },
                                   [&] {
                                       finished[2] = 1;
                                       throw std::runtime_error("third");
                                   }});
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "second");
        }
        if (together) EXPECT_EQ(finished, std::vector<int>(3, 1));
    }
    omp_set_num_threads(team);
}

// Parts fewer than the threads run once each on threads of their own, more
// parts than threads wrap round, and neither ends threads of the team: a
// smaller team would, and the next whole one would start new ones.
TEST(ForkingTest, PartsRunOnceEachAndKeepTheTeamsThreads)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an OpenMP team's barriers are invisible to ThreadSanitizer with this libgomp";
#endif
    const int team = omp_get_max_threads();
    omp_set_num_threads(6);
    const std::set<long> before = teamThreadIds();
    if (before.size() != 6u) GTEST_SKIP() << "the system gave a team of " << before.size();
    for (int parts : {0, 1, 3, 6, 9}) {
        SCOPED_TRACE(parts);
        std::vector<int> ran(static_cast<std::size_t>(parts), 0);
        std::vector<long> runners(ran.size(), 0);
        forParts(parts, [&](int p) {
            ++ran[static_cast<std::size_t>(p)];
            runners[static_cast<std::size_t>(p)] = syscall(SYS_gettid);
        });
        EXPECT_EQ(ran, std::vector<int>(ran.size(), 1));
        const std::set<long> distinct(runners.begin(), runners.end());
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(std::min(parts, 6)));
        EXPECT_EQ(teamThreadIds(), before);
    }
    runTogether(true, {[] {}, [] {}});
    EXPECT_EQ(teamThreadIds(), before);
    omp_set_num_threads(team);
}

}  // namespace
