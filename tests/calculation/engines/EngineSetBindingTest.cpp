#include "calculation/engines/EngineSetBinding.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "support/CpuEngineSet.h"

namespace {

// Tasks run together see the caller's engine sets on whichever thread runs
// them, and leave no binding behind on the team's threads.
TEST(EngineSetBinding, TasksRunTogetherSeeTheCallersSetsAndLeaveNone)
{
    CpuEngineSet<float> set;
    const EngineSetBinding<float> binding(&set.delegate);
    const int team = omp_get_max_threads();
    omp_set_num_threads(4);
    std::vector<ICalculationStepsDelegate<float>*> seen(4, nullptr);
    auto task = [&](std::size_t i) { return [&, i] { seen[i] = boundEngineSet<float>(); }; };
    runTogetherBound(true, {task(0), task(1), task(2), task(3)});
    for (ICalculationStepsDelegate<float>* s : seen) EXPECT_EQ(s, &set.delegate);

    std::vector<ICalculationStepsDelegate<float>*> after(4, &set.delegate);
#pragma omp parallel for schedule(static, 1) num_threads(4)
    for (int i = 0; i < 4; ++i)
        if (omp_get_thread_num() != 0) after[static_cast<std::size_t>(i)] = boundEngineSet<float>();
    for (std::size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i], nullptr) << i;
    omp_set_num_threads(team);
}

}  // namespace
