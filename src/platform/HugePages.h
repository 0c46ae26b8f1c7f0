#pragma once
// First touches of fresh memory cost a page fault per 4 KiB page, which on
// some virtual machines dominates a pass over a large new image. Asking for
// transparent huge pages on a block that nobody has touched yet makes that a
// fault per 2 MiB. Only a hint: nothing changes where the system declines.

#include <cstddef>

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
void adviseHugePages(void* data, std::size_t bytes);
