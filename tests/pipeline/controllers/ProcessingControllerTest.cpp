/*
 * Drives the controller's commands through the wired pipeline with a fake back end and checks
 * which loaders and savers run, which signals go out and which files end up on disk. A test queues
 * work with process() or preview() and then runs the GUI thread in waitForFinishes(), because the
 * workers' reports arrive there queued. The number given to it is a running total for the fixture,
 * so a test's second run waits for 2 and its third for 3. The Saving tests start with one finished
 * temporary result and follow it to the destination or over the input, or check what stays in
 * place when it cannot get there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "ControllersEnvironment.h"
#include "pipeline/ResultFiles.h"

namespace {

using namespace controllertest;
using pipelinetest::FakeBackend;

class Controller : public ::testing::Test {
protected:
    // Shared with the pipeline, so that a test can open its gate while a task is held in it.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    // Before the pipeline, so it outlives the savers' thread.
    pipelinetest::Recorder order;
    Pipeline p{backend};
    // Built after the pipeline and destroyed before it, so messages shown while the pipeline is
    // set up or torn down are not recorded.
    MessageRecorder shown;
};

// Runs three commands on one pipeline, so the counters add up from step to step. Loads, file saves
// and memory saves go from 0, 0, 1 after the preview to 0, 1, 2 after the single image and 1, 2, 2
// after the batch.
TEST_F(Controller, CommandsSelectTheProxiesStorageTypes)
{
    // Both savers write into one recorder; only a common list can show which of them ran first.
    p.fileSaver->order = &order;
    p.memorySaver->order = &order;
    p.memorySaver->name = "MemoryResult";
    p.addImage("/in/a.jpg");
    // PREVIEW: memory in, memory out only.
    p.controller->preview();
    ASSERT_TRUE(p.waitForFinishes(1));
    EXPECT_TRUE(p.controller->isPreviewMode());
    EXPECT_EQ(p.fileLoader->loads, 0);
    EXPECT_EQ(p.fileSaver->saves, 0);
    EXPECT_EQ(p.memorySaver->saves, 1);

    // PROCESS of the single image: memory in, the file and then memory out.
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(2));
    EXPECT_FALSE(p.controller->isPreviewMode());
    EXPECT_EQ(p.fileLoader->loads, 0);
    EXPECT_EQ(p.fileSaver->saves, 1);
    EXPECT_EQ(p.memorySaver->saves, 2);
    EXPECT_TRUE(QFileInfo::exists(p.provider->currentTemporaryFilePath()));
    const std::vector<std::string> lines = order.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Filesystem");
    // rfind() with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the line open.
    EXPECT_EQ(lines[2].rfind("MemoryResult ", 0), 0u) << "after the file";

    // PROCESS in batch mode: the file in, the file out only.
    p.storage->setSingleMode(false);
    // The storage and the controller are each told the mode, so a test has to switch both.
    p.controller->setSingleImageMode(false);
    // The image was processed in the step before, and a batch takes only checked images, so it has
    // to be checked again to get a task.
    p.storage->checkAllProcessed();
    p.outputSettings->setDestinationFolder(freshFolder("types"));
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(3));
    EXPECT_EQ(p.fileLoader->loads, 1);
    EXPECT_EQ(p.fileSaver->saves, 2);
    EXPECT_EQ(p.memorySaver->saves, 2);
}

// A slot of processingTasksAdded must still be able to tell a new batch (flag false) from images
// joining a running one (flag true). The order of signal and flag inside process() is therefore
// part of the contract.
TEST_F(Controller, TasksAddedGoesOutBeforeTheBatchFlagChanges)
{
    p.storage->setSingleMode(false);
    p.controller->setSingleImageMode(false);
    p.outputSettings->setDestinationFolder(freshFolder("flag"));
    // The lambda has no receiver object, so it runs directly inside the emit and records the flag
    // as it is at that moment, not as it is after process() returns.
    QList<std::pair<int, bool>> added;
    QObject::connect(p.controller.get(), &ProcessingController::processingTasksAdded, [&](int n) {
        added.append({n, p.controller->isBatchProcessingRunning()});
    });

    // Nothing checked: no task, no signal, no batch.
    p.controller->process();
    EXPECT_TRUE(added.isEmpty());
    EXPECT_FALSE(p.controller->isBatchProcessingRunning());

    // Images added outside a batch are not processed.
    const QString early = p.addImage("/in/early.jpg");
    p.controller->addTasksToProcessIfBatchProcessing({early});
    EXPECT_TRUE(added.isEmpty());
    // Left checked, this image would join the batch below and make its count 3 instead of 2.
    p.storage->setState(early, NotSelected);

    p.addImage("/in/first.jpg");
    // The hash "block" makes the fake back end hold this task until the gate opens, so the batch
    // is still running when the late image is added.
    p.storage->addImage("/in/blocking.jpg", "block");
    p.controller->process();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0], std::make_pair(2, false));
    EXPECT_TRUE(p.controller->isBatchProcessingRunning());
    // Counted as soon as process() returns, before any report has been delivered.
    EXPECT_EQ(p.handler->pendingProcessingTasks(), 2);

    // Added while the batch runs: queued behind it with their own count.
    const QString late = p.addImage("/in/late.jpg");
    p.controller->addTasksToProcessIfBatchProcessing({late});
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added[1], std::make_pair(1, true));
    EXPECT_EQ(p.handler->pendingProcessingTasks(), 3);

    QSignalSpy batchEnded(p.controller.get(), &ProcessingController::batchProcessingFinishedAndCurrentModeIsBatch);
    backend->gate.open();
    // One finish covers all three tasks: the late image raised the pending count from 2 to 3, so
    // the end is announced only after its report too.
    ASSERT_TRUE(p.waitForFinishes(1));
    EXPECT_EQ(p.reports.size(), 3);
    // Tasks leave the queue in the order they came in, so the late image reports last, with status
    // 0 for success.
    EXPECT_EQ(p.reports.last(), late + " 0");
    EXPECT_EQ(p.finishes, 1);
    EXPECT_EQ(batchEnded.count(), 1);
    EXPECT_FALSE(p.controller->isBatchProcessingRunning());
}

TEST_F(Controller, SingleImageNotLoadedQueuesNothing)
{
    // Added through the storage and not through Pipeline::addImage(), which would also mark the
    // image as loaded.
    p.storage->addImage("/in/a.jpg");
    QSignalSpy added(p.controller.get(), &ProcessingController::processingTasksAdded);
    p.controller->process();
    p.controller->preview();
    EXPECT_EQ(added.count(), 0);
    EXPECT_FALSE(p.handler->isProcessing());
    // No task was made, so there is no result that could be waiting for SAVE.
    EXPECT_TRUE(p.provider->isCurrentImageSaved());
}

// The single image, processed, its temporary result waiting for SAVE.
class Saving : public Controller {
protected:
    // The assertions here are fatal, so a test body does not run unless the temporary result
    // really exists. "result 1" is the text of the saver's first save, and the later tests count
    // on from it.
    void SetUp() override
    {
        destination = freshFolder("out");
        p.outputSettings->setDestinationFolder(destination);
        hash = p.addImage("/in/IMG_0001.JPG");
        p.controller->process();
        ASSERT_TRUE(p.waitForFinishes(1));
        temporary = p.provider->currentTemporaryFilePath();
        ASSERT_EQ(readBytes(temporary), "result 1");
        result = destination + "/IMG_0001_velk.JPG";
    }

    // Here result is the path where SAVE has to put the file. Nothing is there until a test saves
    // or writes it.
    QString destination, hash, temporary, result;
};

// SAVE in preview mode takes two calls. The first only queues a run of the full image and sets the
// flag; the second moves the finished file.
TEST_F(Saving, AfterAPreviewSaveRunsTheFullImageFirst)
{
    p.controller->preview();
    ASSERT_TRUE(p.waitForFinishes(2));
    QSignalSpy saved(p.controller.get(), &ProcessingController::imageSaved);
    p.controller->saveCurrentImageToDisk();
    EXPECT_TRUE(p.controller->isFullImageProcessingForSaving());
    EXPECT_FALSE(QFileInfo::exists(result));
    EXPECT_EQ(saved.count(), 0);
    // The third finish: SetUp made the first, the preview the second and the run started by SAVE
    // this one.
    ASSERT_TRUE(p.waitForFinishes(3));
    EXPECT_EQ(p.handler->lastProcessingStatus(), 0);

    // The user interface clears the flag and asks again.
    p.controller->setFullImageProcessingForSaving(false);
    p.controller->saveCurrentImageToDisk();
    // The preview wrote no file, so the full run is the file saver's second save, after the one in
    // SetUp.
    EXPECT_EQ(readBytes(result), "result 2");
    EXPECT_EQ(saved.count(), 1);
    EXPECT_TRUE(p.provider->isCurrentImageSaved());
    EXPECT_EQ(p.outputSettings->outputPath(hash), result);
    // The temporary file is moved and not just copied, so it must be gone after a good save.
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_TRUE(shown.messages.empty());

    // Saved already: nothing left to save.
    p.controller->saveCurrentImageToDisk();
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0].first, "No changes to save.");
    EXPECT_EQ(shown.messages[0].second, MessageOwner::ActiveWindow);
}

// A rename cannot cross file systems, so here the bytes have to be copied, the older result
// replaced and the source removed afterwards.
TEST_F(Saving, ResultFromAnotherFileSystemReplacesAnOlderResult)
{
    struct stat shm {
    }, target{};
    // Equal device numbers mean that both folders are on one file system, where a plain rename
    // would do and the test would prove nothing.
    if (stat("/dev/shm", &shm) != 0 || stat(QFile::encodeName(destination).constData(), &target) != 0 ||
        shm.st_dev == target.st_dev)
        GTEST_SKIP() << "no /dev/shm on a file system of its own";
    // The process id keeps test runs going on at the same time from using one another's file.
    const QString elsewhere = QString("/dev/shm/velk-save-%1.JPG").arg(getpid());
    writeBytes(elsewhere, "moved across");
    // SAVE takes its source from the output settings, so this makes it move the file prepared
    // above instead of the one from SetUp.
    p.outputSettings->setTemporaryPath(hash, elsewhere);
    writeBytes(result, "older result");

    p.controller->saveCurrentImageToDisk();
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_EQ(readBytes(result), "moved across");
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(p.provider->isCurrentImageSaved());
    // Hidden entries are listed too, so that a leftover partial copy would show up.
    EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"IMG_0001_velk.JPG"});
    // Matters only when a check above has failed; after a good move there is nothing left to
    // remove.
    QFile::remove(elsewhere);
}

// Both cases block the path itself and do not use permission bits, which would not stop root.
// After each failure the temporary result, its recorded path and the unsaved flag must be as
// before, so that the user can choose another folder and try again.
TEST_F(Saving, AFailedMoveKeepsEverythingAndSaysSo)
{
    const QString blocker = destination + "/plain-file";
    writeBytes(blocker, "x");
    struct Case {
        const char* name;
        QString folder;
        QString resultPath;
        std::function<void()> arrange;
    };
    // The folder made by the first case stays for the second one, whose path fails earlier because
    // a regular file stands where a folder is needed.
    const Case cases[] = {
        {"result path is a folder", destination, result, [&] { QDir().mkpath(result); }},
        {"folder through a regular file", blocker + "/sub", blocker + "/sub/IMG_0001_velk.JPG", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lives through both cases, and each expects exactly one message.
        shown.messages.clear();
        p.outputSettings->setDestinationFolder(c.folder);
        c.arrange();
        // Taken after arrange(), so the folder made there counts as present and only what SAVE
        // leaves behind would differ.
        const QStringList before = QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QSignalSpy saved(p.controller.get(), &ProcessingController::imageSaved);

        p.controller->saveCurrentImageToDisk();
        ASSERT_EQ(shown.messages.size(), 1u);
        EXPECT_EQ(shown.messages[0].first,
                  c.resultPath + " was not saved because of writing permissions. Please, change the destination path.");
        EXPECT_EQ(shown.messages[0].second, MessageOwner::None);
        EXPECT_EQ(saved.count(), 0);
        EXPECT_EQ(readBytes(temporary), "result 1") << "kept for another try";
        EXPECT_EQ(p.outputSettings->outputPath(hash), "");
        EXPECT_FALSE(p.provider->isCurrentImageSaved());
        EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        EXPECT_EQ(readBytes(blocker), "x");
        EXPECT_TRUE(
            QDir(QFileInfo(temporary).path()).entryList(QDir::Files | QDir::Hidden).contains("IMG_0001_tmp.JPG"));
    }
    QDir(result).removeRecursively();
}

TEST_F(Saving, AnOlderResultSurvivesACopyThatFails)
{
    writeBytes(result, "older result");
    // A temporary "file" that cannot be read.
    QFile::remove(temporary);
    // The recorded temporary path now leads to a folder: something exists there, but no bytes can
    // be read from it.
    QDir().mkpath(temporary);
    p.controller->saveCurrentImageToDisk();
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0].second, MessageOwner::None);
    EXPECT_EQ(readBytes(result), "older result");
    EXPECT_TRUE(QFileInfo(temporary).isDir());
    // Neither a partial copy nor a set-aside older file may remain next to the result, hidden ones
    // included.
    EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"IMG_0001_velk.JPG"});
    QDir(temporary).removeRecursively();
}

TEST_F(Saving, ReplacingTheInputKeepsItUnlessTheCopyIsComplete)
{
    const QString folder = freshFolder("in");
    const QString inputPath = folder + "/IMG_0001.JPG";
    const QString hashOnDisk = p.addImage(inputPath);
    // Single-image processing takes its image from memory, so the bytes on disk matter only for
    // the replacing below.
    writeBytes(inputPath, "original bytes");
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(2));
    const QString temporaryOnDisk = p.provider->currentTemporaryFilePath();
    // Both replace calls work on the current image, which must be this one and not the one from
    // SetUp.
    ASSERT_EQ(hashOnDisk, p.storage->currentHash());

    // A temporary "file" that cannot be read: the input stays byte for byte.
    QFile::remove(temporaryOnDisk);
    QDir().mkpath(temporaryOnDisk);
    QSignalSpy saved(p.controller.get(), &ProcessingController::imageSaved);
    p.controller->saveCurrentImageToDiskAndReplaceOriginal();
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0].first, "File '" + inputPath + "' was not saved according to writing permissions.");
    EXPECT_EQ(shown.messages[0].second, MessageOwner::None);
    EXPECT_EQ(readBytes(inputPath), "original bytes");
    EXPECT_TRUE(QFileInfo(temporaryOnDisk).isDir());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"IMG_0001.JPG"});
    EXPECT_EQ(saved.count(), 0);
    QDir(temporaryOnDisk).removeRecursively();

    // The failed try kept the recorded temporary path, so a readable file put there is enough for
    // the second call to succeed.
    writeBytes(temporaryOnDisk, "corrected bytes");
    p.controller->saveCurrentImageToDiskAndReplaceOriginal();
    EXPECT_EQ(readBytes(inputPath), "corrected bytes");
    EXPECT_FALSE(QFileInfo::exists(temporaryOnDisk));
    // The failed try sent no signal, so the one counted here belongs to the second call.
    EXPECT_EQ(saved.count(), 1);
    EXPECT_TRUE(p.provider->isCurrentImageSaved());
}

TEST_F(Saving, GivingUpMarksSavedEvenWithoutAFile)
{
    p.controller->deleteSingleTmpImage();
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_TRUE(p.provider->isCurrentImageSaved());

    // The file is already gone, but the image counts as unsaved again. Giving up must clear that
    // state even with nothing to delete, or the user would be asked to save a result that does not
    // exist.
    p.storage->setCurrentImageSaved(false);
    p.controller->deleteSingleTmpImage();
    EXPECT_TRUE(p.provider->isCurrentImageSaved());
    p.controller->saveCurrentImageToDisk();
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0].first, "No changes to save.");
}

}  // namespace
