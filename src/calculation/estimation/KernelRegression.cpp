/*
 * Estimates values at query points as weighted means of nearby samples. kernelRegression checks
 * the shapes, drops NaN samples, divides all coordinates by the Gaussian widths and builds a
 * search tree over the scaled samples. Parallel tasks then call regressKernelAtPoint, which asks
 * the tree for the samples in a box, weighs them by kernelWeights and averages their values.
 * RegressionInputs is complete before the tasks start and is only read by them, while each task
 * owns its QueryScratch. The public kernelFunction and getPointsInRange wrap the same helpers.
 */
#include "calculation/estimation/KernelRegression.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>

#include "calculation/engines/IParallelEngine.h"
#include "interface/Log.h"
#include "interface/Status.h"

namespace {

using Size = GeneralSize<std::size_t>;

void warnLowestWeight()
{
    MessageLog(1) << "WARNING in kernelRegression(): lowest float used instead of 0";
}

// Used for the argument checks of kernelRegression; it always throws, so the code after a failed
// check does not run.
void fail(const char* message)
{
    throw Status("kernelRegression() error", message);
}

// What every query task reads: the scaled samples that take part, their
// values, the scaled queries and half-widths, and the tree over the samples.
template <typename T>
struct RegressionInputs {
    std::size_t d = 0;
    // Row r belongs to values[r] and to the tree's point r, because the tree is built from these
    // rows in this order; the indices it returns are used on both arrays.
    std::vector<T> points;      // N' x d, scaled
    std::vector<T> values;      // N'
    std::vector<T> queries;     // M x d, scaled
    std::vector<T> halfWidths;  // d, scaled
    int kernelType = 1;
    // Borrowed: the tree is a local of kernelRegression and outlives the tasks that read it.
    const KDTree* tree = nullptr;
};

// One query task's buffers, kept from query to query.
template <typename T>
struct QueryScratch {
    std::vector<T> low;
    std::vector<T> high;
    // Low and high per dimension, interleaved, in float because the tree searches in float even
    // when T is double.
    std::vector<float> bounds;
    std::vector<std::int32_t> neighbours;
    std::vector<T> differences;
    std::vector<T> weights;
};

// kernelFunction on n rows of d differences at u, into w.
template <typename T>
void kernelWeights(const T* u, std::size_t n, std::size_t d, int type, T* w)
{
    const std::size_t gaussianColumns = type == 1 ? d : 3;
    for (std::size_t j = 0; j < n; ++j) {
        const T* row = u + j * d;
        T squares = 0;
        for (std::size_t k = 0; k < gaussianColumns; ++k) squares += row[k] * row[k];
        w[j] = std::exp(squares * T(-0.5));
        if (type == 2) {
            const T c = std::cos(row[3]);
            w[j] *= std::exp(c * c * T(-0.5));
        }
    }
}

// getPointsInRange into `found`, the tree's box built in `bounds`.
template <typename T>
void pointsInRange(const KDTree& tree, const T* low, const T* high, std::vector<float>& bounds,
                   std::vector<std::int32_t>& found)
{
    const std::int32_t d = tree.dimensions();
    // The clamp keeps a negative dimension count from turning into a huge size.
    bounds.resize(std::size_t(std::max(d, 0)) * 2);
    for (std::int32_t j = 0; j < d; ++j) {
        // A double beyond the float range can become infinite in this cast, so the test follows
        // the conversion and not the original value.
        float lo = static_cast<float>(low[j]);
        if (lo == std::numeric_limits<float>::infinity()) {
            lo = std::numeric_limits<float>::max();
            MessageLog(1) << "WARNING in getPointsInRange(): Value truncated to max float";
        } else if (lo == -std::numeric_limits<float>::infinity()) {
            lo = std::numeric_limits<float>::lowest();
            MessageLog(1) << "WARNING in getPointsInRange(): Value truncated to lowest float";
        }
        // Three dimensions fill six floats: low 0, high 0, low 1, high 1, low 2, high 2.
        bounds[2 * j] = lo;
        bounds[2 * j + 1] = static_cast<float>(high[j]);
    }
    tree.rangeQuery(bounds.data(), found);
}

// (sum of w * y) / (sum of w) for query i, w over the samples in its box.
template <typename T>
T regressKernelAtPoint(const RegressionInputs<T>& in, std::size_t i, QueryScratch<T>& scratch)
{
    const std::size_t d = in.d;
    const T* q = in.queries.data() + i * d;
    std::vector<T>& low = scratch.low;
    std::vector<T>& high = scratch.high;
    low.resize(d);
    high.resize(d);
    for (std::size_t k = 0; k < d; ++k) {
        // Query and half-widths are both in Gaussian widths here, as the tree's points are. An
        // offset half-width of 0.6 at scale 0.3 reaches 2 to either side.
        low[k] = q[k] - in.halfWidths[k];
        high[k] = q[k] + in.halfWidths[k];
    }
    std::vector<std::int32_t>& neighbours = scratch.neighbours;
    pointsInRange(*in.tree, low.data(), high.data(), scratch.bounds, neighbours);
    if (neighbours.empty()) {
        // Nothing to weigh: 0 over the weight that stands in for a sum of 0.
        warnLowestWeight();
        return T(0);
    }

    scratch.differences.resize(d * neighbours.size());
    T* delta = scratch.differences.data();
    for (std::size_t j = 0; j < neighbours.size(); ++j) {
        // The tree's index is a row of in.points, so it must count the samples left after the NaN
        // ones were dropped, not the rows of x.
        const T* p = in.points.data() + std::size_t(neighbours[j]) * d;
        for (std::size_t k = 0; k < d; ++k) delta[j * d + k] = q[k] - p[k];
    }
    scratch.weights.resize(neighbours.size());
    T* w = scratch.weights.data();
    kernelWeights(delta, neighbours.size(), d, in.kernelType, w);
    T weighted = 0;
    T total = 0;
    for (std::size_t j = 0; j < neighbours.size(); ++j) {
        weighted += w[j] * in.values[std::size_t(neighbours[j])];
        total += w[j];
    }
    // Weights can underflow to exactly 0: in float, a sample 20 widths away gives exp(-200), which
    // is 0. With finite values the weighted sum is then 0 too, and the substitute makes the result
    // 0 instead of the NaN of 0 / 0.
    if (total == T(0)) {
        total = T(lowestRegressionWeight);
        warnLowestWeight();
    }
    return weighted / total;
}

}  // namespace

// The type is checked before the early return for no rows, so a call with zero rows serves as a
// pure check of type and width; kernelRegression uses it that way.
template <typename T>
RawImage<T> kernelFunction(const RawImage<T>& differences, int type)
{
    const std::size_t n = differences.height();
    const std::size_t d = differences.width();
    if (type == 2 && d < 4) throw Status("kernelFunction() error", "matrix width is < 4");
    if (type != 1 && type != 2) throw Status("Unknown kernel Function.", "");
    RawImage<T> weights(Size{1, n});
    if (n == 0) return weights;
    kernelWeights(differences.data(), n, d, type, weights.data());
    return weights;
}

// Allocates fresh buffers on each call; the regression calls pointsInRange directly to reuse those
// of its task.
template <typename T>
std::vector<std::int32_t> getPointsInRange(const KDTree& tree, const T* low, const T* high)
{
    std::vector<float> bounds;
    std::vector<std::int32_t> found;
    pointsInRange(tree, low, high, bounds, found);
    return found;
}

// The order matters: shapes are checked before data is read, samples are filtered before the tree
// is built, and the tree and all inputs are ready before the first task starts.
template <typename T>
RawImage<T> kernelRegression(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& x, const RawImage<T>& y,
                             const RawImage<T>& scales, const RawImage<T>& z, const RawImage<T>& h, int kernelType,
                             const CalculationParameters<T>&)
{
    if (y.width() != 1) fail("y should be a vertical vector.");
    if (x.height() != y.height()) fail("x and y have different rows.");
    if (x.width() != z.width()) fail("z must have the same number of columns as x.");
    const std::size_t d = x.width();
    const std::size_t n = x.height();
    const std::size_t m = z.height();
    // Only the number of values counts, so a row or a column of d values is accepted.
    if (scales.size().area() != d || h.size().area() != d) fail("scales and h must hold one value per column of x.");
    constexpr std::size_t limit = std::size_t(std::numeric_limits<std::int32_t>::max());
    if (d == 0) fail("x has no columns.");
    // The tree takes 32-bit counts. Testing d and n first bounds both factors, so with a 64-bit
    // size the product cannot wrap before it is compared.
    if (d > limit || n > limit || n * d > limit) fail("too many samples for the search tree.");
    // An unknown kernel type fails here even when no query finds a sample.
    kernelFunction(RawImage<T>(Size{d, 0}), kernelType);

    RegressionInputs<T> in;
    in.d = d;
    in.kernelType = kernelType;
    std::vector<T> inverse(d);
    for (std::size_t k = 0; k < d; ++k) inverse[k] = T(1) / scales.data()[k];

    // Scale the samples, leaving out those a NaN would poison.
    in.points.reserve(n * d);
    in.values.reserve(n);
    std::size_t leftOut = 0;
    const T* px = n ? x.data() : nullptr;
    const T* py = n ? y.data() : nullptr;
    for (std::size_t j = 0; j < n; ++j) {
        bool usable = !std::isnan(py[j]);
        // The test is on the scaled coordinate, so it also catches a 0 multiplied by the infinite
        // inverse of a zero width.
        for (std::size_t k = 0; k < d; ++k) usable = usable && !std::isnan(px[j * d + k] * inverse[k]);
        if (!usable) {
            ++leftOut;
            continue;
        }
        for (std::size_t k = 0; k < d; ++k) in.points.push_back(px[j * d + k] * inverse[k]);
        in.values.push_back(py[j]);
    }
    if (leftOut)
        MessageLog(1) << "WARNING in kernelRegression():" << std::to_string(leftOut) << "samples with NaN left out";
    const std::int32_t usableCount = std::int32_t(in.values.size());

    std::vector<float> treePoints(in.points.begin(), in.points.end());
    // The caller of buildInBlock owns the block. Declared before the tree, it is released after
    // it, and it stays alive through all queries.
    std::unique_ptr<unsigned char[]> block(
        new unsigned char[std::size_t(KDTree::blockSize(usableCount, std::int32_t(d)))]);
    KDTree tree;
    tree.buildInBlock(treePoints.data(), usableCount, std::int32_t(d), block.get());
    // Swapping with a temporary gives the memory back before the queries run; clear() would keep
    // the capacity.
    std::vector<float>().swap(treePoints);

    in.queries.resize(m * d);
    const T* pz = m ? z.data() : nullptr;
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k = 0; k < d; ++k) in.queries[i * d + k] = pz[i * d + k] * inverse[k];
    in.halfWidths.resize(d);
    // Scaled like the coordinates, so that the box keeps its size in the units of x.
    for (std::size_t k = 0; k < d; ++k) in.halfWidths[k] = h.data()[k] * inverse[k];

    in.tree = &tree;

    RawImage<T> result(Size{1, m});
    if (m == 0) return result;
    T* out = result.data();
    // Queries in runs: one task per query spent more on handing out than on searching.
    constexpr std::size_t run = 64;
    // Rounds up so the last partial run is included: 130 queries give 193 / 64 = 3 runs, the third
    // covering queries 128 and 129.
    const std::size_t runs = (m + run - 1) / run;
    delegate->parallelEngine()->runTilesParallel(
        [&in, out, m](const Size& cell, typename IParallelEngine<T>::TileCutter) {
            // One scratch per run: its vectors keep their capacity from query to query, and no
            // other task sees them.
            QueryScratch<T> scratch;
            const std::size_t end = std::min(m, (cell.height + 1) * run);
            // Runs do not overlap, so each result element is written by exactly one task and needs
            // no lock.
            for (std::size_t i = cell.height * run; i < end; ++i) out[i] = regressKernelAtPoint(in, i, scratch);
            return RawImage<T>();
        },
        [](const RawImage<T>&, const Size&) {}, Size{1, runs}, Size{0, 0}, Size{0, 0});
    return result;
}

// Definitions live in this source file, so float and double are the element types other sources
// can link against.
template RawImage<float> kernelFunction(const RawImage<float>&, int);
template RawImage<double> kernelFunction(const RawImage<double>&, int);
template std::vector<std::int32_t> getPointsInRange(const KDTree&, const float*, const float*);
template std::vector<std::int32_t> getPointsInRange(const KDTree&, const double*, const double*);
template RawImage<float> kernelRegression(ICalculationStepsDelegate<float>*, const RawImage<float>&,
                                          const RawImage<float>&, const RawImage<float>&, const RawImage<float>&,
                                          const RawImage<float>&, int, const CalculationParameters<float>&);
template RawImage<double> kernelRegression(ICalculationStepsDelegate<double>*, const RawImage<double>&,
                                           const RawImage<double>&, const RawImage<double>&, const RawImage<double>&,
                                           const RawImage<double>&, int, const CalculationParameters<double>&);
