#pragma once
// First touches of fresh memory cost a page fault per 4 KiB page, which on
// some virtual machines dominates a pass over a large new image. Asking for
// transparent huge pages on a block that nobody has touched yet makes that a
// fault per 2 MiB. Only a hint: nothing changes where the system declines.

#include <cstddef>

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
void adviseHugePages(void* data, std::size_t bytes);

// Blocks at least this large are worth a mapping of their own.
constexpr std::size_t hugePageBlockMinimum = std::size_t(1) << 20;

// A block of `bytes` on 2 MiB boundaries with huge pages advised, zero-filled
// on request; null when the system refuses. Release with freeHugePageBlock
// and the same byte count. Safe from any thread.
//
// While a HugePageReuse scope is open anywhere in the process, a freed block
// is kept (up to 512 MiB in all) for the next request of about its length, so
// a computation that frees and asks again for images of one size reuses
// touched pages instead of having the system clear new ones. When the last
// scope closes the kept blocks go back (unmapped on the background thread,
// see BackgroundWork.h), and blocks freed outside any scope are unmapped at
// once, so a finished computation keeps nothing.
void* allocateHugePageBlock(std::size_t bytes, bool zeroFill);
void freeHugePageBlock(void* block, std::size_t bytes) noexcept;

// Blocks from 64 KiB up to hugePageBlockMinimum are kept the same way, for a
// request of the same length in whole 4 KiB pages. Freed to the allocator,
// they would join the top of its heap, which it hands back to the system at
// once (a TLB flush on every core the process ran on) only to fault it in
// again for the next image of the size. While a scope is open, new ones are
// cut one after another from 8 MiB huge-page mappings, page-aligned, reading
// as zeros; a mapping goes back once every block cut from it has and no
// scope cuts from it any more. Outside every scope they come from malloc.
constexpr std::size_t heapBlockReuseMinimum = std::size_t(64) << 10;
void* allocateHeapBlock(std::size_t bytes, bool zeroFill);
void freeHeapBlock(void* block, std::size_t bytes) noexcept;

// Stops keeping every kept block; they go back on the background thread.
void releaseRetainedHugePageBlocks() noexcept;
// Bytes kept for reuse now, of both kinds, for tests.
std::size_t retainedHugePageBytes() noexcept;

// Keeps freed blocks for reuse while it lives (scopes may nest and overlap
// across threads).
class HugePageReuse {
public:
    HugePageReuse();
    ~HugePageReuse();
    HugePageReuse(const HugePageReuse&) = delete;
    HugePageReuse& operator=(const HugePageReuse&) = delete;
};
