#include "platform/BackgroundWork.h"

#include <condition_variable>
#include <cstddef>  // defines __GLIBC__ on glibc systems
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

void trimHeaps() noexcept
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

class BackgroundWorker {
public:
    // False when no thread could be started: the caller runs the job itself.
    bool hand(std::function<void()>&& job, bool trim)
    {
        {
            std::lock_guard lock(mutex);
            if (!start()) return false;
            if (trim) {
                if (trimPending) return true;
                jobs.push_back(Job{{}, true});
                trimPending = true;
            } else {
                jobs.push_back(Job{std::move(job), false});
            }
            ++handed;
        }
        wake.notify_all();
        return true;
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        const std::size_t target = handed;
        done.wait(lock, [&] { return !started || finished >= target; });
    }

private:
    struct Job {
        std::function<void()> run;
        bool trim;
    };

    // With `mutex` held.
    bool start()
    {
        if (started) return true;
        try {
            std::thread([this] { run(); }).detach();
            started = true;
        } catch (...) {
        }
        return started;
    }

    [[noreturn]] void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !jobs.empty(); });
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // Requests from now on need a trim of their own.
            if (job.trim) trimPending = false;
            lock.unlock();
            if (job.trim)
                trimHeaps();
            else if (job.run)
                job.run();
            lock.lock();
            ++finished;
            done.notify_all();
        }
    }

    // Guards everything below.
    std::mutex mutex;
    std::condition_variable wake;  // a job was handed over
    std::condition_variable done;  // a job has run
    std::deque<Job> jobs;
    std::size_t handed = 0;    // jobs handed over, trims counted once
    std::size_t finished = 0;  // of those, the ones run
    bool trimPending = false;  // a trim is queued and not yet started
    bool started = false;
};

// Never destroyed: its thread outlives every static object.
BackgroundWorker& worker()
{
    static BackgroundWorker* w = new BackgroundWorker;
    return *w;
}

}  // namespace

void inBackground(std::function<void()> job) noexcept
{
    try {
        if (worker().hand(std::move(job), false)) return;
    } catch (...) {
        // No room to queue it.
    }
    if (job) job();
}

void trimHeapsInBackground() noexcept
{
    try {
        if (worker().hand({}, true)) return;
    } catch (...) {
    }
    trimHeaps();
}

void waitForBackgroundWork()
{
    worker().wait();
}
