#pragma once
// Adding overlapping window results into one image from many tile workers at
// once, and the small memory helpers that go with it.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "calculation/engines/IPPParallelEngine.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"
#include "platform/HugePages.h"

namespace banded_adding {
// Rows per result lock: tiles of one grid row add into the same rows, each
// holding one band at a time.
constexpr std::size_t bandRows = 16;
constexpr std::size_t cacheLine = 64;
// Rows ahead to prefetch: each tile row lies in another page, where the
// hardware prefetcher starts cold.
constexpr std::size_t prefetchRows = 2;

// std::thread::hardware_concurrency reads sysfs on every call.
inline unsigned hardwareThreadCount()
{
    static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

template <typename T>
void prefetchRow(const T* row, std::size_t count, bool forWriting)
{
    const char* p = reinterpret_cast<const char*>(row);
    const char* end = reinterpret_cast<const char*>(row + count);
    if (forWriting)
        for (; p < end; p += cacheLine) __builtin_prefetch(p, 1);
    else
        for (; p < end; p += cacheLine) __builtin_prefetch(p, 0);
}

}  // namespace banded_adding

// Adds the windows of a grid into the result, one band of rows locked at a
// time. Each band takes its windows' rows in one fixed order, the windows'
// hand-out order (down the grid's columns), whatever order they finish in:
// float sums of overlapping windows then come out the same on every run and
// any worker count. A window waits for its turn in a band only while an
// earlier window that adds there has not finished adding.
// The result is zeroed cell by cell (a band's rows x cellColumns) by the
// first tile that adds into the cell, so the zeros are written into cache
// just before the sums rather than streamed to memory and read back.
template <typename T>
class BandedAdder {
public:
    using Size = GeneralSize<std::size_t>;
    // The result rows [top, top + count) a window adds into.
    struct Rows {
        std::int64_t top = 0;
        std::size_t count = 0;
    };

    // Ends a window's turns in every band it has not finished adding into,
    // however the window ends (skipped, nothing to add, an exception), so
    // later windows never wait for it.
    class Finishing {
    public:
        Finishing(BandedAdder& adder, const Size& index) : adder(adder), index(index) {}
        ~Finishing() { adder.finish(index); }
        Finishing(const Finishing&) = delete;
        Finishing& operator=(const Finishing&) = delete;

    private:
        BandedAdder& adder;
        Size index;
    };

    // Takes the result's pages (first touch, in parallel) without zeroing it.
    // rowsOf(index) gives the rows each window of `grid` adds, all of which
    // it must add (or finish) before a later window may add there.
    template <typename RowsOf>
    BandedAdder(RawImage<T>& result, const Size& grid, RowsOf&& rowsOf)
        : data(result.data()),
          width(result.width()),
          height(result.height()),
          gridHeight(grid.height),
          cellsPerBand((result.width() + cellColumns - 1) / cellColumns),
          locks((result.height() + banded_adding::bandRows - 1) / banded_adding::bandRows),
          zeroed(locks.size() * cellsPerBand, 0),
          turnTaken(locks.size()),
          turns(locks.size(), 0),
          finished(locks.size()),
          firstBand(grid.area() + 1, 0),
          firstSlot(grid.area() + 1, 0)
    {
        using banded_adding::bandRows;
        std::vector<std::size_t> windowsInBand(locks.size(), 0);
        const auto h = static_cast<std::int64_t>(height);
        for (std::size_t order = 0; order < grid.area(); ++order) {
            const Rows rows = rowsOf(Size{order / grid.height, order % grid.height});
            const std::int64_t r0 = std::max<std::int64_t>(0, rows.top);
            const std::int64_t r1 = std::min<std::int64_t>(h, rows.top + static_cast<std::int64_t>(rows.count));
            firstSlot[order + 1] = firstSlot[order];
            if (r0 >= r1) continue;
            const auto b0 = static_cast<std::size_t>(r0) / bandRows, b1 = static_cast<std::size_t>(r1 - 1) / bandRows;
            firstBand[order] = b0;
            for (std::size_t band = b0; band <= b1; ++band) {
                const std::int64_t y0 = std::max<std::int64_t>(r0, static_cast<std::int64_t>(band * bandRows));
                const std::int64_t y1 = std::min<std::int64_t>(r1, static_cast<std::int64_t>((band + 1) * bandRows));
                place.push_back(windowsInBand[band]++);
                rowsLeft.push_back(static_cast<std::size_t>(y1 - y0));
            }
            firstSlot[order + 1] = place.size();
        }
        for (std::size_t band = 0; band < locks.size(); ++band) finished[band].assign(windowsInBand[band], 0);
        touchPages();
    }

    // result[top + r][left + c] += src[r][c] (times weight[r][c] when given),
    // for the rows x columns of src, dropping what falls outside: rows of
    // the window `index`, within those it declared.
    void add(const Size& index, const T* src, std::size_t srcStride, const T* weight, std::size_t weightStride,
             std::size_t rows, std::size_t columns, std::int64_t left, std::int64_t top)
    {
        using namespace banded_adding;
        const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
        const std::int64_t c0 = std::max<std::int64_t>(0, -left);
        const std::int64_t c1 = std::min<std::int64_t>(static_cast<std::int64_t>(columns), w - left);
        const std::int64_t r0 = std::max<std::int64_t>(0, -top);
        const std::int64_t r1 = std::min<std::int64_t>(static_cast<std::int64_t>(rows), h - top);
        if (r0 >= r1) return;
        const bool inside = c0 < c1;
        const auto firstCell = inside ? static_cast<std::size_t>(left + c0) / cellColumns : 1;
        const auto lastCell = inside ? static_cast<std::size_t>(left + c1 - 1) / cellColumns : 0;
        const std::size_t order = orderOf(index);
        for (std::int64_t r = r0; r < r1;) {
            const auto band = static_cast<std::size_t>(top + r) / bandRows;
            const std::int64_t bandEnd =
                std::min<std::int64_t>(r1, static_cast<std::int64_t>((band + 1) * bandRows) - top);
            const std::size_t slot = slotOf(order, band);
            std::unique_lock lock(locks[band]);
            // Only this window changes its rows left.
            if (static_cast<std::size_t>(bandEnd - r) > rowsLeft[slot])
                throw std::logic_error("BandedAdder: a window added rows twice");
            turnTaken[band].wait(lock, [&] { return turns[band] == place[slot]; });
            rowsLeft[slot] -= static_cast<std::size_t>(bandEnd - r);
            for (std::size_t cell = firstCell; cell <= lastCell; ++cell) zeroCell(band, cell);
            for (; r < bandEnd; ++r) {
                if (!inside) continue;
                T* target = data + (top + r) * w + left;
                if (r + static_cast<std::int64_t>(prefetchRows) < r1)
                    prefetchRow(target + static_cast<std::int64_t>(prefetchRows) * w + c0, c1 - c0, true);
                const T* source = src + r * static_cast<std::int64_t>(srcStride);
                if (weight) {
                    const T* wr = weight + r * static_cast<std::int64_t>(weightStride);
                    for (std::int64_t c = c0; c < c1; ++c) target[c] += source[c] * wr[c];
                } else {
                    for (std::int64_t c = c0; c < c1; ++c) target[c] += source[c];
                }
            }
            r = bandEnd;
            if (rowsLeft[slot] == 0) passTurn(band, slot);
        }
    }

    // Ends the window's turns in the bands it has not finished adding into.
    void finish(const Size& index)
    {
        const std::size_t order = orderOf(index);
        for (std::size_t slot = firstSlot[order]; slot < firstSlot[order + 1]; ++slot) {
            const std::size_t band = firstBand[order] + (slot - firstSlot[order]);
            std::lock_guard lock(locks[band]);
            if (rowsLeft[slot] == 0) continue;
            rowsLeft[slot] = 0;
            passTurn(band, slot);
        }
    }

    // Zeroes the cells no tile added into; call after the tiles.
    void zeroUntouched()
    {
        for (std::size_t band = 0; band < locks.size(); ++band) {
            std::lock_guard lock(locks[band]);
            for (std::size_t cell = 0; cell < cellsPerBand; ++cell) zeroCell(band, cell);
        }
    }

private:
    static constexpr std::size_t cellColumns = 128;

    // Windows are handed out down the grid's columns.
    std::size_t orderOf(const Size& index) const { return index.width * gridHeight + index.height; }

    std::size_t slotOf(std::size_t order, std::size_t band) const
    {
        const std::size_t slot = firstSlot[order] + (band - firstBand[order]);
        if (band < firstBand[order] || slot >= firstSlot[order + 1])
            throw std::logic_error("BandedAdder: a window added rows it did not declare");
        return slot;
    }

    // Caller holds the band's lock; the window in `slot` is done there.
    void passTurn(std::size_t band, std::size_t slot)
    {
        std::vector<unsigned char>& done = finished[band];
        done[place[slot]] = 1;
        std::size_t& turn = turns[band];
        const std::size_t before = turn;
        while (turn < done.size() && done[turn]) ++turn;
        if (turn != before) turnTaken[band].notify_all();
    }

    // Caller holds the band's lock.
    void zeroCell(std::size_t band, std::size_t cell)
    {
        using banded_adding::bandRows;
        unsigned char& done = zeroed[band * cellsPerBand + cell];
        if (done) return;
        const std::size_t x0 = cell * cellColumns, x1 = std::min(width, x0 + cellColumns);
        const std::size_t y1 = std::min(height, (band + 1) * bandRows);
        for (std::size_t y = band * bandRows; y < y1; ++y)
            std::fill(data + y * width + x0, data + y * width + x1, T(0));
        done = 1;
    }

    // Writes one element per page in parallel, so fresh pages are faulted in
    // here rather than one by one inside the band locks; recycled pages cost
    // a cache line each. Inline on a tile worker or for small images.
    void touchPages()
    {
        using namespace banded_adding;
        const std::size_t total = width * height;
        if (total == 0) return;
        adviseHugePages(data, total * sizeof(T));
        constexpr std::size_t page = 4096 / sizeof(T);
        auto touch = [this, total](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; i += page) data[i] = T(0);
        };
        const unsigned threads = hardwareThreadCount();
        if (total < (std::size_t(1) << 20) || threads == 1 || onTileWorker()) return touch(0, total);
        const std::size_t chunk = (total / threads + page - 1) / page * page;
        std::vector<std::thread> touching;
        std::size_t begin = 0;
        try {
            for (unsigned t = 1; t < threads && begin + chunk < total; ++t, begin += chunk)
                touching.emplace_back(touch, begin, begin + chunk);
        } catch (...) {
            // Fewer threads only: the rest is touched here.
        }
        touch(begin, total);
        for (auto& thread : touching) thread.join();
    }

    T* data;
    std::size_t width, height, gridHeight, cellsPerBand;
    // One per band of bandRows result rows; each guards those rows and the
    // band's entries in `zeroed`, `turns`, `finished` and its windows'
    // `rowsLeft`.
    std::vector<std::mutex> locks;
    // Per band and cell: whether the cell has been zeroed.
    std::vector<unsigned char> zeroed;
    std::vector<std::condition_variable> turnTaken;
    // Per band: the place (among the windows adding there, in order) of the
    // window whose turn it is, and which of them are done.
    std::vector<std::size_t> turns;
    std::vector<std::vector<unsigned char>> finished;
    // Per window in order: its first band and its first slot; the window's
    // slots, one per band from its first, give its place in the band and the
    // rows it has yet to add there.
    std::vector<std::size_t> firstBand, firstSlot, place, rowsLeft;
};
