#include <gtest/gtest.h>

#include <type_traits>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "calculation/engines/IPPSolveEngine.h"
#include "calculation/engines/SolveTableReader.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

template <typename T>
RawImage<T> row(const std::vector<double>& values)
{
    RawImage<T> image(Size{values.size(), 1});
    for (std::size_t i = 0; i < values.size(); ++i) image.data()[i] = static_cast<T>(values[i]);
    return image;
}

// n values from -halfWidth to +halfWidth; the middle one is exactly 0 for odd n.
template <typename T>
RawImage<T> symmetricGrid(std::size_t n, double halfWidth)
{
    std::vector<double> values(n);
    const double mid = (n - 1) / 2.0;
    for (std::size_t i = 0; i < n; ++i) values[i] = (static_cast<double>(i) - mid) * halfWidth / mid;
    return row<T>(values);
}

double energy(double w, double v, double alpha, double beta)
{
    return std::pow(std::fabs(w), alpha) + beta / 2 * (w - v) * (w - v);
}

// Global minimiser of the energy: a coarse scan between min(0, v) and
// max(0, v) (where every minimiser lies), refined around the best point.
double bruteForceMinimiser(double v, double alpha, double beta)
{
    double lo = std::min(0.0, v), hi = std::max(0.0, v);
    double best = 0.0;
    for (int pass = 0; pass < 3 && hi > lo; ++pass) {
        const int steps = 2000;
        const double h = (hi - lo) / steps;
        double bestEnergy = std::numeric_limits<double>::infinity();
        for (int i = 0; i <= steps; ++i) {
            const double w = lo + i * h;
            const double e = energy(w, v, alpha, beta);
            if (e < bestEnergy) bestEnergy = e, best = w;
        }
        lo = std::max(lo, best - 2 * h);
        hi = std::min(hi, best + 2 * h);
    }
    return best;
}

// The Newton iteration from w = v in double: whether four steps have reached
// the stationary point that many steps reach.
bool newtonConverges(double v, double alpha, double beta)
{
    auto step = [&](double w) {
        const double p = std::pow(std::fabs(w), alpha - 2);
        return w - (alpha * w * p + beta * (w - v)) / (alpha * (alpha - 1) * p + beta);
    };
    double w4 = v;
    for (int i = 0; i < 4; ++i) w4 = step(w4);
    double wMany = w4;
    for (int i = 0; i < 200; ++i) wMany = step(wMany);
    return std::isfinite(w4) && std::isfinite(wMany) && std::fabs(w4 - wMany) < 1e-4 * std::max(1.0, std::fabs(v));
}

// The lookup table's interpolation error on its knot spacing, far above
// rounding: a property of the method, not of the element type's precision.
template <typename T>
constexpr double interpolationError = std::is_same_v<T, float> ? 2e-3 : 1e-4;

template <typename T>
class SolveEngineTest : public ::testing::Test {
protected:
    IPPSolveEngine<T> engine;
    const double tol = interpolationError<T>;
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SolveEngineTest, Types);

TYPED_TEST(SolveEngineTest, TableAgreesWithBruteForceMinimisationWhereNewtonConverges)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(161, 8.0), {}, {}, {}};
    const RawImage<T>& grid = record.grid;
    int compared = 0;
    for (double alpha : {2.0 / 3.0, 0.5, 0.8}) {
        for (double beta : {0.5, 2.0, 8.0, 64.0}) {
            RawImage<T> w = this->engine.solveByLookupTable(grid, T(beta), T(alpha), record);
            for (std::size_t i = 0; i < grid.width(); ++i) {
                const double v = grid.data()[i];
                if (!newtonConverges(v, alpha, beta)) continue;
                const double reference = bruteForceMinimiser(v, alpha, beta);
                const double got = w.data()[i];
                const double scale = 1 + std::fabs(energy(reference, v, alpha, beta));
                // The chosen value is never worse than the true minimum ...
                EXPECT_LE(energy(got, v, alpha, beta), energy(reference, v, alpha, beta) + this->tol * scale)
                    << "alpha " << alpha << " beta " << beta << " v " << v;
                // ... and is the same point unless 0 and the Newton point nearly tie.
                const double gap = std::fabs(energy(0, v, alpha, beta) - energy(reference, v, alpha, beta));
                if (gap > 10 * this->tol * scale) {
                    EXPECT_NEAR(got, reference, 10 * this->tol * std::max(1.0, std::fabs(v)))
                        << "alpha " << alpha << " beta " << beta << " v " << v;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 500);
    EXPECT_EQ(record.tables.size(), 12u);
}

TYPED_TEST(SolveEngineTest, ZeroMapsToZeroAndSmallValuesToExactlyZero)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(201, 10.0), {}, {}, {}};
    RawImage<T> v = row<T>({0.0, 0.01, -0.03, 0.149});
    RawImage<T> w = this->engine.solveByLookupTable(v, T(2), T(2.0 / 3.0), record);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(w.data()[i], T(0)) << i;
    RawImage<T> newton = this->engine.solveByNewton(v, T(2), record.grid);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(newton.data()[i], T(0)) << i;
}

TYPED_TEST(SolveEngineTest, InterpolatesLinearlyBetweenKnotsAndExtrapolatesTheEndSegments)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(41, 4.0), {}, {}, {}};
    const T alpha = T(0.5), beta = T(4);
    RawImage<T> knots = this->engine.solveByLookupTable(record.grid, beta, alpha, record);
    const T* table = record.tables[0].data();
    for (std::size_t i = 0; i < 41; ++i) EXPECT_NEAR(knots.data()[i], table[i], this->tol) << i;

    // Naive reference: find the segment by search, extend the end segments.
    auto reference = [&](double x) {
        const double g0 = -4.0, h = 0.2;
        int k = static_cast<int>(std::floor((x - g0) / h));
        k = std::max(0, std::min(39, k));
        const double f = (x - (g0 + k * h)) / h;
        return table[k] + f * (table[k + 1] - table[k]);
    };
    const std::vector<double> queries{-3.93, -1.01, 0.55, 2.5, 3.99, -4.7, 5.3, 50.0, -50.0};
    RawImage<T> w = this->engine.solveByLookupTable(row<T>(queries), beta, alpha, record);
    for (std::size_t i = 0; i < queries.size(); ++i)
        EXPECT_NEAR(w.data()[i], reference(queries[i]), this->tol * std::max(1.0, std::fabs(queries[i]))) << queries[i];
    EXPECT_EQ(record.tables.size(), 1u);
}

TYPED_TEST(SolveEngineTest, LargeValuesGiveAboutThemselvesNotTheGridEnd)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(101, 10.0), {}, {}, {}};
    const std::vector<double> queries{1e3, -1e3, 1e4};
    RawImage<T> w = this->engine.solveByLookupTable(row<T>(queries), T(16), T(2.0 / 3.0), record);
    for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_NEAR(w.data()[i] / queries[i], 1.0, 0.01) << queries[i];
}

TYPED_TEST(SolveEngineTest, TablesAreKeptPerAlphaAndBeta)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(21, 2.0), {}, {}, {}};
    RawImage<T> v = row<T>({1.0, -0.5});
    RawImage<T> first = this->engine.solveByLookupTable(v, T(3), T(0.5), record);
    RawImage<T> again = this->engine.solveByLookupTable(v, T(3), T(0.5), record);
    EXPECT_EQ(record.tables.size(), 1u);
    EXPECT_EQ(first.data()[0], again.data()[0]);
    EXPECT_EQ(first.data()[1], again.data()[1]);
    this->engine.solveByLookupTable(v, T(4), T(0.5), record);
    this->engine.solveByLookupTable(v, T(3), T(0.8), record);
    ASSERT_EQ(record.tables.size(), 3u);
    EXPECT_EQ(record.alphas, (std::vector<T>{T(0.5), T(0.5), T(0.8)}));
    EXPECT_EQ(record.betas, (std::vector<T>{T(3), T(4), T(3)}));
    for (const auto& table : record.tables) EXPECT_EQ(table.size(), Size(21, 1));
    // The found table is the one used: editing it changes the answer.
    record.tables[1].data()[15] = T(100);  // knot g = 1.0
    EXPECT_NEAR(this->engine.solveByLookupTable(row<T>({1.0}), T(4), T(0.5), record).data()[0], 100, 1e-3);
}

// Tables built once are served again to later records (other calls, other
// engines), but only for the same knots, alpha and beta, and as copies: a
// record's holder may write into its tables.
TYPED_TEST(SolveEngineTest, BuiltTablesServeLaterRecordsOnlyForTheirOwnKnotsAlphaAndBeta)
{
    using T = TypeParam;
    auto copied = [](const RawImage<T>& t) { return std::vector<T>(t.data(), t.data() + t.size().area()); };
    auto tableOf = [&](const RawImage<T>& grid, double beta, double alpha) {
        SolveLookupTable<T> record{grid, {}, {}, {}};
        IPPSolveEngine<T> engine;
        return copied(engine.lookupTable(T(beta), T(alpha), record));
    };
    // Knots no other test uses, so each first request below is built here.
    const RawImage<T> knots = symmetricGrid<T>(37, 3.3);
    RawImage<T> shifted = symmetricGrid<T>(37, 3.3);
    for (std::size_t i = 0; i < 37; ++i) shifted.data()[i] += T(0.05);
    const std::vector<T> shiftedFirst = tableOf(shifted, 5.5, 0.55);
    const std::vector<T> first = tableOf(knots, 5.5, 0.55);
    const std::vector<T> otherBeta = tableOf(knots, 6.5, 0.55);
    const std::vector<T> otherAlpha = tableOf(knots, 5.5, 0.65);
    EXPECT_NE(first, shiftedFirst);
    EXPECT_NE(first, otherBeta);
    EXPECT_NE(first, otherAlpha);

    // A holder writes into its record's table; the next record is unharmed.
    SolveLookupTable<T> record{knots, {}, {}, {}};
    this->engine.lookupTable(T(5.5), T(0.55), record);
    ASSERT_EQ(record.tables.size(), 1u);
    EXPECT_EQ(copied(record.tables[0]), first);
    for (std::size_t i = 0; i < 37; ++i) record.tables[0].data()[i] = T(100);
    EXPECT_EQ(tableOf(knots, 5.5, 0.55), first);
    EXPECT_EQ(tableOf(shifted, 5.5, 0.55), shiftedFirst);
    EXPECT_EQ(tableOf(knots, 6.5, 0.55), otherBeta);
    EXPECT_EQ(tableOf(knots, 5.5, 0.65), otherAlpha);
}

// A table handed out by lookupTable and read by SolveTableReader gives what
// solveByLookupTable gives, from the same record entry; a large table (built
// in chunks on the OpenMP team) holds at every knot what a small one holds.
TYPED_TEST(SolveEngineTest, ReadersOfAHandedOutTableAgreeWithTheEngine)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(100001, 10.0), {}, {}, {}};
    const RawImage<T> table = this->engine.lookupTable(T(8), T(2.0 / 3.0), record);
    ASSERT_EQ(record.tables.size(), 1u);
    ASSERT_EQ(table.size(), Size(100001, 1));

    const RawImage<T> v =
        row<T>({-12.0, -10.0, -3.21, -0.0071, 0.0, 1e-5, 0.5, 2.75, 9.99995, 10.0, 31.0, std::nan("")});
    const RawImage<T> expected = this->engine.solveByLookupTable(v, T(8), T(2.0 / 3.0), record);
    EXPECT_EQ(record.tables.size(), 1u);
    std::vector<T> read(v.size().area());
    SolveTableReader<T>(record.grid, table)(v.data(), read.data(), read.size());
    for (std::size_t i = 0; i + 1 < read.size(); ++i) EXPECT_EQ(read[i], expected.data()[i]) << v.data()[i];
    EXPECT_TRUE(std::isnan(read.back()));

    // Each entry depends on its own knot only: a small table over the knots
    // around every 4096th (where chunks of a parallel build meet) must
    // hold the same values.
    std::vector<std::size_t> picked;
    for (std::size_t k = 0; k < 100001; k += 4096)
        for (std::size_t i = k == 0 ? k : k - 1; i <= k + 1; ++i) picked.push_back(i);
    picked.push_back(100000);
    RawImage<T> knots(Size{picked.size(), 1});
    for (std::size_t i = 0; i < picked.size(); ++i) knots.data()[i] = record.grid.data()[picked[i]];
    SolveLookupTable<T> small{knots, {}, {}, {}};
    const RawImage<T> few = this->engine.lookupTable(T(8), T(2.0 / 3.0), small);
    for (std::size_t i = 0; i < picked.size(); ++i) EXPECT_EQ(few.data()[i], table.data()[picked[i]]) << picked[i];
}

TYPED_TEST(SolveEngineTest, NanKeysNeverMatch)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(11, 1.0), {}, {}, {}};
    const T nan = std::numeric_limits<T>::quiet_NaN();
    RawImage<T> v = row<T>({0.5});
    this->engine.solveByLookupTable(v, T(1), nan, record);
    this->engine.solveByLookupTable(v, T(1), nan, record);
    this->engine.solveByLookupTable(v, nan, T(0.5), record);
    EXPECT_EQ(record.tables.size(), 3u);
}

TYPED_TEST(SolveEngineTest, NewtonFormMatchesTheGeneralTwoThirdsTableAndStoresNothing)
{
    using T = TypeParam;
    RawImage<T> grid = symmetricGrid<T>(121, 6.0);
    SolveLookupTable<T> record{grid, {}, {}, {}};
    RawImage<T> v = row<T>({-5.5, -2.2, -0.4, 0.0, 0.3, 1.7, 4.9, 9.0});
    for (double beta : {1.0, 8.0}) {
        RawImage<T> general = this->engine.solveByLookupTable(v, T(beta), T(2) / T(3), record);
        RawImage<T> newton = this->engine.solveByNewton(v, T(beta), grid);
        RawImage<T> newtonAgain = this->engine.solveByNewton(v, T(beta), grid);
        for (std::size_t i = 0; i < v.width(); ++i) {
            EXPECT_NEAR(newton.data()[i], general.data()[i], this->tol) << i;
            EXPECT_EQ(newton.data()[i], newtonAgain.data()[i]);
        }
    }
    EXPECT_EQ(record.tables.size(), 2u);
}

TYPED_TEST(SolveEngineTest, ResultKeepsTheShapeOfV)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(11, 1.0), {}, {}, {}};
    for (Size size : {Size{3, 4}, Size{1, 1}, Size{1, 5}, Size{0, 0}, Size{4, 0}}) {
        RawImage<T> v(size, T(0.25));
        RawImage<T> w = this->engine.solveByLookupTable(v, T(2), T(0.5), record);
        EXPECT_EQ(w.size(), size);
        RawImage<T> n = this->engine.solveByNewton(v, T(2), record.grid);
        EXPECT_EQ(n.size(), size);
    }
}

TYPED_TEST(SolveEngineTest, NanValueStaysNan)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(11, 1.0), {}, {}, {}};
    RawImage<T> w = this->engine.solveByLookupTable(row<T>({std::nan("")}), T(2), T(0.5), record);
    EXPECT_TRUE(std::isnan(w.data()[0]));
}

TYPED_TEST(SolveEngineTest, GridOfFewerThanTwoValuesFailsAfterAppending)
{
    using T = TypeParam;
    const char* message =
        sizeof(T) == sizeof(float) ? "dfsNewTask1D returned an error" : "dfdNewTask1D returned an error";
    RawImage<T> v = row<T>({0.5});
    for (RawImage<T> grid : {RawImage<T>(), row<T>({1.0})}) {
        SolveLookupTable<T> record{grid, {}, {}, {}};
        EXPECT_STATUS(this->engine.solveByLookupTable(v, T(1), T(0.5), record),
                      "Error occurred when computing interpolation", message, -1004);
        EXPECT_EQ(record.tables.size(), 1u);
        EXPECT_STATUS(this->engine.solveByNewton(v, T(1), grid), "Error occurred when computing interpolation", message,
                      -1004);
    }
    // The lock is released on the way out: the engine still answers.
    SolveLookupTable<T> good{symmetricGrid<T>(11, 1.0), {}, {}, {}};
    EXPECT_NO_THROW(this->engine.solveByLookupTable(v, T(1), T(0.5), good));
}

TYPED_TEST(SolveEngineTest, GridThatDoesNotAscendIsRefused)
{
    using T = TypeParam;
    const char* message =
        sizeof(T) == sizeof(float) ? "dfsNewTask1D returned an error" : "dfdNewTask1D returned an error";
    for (RawImage<T> grid : {row<T>({1.0, 1.0}), row<T>({2.0, 1.0, 0.0})}) {
        EXPECT_STATUS(this->engine.solveByNewton(row<T>({0.5}), T(1), grid),
                      "Error occurred when computing interpolation", message, -1005);
    }
}

TYPED_TEST(SolveEngineTest, ConcurrentCallsOnOneRecordBuildEachTableOnce)
{
    using T = TypeParam;
    SolveLookupTable<T> record{symmetricGrid<T>(51, 5.0), {}, {}, {}};
    RawImage<T> v = row<T>({1.0, 2.0, 3.0});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) this->engine.solveByLookupTable(v, T(1 + (i + t) % 3), T(0.5), record);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(record.tables.size(), 3u);
}

// In float the last segment's index, n - 2, rounds up for n past 2^24 and
// read one knot past the table's end (AddressSanitizer shows it).
TEST(SolveEngineLongTableTest, LastSegmentOfAFloatTableLongerThan2To24StaysInside)
{
    const std::size_t n = (std::size_t(1) << 24) + 5;  // n - 2 rounds up to n - 1 in float
    RawImage<float> grid(GeneralSize<std::size_t>{n, 1}, 0.0f);
    grid.data()[n - 1] = static_cast<float>(n - 1);
    RawImage<float> table(GeneralSize<std::size_t>{n, 1}, 0.0f);
    table.data()[n - 2] = 1.0f;
    table.data()[n - 1] = 2.0f;
    SolveLookupTable<float> record{grid, {0.5f}, {2.0f}, {table}};
    IPPSolveEngine<float> engine;
    const RawImage<float> w = engine.solveByLookupTable(row<float>({static_cast<float>(n - 1)}), 2.0f, 0.5f, record);
    // Float cannot place the value between the last two knots more finely.
    EXPECT_GE(w.data()[0], 1.0f);
    EXPECT_LE(w.data()[0], 2.0f);
}

}  // namespace
