#include "platform/MemoryRelease.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems

#include "platform/HugePages.h"

#if defined(__GLIBC__)
#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#endif

void returnLargeBlocksToSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold also turns off the allocator's own raising of it.
    static const bool configured = mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0;
    (void)configured;
#endif
}

#if defined(__GLIBC__)
namespace {
// Trims the heaps on a thread of its own, so that the call which freed the
// memory returns without waiting: a trim gives back each free stretch with a
// system call and a TLB flush on every core the process ran on, 5-10 ms
// after a small photograph's deblur. Requests made while one trim runs are
// served by one more trim after it.
class BackgroundTrim {
public:
    void request()
    {
        bool here = false;
        {
            std::lock_guard lock(mutex);
            pending = true;
            if (!started) {
                try {
                    std::thread([this] { run(); }).detach();
                    started = true;
                } catch (...) {
                    pending = false;  // no thread to be had: trimmed here
                    here = true;
                }
            }
        }
        if (here)
            malloc_trim(0);
        else
            wake.notify_one();
    }

private:
    [[noreturn]] void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return pending; });
            pending = false;
            lock.unlock();
            malloc_trim(0);
            lock.lock();
        }
    }

    // Guards `pending` and `started`.
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    bool started = false;
};
}  // namespace
#endif

void releaseFreedMemory()
{
    releaseRetainedHugePageBlocks();
#if defined(__GLIBC__)
    // Never destroyed: its thread outlives every static object.
    static BackgroundTrim* trim = new BackgroundTrim;
    trim->request();
#endif
}
