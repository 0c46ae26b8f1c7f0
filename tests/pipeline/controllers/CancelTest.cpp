/*
 * Checks what a cancel does to the command it hits and to the one after it, using the real
 * BackendAdapter with a fake workflow plug-in. The fixture raises the cancel on the processing
 * thread at two chosen moments: just after an image has been reported as done, or at the start of
 * a given batch image. Each test starts processing through the controller, waits for the finish,
 * compares the reports, and then processes again.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCryptographicHash>
#include <filesystem>

#include "ControllersEnvironment.h"
#include "FakePlugins.h"
#include "backend/BackendAdapter.h"
#include "core/UIParameters.h"

namespace {

using namespace controllertest;
namespace fs = std::filesystem;

// An image of 160 by 240 with three channels and a repeating byte pattern, so it isn't uniform.
// The size in the metadata repeats that of the pixels and has to be changed with it.
ProcessingImage photo()
{
    IntImage<std::uint8_t> image(GeneralSize<std::size_t>(160, 240), 3, 8, false);
    for (std::size_t i = 0; i < image.elementCount; ++i) image.data()[i] = std::uint8_t(i % 37);
    MetaInformation meta;
    meta.filePath = "/photos/IMG_0042.JPG";
    meta.fileDigest = QCryptographicHash::hash("controllers", QCryptographicHash::Md5);
    meta.width = 160;
    meta.height = 240;
    return ProcessingImage::fromImage8(image, meta);
}

// The real back-end adapter over the fake workflow plug-in, found in the
// shared install folder.
class Cancel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The environment variable is set by the shared test environment before any suite starts.
        // An error from the link, such as one that already exists, is ignored.
        const fs::path folder = fs::path(getenv("COMMONPROGRAMFILES")) / "TVN shared" / "Velkaro+";
        fs::create_directories(folder);
        std::error_code ignored;
        fs::create_symlink(fakePluginPath("FakeWorkflowWrapper"), folder / "FakeWorkflowWrapper.so", ignored);
        setPsfSharingEnabled(false);
        setGpuEnabled(false);
    }

    Cancel()
    {
        p.fileLoader->image = photo();
        p.source->setImage(photo());
        p.uiSettings->setAlgorithm(MotionCorrection);
        p.uiSettings->setPsfSize(1);
        // Runs on the processing thread while the worker reports, before the
        // report reaches the GUI thread.
        p.workerReportHook = [this](int status) {
            // The exchange clears the flag as it reads it, so the cancel is raised once and the
            // second command runs without it.
            if (status == ProcessingStatus::Done && cancelAfterReport.exchange(false)) p.processor->cancelProcessing();
        };
        QObject::connect(
            p.processor.get(), &ImageProcessor::oneImageProcessingStarted, p.processor.get(),
            [this](const QString& hash) {
                // Runs directly on the processing thread, inside the start signal. With -1 no hash
                // matches, which turns the cancel off.
                if (hash == QString("b%1").arg(cancelAt.load())) p.processor->cancelProcessing();
            },
            Qt::DirectConnection);
    }

    // Before the pipeline, whose worker reads them until it ends.
    std::atomic<bool> cancelAfterReport{false};
    // The batch image whose start raises the cancel.
    std::atomic<int> cancelAt{-1};
    std::shared_ptr<BackendAdapter> adapter = std::make_shared<BackendAdapter>();
    Pipeline p{adapter};
};

TEST_F(Cancel, ALateCancelDoesNotCancelTheNextCommand)
{
    p.outputSettings->setDestinationFolder(freshFolder("cancel"));
    p.addImage("/in/a.jpg");
    cancelAfterReport = true;
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(1));
    ASSERT_EQ(p.reports, QStringList{p.storage->currentHash() + " 0"});

    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(2));
    EXPECT_EQ(p.reports.last(), p.storage->currentHash() + " 0");
    EXPECT_EQ(p.handler->lastProcessingStatus(), ProcessingStatus::Done);
}

TEST_F(Cancel, ACancelDuringABatchStillEndsTheBatch)
{
    p.storage->setSingleMode(false);
    p.controller->setSingleImageMode(false);
    p.outputSettings->setDestinationFolder(freshFolder("batch-cancel"));
    QStringList hashes;
    for (int i = 0; i < 6; ++i) hashes.append(p.storage->addImage(QString("/in/%1.jpg").arg(i), QString("b%1").arg(i)));
    cancelAt = 3;
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(1));
    // Images 0 to 2 report 0, the cancelled image 3 reports 1, and 4 and 5 never start. The last
    // three keep ToBeProcessed, so the second command takes up exactly those.
    EXPECT_EQ(p.reports, (QStringList{"b0 0", "b1 0", "b2 0", "b3 1"}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.storage->state(hashes[i]), i < 3 ? Processed : ToBeProcessed) << i;

    // And the next command runs.
    cancelAt = -1;
    p.controller->process();
    ASSERT_TRUE(p.waitForFinishes(2));
    EXPECT_EQ(p.reports.mid(4), (QStringList{"b3 0", "b4 0", "b5 0"}));
}

}  // namespace
