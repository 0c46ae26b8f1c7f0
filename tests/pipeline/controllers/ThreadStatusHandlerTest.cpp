/*
 * Follows the status handler as it counts loading and processing tasks and passes their reports on
 * to the storage, the batch view, the errors model and the single-image display. Some tests send
 * images through the whole pipeline; others call the start and finish triggers directly, where the
 * end is announced once the pending count is down to 0. The hashes "cancel", "status", "runtime"
 * and "block" choose how the fake back end treats an image, and the other hashes used here
 * succeed. Failures go to the image's state and the errors list in batch mode, but to a message
 * signal in single-image mode.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ControllersEnvironment.h"
#include "pipeline/BatchModel.h"
#include "pipeline/BatchPainterDelegate.h"
#include "pipeline/BatchProcessingErrorsModel.h"

namespace {

using namespace controllertest;
using pipelinetest::FakeBackend;

// The batch page open: batch model (4 columns), painter and errors model.
class StatusHandler : public ::testing::Test {
protected:
    StatusHandler()
    {
        // The handler gets plain pointers to the model and the painter, which stay the fixture's
        // own; only the errors model is shared.
        p.handler->setBatchModel(&batchModel);
        p.handler->setBatchPainterDelegate(&delegate);
        p.handler->setBatchProcessingErrorsModel(errors);
        // Without this connection the handler would keep the old cell of the current image after a
        // change of columns.
        QObject::connect(&batchModel, &BatchModel::wasResized, p.handler.get(),
                         &ThreadStatusHandler::updateCurrentBatchIndex);
    }

    // Switches storage and controller together and takes a new destination folder, so that tests
    // do not see each other's results.
    void batchMode()
    {
        p.storage->setSingleMode(false);
        p.controller->setSingleImageMode(false);
        p.outputSettings->setDestinationFolder(freshFolder("batch"));
    }

    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    Pipeline p{backend};
    // The column-change test works out its cells from these 4 columns.
    BatchModel batchModel{p.storage, 4};
    BatchPainterDelegate delegate{QSize(210, 240), 5};
    std::shared_ptr<BatchProcessingErrorsModel> errors = std::make_shared<BatchProcessingErrorsModel>();
    MessageRecorder shown;
};

// Images 0 to 2 finish, the fourth is cancelled while it runs and the last six never start. The
// handler must still come down to 0 pending tasks and announce the end once, although only four of
// ten tasks report.
TEST_F(StatusHandler, CancelledFourthOfTenCountsThreeImagesAndFinishesOnce)
{
    batchMode();
    QStringList hashes;
    for (int i = 0; i < 10; ++i)
        hashes.append(p.storage->addImage(QString("/in/%1.jpg").arg(i), i == 3 ? "cancel" : QString("h%1").arg(i)));
    QSignalSpy started(p.handler.get(), &ThreadStatusHandler::processingStarted);
    // The user cancels once three are done.
    QObject::connect(p.handler.get(), &ThreadStatusHandler::processingStarted, [&](const QString& hash) {
        // One worker takes the tasks in order, so when the start of "cancel" is announced here the
        // three before it are already done.
        if (hash == "cancel") p.processor->cancelProcessing();
    });
    p.controller->process();
    // At the start the errors model holds the size of the whole batch; after the cancel it must
    // fall to the 3 images really handled.
    EXPECT_EQ(errors->imageCount(), 10);
    ASSERT_TRUE(p.waitForFinishes(1));
    // Delivers whatever is still queued, so that a second announcement of the end would be counted
    // by the checks below.
    QCoreApplication::processEvents();

    // Status 0 is success and 1 is cancelled. The images that never started send no report at all.
    EXPECT_EQ(p.reports, (QStringList{"h0 0", "h1 0", "h2 0", "cancel 1"}));
    EXPECT_EQ(p.finishes, 1);
    EXPECT_EQ(errors->imageCount(), 3);
    EXPECT_EQ(errors->errorCount(), 0);
    EXPECT_EQ(p.handler->pendingProcessingTasks(), 0);
    EXPECT_EQ(p.handler->lastProcessingStatus(), 1);
    EXPECT_EQ(started.count(), 4);
    // The cancelled image and those after it stay checked, so another batch would take them up
    // again.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p.storage->state(hashes[i]), i < 3 ? Processed : ToBeProcessed) << i;
    EXPECT_FALSE(p.controller->isBatchProcessingRunning());
}

TEST_F(StatusHandler, AFailedBatchImageIsMarkedAndListed)
{
    batchMode();
    const QString good = p.storage->addImage("/in/good.jpg", "good");
    // The hash "status" makes the back end fail with "status text". The space in the file name
    // checks that the list shows the whole name, without its folder.
    const QString bad = p.storage->addImage("/photos/bad one.jpg", "status");
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(1));
    EXPECT_EQ(p.storage->state(good), Processed);
    EXPECT_EQ(p.storage->state(bad), ProcessingFailed);
    ASSERT_EQ(errors->errorCount(), 1);
    EXPECT_EQ(errors->data(errors->index(0, 0)).toString(), "bad one.jpg");
    EXPECT_EQ(errors->data(errors->index(0, 0), Qt::ToolTipRole).toString(), "bad one.jpg");
    EXPECT_EQ(errors->data(errors->index(0, 1)).toString(), "status text");
    // The failed image counts as handled too.
    EXPECT_EQ(errors->imageCount(), 2);
    // A failed image must not stop the batch with a message; the list is the place to find it.
    EXPECT_TRUE(shown.messages.empty());
}

TEST_F(StatusHandler, AFailedSingleTaskShowsOnlyANonEmptyMessage)
{
    QSignalSpy messages(p.handler.get(), &ThreadStatusHandler::errorMessagePrepared);
    QSignalSpy singleEnded(p.handler.get(), &ThreadStatusHandler::processingInOneImageModeFinished);
    p.storage->addImage("/in/a.jpg", "status");
    p.storage->setSingleIsLoaded();
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(1));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), "status text");
    EXPECT_EQ(p.storage->state("status"), ToBeProcessed) << "single-image failures keep the state";

    // A runtime error was shown at once by the processor; its report is empty.
    p.storage->addImage("/in/b.jpg", "runtime");
    // The loaded mark set for the first image still holds, so the second one can be processed
    // right away.
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(2));
    // Still the one message from the first task: an empty text is not passed on, or the user would
    // see the same error twice.
    EXPECT_EQ(messages.count(), 1);
    // The end is announced for failed tasks as well, and with it the progress display has to go
    // off.
    EXPECT_EQ(singleEnded.count(), 2);
    EXPECT_FALSE(p.imageModel->isProgressActive());
}

TEST_F(StatusHandler, LoadingReports)
{
    QSignalSpy messages(p.handler.get(), &ThreadStatusHandler::errorMessagePrepared);
    QSignalSpy loadingEnded(p.handler.get(), &ThreadStatusHandler::loadingTasksFinished);
    p.storage->setSingleMode(false);
    const QString a = p.storage->addImage("/in/a.jpg");
    const QString b = p.storage->addImage("/in/b.jpg");
    p.handler->triggerLoadingStart(2);
    // A failed load uses up one of the two pending tasks just as a good one does, so loading goes
    // on until b reports.
    p.handler->triggerLoadingFinish(LoadingStatus::Failed, a, "cannot read");
    EXPECT_EQ(p.storage->state(a), LoadingFailed);
    // In batch mode the failure shows only in the image's state.
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(p.handler->isLoading());
    p.handler->triggerLoadingFinish(LoadingStatus::Loaded, b, QString());
    EXPECT_FALSE(p.handler->isLoading());
    EXPECT_EQ(loadingEnded.count(), 1);
    // A finish without a matching start; a count of -1 would make the next load look finished too
    // early.
    p.handler->triggerLoadingFinish(LoadingStatus::Stop, QString(), QString());
    EXPECT_FALSE(p.handler->isLoading()) << "never below 0";

    // Opening an image whose processing failed.
    p.storage->setSingleMode(true);
    // The load itself succeeds below. The message comes from this older state, since the opened
    // image has no result to show.
    p.storage->setState(b, ProcessingFailed);
    p.storage->setSingleImage(p.storage->indexOf(b));
    p.handler->triggerLoadingStart(1);
    p.handler->triggerLoadingFinish(LoadingStatus::Loaded, b, QString());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), "Image processing had failed. The result image is empty.");
}

// A Stop report changes the count and the last status and nothing else: no progress, no end of a
// single image.
TEST_F(StatusHandler, TheStopReportAtCloseOnlyCounts)
{
    QSignalSpy finished(p.handler.get(), &ThreadStatusHandler::processingOfTasksFinished);
    QSignalSpy singleEnded(p.handler.get(), &ThreadStatusHandler::processingInOneImageModeFinished);
    QSignalSpy progress(p.handler.get(), &ThreadStatusHandler::progressBarValueChanged);
    // A value that any reset of the progress would change.
    p.imageModel->setProgressValue(40);
    // No task was started, so the count is held at 0, and the end is still announced.
    p.handler->triggerProcessingFinish("h", ProcessingStatus::Stop, QString());
    EXPECT_EQ(p.handler->pendingProcessingTasks(), 0);
    EXPECT_EQ(finished.count(), 1);
    // Of two started tasks one remains after the Stop, so the end must not be announced again.
    p.handler->triggerProcessingStart(2);
    p.handler->triggerProcessingFinish("h", ProcessingStatus::Stop, QString());
    EXPECT_EQ(p.handler->pendingProcessingTasks(), 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(p.imageModel->progressValue(), 40);
    EXPECT_EQ(singleEnded.count(), 0);
    EXPECT_EQ(progress.count(), 0);
    // The numeric value of ProcessingStatus::Stop.
    EXPECT_EQ(p.handler->lastProcessingStatus(), 3);
}

TEST_F(StatusHandler, ColumnChangeMovesTheProgressToTheSameImage)
{
    batchMode();
    // Only image 6 stays checked. Its cell is row 1, column 2 with 4 columns (6 = 1 * 4 + 2) and
    // row 2, column 0 with 3 columns (6 = 2 * 3 + 0).
    for (int i = 0; i < 9; ++i) {
        const QString hash = p.storage->addImage(QString("/in/%1.jpg").arg(i), i == 6 ? "block" : QString());
        if (i != 6) p.storage->setState(hash, NotSelected);
    }
    QSignalSpy resized(p.handler.get(), &ThreadStatusHandler::batchModelResized);
    QSignalSpy started(p.handler.get(), &ThreadStatusHandler::processingStarted);
    p.controller->process();
    // The handler learns which cell is current from the start report, so progress sent earlier
    // would have no cell to go to. The closed gate then keeps the image in work.
    ASSERT_TRUE(waitUntil([&] { return started.count() == 1; }));

    QSignalSpy changed(&batchModel, &QAbstractItemModel::dataChanged);
    p.handler->changeProgressBarValue(30, QString());
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last()[0].toModelIndex(), batchModel.index(1, 2));

    // The model reports its new width, the handler looks up the cell again through the fixture's
    // connection and then sends its own batchModelResized.
    batchModel.resized(3);
    EXPECT_EQ(resized.count(), 1);
    changed.clear();
    p.handler->changeProgressBarValue(40, QString());
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last()[0].toModelIndex(), batchModel.index(2, 0));
    EXPECT_EQ(p.imageModel->progressValue(), -1) << "batch progress stays off the single view";

    // The held task has to be let go, or the wait below would run into its timeout.
    backend->gate.open();
    ASSERT_TRUE(p.waitForFinishes(1));
    EXPECT_EQ(p.storage->state("block"), Processed);
}

// The batch view may be closed while a batch runs on. States, start signals and the pending count
// must not depend on it.
TEST_F(StatusHandler, WithoutTheBatchViewOnlyCountersChange)
{
    p.handler->setBatchModel(nullptr);
    p.handler->setBatchPainterDelegate(nullptr);
    p.handler->setBatchProcessingErrorsModel(nullptr);
    batchMode();
    p.storage->addImage("/in/a.jpg", "a");
    p.storage->addImage("/in/b.jpg", "status");
    QSignalSpy started(p.handler.get(), &ThreadStatusHandler::processingStarted);
    QSignalSpy progress(p.handler.get(), &ThreadStatusHandler::progressBarValueChanged);
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(1));
    // In batch mode the progress belongs to the batch view; with none set it is dropped and does
    // not reach the single display.
    p.handler->changeProgressBarValue(50);
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(p.imageModel->progressValue(), -1);
    EXPECT_EQ(p.storage->state("a"), Processed);
    EXPECT_EQ(p.storage->state("status"), ProcessingFailed);
    EXPECT_EQ(p.handler->pendingProcessingTasks(), 0);

    // The single display still gets its progress.
    p.storage->setSingleMode(true);
    // Both mode switches are needed again before the progress goes to the single display.
    p.controller->setSingleImageMode(true);
    p.handler->changeProgressBarValue(50);
    EXPECT_EQ(progress.count(), 1);
    EXPECT_EQ(p.imageModel->progressValue(), 50);
}

TEST(StatusHandlerThreads, WaitForThreadsTrueOnlyWhenAllHaveEnded)
{
    auto storage = std::make_shared<ImageDataStorage>();
    auto uiSettings = std::make_shared<ProcessingSettings>();
    auto outputSettings = std::make_shared<OutputSettings>();
    auto provider = std::make_shared<TaskProvider>(storage, uiSettings, outputSettings);
    // Nothing is processed here, so the processor gets no proxies.
    auto processor = std::make_shared<ImageProcessor>(std::make_shared<ThreadSafeQueue<ProcessingTask>>(),
                                                      std::make_shared<FakeBackend>(), nullptr, nullptr);
    auto controller = std::make_shared<ProcessingController>(provider, nullptr, processor);
    std::shared_ptr<QThread> threads[4];
    for (auto& thread : threads) thread = std::make_shared<QThread>();
    ThreadStatusHandler handler(threads[0], threads[1], threads[2], threads[3], provider, storage,
                                std::make_shared<ImageModel>(storage), controller);
    // QThread::wait() returns true for a thread that was never started, so such threads do not
    // hold up the close.
    EXPECT_TRUE(handler.waitForThreads(25)) << "never started";

    // A plain QThread runs an event loop until quit(), so this one outlasts the short wait, and
    // one running thread of four is enough for false.
    threads[1]->start();
    EXPECT_FALSE(handler.waitForThreads(25));
    threads[1]->quit();
    // quit() only asks the event loop to end. Without this wait the last check could come too
    // early, and destroying a QThread that still runs ends the program.
    threads[1]->wait();
    EXPECT_TRUE(handler.waitForThreads(25));
}

}  // namespace
