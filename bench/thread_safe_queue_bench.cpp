// Hand-over cost of the workers' task queue: one thread pushes 10,000
// processing tasks one at a time, another pops them, through ThreadSafeQueue
// and through a bare std::mutex, condition variable and deque doing the same.
// The two take turns; the fastest run of each is kept and the queue's time is
// printed as a multiple of the bare one's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ProcessingTask.h"
#include "pipeline/ThreadSafeQueue.h"

namespace {

constexpr int taskCount = 10000;
// Carry the result from the benchmark to main. They stay 0 when a filter keeps the benchmark from
// running, which main tests before dividing.
double fastestQueue = 0, fastestBare = 0;

std::vector<ProcessingTask> makeTasks()
{
    std::vector<ProcessingTask> tasks(taskCount);
    for (int i = 0; i < taskCount; ++i) {
        tasks[i].isStop = false;
        // Pads the index to 32 hexadecimal digits, so each hash is distinct and of equal length: i
        // = 255 gives thirty zeros and then ff.
        tasks[i].hash = QString("%1").arg(i, 32, 16, QChar('0'));
        tasks[i].inputPath = QString("/home/user/Pictures/photo_%1.jpg").arg(i);
        tasks[i].outputPath = QString("/home/user/Pictures/out/photo_%1_velk.jpg").arg(i);
    }
    return tasks;
}

template <typename Work>
double secondsOf(Work work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void throughQueue(const std::vector<ProcessingTask>& tasks)
{
    // The consumer thread is started and joined inside the timed work, here and in the bare
    // version, so that cost is in both times.
    ThreadSafeQueue<ProcessingTask> queue;
    std::thread consumer([&] {
        for (int i = 0; i < taskCount; ++i) benchmark::DoNotOptimize(queue.pop());
    });
    for (const ProcessingTask& task : tasks) queue.push({task});
    consumer.join();
}

void throughBareQueue(const std::vector<ProcessingTask>& tasks)
{
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<ProcessingTask> queue;
    std::thread consumer([&] {
        // Counts to taskCount instead of waiting for a stop task, so the producer must push
        // exactly that many or join() would wait forever.
        for (int i = 0; i < taskCount; ++i) {
            std::unique_lock lock(mutex);
            // The predicate is tested before sleeping, so a notification sent before this thread
            // waits is not lost, and a spurious wake-up goes back to sleep.
            condition.wait(lock, [&] { return !queue.empty(); });
            ProcessingTask task = std::move(queue.front());
            queue.pop_front();
            // Unlocked by hand so that the task is used and destroyed without holding up the
            // producer.
            lock.unlock();
            benchmark::DoNotOptimize(task);
        }
    });
    for (const ProcessingTask& task : tasks) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(task);
        }
        // Sent after the inner scope has released the mutex, so the woken consumer does not run
        // straight into a held lock.
        condition.notify_one();
    }
    consumer.join();
}

void moveTasksBetweenTwoThreads(benchmark::State& state)
{
    const std::vector<ProcessingTask> tasks = makeTasks();
    // One untimed run of each side, so that neither pays first-use costs in its measured runs.
    throughQueue(tasks);
    throughBareQueue(tasks);
    double q = std::numeric_limits<double>::max(), b = q;
    int turn = 0;
    for (auto _ : state) {
        // Alternate the order so that neither always runs second.
        if (turn++ % 2 == 0) {
            q = std::min(q, secondsOf([&] { throughQueue(tasks); }));
            b = std::min(b, secondsOf([&] { throughBareQueue(tasks); }));
        } else {
            b = std::min(b, secondsOf([&] { throughBareQueue(tasks); }));
            q = std::min(q, secondsOf([&] { throughQueue(tasks); }));
        }
    }
    fastestQueue = q;
    fastestBare = b;
    state.counters["queue_ms"] = q * 1e3;
    state.counters["bare_ms"] = b * 1e3;
}
// With 15 iterations the queue goes first 8 times and the bare version 7. The text main prints
// repeats the 15, so change both together.
BENCHMARK(moveTasksBetweenTwoThreads)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fastestBare <= 0) return 0;
    std::printf("\n%d processing tasks from one thread to another, fastest of 15 each\n", taskCount);
    std::printf("ThreadSafeQueue %8.3f ms = %6.2f x std::mutex + condition_variable + deque (%.3f ms)\n",
                fastestQueue * 1e3, fastestQueue / fastestBare, fastestBare * 1e3);
    return 0;
}
