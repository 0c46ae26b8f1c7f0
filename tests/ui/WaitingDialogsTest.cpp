/*
 * Runs the two dialogs that are up while the program waits. ClosingDialog polls a thread status
 * handler and ends by itself once the threads have ended; runClosing() shows it on a throwaway
 * window and reports polls, deletions and time. CountedHandler forwards to a real
 * ThreadStatusHandler, so the polls are counted without changing the answers. ProjectSavingDialog
 * is shown and hidden repeatedly as one object.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

#include "pipeline/IThreadStatus.h"
#include "pipeline/ThreadStatusHandler.h"
#include "support/UiHarness.h"
#include "ui/ClosingDialog.h"
#include "ui/ProjectSavingDialog.h"

namespace {

// The real handler over four real threads, counting the box's polls.
class CountedHandler : public IThreadStatus {
public:
    CountedHandler(std::shared_ptr<QThread> loading, std::shared_ptr<QThread> processing,
                   std::shared_ptr<QThread> further1, std::shared_ptr<QThread> further2)
        : handler(std::move(loading), std::move(processing), std::move(further1), std::move(further2), nullptr, nullptr,
                  nullptr, nullptr)
    {
    }
    bool isProcessing() const override { return handler.isProcessing(); }
    bool isLoading() const override { return handler.isLoading(); }
    bool isSingleImageMode() const override { return handler.isSingleImageMode(); }
    int pendingProcessingTasks() const override { return handler.pendingProcessingTasks(); }
    int lastProcessingStatus() const override { return handler.lastProcessingStatus(); }
    bool isCurrentImageSaved() const override { return handler.isCurrentImageSaved(); }
    bool waitForThreads(int msecs) override
    {
        ++polls;
        return handler.waitForThreads(msecs);
    }

    ThreadStatusHandler handler;
    int polls = 0;
};

// After wait() the thread is certain to be finished, which differs from a QThread that was never
// started: that one is neither running nor finished.
std::shared_ptr<QThread> endedThread()
{
    auto thread = std::make_shared<QThread>();
    thread->start();
    thread->quit();
    thread->wait();
    return thread;
}

struct ClosingRun {
    int polls = 0;
    int destroyed = 0;
    qint64 msecs = 0;
};

// Runs a ClosingDialog on a window to its end, as the close sequence does.
ClosingRun runClosing(const std::shared_ptr<CountedHandler>& status, bool ownerDeletes)
{
    QWidget window;
    ClosingRun run;
    auto* box = new ClosingDialog(&window);
    QObject::connect(box, &QObject::destroyed, [&] { ++run.destroyed; });
    box->setThreadStatusHandler(status);
    // Turns null if the box has already been deleted, which makes the delete below do nothing
    // instead of deleting twice.
    QPointer<ClosingDialog> guard(box);
    QElapsedTimer clock;
    clock.start();
    box->exec();
    run.msecs = clock.elapsed();
    if (ownerDeletes) delete guard.data();
    // processEvents() does not deliver deferred deletions, so they are sent explicitly; a box that
    // asked for its own deletion is then destroyed and counted before the return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    run.polls = status->polls;
    return run;
}

TEST(ClosingDialogTest, ClosesOnTheFirstTickWhenEveryThreadHasEnded)
{
    // Two ended, two never started.
    for (bool ownerDeletes : {true, false}) {
        auto status = std::make_shared<CountedHandler>(endedThread(), std::make_shared<QThread>(), endedThread(),
                                                       std::make_shared<QThread>());
        const ClosingRun run = runClosing(status, ownerDeletes);
        EXPECT_EQ(run.polls, 1);
        EXPECT_EQ(run.destroyed, 1) << "owner deletes: " << ownerDeletes;
        EXPECT_LT(run.msecs, 2000);
    }
}

TEST(ClosingDialogTest, StaysWhileAThreadRuns)
{
    // Atomic because the timer sets it in this thread while the worker reads it in its own.
    std::atomic<bool> release{false};
    std::shared_ptr<QThread> worker(QThread::create([&] {
        while (!release) QThread::msleep(5);
    }));
    worker->start();
    auto status = std::make_shared<CountedHandler>(endedThread(), worker, std::make_shared<QThread>(), endedThread());
    // The worker ends only after several polls have found it running.
    QTimer releaser;
    // exec() blocks this thread inside runClosing(), so the release has to come from a timer that
    // the dialog's event loop serves.
    QObject::connect(&releaser, &QTimer::timeout, [&] {
        if (status->polls >= 4) release = true;
    });
    releaser.start(10);
    const ClosingRun run = runClosing(status, true);
    // The worker is still running at the fourth poll, so at least one more is needed to find it
    // ended.
    EXPECT_GE(run.polls, 5);
    EXPECT_EQ(run.destroyed, 1);
    EXPECT_TRUE(worker->isFinished());
}

TEST(ProjectSavingDialogTest, ShownAndHiddenAgainIsTheSameBox)
{
    QWidget window;
    window.show();
    // Declared after the window and so destroyed before it; the parent never gets to delete an
    // object on the stack.
    ProjectSavingDialog box(&window);
    box.hide();
    EXPECT_FALSE(box.isVisible());
    for (int round = 0; round < 3; ++round) {
        box.show();
        EXPECT_TRUE(box.isVisible());
        // show() returns at once, unlike exec(), yet the box must still be modal.
        EXPECT_TRUE(box.isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        box.hide();
        EXPECT_FALSE(box.isVisible());
    }
    EXPECT_EQ(window.findChildren<ProjectSavingDialog*>().size(), 1);
}

}  // namespace
