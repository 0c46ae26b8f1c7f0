#pragma once
// Whole-image element loops are split over the OpenMP team; window-sized ones
// stay on the calling thread, where tile workers run many at a time. Each
// element is computed alike either way, so results do not change.

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>

// From 2^17 elements (a 362 x 362 image) a pass is worth the team's threads:
// the coarse scales of an estimation run one window at a time and would
// otherwise leave the free workers idle. A tile worker's team is 1 thread.
inline bool worthForking(std::size_t elements)
{
    return elements >= (std::size_t(1) << 17);
}

// From 2^13 elements (a 91 x 91 image) up to the forking size, passes that
// do not depend on one another are worth running at once, each on a thread
// of its own: one after another they would leave the rest of the team idle.
inline bool worthRunningTogether(std::size_t elements)
{
    return elements >= (std::size_t(1) << 13) && !worthForking(elements);
}

// Runs every task: at once on up to as many threads of the team when
// `together`, each task on one thread, else in order on this thread. The
// exception of the first task that threw is rethrown once all have ended.
void runTogether(bool together, const std::function<void()>* tasks, std::size_t count);
inline void runTogether(bool together, std::initializer_list<std::function<void()>> tasks)
{
    runTogether(together, tasks.begin(), tasks.size());
}

// Loops whose sums follow the split (a reduction in double) keep the larger
// threshold they always had, so their results do not move.
inline bool worthSplittingSums(std::size_t elements)
{
    return elements >= (std::size_t(1) << 20);
}

// memset to 0 and memcpy of whole images (from 512 KiB) in blocks on the
// OpenMP team (a tile worker's share of it); smaller ones on the calling thread.
constexpr std::size_t teamCopyMinimumBytes = std::size_t(1) << 19;
void zeroBytes(void* data, std::size_t bytes);
void copyBytes(void* destination, const void* source, std::size_t bytes);

// body(i) for i in [0, count): on the team when `fork`, otherwise on this
// thread without entering an OpenMP region at all: a region costs a futex
// call even when an if clause leaves it one thread, a microsecond or two,
// more than a small tile's whole pass.
template <typename I, typename F>
inline void forIndices(I count, bool fork, F&& body)
{
    if (fork) {
#pragma omp parallel for schedule(static)
        for (I i = 0; i < count; ++i) body(i);
    } else {
        for (I i = 0; i < count; ++i) body(i);
    }
}

// body(part) for every part in [0, parts), part p on thread p of the team
// (and p + team, ... when there are more parts than threads); one part, or a
// team of one, runs here without a region. The region always takes the
// whole team, however few parts there are: libgomp keeps one pool of threads
// for each thread that starts regions, sized by its last team, so a smaller
// team ends the threads it leaves out and the next whole one starts them
// again, a thousand times the cost of the region on some machines. body must
// not throw.
template <typename F>
inline void forParts(int parts, F&& body)
{
    if (parts <= 1 || omp_get_max_threads() <= 1) {
        for (int part = 0; part < parts; ++part) body(part);
        return;
    }
#pragma omp parallel num_threads(std::max(1, omp_get_max_threads()))
    {
        const int team = omp_get_num_threads();
        for (int part = omp_get_thread_num(); part < parts; part += team) body(part);
    }
}

// body(begin, end) over [0, count) cut into `parts` contiguous blocks, one
// part each (see forParts).
template <typename I, typename F>
inline void forBlocks(int parts, I count, F&& body)
{
    forParts(parts, [&](int part) { body(count * part / parts, count * (part + 1) / parts); });
}
