#pragma once
// The task queue of one worker: tasks pushed on the GUI thread, popped by the
// worker, which waits while there is nothing to do. A default-constructed
// task is a stop marker.

#include <QList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

template <typename Task>
class ThreadSafeQueue {
public:
    // Appends in list order and wakes the worker; an empty list does nothing.
    void push(const QList<Task>& tasks)
    {
        if (tasks.isEmpty()) return;
        {
            std::lock_guard lock(mutex);
            for (const Task& task : tasks) queue.push_back(task);
        }
        condition.notify_one();
    }

    // Each task of the list goes to the head in turn, so the last one ends
    // first in the queue.
    void pushFront(const QList<Task>& tasks)
    {
        {
            std::lock_guard lock(mutex);
            for (const Task& task : tasks) queue.push_front(task);
        }
        condition.notify_one();
    }

    // Blocks until a task is queued or a stop is requested. A stop request
    // with nothing queued gives a stop marker and is used up; a wake-up that
    // finds neither waits again, so it never passes for a stop. taken, when
    // given, sees the task under the mutex, before any other operation runs.
    Task pop(const std::function<void(const Task&)>& taken = {})
    {
        std::unique_lock lock(mutex);
        ++waiting;
        condition.wait(lock, [this] { return !queue.empty() || stopRequested; });
        --waiting;
        Task task;
        if (queue.empty())
            stopRequested = false;
        else
            task = removeFirst();
        if (taken) taken(task);
        return task;
    }

    void clear()
    {
        std::lock_guard lock(mutex);
        queue.clear();
    }

    // Records a stop request before the wake, under the mutex, so a stop that
    // comes just before the worker waits is not lost.
    void wake()
    {
        {
            std::lock_guard lock(mutex);
            stopRequested = true;
        }
        condition.notify_one();
    }

    // Loading queue only: removes a leading full-image load and then, when the
    // new head is one too, that one: what one single-image open put there.
    // then, when given, runs under the same mutex afterwards.
    void dropLeadingFullImageTasks(const std::function<void()>& then = {})
    {
        std::lock_guard lock(mutex);
        for (int removed = 0; removed < 2 && !queue.empty() && !queue.front().thumbnailOnly; ++removed)
            queue.pop_front();
        if (then) then();
    }

    int size() const
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(queue.size());
    }

    // Whether a worker waits in pop now, with nothing to take (tests).
    bool hasWaiter() const
    {
        std::lock_guard lock(mutex);
        return waiting > 0 && queue.empty();
    }

    // Test hook: wakes the waiter without a task or a stop request, as a
    // spurious wake-up of the condition would.
    void wakeWithoutStop() { condition.notify_all(); }

private:
    // The caller holds the mutex.
    Task removeFirst()
    {
        Task task = std::move(queue.front());
        queue.pop_front();
        return task;
    }

    // Guards queue, stopRequested and waiting.
    mutable std::mutex mutex;
    std::condition_variable condition;
    std::deque<Task> queue;
    bool stopRequested = false;
    int waiting = 0;
};
