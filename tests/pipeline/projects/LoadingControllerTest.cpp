/*
 * Checks how a LoadingController turns file paths and project records into loading tasks. The
 * fixture gives the controller the same queue and stores that the tests hold, so a test calls the
 * controller, empties the queue and then compares tasks, store entries and emitted signals. No
 * worker consumes the queue here, so the drained tasks are those the controller pushed, in the
 * order a consumer would pop them.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ProjectsEnvironment.h"
#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "pipeline/LoadingController.h"

namespace {

class LoadingControllerTest : public ::testing::Test {
protected:
    // Tests the size before popping, so pop is not called on an empty queue. The queue is left
    // empty, which lets a second drain in the same test see only tasks added since the first.
    QList<LoadingTask> drain()
    {
        QList<LoadingTask> tasks;
        while (queue->size() > 0) tasks.append(queue->pop());
        return tasks;
    }

    std::shared_ptr<ThreadSafeQueue<LoadingTask>> queue = std::make_shared<ThreadSafeQueue<LoadingTask>>();
    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    std::shared_ptr<ProcessingSettings> settings = std::make_shared<ProcessingSettings>();
    std::shared_ptr<OutputSettings> output = std::make_shared<OutputSettings>();
    // Members are built in declaration order, so the queue and stores must stay above the
    // controller and the spies below it.
    LoadingController controller{queue, storage, settings, output};
    // The signal is overloaded: one form carries the number of tasks, the other the list of
    // hashes. QOverload picks the one to watch.
    QSignalSpy counts{&controller, QOverload<int>::of(&LoadingController::loadingTasksAdded)};
    QSignalSpy hashes{&controller, QOverload<QStringList>::of(&LoadingController::loadingTasksAdded)};
    QSignalSpy updates{&controller, &LoadingController::needToUpdateProjectFile};
    QSignalSpy duplicates{&controller, &LoadingController::imageAlreadyAdded};
};

TEST_F(LoadingControllerTest, ADuplicateFileNameStopsTheWalkAfterQueuingWhatCameBefore)
{
    // Differs from img_2.jpg in folder and in letter case, so it only counts as a duplicate if
    // bare file names are compared without regard to case.
    storage->addImage("/other/IMG_2.JPG");
    UIParameters defaults;
    defaults.psfSize = 3;
    setDefaultParameters(defaults);
    controller.addImagesToLoad({"/a/img_1.jpg", "/b/img_2.jpg", "/c/img_3.jpg"}, false);
    // The defaults are set through a free function and outlive the fixture, so they are put back
    // before any assertion can end the test early.
    setDefaultParameters(UIParameters());

    const QList<LoadingTask> tasks = drain();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].filePath, "/a/img_1.jpg");
    EXPECT_TRUE(tasks[0].thumbnailOnly);
    EXPECT_TRUE(tasks[0].isOriginal);
    EXPECT_FALSE(tasks[0].isStopMarker);
    EXPECT_EQ(settings->psfSize(tasks[0].hash), 3);
    // The two entries are the stored IMG_2.JPG and img_1.jpg. The walk ends at img_2.jpg, so
    // img_3.jpg is not reached although its name is free.
    EXPECT_EQ(storage->count(), 2);
    EXPECT_FALSE(storage->containsFileName("img_3.jpg"));
    ASSERT_EQ(duplicates.count(), 1);
    EXPECT_EQ(duplicates[0][0].toString(),
              "Image 'img_2.jpg' is already added. Loading will be stopped. Please, rename image and try again");
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts[0][0].toInt(), 1);
    ASSERT_EQ(hashes.count(), 1);
    EXPECT_EQ(hashes[0][0].toStringList(), QStringList({tasks[0].hash}));
    EXPECT_EQ(updates.count(), 1);
    EXPECT_TRUE(projectstest::uiLog().contains("Image 'img_2.jpg' is already added"));
}

TEST_F(LoadingControllerTest, NothingToQueueEmitsNoTaskSignals)
{
    storage->addImage("/x/a.jpg");
    controller.addImagesToLoad({}, false);
    // A.JPG clashes with the stored a.jpg and comes first, so b.jpg is not queued either. This
    // call accounts for the single duplicate signal; the empty list adds none.
    controller.addImagesToLoad({"/y/A.JPG", "/y/b.jpg"}, false);
    EXPECT_EQ(queue->size(), 0);
    EXPECT_EQ(counts.count() + hashes.count() + updates.count(), 0);
    EXPECT_EQ(duplicates.count(), 1);
}

TEST_F(LoadingControllerTest, OneImageModeAsksForAFullLoad)
{
    controller.addImagesToLoad({"/a/one.png"}, true);
    const QList<LoadingTask> tasks = drain();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_FALSE(tasks[0].thumbnailOnly);
}

TEST_F(LoadingControllerTest, AProcessedImageQueuesItsSourceThenItsResultAheadOfThumbnails)
{
    // Queued first but expected last below: the tasks from loadSingleImage must overtake a
    // thumbnail that is already waiting.
    controller.addImagesToLoad({"/a/waiting.jpg"}, false);
    storage->addImage("/a/photo.jpg", "h");
    storage->setState("h", Processed);
    output->setOutputPath("h", "/out/photo_velk.jpg");
    controller.loadSingleImage();
    const QList<LoadingTask> tasks = drain();
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0].filePath, "/a/photo.jpg");
    EXPECT_TRUE(tasks[0].isOriginal);
    EXPECT_FALSE(tasks[0].thumbnailOnly);
    EXPECT_EQ(tasks[1].filePath, "/out/photo_velk.jpg");
    EXPECT_FALSE(tasks[1].isOriginal);
    EXPECT_FALSE(tasks[1].thumbnailOnly);
    EXPECT_EQ(tasks[2].filePath, "/a/waiting.jpg");
    // Counts the source and the result just added, not the three tasks in the queue. The last
    // emission is read because addImagesToLoad has already emitted one.
    EXPECT_EQ(counts.last()[0].toInt(), 2);

    // The output path is still set, so it is the state that decides whether the result is queued.
    // Outside Processed, as here, only the source is loaded.
    storage->setState("h", ToBeProcessed);
    controller.loadSingleImage();
    EXPECT_EQ(drain().size(), 1);
    EXPECT_EQ(counts.last()[0].toInt(), 1);
}

TEST_F(LoadingControllerTest, ProjectRecordsBecomeEntriesAndThumbnailTasks)
{
    ImageInfoFromProject record;
    record.hash = "h1";
    record.inputPath = "/p/a.jpg";
    record.outputPath = "/out/a.jpg";
    record.parameters.psfSize = 4;
    record.state = Processed;
    record.size = QSize(30, 20);
    record.highQualityImage = false;
    record.description = "d";
    controller.loadImages({record}, "trip");

    EXPECT_EQ(storage->inputPath("h1"), "/p/a.jpg");
    EXPECT_EQ(storage->state("h1"), Processed);
    EXPECT_EQ(storage->imageSize("h1"), QSize(30, 20));
    EXPECT_EQ(storage->description("h1"), "d");
    EXPECT_EQ(output->outputPath("h1"), "/out/a.jpg");
    EXPECT_EQ(settings->psfSize("h1"), 4);
    const QList<LoadingTask> tasks = drain();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].projectName, "trip");
    EXPECT_TRUE(tasks[0].thumbnailOnly);
    EXPECT_EQ(tasks[0].imageSize, QSize(30, 20));
    EXPECT_FALSE(tasks[0].highQuality);
    EXPECT_EQ(tasks[0].description, "d");
    EXPECT_EQ(counts.count(), 1);
    // Loading records announces the task count alone. It emits no hash list and does not ask for
    // the project file to be updated.
    EXPECT_EQ(hashes.count() + updates.count(), 0);
}

}  // namespace
