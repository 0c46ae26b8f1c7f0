// The lens kernel projection of a 12 x 8 grid of 19 x 19 kernels: the k-d
// tree build plus one range query per sample (35,000 boxes) against a scan of
// every sample per box, both on one thread; and the whole projection against
// a box-filtered Nadaraya-Watson scan over all samples on the same number of
// threads. Each figure is the minimum of 5 runs.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calculation/estimation/KDTree.h"
#include "calculation/estimation/KernelProjection.h"
#include "calculation/estimation/KernelSampleCoordinates.h"
#include "support/CpuEngineSet.h"

namespace {

using Size = GeneralSize<std::size_t>;
constexpr std::size_t kSide = 19;
const Size kGrid{12, 8};
// A 12 x 8 grid of 19 x 19 kernels has 96 * 361 = 34,656 pixels. This count has to stay at or
// above the number of samples, because BM_scanRegression reads one box per sample from the same
// array.
constexpr std::size_t kQueries = 35000;

// The minimum wall time per iteration over the repetitions of each benchmark.
class MinimumCollector : public benchmark::ConsoleReporter {
public:
    // Seconds per iteration, keyed by the bare function name, so all repetitions of a benchmark
    // fall on the same entry and main can look it up without any suffix.
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Only successful per-iteration runs count. The mean, median and deviation rows that
        // repetitions add are aggregates and would distort the minimum.
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const std::string name = run.run_name.function_name;
                const double s = run.real_accumulated_time / double(run.iterations);
                seconds[name] = seconds.count(name) ? std::min(seconds[name], s) : s;
            }
        // The base class still prints its usual table; this override only taps the numbers on the
        // way.
        ConsoleReporter::ReportRuns(runs);
    }
};

// The projection's inputs for a 3000 x 2000 photograph: Gaussian kernels
// whose width grows towards the corners, and the sample coordinates.
struct Fixture {
    // Members are initialised in declaration order: windows takes the address of engines.delegate
    // and coordinates is computed from windows, so these three must keep their sequence.
    CpuEngineSet<float> engines;
    Windows<float> windows{&engines.delegate, {3000, 2000}, kGrid, 1, 0.5};
    KernelSampleGrids<float> coordinates = kernelSampleCoordinates<float>({kSide, kSide}, windows);
    CalculationParameters<float> params;
    // The scaled samples and search boxes, as the regression builds its tree from them.
    std::vector<float> points;
    // Six floats per query, a low and high bound for each axis in turn, in the same scaled units
    // as points. For q below the sample count, box q is centred on sample q.
    std::vector<float> boxes;

    Fixture()
    {
        ImageGrid<float> kernels = makeKernels();
        KernelSamples<float> samples = gatherKernelSamples(&engines.delegate, kernels, coordinates);
        const std::size_t n = samples.values.height();
        const float* p = samples.points.data();
        const float scales[3] = {0.3f, 0.3f, 150.0f};
        points.resize(n * 3);
        // Samples are interleaved triples of two offsets and a radius, so e % 3 picks the axis
        // scale. A radius of 300 becomes 300 / 150 = 2.
        for (std::size_t e = 0; e < n * 3; ++e) points[e] = p[e] * (1.0f / scales[e % 3]);
        // Half-widths as the projection sets them: one deviation of each
        // offset, and the widest gap between window radii from radius 0 on.
        float half[3];
        // The deviation is taken on the unscaled offsets and then divided by the axis scale, which
        // gives a half-width in the units of points.
        for (std::size_t k = 0; k < 2; ++k) {
            double mean = 0, squares = 0;
            for (std::size_t i = 0; i < n; ++i) mean += p[i * 3 + k];
            mean /= double(n);
            for (std::size_t i = 0; i < n; ++i) squares += (p[i * 3 + k] - mean) * (p[i * 3 + k] - mean);
            half[k] = float(std::sqrt(squares / double(n))) / scales[k];
        }
        std::vector<float> radii;
        for (std::size_t i = 0; i < n; ++i) radii.push_back(p[i * 3 + 2]);
        // Sorting comes first because std::unique drops only adjacent duplicates, and the gap loop
        // needs ascending radii.
        std::sort(radii.begin(), radii.end());
        radii.erase(std::unique(radii.begin(), radii.end()), radii.end());
        // Starting from the smallest radius counts the distance from 0 as a gap too. Radii 100,
        // 250 and 300 give max(100, 150, 50) = 150, hence a half-width of 150 / 150 = 1.
        float gap = radii.front();
        for (std::size_t r = 1; r < radii.size(); ++r) gap = std::max(gap, radii[r] - radii[r - 1]);
        half[2] = gap / scales[2];
        // The fixed seed gives the same boxes on each start, so figures from separate runs can be
        // compared.
        std::mt19937 random(1);
        std::uniform_int_distribution<std::size_t> pick(0, n - 1);
        boxes.resize(kQueries * 6);
        for (std::size_t q = 0; q < kQueries; ++q) {
            // The first n queries visit each sample once, in order; only queries beyond n repeat
            // randomly chosen samples. BM_scanRegression relies on this pairing of box q with
            // sample q.
            const std::size_t s = q < n ? q : pick(random);
            for (std::size_t k = 0; k < 3; ++k) {
                boxes[q * 6 + 2 * k] = points[s * 3 + k] - half[k];
                boxes[q * 6 + 2 * k + 1] = points[s * 3 + k] + half[k];
            }
        }
    }

    // Reads coordinates, so it may be called from the constructor body, where the members are
    // already initialised. BM_projectKernels calls it again for fresh input.
    ImageGrid<float> makeKernels() const
    {
        std::vector<RawImage<float>> kernels;
        for (std::size_t c = 0; c < kGrid.area(); ++c) {
            const float rho = coordinates.radius.kernels[c].data()[0];
            // The first radius stored for a window sets the width of its whole kernel: at radius
            // 1200 sigma is 1.5 + 2 = 3.5 pixels.
            const double sigma = 1.5 + rho / 600.0;
            RawImage<float> k(Size{kSide, kSide});
            for (std::size_t y = 0; y < kSide; ++y)
                for (std::size_t x = 0; x < kSide; ++x) {
                    // 9 is the centre index of a 19-pixel side, (19 - 1) / 2, and has to change
                    // together with kSide. The centre value is exp(0) = 1; the kernel is not
                    // normalised to a sum of 1.
                    const double dx = double(x) - 9, dy = double(y) - 9;
                    k.data()[y * kSide + x] = float(std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)));
                }
            kernels.push_back(k);
        }
        return ImageGrid<float>(kernels, kGrid);
    }
};

Fixture& fixture()
{
    // Built on the first call and shared from then on. The benchmarks call this ahead of their
    // timing loops, so the set-up cost stays out of the figures.
    static Fixture f;
    return f;
}

void BM_treeBuildAndQueries(benchmark::State& state)
{
    const Fixture& f = fixture();
    const std::int32_t n = std::int32_t(f.points.size() / 3);
    std::size_t found = 0;
    for (auto _ : state) {
        // The allocation and the build are part of the timed work. The block is declared before
        // the tree so that it is released after it.
        std::unique_ptr<unsigned char[]> block(new unsigned char[std::size_t(KDTree::blockSize(n, 3))]);
        KDTree tree;
        tree.buildInBlock(f.points.data(), n, 3, block.get());
        // Reset in each iteration, so the counter below reports the hits of a single pass.
        found = 0;
        for (std::size_t q = 0; q < kQueries; ++q) {
            tree.rangeQuery(f.boxes.data() + q * 6);
            found += std::size_t(tree.resultCount());
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found/query"] = double(found) / double(kQueries);
}

// The bound: every box checked against every sample.
void BM_bruteForceQueries(benchmark::State& state)
{
    const Fixture& f = fixture();
    const std::size_t n = f.points.size() / 3;
    // Room for all samples, since one box can match every one of them and count then reaches n.
    std::vector<std::int32_t> results(n);
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t q = 0; q < kQueries; ++q) {
            // Bounds are inclusive on both sides, so a sample lying exactly on a face of the box
            // is a match.
            const float* b = f.boxes.data() + q * 6;
            std::size_t count = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const float* p = f.points.data() + i * 3;
                if (b[0] <= p[0] && p[0] <= b[1] && b[2] <= p[1] && p[1] <= b[3] && b[4] <= p[2] && p[2] <= b[5])
                    results[count++] = std::int32_t(i);
            }
            found += count;
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(results.data());
    }
}

void BM_projectKernels(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        // Rebuilt with the clock paused, so each iteration projects the same starting kernels and
        // their generation is not timed.
        ImageGrid<float> kernels = f.makeKernels();
        state.ResumeTiming();
        ImageGrid<float> projected = projectKernels(&f.engines.delegate, kernels, f.coordinates, f.params);
        benchmark::DoNotOptimize(projected.kernels.data());
    }
}

// The bound: the same weighted means by scanning every sample for every
// query, on the parallel engine's thread count.
void BM_scanRegression(benchmark::State& state)
{
    const Fixture& f = fixture();
    const std::size_t n = f.points.size() / 3;
    // With all values at 1 the weighted means come out at about 1; the work per sample does not
    // depend on the values.
    std::vector<float> values(n, 1.0f), out(n);
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static)
        // Each iteration writes only its own out[q] and keeps its sums local, so the threads need
        // no locking.
        for (std::size_t q = 0; q < n; ++q) {
            const float* b = f.boxes.data() + q * 6;
            const float* c = f.points.data() + q * 3;
            float num = 0, den = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const float* p = f.points.data() + i * 3;
                if (b[0] <= p[0] && p[0] <= b[1] && b[2] <= p[1] && p[1] <= b[3] && b[4] <= p[2] && p[2] <= b[5]) {
                    // The points are already divided by the scales, so the plain squared distance
                    // is enough: one unit along a single axis gives the weight exp(-0.5), about
                    // 0.61.
                    const float u0 = c[0] - p[0], u1 = c[1] - p[1], u2 = c[2] - p[2];
                    const float w = std::exp(-0.5f * (u0 * u0 + u1 * u1 + u2 * u2));
                    num += w * values[i];
                    den += w;
                }
            }
            // The sample at the centre of box q lies inside it and adds a weight of exp(0) = 1, so
            // den cannot be zero.
            out[q] = num / den;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_treeBuildAndQueries)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);
BENCHMARK(BM_bruteForceQueries)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);
// Wall time matters here because the work is spread over several threads, which the main thread's
// CPU time would not show.
BENCHMARK(BM_projectKernels)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();
BENCHMARK(BM_scanRegression)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MinimumCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto& s = collector.seconds;
    std::printf("\n%zu samples, %zu queries, %u threads; minimum of 5 runs\n", fixture().points.size() / 3, kQueries,
                std::max(1u, std::thread::hardware_concurrency()));
    // A command-line filter may have left out either benchmark. Testing with count first avoids
    // operator[] inserting a zero and the ratio being formed from it.
    if (s.count("BM_treeBuildAndQueries") && s.count("BM_bruteForceQueries"))
        std::printf("  tree build + queries / scan of every sample  %7.4f  (%.1f ms / %.1f ms)\n",
                    s["BM_treeBuildAndQueries"] / s["BM_bruteForceQueries"], s["BM_treeBuildAndQueries"] * 1e3,
                    s["BM_bruteForceQueries"] * 1e3);
    if (s.count("BM_projectKernels") && s.count("BM_scanRegression"))
        std::printf("  projectKernels / scanning regression         %7.4f  (%.1f ms / %.1f ms)\n",
                    s["BM_projectKernels"] / s["BM_scanRegression"], s["BM_projectKernels"] * 1e3,
                    s["BM_scanRegression"] * 1e3);
    benchmark::Shutdown();
    return 0;
}
