#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

#include "pipeline/IThreadStatus.h"
#include "support/UiHarness.h"
#include "ui/ClosingDialog.h"
#include "ui/ProjectSavingDialog.h"

namespace {

// Four real threads waited for in turn, as the handler does.
class ThreadsStatus : public IThreadStatus {
public:
    std::vector<QThread*> threads;
    int polls = 0;
    bool isProcessing() const override { return false; }
    bool isLoading() const override { return false; }
    bool isSingleImageMode() const override { return true; }
    int pendingProcessingTasks() const override { return 0; }
    int lastProcessingStatus() const override { return 0; }
    bool isCurrentImageSaved() const override { return true; }
    bool waitForThreads(int msecs) override
    {
        ++polls;
        for (QThread* thread : threads)
            if (!thread->wait(msecs)) return false;
        return true;
    }
};

// Runs a ClosingDialog on window to its end; returns the polls it made.
struct ClosingRun {
    int polls = 0;
    int destroyed = 0;
    qint64 msecs = 0;
};

ClosingRun runClosing(const std::shared_ptr<ThreadsStatus>& status, bool ownerDeletes)
{
    QWidget window;
    ClosingRun run;
    auto* box = new ClosingDialog(&window);
    QObject::connect(box, &QObject::destroyed, [&] { ++run.destroyed; });
    box->setThreadStatusHandler(status);
    QPointer<ClosingDialog> guard(box);
    QElapsedTimer clock;
    clock.start();
    box->exec();
    run.msecs = clock.elapsed();
    if (ownerDeletes) delete guard.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    run.polls = status->polls;
    return run;
}

TEST(ClosingDialogTest, ClosesOnTheFirstTickWhenEveryThreadHasEnded)
{
    auto status = std::make_shared<ThreadsStatus>();
    QThread ended, neverStarted;
    ended.start();
    ended.quit();
    ended.wait();
    status->threads = {&ended, &neverStarted};
    for (bool ownerDeletes : {true, false}) {
        status->polls = 0;
        const ClosingRun run = runClosing(status, ownerDeletes);
        EXPECT_EQ(run.polls, 1);
        EXPECT_EQ(run.destroyed, 1) << "owner deletes: " << ownerDeletes;
        EXPECT_LT(run.msecs, 2000);
    }
}

TEST(ClosingDialogTest, StaysWhileAThreadRuns)
{
    auto status = std::make_shared<ThreadsStatus>();
    std::atomic<bool> release{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        while (!release) QThread::msleep(5);
    }));
    worker->start();
    status->threads = {worker.get()};
    // The worker ends only after several polls have found it running.
    QTimer releaser;
    QObject::connect(&releaser, &QTimer::timeout, [&] {
        if (status->polls >= 4) release = true;
    });
    releaser.start(10);
    const ClosingRun run = runClosing(status, true);
    EXPECT_GE(run.polls, 5);
    EXPECT_EQ(run.destroyed, 1);
    EXPECT_TRUE(worker->isFinished());
}

TEST(ProjectSavingDialogTest, ShownAndHiddenAgainIsTheSameBox)
{
    QWidget window;
    window.show();
    ProjectSavingDialog box(&window);
    box.hide();
    EXPECT_FALSE(box.isVisible());
    for (int round = 0; round < 3; ++round) {
        box.show();
        EXPECT_TRUE(box.isVisible());
        EXPECT_TRUE(box.isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        box.hide();
        EXPECT_FALSE(box.isVisible());
    }
    EXPECT_EQ(window.findChildren<ProjectSavingDialog*>().size(), 1);
}

}  // namespace
