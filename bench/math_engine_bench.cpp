// The hot element-wise operations of the CPU math engine at 1024^2 and
// 4096^2, each set against a plain loop that moves the same bytes in the same
// run: STREAM-style triad (two reads, one write) for the three-stream
// operations, copy (one read, one write) for the others. memcpy is measured
// too, for reference. Bytes count reads plus writes of the operation's arrays.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calculation/engines/IPPMathEngine.h"

namespace {

using Size = GeneralSize<std::size_t>;
// Edge lengths of the square images. A float image takes 4 MiB at 1024 and 64 MiB at 4096, a
// double one twice that. printRatios repeats 4096 as a literal for its check, so changing the
// large side here means changing it there too.
const std::vector<long> sides = {1024, 4096};

// Names the plain loop whose rate printRatios divides by; its entry in rates must carry the
// matching name, "copy" or "triad".
enum class Baseline { copy, triad };

struct OpInfo {
    std::string name;
    std::string type;
    Baseline baseline;
    // When true, the 4096 row of this operation counts towards the closing yes or NO; otherwise
    // its ratio is only printed.
    bool memoryBound;
};

// Filled by add at registration, one entry per operation and type, and walked by printRatios, so
// registration order is the order of the table's rows.
std::vector<OpInfo> ops;
// Written by RatioReporter while the benchmarks run. A benchmark that did not run, for example
// because of a filter flag, has no entry here.
std::map<std::string, double> rates;  // bytes per second by "name<type>/side"

// Gives both the registered benchmark name and the lookup key into rates, for example
// "add<float>/1024". The two must stay identical, or printRatios finds no rate and drops the row.
std::string key(const std::string& name, const std::string& type, long side)
{
    return name + "<" + type + ">/" + std::to_string(side);
}

// Keeps the median of each benchmark's repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class still prints the usual console table; the loop below only collects.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Three repetitions with aggregates give a mean, a median and measures of spread; the
            // median is the one that a single disturbed repetition cannot pull away.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            auto it = run.counters.find("bytes_per_second");
            // The library keeps suffixes such as the repetition count and the real-time mark in
            // other fields of run_name, so function_name is exactly the string that key built.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (it != run.counters.end()) rates[name] = it->second;
        }
    }
};

template <typename T>
const char* typeName()
{
    return sizeof(T) == 4 ? "float" : "double";
}

template <typename T>
void fill(T* p, std::size_t n)
{
    // The values repeat with period 97 and run from 1 (i = 0) to 1 + 96/97, about 1.99 (i = 96),
    // so no operand is zero, subnormal or large.
    for (std::size_t i = 0; i < n; ++i) p[i] = T(1) + T(i % 97) / T(97);
}

template <typename T>
RawImage<T> image(long side)
{
    RawImage<T> a(Size{std::size_t(side), std::size_t(side)});
    fill(a.data(), a.elementCount());
    return a;
}

template <typename T>
RawImage<Complex<T>> complexImage(long side)
{
    RawImage<Complex<T>> a(Size{std::size_t(side), std::size_t(side)});
    // Treats each complex element as two adjacent T values, hence twice the element count: element
    // k receives the pattern's values 2k and 2k + 1.
    fill(reinterpret_cast<T*>(a.data()), 2 * a.elementCount());
    return a;
}

// Second operands of the repeated in-place operations: dividing or
// multiplying by one keeps a's values steady, where other values would drift
// into subnormals or overflow over thousands of runs and time those instead.
template <typename T>
RawImage<T> ones(long side)
{
    return RawImage<T>(Size{std::size_t(side), std::size_t(side)}, T(1));
}

template <typename T>
RawImage<Complex<T>> complexOnes(long side)
{
    RawImage<Complex<T>> a(Size{std::size_t(side), std::size_t(side)});
    Complex<T>* p = a.data();
    // The conjugate of 1 + 0i is itself, so multiplying by it conjugated also leaves the other
    // operand unchanged.
    for (std::size_t i = 0; i < a.elementCount(); ++i) p[i] = {T(1), T(0)};
    return a;
}

// Registers one operation over both sides; `work` runs it once, `bytes` is
// what one run moves.
void add(const std::string& name, const std::string& type, Baseline baseline, bool memoryBound,
         std::function<std::function<void()>(long)> setup, std::function<double(long)> bytes)
{
    ops.push_back({name, type, baseline, memoryBound});
    for (long side : sides) {
        benchmark::RegisterBenchmark(
            key(name, type, side).c_str(),
            [setup, bytes, side](benchmark::State& state) {
                // The library may call this function several times per benchmark, to settle the
                // iteration count and for each repetition. Every call builds fresh operands here,
                // before the timed loop starts.
                std::function<void()> work = setup(side);
                work();  // first touch of result blocks outside the timing
                for (auto _ : state) work();
                // The total over all timed iterations, which the library turns into the
                // bytes_per_second counter that RatioReporter reads. One float triad at 1024
                // counts 3 * 4 * 1024 * 1024 = 12,582,912 bytes.
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes(side)));
            })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    }
}

template <typename T>
void registerAll()
{
    const std::string t = typeName<T>();
    // Bytes per real and per complex pixel: 4 and 8 for float, 8 and 16 for double.
    const double r = sizeof(T), c = 2 * sizeof(T);
    auto n = [](long side) { return double(side) * double(side); };
    IPPMathEngine<T>* e = new IPPMathEngine<T>();  // lives for the process

    // Baselines: plain loops over the same element type.
    add(
        "triad", t, Baseline::triad, true,
        [](long side) {
            // Shared pointers let the returned closure be copied into a std::function without
            // duplicating the arrays. Constructing the vectors writes every element, so their
            // pages are already mapped when timing begins.
            auto a = std::make_shared<std::vector<T>>(side * side, T(0));
            auto b = std::make_shared<std::vector<T>>(side * side, T(1));
            auto d = std::make_shared<std::vector<T>>(side * side, T(2));
            return [a, b, d] {
                T* pa = a->data();
                const T* pb = b->data();
                const T* pd = d->data();
                const T s = T(0.5);
                const std::size_t m = a->size();
                for (std::size_t i = 0; i < m; ++i) pa[i] = pb[i] + s * pd[i];
                // Together with the clobber below this makes the stored values count as used;
                // otherwise the compiler could drop the loop, since nothing reads the array.
                benchmark::DoNotOptimize(pa);
                benchmark::ClobberMemory();
            };
        },
        [=](long side) { return 3 * r * n(side); });
    add(
        "copy", t, Baseline::copy, true,
        [](long side) {
            auto a = std::make_shared<std::vector<T>>(side * side, T(0));
            auto b = std::make_shared<std::vector<T>>(side * side, T(1));
            return [a, b] {
                T* pa = a->data();
                const T* pb = b->data();
                const std::size_t m = a->size();
                // Scaled by a value the compiler cannot see, so the loop is not
                // turned into a memcpy call.
                volatile T one = T(1);
                // The volatile is read once per run, into a plain local, so the loop itself stays
                // free to be vectorised.
                const T s = one;
                for (std::size_t i = 0; i < m; ++i) pa[i] = s * pb[i];
                benchmark::DoNotOptimize(pa);
                benchmark::ClobberMemory();
            };
        },
        [=](long side) { return 2 * r * n(side); });
    add(
        "memcpy", t, Baseline::copy, true,
        [](long side) {
            auto a = std::make_shared<std::vector<T>>(side * side, T(0));
            auto b = std::make_shared<std::vector<T>>(side * side, T(1));
            return [a, b] {
                std::memcpy(a->data(), b->data(), a->size() * sizeof(T));
                benchmark::ClobberMemory();
            };
        },
        [=](long side) { return 2 * r * n(side); });

    // New results come from the pool, as in the workflows, which register
    // their tile sizes: the blocks are reused instead of faulted in each time.
    for (long side : sides) {
        // Runs during registration, so both element types' pools know the sizes before any
        // benchmark asks for a result.
        MemoryPool<T>::registerSize(Size{std::size_t(side), std::size_t(side)});
        MemoryPool<Complex<T>>::registerSize(Size{std::size_t(side), std::size_t(side)});
    }

    add(
        "add", t, Baseline::triad, true,
        [e](long side) {
            auto a = image<T>(side), b = image<T>(side);
            return [e, a, b] { benchmark::DoNotOptimize(e->add(a, b).data()); };
        },
        [=](long side) { return 3 * r * n(side); });
    add(
        "subInplace", t, Baseline::triad, true,
        [e](long side) {
            auto a = image<T>(side), b = image<T>(side);
            // The lambda is mutable because the operation writes to its captured operand. Both
            // images start with the same pattern and b stays below 2, so repeated subtraction
            // moves values by less than 2 a run and needs no image of ones.
            return [e, a, b]() mutable { e->subInplace(a, b); };
        },
        [=](long side) { return 3 * r * n(side); });
    add(
        "multiply", t, Baseline::triad, true,
        [e](long side) {
            auto a = image<T>(side), b = image<T>(side);
            return [e, a, b] { benchmark::DoNotOptimize(e->multiply(a, b).data()); };
        },
        [=](long side) { return 3 * r * n(side); });
    add(
        "multiplyComplex", t, Baseline::triad, true,
        [e](long side) {
            auto a = complexImage<T>(side), b = complexImage<T>(side);
            return [e, a, b] { benchmark::DoNotOptimize(e->multiplyComplex(a, b).data()); };
        },
        [=](long side) { return 3 * c * n(side); });
    add(
        "multiplyConjugatedInplace", t, Baseline::triad, true,
        [e](long side) {
            auto a = complexImage<T>(side), b = complexOnes<T>(side);
            return [e, a, b]() mutable { e->multiplyConjugatedInplace(a, b); };
        },
        [=](long side) { return 3 * c * n(side); });
    add(
        "multiplyConst", t, Baseline::copy, true,
        [e](long side) {
            auto a = image<T>(side);
            // The result is a new image and a is left as it was, so the factor 1.0001 does not
            // build up over the runs.
            return [e, a] { benchmark::DoNotOptimize(e->multiplyConst(a, T(1.0001)).data()); };
        },
        [=](long side) { return 2 * r * n(side); });
    add(
        "divideInplace", t, Baseline::triad, true,
        [e](long side) {
            auto a = image<T>(side), b = ones<T>(side);
            return [e, a, b]() mutable { e->divideInplace(a, b); };
        },
        [=](long side) { return 3 * r * n(side); });
    // Only reads, so it counts one array where copy counts two. Comparing bytes per second rather
    // than times keeps the two comparable.
    add(
        "sum", t, Baseline::copy, true,
        [e](long side) {
            auto a = image<T>(side);
            return [e, a] { benchmark::DoNotOptimize(e->sum(a)); };
        },
        [=](long side) { return r * n(side); });
}

// Needs the rates of a finished run, so main calls it after RunSpecifiedBenchmarks.
void printRatios()
{
    std::printf("\nBytes per second against the plain loop of the same bytes (median of 3):\n");
    std::printf("%-28s %-7s %6s %10s %10s %10s %7s\n", "operation", "type", "side", "GB/s", "baseline", "GB/s",
                "ratio");
    bool allMet = true;
    for (const OpInfo& op : ops) {
        // The two loops are the divisors and get no rows of their own; memcpy does get one, set
        // against copy.
        if (op.name == "triad" || op.name == "copy") continue;
        const char* base = op.baseline == Baseline::triad ? "triad" : "copy";
        for (long side : sides) {
            auto own = rates.find(key(op.name, op.type, side));
            auto ref = rates.find(key(base, op.type, side));
            // Without both rates there is no ratio. The row is left out and does not affect
            // allMet, so the closing line speaks only for rows that were printed.
            if (own == rates.end() || ref == rates.end()) continue;
            double ratio = own->second / ref->second;
            // A ratio of 0.75 at 4096 is marked and turns the verdict to NO, while the same ratio
            // at 1024 is just shown. memcpy is exempt, being there for reference.
            bool checked = op.memoryBound && side == 4096 && op.name != "memcpy";
            if (checked && ratio < 0.8) allMet = false;
            std::printf("%-28s %-7s %6ld %10.2f %10s %10.2f %7.2f%s\n", op.name.c_str(), op.type.c_str(), side,
                        own->second / 1e9, base, ref->second / 1e9, ratio, checked && ratio < 0.8 ? "  < 0.8" : "");
        }
    }
    std::printf("\nmemory-bound operations at 4096^2 at least 0.8 of the baseline: %s\n", allMet ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv)
{
    registerAll<float>();
    registerAll<double>();
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the program before anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios();
    return 0;
}
