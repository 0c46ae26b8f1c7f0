/*
 * Checks how the task provider turns the images in the data model into processing tasks and how it
 * chooses the paths they write to. No queue or worker takes part: a test fills the storage and the
 * settings by hand and looks at what the provider returns. A single image's task writes to a
 * temporary file and its result path stays unset until SAVE, while batch tasks write straight to
 * the destination, with their paths recorded at once. The current project is kept outside the
 * provider, so tests that choose one reset it at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

#include "ControllersEnvironment.h"
#include "core/Paths.h"
#include "pipeline/ProjectsModel.h"
#include "pipeline/ResultFiles.h"

namespace {

using namespace controllertest;

// The provider shares the three objects, so what a test changes in them counts for the next call.
// It is declared last because its initializer uses the others.
struct Model {
    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    std::shared_ptr<ProcessingSettings> uiSettings = std::make_shared<ProcessingSettings>();
    std::shared_ptr<OutputSettings> outputSettings = std::make_shared<OutputSettings>();
    TaskProvider provider{storage, uiSettings, outputSettings};
};

// The model here is gone on return, but the choice stays and the provider reads it later. Calling
// this again with an empty name keeps the project from carrying over into the next test.
void makeProjectCurrent(const QString& name)
{
    ProjectsModel projects;
    projects.appendProject(name);
    projects.setCurrentProject(projects.index(0, 0));
}

TEST(TaskProviderNames, ResultInDestinationTemporaryInAPrivateFolder)
{
    struct Case {
        QString source, result, temporaryName;
    };
    // Only the last suffix is split off, so "shot.final.NEF" keeps "shot.final" as its base. A raw
    // suffix becomes TIFF; JPG and tif stay as they are, upper or lower case included.
    const Case cases[] = {
        {"/in/IMG_0001.JPG", "/out/IMG_0001_velk.JPG", "IMG_0001_tmp.JPG"},
        {"/in/shot.final.NEF", "/out/shot.final_velk.TIFF", "shot.final_tmp.TIFF"},
        {"/in/a.tif", "/out/a_velk.tif", "a_tmp.tif"},
    };
    Model m;
    m.outputSettings->setDestinationFolder("/out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        EXPECT_EQ(m.provider.resultFilePath(c.source), c.result);
        const QFileInfo temporary(m.provider.temporaryFilePath(c.source));
        EXPECT_EQ(temporary.fileName(), c.temporaryName);
        EXPECT_EQ(temporary.path(), privateTemporaryFolder());
    }
    // Not the shared temporary folder itself, but one of this process, 0700.
    const QFileInfo folder(privateTemporaryFolder());
    EXPECT_NE(QDir(folder.filePath()), QDir(QDir::tempPath()));
    EXPECT_EQ(QDir(folder.path()), QDir(QDir::tempPath()));
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(folder.filePath()).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask leaves just the permission bits: full access for the owner and none for group and
    // others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());
    // A second call must name the same folder, because the path is worked out again for each
    // image.
    EXPECT_EQ(privateTemporaryFolder(), folder.filePath());
}

TEST(TaskProviderNames, NoDestinationFolderUsesTheProjectsDefaultFolder)
{
    makeProjectCurrent("trip");
    Model m;
    const QString expectedFolder = documentsFolder() + "/trip";
    // Removed first, so that finding the folder afterwards proves that asking for the path created
    // it.
    QDir(expectedFolder).removeRecursively();
    EXPECT_EQ(m.provider.resultFilePath("/in/a.tif"), expectedFolder + "/a_velk.tif");
    EXPECT_TRUE(QFileInfo(expectedFolder).isDir());
    makeProjectCurrent(QString());
}

TEST(TaskProviderTasks, SingleImageReadyGivesOneFixedTask)
{
    makeProjectCurrent("trip");
    Model m;
    m.outputSettings->setDestinationFolder("/out");
    const QString hash = m.storage->addImage("/in/IMG_0001.JPG");
    UIParameters current;
    current.psfSize = 3;
    m.uiSettings->setPsfSize(3);
    EXPECT_TRUE(m.provider.tasksToProcess().isEmpty()) << "not loaded yet";
    EXPECT_TRUE(m.provider.isCurrentImageSaved());

    // Loading is what makes the difference: the same image gave no task just before.
    m.storage->setSingleIsLoaded();
    // More than a query: the call also records the temporary path and marks the current image as
    // unsaved, which the checks below rely on.
    const QList<ProcessingTask> tasks = m.provider.tasksToProcess();
    ASSERT_EQ(tasks.size(), 1);
    const ProcessingTask& t = tasks.first();
    EXPECT_FALSE(t.isStop);
    EXPECT_TRUE(t.parametersFixed);
    EXPECT_EQ(t.hash, hash);
    EXPECT_EQ(t.inputPath, "/in/IMG_0001.JPG");
    EXPECT_EQ(t.parameters.psfSize, 3);
    EXPECT_EQ(t.projectName, "trip");
    EXPECT_EQ(t.outputPath, privateTemporaryFolder() + "/IMG_0001_tmp.JPG");
    EXPECT_EQ(m.provider.currentTemporaryFilePath(), t.outputPath);
    EXPECT_FALSE(m.provider.isCurrentImageSaved());
    EXPECT_EQ(m.outputSettings->outputPath(hash), "") << "the result path waits for SAVE";
    makeProjectCurrent(QString());
}

TEST(TaskProviderTasks, BatchGivesOneUnfixedTaskPerCheckedImageInListOrder)
{
    Model m;
    m.storage->setSingleMode(false);
    m.outputSettings->setDestinationFolder("/out");
    const QString a = m.storage->addImage("/in/a.jpg");
    const QString b = m.storage->addImage("/in/b.NEF");
    const QString c = m.storage->addImage("/in/c.png");
    // New images start out checked. This one no longer is, so the batch has to skip it and go from
    // a straight to c.
    m.storage->setState(b, Processed);
    // Set for this hash alone; the value has to travel with the image's own task.
    m.uiSettings->setPsfSize(c, 4);

    const QList<ProcessingTask> tasks = m.provider.tasksToProcess();
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].hash, a);
    EXPECT_EQ(tasks[1].hash, c);
    EXPECT_EQ(tasks[1].parameters.psfSize, 4);
    for (const ProcessingTask& t : tasks) {
        EXPECT_FALSE(t.isStop);
        EXPECT_FALSE(t.parametersFixed);
        EXPECT_EQ(m.outputSettings->outputPath(t.hash), t.outputPath);
    }
    EXPECT_EQ(tasks[0].outputPath, "/out/a_velk.jpg");
    EXPECT_EQ(tasks[1].outputPath, "/out/c_velk.png");
    EXPECT_EQ(m.outputSettings->outputPath(b), "");
    EXPECT_TRUE(m.provider.isCurrentImageSaved()) << "batch tasks leave the single image's flag alone";

    // Images named by hash get their tasks in the order given and whatever their state: b is
    // Processed and still gets one.
    const QList<ProcessingTask> added = m.provider.tasksToProcessForHashes({c, b});
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added[0].hash, c);
    EXPECT_EQ(added[1].outputPath, "/out/b_velk.TIFF");

    // With b processed and these two unchecked, no image is left for a batch.
    m.storage->setState(a, NotSelected);
    m.storage->setState(c, NotSelected);
    EXPECT_TRUE(m.provider.tasksToProcess().isEmpty());
}

}  // namespace
