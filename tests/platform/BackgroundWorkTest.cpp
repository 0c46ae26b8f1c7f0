#include "platform/BackgroundWork.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Jobs run one at a time, in the order handed over, off the calling thread;
// waiting returns only when all of them have run, trims among them included.
TEST(BackgroundWork, JobsRunInOrderOffTheCallerAndAreAwaited)
{
    std::vector<int> order;
    std::vector<std::thread::id> runners;
    for (int i = 0; i < 200; ++i) {
        inBackground([&order, &runners, i] {
            order.push_back(i);
            runners.push_back(std::this_thread::get_id());
        });
        if (i % 50 == 0) trimHeapsInBackground();
    }
    waitForBackgroundWork();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (const std::thread::id& runner : runners) EXPECT_NE(runner, std::this_thread::get_id());
}

}  // namespace
