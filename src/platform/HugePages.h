#pragma once
// First touches of fresh memory cost a page fault per 4 KiB page, which on
// some virtual machines dominates a pass over a large new image. Asking for
// transparent huge pages on a block that nobody has touched yet makes that a
// fault per 2 MiB. Only a hint: nothing changes where the system declines.

#include <cstddef>

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
void adviseHugePages(void* data, std::size_t bytes);

// Blocks at least this large are worth a mapping of their own.
constexpr std::size_t hugePageBlockMinimum = std::size_t(4) << 20;

// A zero-filled block of `bytes` on 2 MiB boundaries with huge pages advised,
// mapped straight from the system so freeing it returns it at once (no trim
// needed). Null when the system refuses. Release with freeHugePageBlock and
// the same byte count.
void* allocateHugePageBlock(std::size_t bytes);
void freeHugePageBlock(void* block, std::size_t bytes) noexcept;
