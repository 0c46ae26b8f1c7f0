#pragma once
// A console reporter that also keeps each benchmark's wall time per iteration
// in seconds, keyed by its name without a "/min_time:" suffix, so a program's
// main can print ratios to a bound measured in the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TimeCollector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[withoutMinTime(run.benchmark_name())] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static std::string withoutMinTime(const std::string& name) { return name.substr(0, name.find("/min_time:")); }
};
