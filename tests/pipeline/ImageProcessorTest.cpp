/*
 * Runs ImageProcessor's queue loop on a worker thread and compares the exact order of its signals.
 * Each task takes its image from a memory source, passes through a fake backend that acts on the
 * task's hash, and ends in a counting saver. Direct connections write the signals to one recorder
 * in the order they are emitted. Reports carry status 0 for success, 1 for a cancel, 2 for a
 * failure and 3 for the stop. Tests wait for a number of events, let the worker go idle, then stop
 * and join it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "PipelineEnvironment.h"
#include "core/SharedConstants.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/MemoryLoader.h"

namespace {

using namespace pipelinetest;

// The hash also tells FakeBackend what to do, such as "block" or "runtime"; other hashes return
// the input. With parametersFixed false the processor asks for the parameters before it processes
// the task.
ProcessingTask task(const QString& hash, bool parametersFixed = true)
{
    ProcessingTask t;
    t.hash = hash;
    t.isStop = false;
    t.inputPath = "/in/" + hash + ".jpg";
    t.outputPath = "/out/" + hash + ".jpg";
    t.parametersFixed = parametersFixed;
    return t;
}

// A processor over a memory source and a counting sink, with every signal
// written to one recorder as "started h", "report h status message",
// "error text" and "finished".
class Processor : public ::testing::Test {
protected:
    Processor()
    {
        // Every task reads this one 8 x 8 image; the input path only fills the task.
        auto source = std::make_shared<ThreadSafeImage>();
        source->setImage(unit(8, 8));
        input->addLoader(storageTypeMemorySource, std::make_shared<MemoryLoader>(source));
        // The counting saver stands in for the file system, so nothing is written to the output
        // paths.
        output->addSaver(storageTypeFilesystem, saver);
        processor.setInputStorageType(storageTypeMemorySource);
        processor.setOutputStorageTypes({storageTypeFilesystem});
        QObject::connect(
            &processor, &ImageProcessor::oneImageProcessingStarted, &processor,
            [this](const QString& h) { events.add("started " + h.toStdString()); }, Qt::DirectConnection);
        QObject::connect(
            &processor, &ImageProcessor::processingFinished, &processor,
            [this](const QString& h, int status, const QString& message) {
                events.add("report " + h.toStdString() + " " + std::to_string(status) + " " + message.toStdString());
            },
            Qt::DirectConnection);
        QObject::connect(
            &processor, &ImageProcessor::errorOccurred, &processor,
            [this](const QString& text) { events.add("error " + text.toStdString()); }, Qt::DirectConnection);
        QObject::connect(
            &processor, &ImageProcessor::finished, &processor, [this] { events.add("finished"); },
            Qt::DirectConnection);
    }
    ~Processor() override
    {
        // Still joinable only if a test ended early; the thread has to be joined before the
        // members it uses go away.
        if (worker.joinable()) {
            processor.stop();
            worker.join();
        }
    }

    void start()
    {
        // Kept apart from the constructor, so a test can queue tasks before the loop begins and
        // fix what is waiting at that moment.
        worker = std::thread([this] { processor.processQueue(); });
    }
    // Once the worker waits for work, so the stop is reported.
    void stopAndJoin()
    {
        while (!queue->hasWaiter()) std::this_thread::yield();
        processor.stop();
        worker.join();
    }
    // Only the report lines, in order; a normal stop adds one with status 3 at the end.
    std::vector<std::string> reports() const
    {
        std::vector<std::string> out;
        for (const std::string& line : events.lines())
            if (line.rfind("report ", 0) == 0) out.push_back(line);
        return out;
    }

    std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue = std::make_shared<ThreadSafeQueue<ProcessingTask>>();
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<ProcessingInputProxy> input = std::make_shared<ProcessingInputProxy>();
    std::shared_ptr<ProcessingOutputProxy> output = std::make_shared<ProcessingOutputProxy>();
    std::shared_ptr<CountingSaver> saver = std::make_shared<CountingSaver>();
    // Takes the four pointers above in its initialiser, so it must stay below them.
    ImageProcessor processor{queue, backend, input, output};
    Recorder events;
    std::thread worker;
};

TEST_F(Processor, StopWhileWaitingReportsOneStopThenFinishes)
{
    start();
    queue->push({task("a")});
    // Two events per successful task: started and report.
    ASSERT_TRUE(events.waitForCount(2));
    stopAndJoin();
    // The stop report reuses the hash of the last task, here "a".
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"started a", "report a 0 ", "report a 3 ", "finished"}));
    EXPECT_EQ(backend->resets, 2);
}

TEST_F(Processor, StopBeforeTheWorkerWaitsIsNotLost)
{
    // The loop is then called on the test's own thread: if the early stop were forgotten, it would
    // wait for work and the test would hang. No stop report is expected either, only "finished".
    processor.stop();
    // The flag is set: the loop never runs.
    processor.processQueue();
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"finished"}));
}

TEST_F(Processor, StopDuringATaskReportsThatTaskOnly)
{
    // Both tasks are queued before the loop starts, so "b" is certainly waiting when the stop
    // comes.
    queue->push({task("block"), task("b")});
    start();
    // From here the worker is inside process(). The fake's cancel() does not open the gate, so the
    // test has to open it after the stop.
    backend->gate.waitForArrival();
    processor.stop();
    backend->gate.open();
    worker.join();
    // "b" is never started, and the task in hand ends with its own status and no extra stop
    // report.
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"started block", "report block 0 ", "finished"}));
    // Closing cancels the task in hand rather than waiting for it.
    EXPECT_EQ(backend->cancels, 1);
}

TEST_F(Processor, CancelDropsTheQueuedTasksUnreported)
{
    queue->push({task("cancel"), task("b"), task("c")});
    start();
    ASSERT_TRUE(events.waitForCount(1));
    processor.cancelProcessing();
    // The cancelled task gives three events, started, error and report. Waiting for them before
    // pushing "d" keeps the new task clear of the cancel; "d" then brings the count to five.
    ASSERT_TRUE(events.waitForCount(3));
    queue->push({task("d")});
    ASSERT_TRUE(events.waitForCount(5));
    EXPECT_EQ(backend->cancels, 1);
    stopAndJoin();
    EXPECT_EQ(events.lines(),
              (std::vector<std::string>{"started cancel", "error Processing was cancelled by user", "report cancel 1 ",
                                        "started d", "report d 0 ", "report d 3 ", "finished"}));
    // The stop cancels whatever may still run.
    EXPECT_EQ(backend->cancels, 2);
    // Only "d" reached the saver.
    EXPECT_EQ(saver->saves, 1);
}

TEST_F(Processor, EachKindOfFailure)
{
    // The hashes make the backend throw a std::runtime_error, a UIStatus, a C string and an int.
    // The closing "ok" shows that the loop survives them all.
    queue->push({task("runtime"), task("status"), task("cstring"), task("other"), task("ok")});
    start();
    // The twelfth event is "started ok". stopAndJoin() then waits for an idle worker, so the
    // report of "ok" still comes before the stop.
    ASSERT_TRUE(events.waitForCount(12));
    stopAndJoin();
    // A UIStatus puts its text in the report and raises no error signal. The others raise the
    // error signal and leave the report's message empty; the int, which has no text, gets a
    // general one.
    const std::vector<std::string> expected = {
        "started runtime", "error runtime text", "report runtime 2 ", "started status", "report status 2 status text",
        "started cstring", "error c text",       "report cstring 2 ", "started other",  "error Unknown error occurred",
        "report other 2 ", "started ok",         "report ok 0 ",      "report ok 3 ",   "finished"};
    EXPECT_EQ(events.lines(), expected);
    EXPECT_EQ(saver->saves, 1);
}

TEST_F(Processor, InputProxyFailureTravelsWithTheReport)
{
    // An input proxy without a loader, on the fixture's queue. Only reports and errors are
    // connected, so no "started" or "finished" lines appear.
    ImageProcessor unwired(queue, backend, std::make_shared<ProcessingInputProxy>(), output);
    QObject::connect(
        &unwired, &ImageProcessor::processingFinished, &unwired,
        [this](const QString& h, int status, const QString& message) {
            events.add("report " + h.toStdString() + " " + std::to_string(status) + " " + message.toStdString());
        },
        Qt::DirectConnection);
    QObject::connect(
        &unwired, &ImageProcessor::errorOccurred, &unwired,
        [this](const QString& t) { events.add("error " + t.toStdString()); }, Qt::DirectConnection);
    queue->push({task("a")});
    std::thread run([&] { unwired.processQueue(); });
    ASSERT_TRUE(events.waitForCount(1));
    while (!queue->hasWaiter()) std::this_thread::yield();
    unwired.stop();
    run.join();
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"report a 2 No active image loader is set", "report a 3 "}));
    // The failure comes before the backend is reached.
    EXPECT_EQ(backend->calls, 0);
}

TEST_F(Processor, FailingSaverReportsFailedWithoutMessage)
{
    // The flag makes save() return true, which is how a saver signals failure.
    output->addSaver("Failing", std::make_shared<CountingSaver>(true));
    processor.setOutputStorageTypes({"Failing"});
    queue->push({task("a")});
    start();
    ASSERT_TRUE(events.waitForCount(2));
    stopAndJoin();
    // The front, since the stop adds a second report.
    EXPECT_EQ(reports().front(), "report a 2 ");
}

TEST_F(Processor, BatchTasksFetchTheirParametersWhenTheirTurnComes)
{
    // A connection across threads needs the argument type to be registered by name.
    qRegisterMetaType<ProcessingTask*>("ProcessingTask*");
    QObject guiSide;
    int asked = 0;
    // The worker blocks in its emit until the lambda has run on the thread of guiSide, which is
    // the test's. The task pointer therefore stays valid, and the change is in place before
    // processing goes on. The test has to pump events in the loops below; waiting in
    // waitForCount() would leave the worker stuck.
    QObject::connect(
        &processor, &ImageProcessor::updateProcessingParameters, &guiSide,
        [&](ProcessingTask* t) {
            EXPECT_EQ(QThread::currentThread(), guiSide.thread());
            ++asked;
            t->parameters.psfSize = 4;
        },
        Qt::BlockingQueuedConnection);
    queue->push({task("batch", false)});
    start();
    while (events.count() < 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(asked, 1);
    // The value set in the slot reached the backend.
    EXPECT_EQ(backend->lastPsfSize, 4);

    // A fixed task is not asked about.
    queue->push({task("single", true)});
    while (events.count() < 4) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(asked, 1);
    // The psfSize of a task nobody changed, so the 4 of the batch task did not carry over.
    EXPECT_EQ(backend->lastPsfSize, 2);
    stopAndJoin();
}

// Four producers and wake-ups from nowhere: every task is reported once, and
// nothing reports a stop until stop() is called.
TEST_F(Processor, SpuriousWakeUpsNeverPassForAStop)
{
    // 4 * 2500 = 10000 tasks, which makes 20000 events before the stop.
    constexpr int producers = 4, perProducer = 2500, total = producers * perProducer;
    start();
    std::atomic<bool> producing{true};
    std::thread noise([&] {
        std::mt19937 random(11);
        while (producing.load()) {
            // Wakes the waiting pop with no task and no stop, at random gaps of up to 199
            // microseconds.
            queue->wakeWithoutStop();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
        }
    });
    std::vector<std::thread> pushers;
    for (int p = 0; p < producers; ++p)
        pushers.emplace_back([&, p] {
            std::mt19937 random(p);
            // The inner loop advances i, in batches of one to four tasks; its second condition
            // cuts the last batch at 2500.
            for (int i = 0; i < perProducer;) {
                QList<ProcessingTask> batch;
                for (int n = 1 + random() % 4; n > 0 && i < perProducer; --n, ++i)
                    batch << task(QString("%1-%2").arg(p).arg(i));
                // Hashes such as "2-17" are unique across producers, so that repeats can be told
                // apart.
                queue->push(batch);
                if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            }
        });
    for (std::thread& t : pushers) t.join();
    // Kept in a variable and asserted after the join: an ASSERT leaving the test here would
    // destroy the running noise thread and end the program.
    const bool allReported = events.waitForCount(2 * total, std::chrono::seconds(120));
    // Keep waking the idle worker a while: a waiting pop must not give in.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    producing = false;
    noise.join();
    ASSERT_TRUE(allReported) << events.count();

    std::map<std::string, int> reported;
    for (const std::string& line : reports()) {
        // The last three characters hold the status with an empty message, so a false stop would
        // show as " 3 ".
        ASSERT_EQ(line.substr(line.size() - 3), " 0 ") << line;
        ++reported[line];
    }
    // A lost task makes the map smaller; a task reported twice shows as a count of 2 below.
    EXPECT_EQ(reported.size(), static_cast<std::size_t>(total));
    for (const auto& [line, times] : reported) EXPECT_EQ(times, 1) << line;

    stopAndJoin();
    const std::vector<std::string> all = events.lines();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.back(), "finished");
    // Only the status is compared, since any producer's task may have been the last.
    EXPECT_EQ(all[all.size() - 2].substr(all[all.size() - 2].size() - 3), " 3 ");
    // 20000 task events, one stop report and "finished".
    EXPECT_EQ(all.size(), static_cast<std::size_t>(2 * total + 2));
    EXPECT_EQ(saver->saves, total);
}

// The loop on a thread of its own, wired as the application does it.
TEST_F(Processor, OnAWorkerThread)
{
#if defined(__SANITIZE_THREAD__)
    // QThread::wait joins through Qt's own futex code, which this Qt build
    // does not show to ThreadSanitizer; an instrumented Qt would enable it.
    GTEST_SKIP() << "QThread joins are invisible to ThreadSanitizer with this Qt";
#endif
    QThread thread;
    // Once moved, the processor's slot runs in the new thread when that thread starts.
    processor.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &processor, &ImageProcessor::processQueue);
    // Direct on purpose: the QThread object belongs to the test's thread, which blocks in wait()
    // below and would never deliver a queued quit.
    QObject::connect(&processor, &ImageProcessor::finished, &thread, &QThread::quit, Qt::DirectConnection);
    thread.start();
    queue->push({task("a")});
    ASSERT_TRUE(events.waitForCount(2));
    while (!queue->hasWaiter()) std::this_thread::yield();
    processor.stop();
    // Bounded to a minute, so a loop that does not end fails the test instead of hanging it.
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"started a", "report a 0 ", "report a 3 ", "finished"}));
    processor.moveToThread(QThread::currentThread());
}

}  // namespace
