#include "calculation/olamat/LookupTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "calculation/engines/IPPSolveEngine.h"

namespace {

// min over w of |w|^alpha + beta/2 (w - v)^2 by a dense scan between 0 and v
// (the minimiser lies there), refined by golden sections; w = 0 is a candidate.
double energy(double w, double v, double alpha, double beta)
{
    return std::pow(std::fabs(w), alpha) + 0.5 * beta * (w - v) * (w - v);
}

double bruteForceMinimiser(double v, double alpha, double beta)
{
    const int n = 4000;
    double best = 0, bestE = energy(0, v, alpha, beta);
    for (int i = 1; i <= n; ++i) {
        const double w = v * i / n;
        const double e = energy(w, v, alpha, beta);
        if (e < bestE) bestE = e, best = w;
    }
    if (best == 0) return 0;
    double a = best - std::fabs(v) / n, b = best + std::fabs(v) / n;
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 100; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (energy(c, v, alpha, beta) < energy(d, v, alpha, beta))
            b = d;
        else
            a = c;
    }
    const double w = (a + b) / 2;
    return energy(w, v, alpha, beta) < bestE ? w : best;
}

template <typename T>
class LookupTableTest : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LookupTableTest, Precisions);

TYPED_TEST(LookupTableTest, SamplesFromMinusTenToTen)
{
    using T = TypeParam;
    const SolveLookupTable<T> table = fastDeconvolutionLookupTable<T>();
    ASSERT_EQ(table.grid.size(), (GeneralSize<std::size_t>{200001, 1}));
    EXPECT_NEAR(table.grid.data()[0], -10.0, 1e-6);
    EXPECT_NEAR(table.grid.data()[100000], 0.0, 1e-5);
    EXPECT_NEAR(table.grid.data()[200000], 10.0, 1e-4);
    EXPECT_TRUE(table.tables.empty());
}

// The table read back by the solve engine agrees with a brute-force minimisation
// of the subproblem at random points, for the fast deconvolution's six betas.
TYPED_TEST(LookupTableTest, AgreesWithBruteForceMinimisation)
{
    using T = TypeParam;
    IPPSolveEngine<T> solve;
    SolveLookupTable<T> table = fastDeconvolutionLookupTable<T>();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-9.5, 9.5);
    const double tolerance = sizeof(T) == sizeof(float) ? 2e-3 : 1e-4;
    for (double alpha : {0.5, 2.0 / 3.0, 0.8}) {
        T beta = T(1);
        while (beta < T(256)) {
            RawImage<T> v(GeneralSize<std::size_t>{20, 1});
            for (int i = 0; i < 20; ++i) v.data()[i] = static_cast<T>(value(random));
            const RawImage<T> w = solve.solveByLookupTable(v, beta, static_cast<T>(alpha), table);
            for (int i = 0; i < 20; ++i) {
                const double vi = v.data()[i];
                const double expected = bruteForceMinimiser(vi, alpha, beta);
                const double got = w.data()[i];
                // Next to the jump from 0 to the non-zero branch the two
                // branches cost the same; compare energies there.
                const double excess = energy(got, vi, alpha, beta) - energy(expected, vi, alpha, beta);
                EXPECT_LE(excess, tolerance) << "alpha " << alpha << " beta " << beta << " v " << vi;
                if (std::fabs(got - expected) > tolerance)
                    EXPECT_LE(excess, 1e-6) << "alpha " << alpha << " beta " << beta << " v " << vi << " w " << got
                                            << " expected " << expected;
            }
            beta = beta * static_cast<T>(2.0 * std::sqrt(2.0));
        }
    }
    EXPECT_EQ(table.tables.size(), 18u);
}
}  // namespace
