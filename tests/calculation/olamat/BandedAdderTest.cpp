// Overlapping windows added by many workers at once: every sample is the sum
// of its windows taken in the adder's hand-out order, whatever order the
// workers finish in; windows handed out one after another add into bands of
// their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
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

BandedAdder<float> adderFor(const Layout& l, RawImage<float>& result)
{
    return BandedAdder<float>(result, l.grid, [&](const Size& index) {
        return BandedAdder<float>::Rows{topOf(l, index), l.window.height};
    });
}

// The sums written out: windows in the given order, each added into the
// samples it covers.
std::vector<float> inOrder(const Layout& l, const std::vector<Size>& order)
{
    std::vector<float> sums(l.image.area(), 0.0f);
    for (const Size& index : order) {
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
    BandedAdder<float> adder = adderFor(l, result);
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned worker) {
        std::mt19937 random(seed * 131 + worker);
        std::uniform_int_distribution<int> delay(0, 300);
        for (std::size_t k; (k = next++) < l.grid.area();) {
            const Size index = adder.windowAt(k);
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

std::vector<Size> handOutOrder(const Layout& l)
{
    RawImage<float> result(l.image);
    const BandedAdder<float> adder = adderFor(l, result);
    std::vector<Size> order;
    for (std::size_t k = 0; k < l.grid.area(); ++k) order.push_back(adder.windowAt(k));
    return order;
}

// The bands of result rows the window adds into, first and last.
std::pair<std::int64_t, std::int64_t> bandsOf(const Layout& l, const Size& index)
{
    const auto band = static_cast<std::int64_t>(banded_adding::bandRows);
    const std::int64_t top = std::max<std::int64_t>(0, topOf(l, index));
    const std::int64_t bottom = std::min<std::int64_t>(static_cast<std::int64_t>(l.image.height),
                                                       topOf(l, index) + static_cast<std::int64_t>(l.window.height));
    return {top / band, (bottom - 1) / band};
}

TEST(BandedAdderTest, SumsTakeTheWindowsInHandOutOrderOnAnyTiming)
{
    const Layout layouts[] = {
        // Half-overlapping windows, as the deconvolutions add them.
        {{90, 70}, {4, 3}, {36, 36}, {18, 17}, 0},
        // Full convolutions: window + PSF - 1 reaching back by the anchor,
        // past the image's edges; three or more windows per sample.
        {{90, 70}, {5, 4}, {40, 41}, {18, 17}, 9},
        // Windows in a column far apart in the hand-out order.
        {{60, 300}, {2, 9}, {40, 60}, {30, 30}, 5},
    };
    for (const Layout& l : layouts) {
        const std::vector<float> expected = inOrder(l, handOutOrder(l));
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

TEST(BandedAdderTest, WindowsHandedOutTogetherAddIntoBandsOfTheirOwn)
{
    struct Case {
        Layout layout;
        std::size_t passes;  // per grid column
    };
    const Case cases[] = {
        // 256 px windows a 128 px step apart plus a 31 px PSF's margins.
        {{{4096, 4096}, {31, 31}, {286, 286}, {128, 128}, 15}, 3},
        // The same windows without margins: two windows apart they meet.
        {{{4096, 4096}, {31, 31}, {256, 256}, {128, 128}, 0}, 2},
        // Windows 16 rows apart in bands of 16 rows: each meets the next
        // seven windows' bands.
        {{{64, 200}, {2, 10}, {64, 120}, {32, 16}, 0}, 8},
        // Windows that do not overlap.
        {{{64, 200}, {2, 5}, {64, 32}, {32, 40}, 0}, 1},
        // One row of windows.
        {{{200, 64}, {5, 1}, {64, 64}, {32, 32}, 0}, 1},
    };
    auto shareBand = [](const Layout& l, const Size& a, const Size& b) {
        const auto [first, last] = bandsOf(l, a);
        const auto [otherFirst, otherLast] = bandsOf(l, b);
        return otherFirst <= last && otherLast >= first;
    };
    for (const Case& c : cases) {
        const Layout& l = c.layout;
        const std::vector<Size> order = handOutOrder(l);
        // Down the columns; in each, rows p, p + passes, p + 2 passes, ...
        std::vector<Size> expected;
        for (std::size_t column = 0; column < l.grid.width; ++column)
            for (std::size_t pass = 0; pass < std::min(c.passes, l.grid.height); ++pass)
                for (std::size_t row = pass; row < l.grid.height; row += c.passes) expected.push_back({column, row});
        ASSERT_EQ(order, expected) << "grid " << l.grid.width << "x" << l.grid.height;
        // No two windows of a pass share a band, and with one pass fewer two would.
        for (std::size_t row = 0; row + c.passes < l.grid.height; ++row)
            EXPECT_FALSE(shareBand(l, Size{0, row}, Size{0, row + c.passes})) << "row " << row;
        if (c.passes > 1) {
            EXPECT_TRUE(shareBand(l, Size{0, 0}, Size{0, c.passes - 1}));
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
