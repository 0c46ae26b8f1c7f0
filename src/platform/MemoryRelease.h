#pragma once
// Keeps a finished workflow call from holding its peak resident. The C
// allocator otherwise raises its mmap threshold after large frees, and image
// blocks then stay as the free tops of per-thread arenas, which a trim cannot
// reach.

// Blocks of 1 MiB or more come from and go back to the system directly.
// Process-wide; the first call sets it, later calls do nothing.
void returnLargeBlocksToSystem();

// Hands the large blocks kept for reuse back to the system at once, and has
// the allocator's free memory trimmed right after, on a thread of its own.
void releaseFreedMemory();
