#include "platform/BackgroundWork.h"

#include <atomic>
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

// Set once the worker is destroyed: later work runs on its caller.
std::atomic<bool> workerGone{false};

class BackgroundWorker {
public:
    // Joined when the program ends or the module holding this code is
    // unloaded, after the jobs handed over are done: a thread left running
    // in an unloaded plug-in would return into unmapped code.
    ~BackgroundWorker()
    {
        workerGone = true;
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }

    // False when no thread could be started: the caller runs the job itself.
    bool hand(std::function<void()>&& job, bool trim)
    {
        {
            std::lock_guard lock(mutex);
            if (stopping || !start()) return false;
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
        done.wait(lock, [&] { return !thread.joinable() || finished >= target; });
    }

private:
    struct Job {
        std::function<void()> run;
        bool trim;
    };

    // With `mutex` held.
    bool start()
    {
        if (thread.joinable()) return true;
        try {
            thread = std::thread([this] { run(); });
        } catch (...) {
        }
        return thread.joinable();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty()) return;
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

    // Guards everything below but `thread`, which only the first hand-over
    // (under the lock) and the destructor touch.
    std::mutex mutex;
    std::condition_variable wake;  // a job was handed over, or the end came
    std::condition_variable done;  // a job has run
    std::deque<Job> jobs;
    std::size_t handed = 0;    // jobs handed over, trims counted once
    std::size_t finished = 0;  // of those, the ones run
    bool trimPending = false;  // a trim is queued and not yet started
    bool stopping = false;
    std::thread thread;
};

BackgroundWorker* worker()
{
    if (workerGone) return nullptr;
    static BackgroundWorker w;
    return &w;
}

}  // namespace

void inBackground(std::function<void()> job) noexcept
{
    try {
        if (BackgroundWorker* w = worker(); w && w->hand(std::move(job), false)) return;
    } catch (...) {
        // No room to queue it.
    }
    if (job) job();
}

void trimHeapsInBackground() noexcept
{
    try {
        if (BackgroundWorker* w = worker(); w && w->hand({}, true)) return;
    } catch (...) {
    }
    trimHeaps();
}

void waitForBackgroundWork()
{
    if (BackgroundWorker* w = worker()) w->wait();
}
