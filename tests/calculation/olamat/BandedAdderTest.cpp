// Overlapping windows added by many workers at once: every sample is the sum
// of its windows taken in the windows' hand-out order (down the grid's
// columns), whatever order the workers finish in.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "calculation/olamat/BandedAdder.h"

namespace {
using Size = GeneralSize<std::size_t>;

struct Layout {
    Size image, grid, window, step;
    std::int64_t shift;  // windows reach this far above and left of their step
};

// Values from 1e-6 to 1e6 of both signs: sums of three or four of them
// round differently in another order.
std::vector<float> windowValues(const Layout& l, std::size_t seed)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_real_distribution<float> exponent(-6, 6), sign(-1, 1);
    std::vector<float> values(l.window.area());
    for (float& v : values) v = std::pow(10.0f, exponent(random)) * (sign(random) < 0 ? -1.0f : 1.0f);
    return values;
}

std::int64_t leftOf(const Layout& l, const Size& index)
{
    return static_cast<std::int64_t>(index.width * l.step.width) - l.shift;
}
std::int64_t topOf(const Layout& l, const Size& index)
{
    return static_cast<std::int64_t>(index.height * l.step.height) - l.shift;
}

bool skipped(const Size& index)
{
    return (index.width + 2 * index.height) % 5 == 3;
}

// The sums written out: windows in order down the columns, each added into
// the samples it covers.
std::vector<float> inOrder(const Layout& l)
{
    std::vector<float> sums(l.image.area(), 0.0f);
    for (std::size_t column = 0; column < l.grid.width; ++column)
        for (std::size_t row = 0; row < l.grid.height; ++row) {
            const Size index{column, row};
            if (skipped(index)) continue;
            const std::vector<float> values = windowValues(l, l.grid.linearIndex(index));
            for (std::size_t r = 0; r < l.window.height; ++r)
                for (std::size_t c = 0; c < l.window.width; ++c) {
                    const std::int64_t x = leftOf(l, index) + static_cast<std::int64_t>(c);
                    const std::int64_t y = topOf(l, index) + static_cast<std::int64_t>(r);
                    if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(l.image.width) ||
                        y >= static_cast<std::int64_t>(l.image.height))
                        continue;
                    sums[static_cast<std::size_t>(y) * l.image.width + static_cast<std::size_t>(x)] +=
                        values[r * l.window.width + c];
                }
        }
    return sums;
}

// Workers take windows in hand-out order and finish them after random
// delays; skipped windows add nothing, and some windows add their rows in
// two pieces, the lower one first.
std::vector<float> byWorkers(const Layout& l, unsigned workers, unsigned seed)
{
    RawImage<float> result(l.image);
    BandedAdder<float> adder(result, l.grid, [&](const Size& index) {
        return BandedAdder<float>::Rows{topOf(l, index), l.window.height};
    });
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned worker) {
        std::mt19937 random(seed * 131 + worker);
        std::uniform_int_distribution<int> delay(0, 300);
        for (std::size_t k; (k = next++) < l.grid.area();) {
            const Size index{k / l.grid.height, k % l.grid.height};
            const BandedAdder<float>::Finishing finishing(adder, index);
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            if (skipped(index)) continue;
            const std::vector<float> values = windowValues(l, l.grid.linearIndex(index));
            const std::size_t half = (k % 3 == 0) ? l.window.height / 2 : 0;
            adder.add(index, values.data() + half * l.window.width, l.window.width, nullptr, 0, l.window.height - half,
                      l.window.width, leftOf(l, index), topOf(l, index) + static_cast<std::int64_t>(half));
            if (half)
                adder.add(index, values.data(), l.window.width, nullptr, 0, half, l.window.width, leftOf(l, index),
                          topOf(l, index));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work, w);
    for (auto& t : threads) t.join();
    adder.zeroUntouched();
    return std::vector<float>(result.data(), result.data() + l.image.area());
}

TEST(BandedAdderTest, SumsTakeTheWindowsInHandOutOrderOnAnyTiming)
{
    const Layout layouts[] = {
        // Half-overlapping windows, as the deconvolutions add them.
        {{90, 70}, {4, 3}, {36, 36}, {18, 17}, 0},
        // Full convolutions: window + PSF - 1 reaching back by the anchor,
        // past the image's edges; three or more windows per sample.
        {{90, 70}, {5, 4}, {40, 41}, {18, 17}, 9},
    };
    for (const Layout& l : layouts) {
        const std::vector<float> expected = inOrder(l);
        for (unsigned workers : {1u, 6u})
            for (unsigned round = 0; round < 8; ++round) {
                const std::vector<float> got = byWorkers(l, workers, round);
                std::size_t differing = 0;
                for (std::size_t i = 0; i < expected.size(); ++i)
                    differing += std::memcmp(&got[i], &expected[i], sizeof(float)) != 0 ? 1 : 0;
                ASSERT_EQ(differing, 0u) << "grid " << l.grid.width << "x" << l.grid.height << ", " << workers
                                         << " workers, round " << round;
            }
    }
}

TEST(BandedAdderTest, RowsOutsideTheDeclaredOnesAreRefused)
{
    RawImage<float> result(Size{8, 40});
    BandedAdder<float> adder(result, Size{1, 2}, [](const Size& index) {
        return BandedAdder<float>::Rows{static_cast<std::int64_t>(index.height * 20), 20};
    });
    const std::vector<float> values(8 * 20, 1.0f);
    const BandedAdder<float>::Finishing first(adder, Size{0, 0}), second(adder, Size{0, 1});
    // Window 0 declared rows 0..19: rows 32..39 lie in a band it never adds into.
    EXPECT_THROW(adder.add(Size{0, 0}, values.data(), 8, nullptr, 0, 8, 8, 0, 32), std::logic_error);
    adder.add(Size{0, 0}, values.data(), 8, nullptr, 0, 20, 8, 0, 0);
    EXPECT_THROW(adder.add(Size{0, 0}, values.data(), 8, nullptr, 0, 4, 8, 0, 0), std::logic_error);
}

}  // namespace
