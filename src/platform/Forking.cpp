/*
 * Splits large fills and copies into blocks that OpenMP threads handle at once, and runs
 * independent tasks side by side through forParts, carrying their exceptions back to the caller.
 */
#include "platform/Forking.h"

#include <omp.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// f(offset, length) over [0, bytes) in cache-line multiples, one block a thread.
template <typename F>
void inBlocks(std::size_t bytes, F&& f)
{
    const int threads = bytes >= teamCopyMinimumBytes ? std::max(1, omp_get_max_threads()) : 1;
    if (threads == 1) {
        f(std::size_t(0), bytes);
        return;
    }
    // Rounded up twice, to cover every byte and to whole 64-byte lines: 524288 bytes on 3 threads
    // give 174763, then 174784, leaving 174720 for the last block.
    const std::size_t per = ((bytes + std::size_t(threads) - 1) / std::size_t(threads) + 63) / 64 * 64;
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int block = 0; block < threads; ++block) {
        const std::size_t begin = std::min(bytes, std::size_t(block) * per);
        const std::size_t end = std::min(bytes, begin + per);
        // Rounding up can use up the bytes before the last blocks, which then have nothing to do.
        if (begin < end) f(begin, end - begin);
    }
}

}  // namespace

void zeroBytes(void* data, std::size_t bytes)
{
    auto* p = static_cast<unsigned char*>(data);
    inBlocks(bytes, [p](std::size_t offset, std::size_t length) { std::memset(p + offset, 0, length); });
}

// The two ranges must not overlap, since each block is a memcpy.
void copyBytes(void* destination, const void* source, std::size_t bytes)
{
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    inBlocks(bytes, [d, s](std::size_t offset, std::size_t length) { std::memcpy(d + offset, s + offset, length); });
}

void runTogether(bool together, const std::function<void()>* tasks, std::size_t count)
{
    const int n = static_cast<int>(count);
    if (!together || n <= 1 || omp_get_max_threads() <= 1) {
        for (std::size_t t = 0; t < count; ++t) tasks[t]();
        return;
    }
    // One slot per task, so threads store failures without a lock.
    std::vector<std::exception_ptr> failures(count);
    forParts(n, [&](int t) {
        // No exception may leave an OpenMP region, so each is caught on its own thread.
        try {
            tasks[t]();
        } catch (...) {
            failures[static_cast<std::size_t>(t)] = std::current_exception();
        }
    });
    // Scanned in task order: the lowest index wins, not the earliest throw, and other exceptions
    // are dropped.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}
