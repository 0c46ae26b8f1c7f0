/*
 * Checks the order of tasks, the dropping of full loads and the stop request of the blocking
 * queue, for loading and processing tasks. Most tests fill a queue and drain it through hashes(),
 * which turns the remaining order into one string.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/ProcessingTask.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ThreadSafeQueue.h"

namespace {

LoadingTask loading(const QString& hash, bool thumbnailOnly)
{
    LoadingTask t;
    t.hash = hash;
    t.isStopMarker = false;
    t.thumbnailOnly = thumbnailOnly;
    return t;
}

QString hashes(ThreadSafeQueue<LoadingTask>& queue)
{
    QString out;
    // The stop request is made before draining. Queued tasks still come out first, and the stop
    // marker then ends the loop where pop would otherwise block on the empty queue.
    queue.wake();
    for (LoadingTask t = queue.pop(); !t.isStopMarker; t = queue.pop()) out += t.hash;
    return out;
}

TEST(ThreadSafeQueue, PushFrontPutsTheLastTaskFirst)
{
    ThreadSafeQueue<LoadingTask> queue;
    queue.push({loading("a", true), loading("b", true)});
    // The tasks are put in front one after the other, so y ends up before x. The empty push adds
    // nothing.
    queue.pushFront({loading("x", false), loading("y", false)});
    queue.push({});
    EXPECT_EQ(hashes(queue), "yxab");
}

TEST(ThreadSafeQueue, DropsAtMostTwoLeadingFullLoads)
{
    const struct {
        const char* flags;  // f: full load, t: thumbnail
        const char* left;
    } cases[] = {{"fff", "c"}, {"fft", "c"}, {"ftf", "bc"}, {"tff", "abc"}, {"f", ""}, {"", ""}};
    for (const auto& c : cases) {
        ThreadSafeQueue<LoadingTask> queue;
        QList<LoadingTask> tasks;
        for (int i = 0; c.flags[i]; ++i) tasks << loading(QString(QChar('a' + i)), c.flags[i] == 't');
        queue.push(tasks);
        queue.dropLeadingFullImageTasks();
        EXPECT_EQ(hashes(queue), c.left) << c.flags;
    }
}

TEST(ThreadSafeQueue, StopRequestEndsAWaitingPopOnce)
{
    ThreadSafeQueue<ProcessingTask> queue;
    ProcessingTask popped;
    popped.isStop = false;
    std::thread waiter([&] { popped = queue.pop(); });
    queue.wakeWithoutStop();
    queue.wake();
    // popped is written by the waiter thread and may be read only after the join.
    waiter.join();
    EXPECT_TRUE(popped.isStop);

    // Used up: the next pop takes the next task.
    ProcessingTask real;
    real.isStop = false;
    real.hash = "h";
    std::thread next([&] { popped = queue.pop(); });
    queue.push({real});
    next.join();
    EXPECT_EQ(popped.hash, "h");
}

TEST(ThreadSafeQueue, ClearDropsEverything)
{
    ThreadSafeQueue<LoadingTask> queue;
    queue.push({loading("a", true), loading("b", false)});
    EXPECT_EQ(queue.size(), 2);
    queue.clear();
    EXPECT_EQ(hashes(queue), "");
}

}  // namespace
