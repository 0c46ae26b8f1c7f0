#include "platform/MemoryRelease.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems

#include "platform/BackgroundWork.h"
#include "platform/HugePages.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnLargeBlocksToSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold also turns off the allocator's own raising of it.
    static const bool configured = mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0;
    (void)configured;
#endif
}

void releaseFreedMemory()
{
    releaseRetainedHugePageBlocks();
    trimHeapsInBackground();
}
