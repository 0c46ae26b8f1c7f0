#pragma once
// Adding overlapping window results into one image from many tile workers at
// once, and the small memory helpers that go with it.

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "calculation/engines/IPPParallelEngine.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"
#include "platform/Forking.h"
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
// hand-out order (windowAt), whatever order they finish in: float sums of
// overlapping windows then come out the same on every run and any worker
// count. A window whose turn in a band has not come leaves its rows there
// with the adder, which adds them when the turn reaches it.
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
    // it must add (or finish) before a later window's rows there are added.
    template <typename RowsOf>
    BandedAdder(RawImage<T>& result, const Size& grid, RowsOf&& rowsOf)
        : data(result.data()),
          width(result.width()),
          height(result.height()),
          grid(grid),
          cellsPerBand((result.width() + cellColumns - 1) / cellColumns),
          locks((result.height() + banded_adding::bandRows - 1) / banded_adding::bandRows),
          zeroed(locks.size() * cellsPerBand, 0),
          turns(locks.size(), 0),
          bandSlots(locks.size()),
          firstBand(grid.area() + 1, 0),
          firstSlot(grid.area() + 1, 0)
    {
        using banded_adding::bandRows;
        planHandOut(rowsOf);
        std::vector<std::size_t> windowsInBand(locks.size(), 0);
        for (std::size_t order = 0; order < grid.area(); ++order) {
            const auto [r0, r1] = clippedRows(rowsOf(windowAt(order)));
            firstSlot[order + 1] = firstSlot[order];
            if (r0 >= r1) continue;
            const auto b0 = static_cast<std::size_t>(r0) / bandRows, b1 = static_cast<std::size_t>(r1 - 1) / bandRows;
            firstBand[order] = b0;
            for (std::size_t band = b0; band <= b1; ++band) {
                const std::int64_t y0 = std::max<std::int64_t>(r0, static_cast<std::int64_t>(band * bandRows));
                const std::int64_t y1 = std::min<std::int64_t>(r1, static_cast<std::int64_t>((band + 1) * bandRows));
                bandSlots[band].push_back(place.size());
                place.push_back(windowsInBand[band]++);
                rowsLeft.push_back(static_cast<std::size_t>(y1 - y0));
            }
            firstSlot[order + 1] = place.size();
        }
        pending.resize(place.size());
        touchPages(grid.area() <= 1);
    }

    // The window handed out k-th, for k from 0 to the grid's area.
    const Size& windowAt(std::size_t k) const { return handOut.at(k); }

    // result[top + r][left + c] += src[r][c] (times weight[r][c] when given),
    // for the rows x columns of src, dropping what falls outside: rows of
    // the window `index`, within those it declared. Rows of a band whose
    // turn has not come are kept, and added by the window that passes the
    // turn on; no window waits for another.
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
        const auto count = inside ? static_cast<std::size_t>(c1 - c0) : 0;
        const std::size_t order = orderOf(index);
        for (std::int64_t r = r0; r < r1;) {
            const auto band = static_cast<std::size_t>(top + r) / bandRows;
            const std::int64_t bandEnd =
                std::min<std::int64_t>(r1, static_cast<std::int64_t>((band + 1) * bandRows) - top);
            const std::size_t slot = slotOf(order, band);
            std::lock_guard lock(locks[band]);
            if (static_cast<std::size_t>(bandEnd - r) > rowsLeft[slot])
                throw std::logic_error("BandedAdder: a window added rows twice");
            rowsLeft[slot] -= static_cast<std::size_t>(bandEnd - r);
            const bool turn = turns[band] == place[slot];
            if (turn && inside) zeroCells(band, left + c0, count);
            for (; r < bandEnd && inside; ++r) {
                const T* source = src + r * static_cast<std::int64_t>(srcStride) + c0;
                const T* wr = weight ? weight + r * static_cast<std::int64_t>(weightStride) + c0 : nullptr;
                if (turn) {
                    T* target = data + (top + r) * w + left + c0;
                    if (r + static_cast<std::int64_t>(prefetchRows) < r1)
                        prefetchRow(target + static_cast<std::int64_t>(prefetchRows) * w, count, true);
                    addRow(target, source, wr, count);
                } else {
                    Pending& kept = pending[slot];
                    kept.rows.push_back({top + r, left + c0, count, kept.values.size(), wr != nullptr});
                    kept.values.insert(kept.values.end(), source, source + count);
                    if (wr) kept.values.insert(kept.values.end(), wr, wr + count);
                }
            }
            r = bandEnd;
            if (turn && rowsLeft[slot] == 0) passTurn(band);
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
            if (turns[band] == place[slot]) passTurn(band);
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

    // The result rows [first, end) of `rows`: empty where it lies outside.
    std::pair<std::int64_t, std::int64_t> clippedRows(const Rows& rows) const
    {
        const auto h = static_cast<std::int64_t>(height);
        return {std::max<std::int64_t>(0, rows.top),
                std::min<std::int64_t>(h, rows.top + static_cast<std::int64_t>(rows.count))};
    }

    std::size_t orderOf(const Size& index) const { return orderOfWindow.at(grid.linearIndex(index)); }

    // Down the grid's columns, each column in passes: rows p, p + m, p + 2m,
    // ... for p = 0 .. m - 1, with m the least spacing at which the rows of
    // two windows share no band (the first column's rows stand for all).
    // Windows that run at once then add into bands of their own, without
    // keeping rows for a later turn, and the next pass adds into rows the
    // last one has just left in cache.
    template <typename RowsOf>
    void planHandOut(RowsOf& rowsOf)
    {
        const auto band = static_cast<std::int64_t>(banded_adding::bandRows);
        std::vector<std::pair<std::int64_t, std::int64_t>> bands(grid.height, {0, -1});
        for (std::size_t row = 0; row < grid.height && grid.width > 0; ++row) {
            const auto [r0, r1] = clippedRows(rowsOf(Size{0, row}));
            if (r0 < r1) bands[row] = {r0 / band, (r1 - 1) / band};
        }
        std::size_t spacing = 1;
        for (std::size_t row = 0; row < grid.height; ++row)
            for (std::size_t d = spacing; row + d < grid.height; ++d) {
                const auto& [first, last] = bands[row];
                const auto& [otherFirst, otherLast] = bands[row + d];
                if (first > last || otherFirst > otherLast || otherFirst > last || otherLast < first) break;
                spacing = d + 1;
            }
        handOut.reserve(grid.area());
        for (std::size_t column = 0; column < grid.width; ++column)
            for (std::size_t pass = 0; pass < std::min(spacing, grid.height); ++pass)
                for (std::size_t row = pass; row < grid.height; row += spacing) handOut.push_back({column, row});
        orderOfWindow.assign(grid.area(), 0);
        for (std::size_t order = 0; order < handOut.size(); ++order)
            orderOfWindow[grid.linearIndex(handOut[order])] = order;
    }

    std::size_t slotOf(std::size_t order, std::size_t band) const
    {
        const std::size_t slot = firstSlot[order] + (band - firstBand[order]);
        if (band < firstBand[order] || slot >= firstSlot[order + 1])
            throw std::logic_error("BandedAdder: a window added rows it did not declare");
        return slot;
    }

    // Caller holds the band's lock. The window whose turn it is has all its
    // rows there added: the turn moves on, adding what the next windows kept,
    // up to one that still has rows to come.
    void passTurn(std::size_t band)
    {
        std::size_t& turn = turns[band];
        const std::vector<std::size_t>& slots = bandSlots[band];
        for (++turn; turn < slots.size(); ++turn) {
            const std::size_t next = slots[turn];
            Pending& kept = pending[next];
            for (const PendingRow& row : kept.rows) {
                zeroCells(band, row.x, row.count);
                const T* values = kept.values.data() + row.offset;
                addRow(data + static_cast<std::size_t>(row.y) * width + static_cast<std::size_t>(row.x), values,
                       row.weighted ? values + row.count : nullptr, row.count);
            }
            kept = Pending{};
            if (rowsLeft[next] != 0) break;
        }
    }

    // The one add loop, for rows added at once and rows kept, so both round alike.
    static void addRow(T* target, const T* source, const T* weight, std::size_t count)
    {
        if (weight)
            for (std::size_t c = 0; c < count; ++c) target[c] += source[c] * weight[c];
        else
            for (std::size_t c = 0; c < count; ++c) target[c] += source[c];
    }

    // Caller holds the band's lock.
    void zeroCells(std::size_t band, std::int64_t x, std::size_t count)
    {
        const auto first = static_cast<std::size_t>(x) / cellColumns;
        const auto last = (static_cast<std::size_t>(x) + count - 1) / cellColumns;
        for (std::size_t cell = first; cell <= last; ++cell) zeroCell(band, cell);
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
    // a cache line each. Inline on a tile worker or for small images. A
    // single window's product runs on the OpenMP team: its threads are up
    // already, where starting threads costs about a millisecond, more than
    // the touching. Tile workers would share the cores with a team still
    // spinning after its loop, so a grid's are started here as before.
    void touchPages(bool singleWindow)
    {
        using namespace banded_adding;
        const std::size_t total = width * height;
        if (total == 0) return;
        adviseHugePages(data, total * sizeof(T));
        constexpr std::size_t page = 4096 / sizeof(T);
        auto touch = [this, total](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; i += page) data[i] = T(0);
        };
        if (total < (std::size_t(1) << 20) || onTileWorker()) return touch(0, total);
        if (singleWindow) {
            const std::size_t pages = (total + page - 1) / page;
            const auto team = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
            forBlocks(static_cast<int>(std::min(team, pages)), pages,
                      [&](std::size_t first, std::size_t end) { touch(first * page, std::min(total, end * page)); });
            return;
        }
        const unsigned threads = hardwareThreadCount();
        if (threads == 1) return touch(0, total);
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
    std::size_t width, height;
    Size grid;
    std::size_t cellsPerBand;
    // The windows in hand-out order, and each window's place in it.
    std::vector<Size> handOut;
    std::vector<std::size_t> orderOfWindow;
    // One per band of bandRows result rows; each guards those rows and the
    // band's entries in `zeroed`, `turns` and its windows' slots.
    std::vector<std::mutex> locks;
    // Per band and cell: whether the cell has been zeroed.
    std::vector<unsigned char> zeroed;
    // Per band: the place (among the windows adding there, in order) of the
    // window whose turn it is, and the windows' slots in that order.
    std::vector<std::size_t> turns;
    std::vector<std::vector<std::size_t>> bandSlots;
    // Per window in order: its first band and its first slot; the window's
    // slots, one per band from its first, give its place in the band, the
    // rows it has yet to add there and the rows it kept for its turn.
    std::vector<std::size_t> firstBand, firstSlot, place, rowsLeft;
    struct PendingRow {
        std::int64_t y, x;
        std::size_t count, offset;
        bool weighted;  // the weights follow the values
    };
    struct Pending {
        std::vector<PendingRow> rows;
        std::vector<T> values;
    };
    std::vector<Pending> pending;
};
