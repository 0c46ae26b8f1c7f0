/*
 * Drives a ProjectsModel through its public calls and checks the rows, the emitted signals and the
 * current project's name. The fixture resets the project folders and the current name before a
 * test, then puts the create row at row 0, so listed projects start at row 1. Tests append names,
 * write to the create row or choose rows as a list view would, and QSignalSpy objects record what
 * the model announces. The current name is read through a static call and so outlives a single
 * model, which is why the reset has to come first.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QFont>
#include <QSignalSpy>

#include "ProjectsEnvironment.h"
#include "core/Paths.h"
#include "pipeline/ProjectsModel.h"

namespace {

class ProjectsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model member already exists here, but the reset works through a model of its own. It
        // still clears the current name for this one, because that name is not tied to an
        // instance.
        projectstest::resetProjects();
        model.insertCreateProjectRow();
    }

    // The list view's change of its current row.
    void choose(int row)
    {
        // Selection and current project are separate state. Selecting alone leaves the current
        // name untouched, which the rejected-names test relies on.
        model.setSelectedProject(model.index(row, 0));
        model.setExistingCurrentProject(model.index(row, 0));
    }

    QString name(int row) const { return model.data(model.index(row, 0)).toString(); }

    ProjectsModel model;
    // Attached while the model is still empty, so it checks the insertion of the create row and
    // the later changes too. Fatal mode ends the process at the first broken model rule. It is
    // declared after the model so that it is destroyed before it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ProjectsModelTest, IsAFlatOneColumnListWithAnEditableCreateRow)
{
    model.appendProject("p1");
    model.appendProject("p2");
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(name(0), "CREATE NEW PROJECT");
    // With three rows the valid ones are 0 to 2, so row 3 is the first past the end.
    EXPECT_FALSE(model.index(3, 0).isValid());
    EXPECT_FALSE(model.index(-1, 0).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsEditable);
    const QVariant font = model.data(model.index(0, 0), Qt::FontRole);
    ASSERT_TRUE(font.canConvert<QFont>());
    EXPECT_EQ(font.value<QFont>().pointSize(), 7);
    EXPECT_EQ(font.value<QFont>().family(), "Clan");
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::FontRole).isValid());
    EXPECT_TRUE(model.containsProject("p1"));
    EXPECT_FALSE(model.containsProject("P1"));
}

TEST_F(ProjectsModelTest, TheFirstProjectIsAnnouncedAsFirstAndLandsOnRowOne)
{
    QSignalSpy first(&model, &ProjectsModel::firstCurrentProjectSet);
    QSignalSpy set(&model, &ProjectsModel::currentProjectSet);
    QSignalSpy saves(&model, &ProjectsModel::saveCurrentProject);
    QSignalSpy changed(&model, &ProjectsModel::currentProjectChanged);
    // The result is false even though the project is added, so callers must judge success by the
    // signals or the rows.
    EXPECT_FALSE(model.setData(model.index(0, 0), "trip"));
    ASSERT_EQ(first.count(), 1);
    EXPECT_EQ(first[0][0].toString(), "trip");
    // The first project is announced by firstCurrentProjectSet in place of currentProjectSet.
    // Creating it asks for a save but emits no currentProjectChanged, unlike choosing a listed
    // project.
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(name(0), "CREATE NEW PROJECT");
    EXPECT_EQ(name(1), "trip");
    EXPECT_EQ(model.selectedRowNumber(), 1);
    EXPECT_EQ(ProjectsModel::currentProjectName(), "trip");
    // The checks leave nothing behind.
    EXPECT_FALSE(QFileInfo::exists(projectFilePath("trip")));
}

TEST_F(ProjectsModelTest, SeparatorsAndDotsInANewNameBecomeUnderscores)
{
    model.setData(model.index(0, 0), "a/b.c");
    EXPECT_EQ(name(1), "a_b_c");
    EXPECT_EQ(ProjectsModel::currentProjectName(), "a_b_c");
}

TEST_F(ProjectsModelTest, RejectedNamesReportWhyAndChangeNothing)
{
    model.appendProject("p1");
    model.appendProject("p2");
    // Passing through row 2 before the create row gives the model a row to return to: a rejected
    // name then emits selectProject with 2.
    model.setSelectedProject(model.index(2, 0));
    model.setSelectedProject(model.index(0, 0));
    QSignalSpy errors(&model, &ProjectsModel::errorOccurred);
    QSignalSpy select(&model, &ProjectsModel::selectProject);

    model.setData(model.index(0, 0), "   ");
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), "Please enter a valid project name.");
    ASSERT_EQ(select.count(), 1);
    EXPECT_EQ(select[0][0].toInt(), 2);

    model.setData(model.index(0, 0), "p1");
    EXPECT_EQ(errors[1][0].toString(), "Project 'p1' already exists. Please enter another project name.");
    EXPECT_EQ(select.count(), 2);

    // A document nobody listed: the name is refused and the file kept.
    projectstest::writeBytes(projectFilePath("ghost"), "keep me");
    model.setData(model.index(0, 0), "ghost");
    EXPECT_EQ(errors[2][0].toString(), "Invalid project name 'ghost'. Please enter another project name.");
    EXPECT_EQ(projectstest::readBytes(projectFilePath("ghost")), "keep me");

    // Setting a row other than the create row does nothing.
    model.setData(model.index(1, 0), "other");
    EXPECT_EQ(errors.count(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(name(1), "p1");
    // Rows were selected here but never made current, so the name is still the empty one left by
    // the reset.
    EXPECT_EQ(ProjectsModel::currentProjectName(), "");
}

TEST_F(ProjectsModelTest, ChoosingAProjectSavesTheOldOneThenLoadsTheNew)
{
    model.appendProject("p1");
    model.appendProject("p2");
    QSignalSpy first(&model, &ProjectsModel::firstCurrentProjectSet);
    QSignalSpy set(&model, &ProjectsModel::currentProjectSet);
    QSignalSpy saves(&model, &ProjectsModel::saveCurrentProject);
    QSignalSpy changed(&model, &ProjectsModel::currentProjectChanged);
    // With no project current, this first choice counts as the first project and also emits one
    // save and one change. The second choice brings both counts to 2 and emits currentProjectSet
    // instead.
    choose(1);
    EXPECT_EQ(first.count(), 1);
    choose(2);
    ASSERT_EQ(set.count(), 1);
    EXPECT_EQ(set[0][0].toString(), "p2");
    EXPECT_EQ(saves.count(), 2);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toString(), "p2");
    // Choosing the project that is already current must not announce a change again.
    choose(2);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ProjectsModelTest, RemovingTheLastOfThreeMakesRowOneCurrent)
{
    model.appendProject("p1");
    model.appendProject("p2");
    choose(1);
    choose(2);
    // The spies start after both choices, so the counts below belong to the removal alone.
    QSignalSpy select(&model, &ProjectsModel::selectProject);
    QSignalSpy changed(&model, &ProjectsModel::currentProjectChanged);
    QSignalSpy removed(&model, &ProjectsModel::currentProjectRemoved);
    model.removeSelectedRow();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(removed.count(), 1);
    // Rows were create, p1, p2 with row 2 selected. Once row 2 is gone, row 1 is the last one
    // left, so p1 becomes current and is announced like a chosen project.
    EXPECT_EQ(ProjectsModel::currentProjectName(), "p1");
    EXPECT_EQ(model.selectedRowNumber(), 1);
    ASSERT_EQ(select.count(), 1);
    EXPECT_EQ(select[0][0].toInt(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), "p1");
    EXPECT_FALSE(model.isRemovingProject());
}

TEST_F(ProjectsModelTest, RemovingTheOnlyProjectLeavesTheCreateRowAndNoCurrentProject)
{
    model.appendProject("p1");
    choose(1);
    QSignalSpy updated(&model, &ProjectsModel::listUpdated);
    model.removeSelectedRow();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(ProjectsModel::currentProjectName(), "");
    // The create row is never removed.
    model.removeSelectedRow();
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(ProjectsModelTest, DestinationFoldersFollowTheDocumentOrTheDefault)
{
    model.appendProject("p1");
    QSignalSpy folders(&model, &ProjectsModel::destinationFolderChanged);
    model.updateDestinationFolderByProjectName("p1");
    const QString byDefault = documentsFolder() + "/p1";
    // The reset emptied the documents folder, so this directory exists only because the calls
    // above created it.
    EXPECT_TRUE(QFileInfo(byDefault).isDir());
    EXPECT_EQ(model.destinationFolder("p1"), byDefault);
    model.updateDestinationFolder("/stored", "p1");
    EXPECT_EQ(model.destinationFolder("p1"), "/stored");
    model.updateDestinationFolder("/elsewhere", "unlisted");
    model.clearDestinationFolder("p1");
    EXPECT_EQ(model.destinationFolder("p1"), "");
    // Four updates give four signals, in call order: the default, "/stored", "/elsewhere" and the
    // empty string. Index 2 shows that a name missing from the list is still announced.
    ASSERT_EQ(folders.count(), 4);
    EXPECT_EQ(folders[2][0].toString(), "/elsewhere");
    EXPECT_EQ(folders[3][0].toString(), "");
}

}  // namespace
