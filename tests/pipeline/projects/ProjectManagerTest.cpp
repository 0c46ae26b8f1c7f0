/*
 * Follows projects through their life: listing, naming, creation, saving, loading and removal,
 * with real stores, a real ProjectsModel and a real ProjectSaver, and only the dialogs replaced.
 * Tests call makeManager before using the manager, often after preparing files for it to find.
 * Requested saves run on the saver's thread, so a test calls the blocking
 * saveCurrentProjectAndClose before it looks at the files. In the model, row 0 is where a new
 * project is named, and listed projects start at row 1.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "ProjectsEnvironment.h"
#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/Paths.h"
#include "core/ProcessingSettings.h"
#include "pipeline/ProjectDialogs.h"
#include "pipeline/ProjectManager.h"
#include "pipeline/ProjectSaver.h"
#include "pipeline/ProjectsModel.h"

namespace {

using projectstest::readBytes;
using projectstest::writeBytes;

// Stands in for the user. A null answer accepts the proposed name, while an empty but non-null one
// is returned as typed. Proposals and messages are kept in order, so tests can count dialogs and
// check their text.
class FakeDialogs : public IProjectDialogs {
public:
    QString askProjectName(const QString& proposal) override
    {
        proposals << proposal;
        return answer.isNull() ? proposal : answer;
    }
    void showMessage(const QString& text) override { messages << text; }

    QString answer;
    QStringList proposals;
    QStringList messages;
};

class ProjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override { projectstest::resetProjects(); }

    void makeManager()
    {
        manager = std::make_unique<ProjectManager>(storage, settings, output, model, std::make_shared<ProjectSaver>(),
                                                   dialogs);
        // As the user-interface builder wires it.
        QObject::connect(model.get(), &ProjectsModel::saveCurrentProject, manager.get(),
                         &ProjectManager::saveCurrentProject);
    }

    void select(int row) { model->setSelectedProject(model->index(row, 0)); }

    QStringList listed() const
    {
        QStringList names;
        // Starts at 1 because row 0 is not an existing project.
        for (int row = 1; row < model->rowCount(); ++row) names << model->data(model->index(row, 0)).toString();
        return names;
    }

    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    std::shared_ptr<ProcessingSettings> settings = std::make_shared<ProcessingSettings>();
    std::shared_ptr<OutputSettings> output = std::make_shared<OutputSettings>();
    std::shared_ptr<ProjectsModel> model = std::make_shared<ProjectsModel>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    // Declared last and so destroyed first, while the model and the stores it works with still
    // exist.
    std::unique_ptr<ProjectManager> manager;
};

TEST_F(ProjectManagerTest, ListsOnlyLowerCaseXmlDocumentsWithPlainNames)
{
    // Only a.xml and b.xml qualify. The others fail on the upper-case ending, the wrong type, a
    // dot within the name, or having no name before the ending.
    for (const char* file : {"a.xml", "a.XML", "notes.txt", "a.b.xml", ".xml", "trip.old.xml", "b.xml"})
        writeBytes(projectsFolder() + "/" + file, "x");
    // A folder with a fitting name must not be listed, so the name alone is not enough.
    QDir(projectsFolder()).mkdir("c.xml");
    makeManager();
    manager->updateProjectsList();
    EXPECT_EQ(listed(), QStringList({"a", "b"}));
}

TEST_F(ProjectManagerTest, ProposesTheDateWithTheFirstFreeNumber)
{
    makeManager();
    // A fixed day keeps the expected names constant. The plain date is proposed first; once it and
    // the name ending in -1 are in the model, the next free number is 2. The names are looked up
    // in the model, as no files are written here.
    const QDate day(2024, 5, 1);
    EXPECT_EQ(manager->defaultProjectName(day), "2024-05-01");
    model->appendProject("2024-05-01");
    model->appendProject("2024-05-01-1");
    EXPECT_EQ(manager->defaultProjectName(day), "2024-05-01-2");
}

TEST_F(ProjectManagerTest, PhotosWithoutAProjectCreateOneThatIsWrittenAtOnce)
{
    makeManager();
    // This local spy hides the fixture's select function within the test.
    QSignalSpy select(model.get(), &ProjectsModel::selectProject);
    dialogs->answer = "holiday";
    manager->createDefaultProjectIfNeeded();
    ASSERT_EQ(dialogs->proposals.size(), 1);
    EXPECT_EQ(dialogs->proposals[0], QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(ProjectsModel::currentProjectName(), "holiday");
    ASSERT_EQ(select.count(), 1);
    // The new project takes row 1, directly below the row for new names.
    EXPECT_EQ(select[0][0].toInt(), 1);
    // The saver's queue is first in, first out: a blocking call waits for
    // the queued save.
    manager->saveCurrentProjectAndClose();
    EXPECT_TRUE(QFileInfo::exists(projectFilePath("holiday")));

    // With a current project no dialog opens.
    manager->createDefaultProjectIfNeeded();
    // Still the one proposal from the first call.
    EXPECT_EQ(dialogs->proposals.size(), 1);
}

TEST_F(ProjectManagerTest, SavesOnTheSaversThreadAndLoadsTheRecordsBack)
{
    makeManager();
    // Editing row 0 creates the project and makes it current. The blocking call after it waits for
    // the save this triggers, so the later saves start from a settled state.
    model->setData(model->index(0, 0), "trip");
    manager->saveCurrentProjectAndClose();
    storage->addImage("/p/a.jpg", "h1");
    settings->initSettings("h1", UIParameters());
    settings->setPsfSize("h1", 3);
    output->setDestinationFolder("/dest");
    // Queued with level 3 while the test goes on to change the level to 1.
    manager->saveCurrentProject();
    // Later changes do not reach the save already requested.
    settings->setPsfSize("h1", 1);
    manager->saveCurrentProjectAndClose();

    QSignalSpy read(manager.get(), &ProjectManager::imagesInfoRead);
    manager->loadProject("trip");
    // Checked without waiting: loadProject emits the records before it returns, unlike saving,
    // which goes through the saver's thread.
    ASSERT_EQ(read.count(), 1);
    const auto records = read[0][0].value<QList<ImageInfoFromProject>>();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].hash, "h1");
    // The closing call saves after the queued one and with the settings as they are by then, so
    // the file ends with level 1 and not 3.
    EXPECT_EQ(records[0].parameters.psfSize, 1);
    EXPECT_EQ(read[0][1].toString(), "trip");
    // Loading also passes the folder stored in the document on to the model.
    EXPECT_EQ(model->destinationFolder("trip"), "/dest");
}

TEST_F(ProjectManagerTest, ExitWithoutARequestedSaveWritesOnlyThumbnails)
{
    makeManager();
    model->setData(model->index(0, 0), "quiet");
    // Lets the save from creating the project finish. Otherwise it could write the document again
    // after it is removed below.
    manager->saveCurrentProjectAndClose();
    QFile::remove(projectFilePath("quiet"));
    storage->addImage("/p/a.jpg", "h1");
    QImage thumbnail(8, 8, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    // Marked as high quality with a real picture, so that there is a thumbnail to write on exit.
    storage->setImage("h1", thumbnail, QSize(8, 8), "", true);
    manager->saveCurrentProjectAndClose();
    // Adding an image to the storage requests no save by itself. The document therefore stays
    // away, although its thumbnail is written.
    EXPECT_FALSE(QFileInfo::exists(projectFilePath("quiet")));
    EXPECT_TRUE(QFileInfo::exists(projectFolder("quiet") + "/a.jpg"));
}

TEST_F(ProjectManagerTest, AnUnreadableDocumentLoadsAsAnEmptyProject)
{
    makeManager();
    // A folder with the document's name exists but cannot be opened as a file. The second name,
    // missing, has nothing behind it at all; both must still emit an empty list.
    QDir(projectsFolder()).mkdir("odd.xml");
    QSignalSpy read(manager.get(), &ProjectManager::imagesInfoRead);
    manager->loadProject("odd");
    manager->loadProject("missing");
    ASSERT_EQ(read.count(), 2);
    EXPECT_TRUE(read[0][0].value<QList<ImageInfoFromProject>>().isEmpty());
    EXPECT_TRUE(projectstest::uiLog().contains("Unable to open project file for reading"));
}

// The cut document of the fuzz corpus loads the records it completes, says
// in the log which file is incomplete and why, and stays as it was.
TEST_F(ProjectManagerTest, TheCorpusCutDocumentLoadsWhatItHoldsAndIsKept)
{
    const QByteArray cut = readBytes(QStringLiteral(VELK_FUZZ_CORPUS "/project_document/trip-cut"));
    // Stops here if the corpus file gave no bytes, since an empty document would not exercise a
    // cut one.
    ASSERT_FALSE(cut.isEmpty());
    writeBytes(projectFilePath("trip"), cut);
    makeManager();
    QSignalSpy read(manager.get(), &ProjectManager::imagesInfoRead);
    manager->loadProject("trip");
    ASSERT_EQ(read.count(), 1);
    const auto records = read[0][0].value<QList<ImageInfoFromProject>>();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].hash, "h1");
    // The text in brackets is the message of Qt's XML stream reader, so the expected line depends
    // on its wording.
    const QString line = QString("Project file %1 is incomplete (Premature end of document.); 1 images read")
                             .arg(projectFilePath("trip"));
    EXPECT_TRUE(projectstest::uiLog().contains(line.toUtf8())) << projectstest::uiLog().toStdString();
    // Loading must not write the shortened content back, so the bytes stay as they were.
    EXPECT_EQ(readBytes(projectFilePath("trip")), cut);
}

// The project "trip" with its document, thumbnails and kernel files.
void makeTripFiles()
{
    writeBytes(projectFilePath("trip"), "doc");
    QDir().mkpath(projectFolder("trip"));
    writeBytes(projectFolder("trip") + "/a.jpg", "jpg");
    QDir().mkpath(profilesFolder() + "/trip");
    // The first three are kernel files that removal deletes. The last is of another kind and must
    // survive. Making folders that already exist is no error, so this helper can run twice in one
    // test.
    for (const char* file : {"k.psf", "k.psf.txt", "k.tif", "other.dat"})
        writeBytes(profilesFolder() + "/trip/" + file, "k");
}

TEST_F(ProjectManagerTest, RemovalTakesTheDocumentThumbnailsAndKernelFiles)
{
    makeTripFiles();
    writeBytes(projectFilePath("keep"), "doc");
    makeManager();
    manager->updateProjectsList();
    ASSERT_EQ(listed(), QStringList({"keep", "trip"}));
    // The list is keep, then trip, and rows start at 1, so trip is row 2.
    select(2);
    manager->removeSelectedProject();
    EXPECT_EQ(dialogs->messages, QStringList({"Project 'trip' removed successfully."}));
    EXPECT_EQ(listed(), QStringList({"keep"}));
    EXPECT_FALSE(QFileInfo::exists(projectFilePath("trip")));
    EXPECT_FALSE(QFileInfo::exists(projectFolder("trip")));
    // The kernel folder stays because of the foreign file, yet the removal is still reported as a
    // success.
    EXPECT_EQ(QDir(profilesFolder() + "/trip").entryList(QDir::Files), QStringList({"other.dat"}));
    EXPECT_TRUE(QFileInfo::exists(projectFilePath("keep")));
}

TEST_F(ProjectManagerTest, AMissingDocumentCountsAsRemoved)
{
    makeTripFiles();
    makeManager();
    manager->updateProjectsList();
    // Deleted after listing, so the row is still there while its file is gone. Removal must treat
    // this as done and drop the row.
    QFile::remove(projectFilePath("trip"));
    select(1);
    manager->removeSelectedProject();
    EXPECT_EQ(dialogs->messages, QStringList({"Project 'trip' removed successfully."}));
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(ProjectManagerTest, RemovalRefusesNamesThatWouldReachOtherProjects)
{
    makeTripFiles();
    writeBytes(projectFilePath("second"), "doc");
    makeManager();
    // Put straight into the model, since the listing would filter out names like these. Removal
    // therefore has to check the name itself.
    model->appendProject("trip.old");
    model->appendProject("");
    // Covers the dotted name, the empty name and the row for new projects, which names no existing
    // one.
    for (int row : {1, 2, 0}) {
        select(row);
        manager->removeSelectedProject();
    }
    EXPECT_EQ(dialogs->messages.size(), 3);
    for (const QString& message : dialogs->messages) EXPECT_TRUE(message.contains("could not be removed"));
    // Row 0 and the two appended names: a refused removal leaves its row in place.
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(readBytes(projectFilePath("trip")), "doc");
    EXPECT_EQ(readBytes(projectFilePath("second")), "doc");
    EXPECT_TRUE(QFileInfo::exists(projectFolder("trip") + "/a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(profilesFolder() + "/trip/k.psf"));
}

TEST_F(ProjectManagerTest, TheDocumentGoesLastAndOnlyWhenTheFilesWent)
{
    // A hidden file alone leaves the folder removable.
    makeTripFiles();
    // Hidden files do not show up in a plain directory listing, but they would keep the folder
    // from being removed if they were left behind.
    writeBytes(projectFolder("trip") + "/.hidden", "h");
    makeManager();
    manager->updateProjectsList();
    select(1);
    manager->removeSelectedProject();
    EXPECT_EQ(dialogs->messages, QStringList({"Project 'trip' removed successfully."}));
    EXPECT_FALSE(QFileInfo::exists(projectFolder("trip")));
    EXPECT_FALSE(QFileInfo::exists(projectFilePath("trip")));

    // A folder inside keeps the project folder: the document stays.
    makeTripFiles();
    // Removal does not descend into folders, so this one keeps the project folder from going away.
    QDir().mkpath(projectFolder("trip") + "/kept");
    // The first removal took trip off the list, so the recreated document has to be listed again
    // before it can be selected.
    manager->updateProjectsList();
    select(1);
    manager->removeSelectedProject();
    ASSERT_EQ(dialogs->messages.size(), 2);
    EXPECT_EQ(dialogs->messages[1], "Project 'trip' could not be removed. Project folder may be not empty.");
    // With the document and its row still there, the project remains visible and removal can be
    // tried again once the folder is cleared.
    EXPECT_EQ(readBytes(projectFilePath("trip")), "doc");
    EXPECT_EQ(listed(), QStringList({"trip"}));
}

}  // namespace
