/*
 * Drives the project name dialog with real key and mouse events and checks which names it accepts,
 * then runs the same dialog through UIProjectDialogs. Refusals come by two paths: a blank name
 * raises the model's errorOccurred signal, a name already listed opens a second modal box over the
 * dialog. Boxes that block are handled by a whenModal callback, which has to be set up before the
 * action that opens them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "pipeline/ProjectsModel.h"
#include "support/UiHarness.h"
#include "ui/InfoDialog.h"
#include "ui/InputDialog.h"
#include "ui/UIMessages.h"

namespace {

QLineEdit* fieldOf(QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>("lineEdit");
}

void typeName(QWidget* dialog, const QString& name)
{
    // keyClicks adds to what is there, so the old text goes first.
    fieldOf(dialog)->clear();
    QTest::keyClicks(fieldOf(dialog), name);
}

TEST(InputDialogTest, RefusedNamesKeepItOpenAndReturnAccepts)
{
    ProjectsModel projects;
    projects.appendProject("a_b");
    QStringList modelErrors;
    QObject::connect(&projects, &ProjectsModel::errorOccurred, [&](const QString& m) { modelErrors << m; });

    InputDialog dialog(&projects);
    dialog.show();
    QApplication::setActiveWindow(&dialog);

    // Blanks: the model gives its reason, the dialog stays.
    typeName(&dialog, "   ");
    QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // Rejected is also the result of a dialog that was never closed, so the visibility check above
    // is the one that shows it stayed open.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(modelErrors, QStringList{"Please enter a valid project name."});

    // A listed name, judged in its replaced form, gets its own box.
    QString boxText;
    QWidget* boxParent = nullptr;
    uitest::whenModal([&](QWidget* modal) {
        boxText = modal->findChild<QLabel*>("label")->text();
        boxParent = modal->parentWidget();
        modal->close();
    });
    typeName(&dialog, "a/b");
    QTest::keyClick(fieldOf(&dialog), Qt::Key_Return);
    EXPECT_EQ(boxText, "Project 'a_b' already exists. Please enter another project name.");
    EXPECT_EQ(boxParent, &dialog);
    EXPECT_TRUE(dialog.isVisible());
    // Only the comparison uses the replaced form "a_b"; the field keeps what was typed.
    EXPECT_EQ(dialog.text(), "a/b");

    // Escape is dropped.
    QTest::keyClick(fieldOf(&dialog), Qt::Key_Escape);
    // Sent to the dialog itself too, as the key above reaches it only if the field passes it on.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    typeName(&dialog, "c.d");
    QTest::keyClick(fieldOf(&dialog), Qt::Key_Enter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.text(), "c.d");
}

TEST(ProjectDialogsTest, AskShowsTheProposalAndReturnsTheTypedText)
{
    ProjectsModel projects;
    QWidget window;
    window.show();
    UIProjectDialogs dialogs(&window, &projects);

    QString proposal;
    QWidget* parent = nullptr;
    // Runs while askProjectName waits: it reads the proposal before typing over it, and Return
    // then ends the wait with the typed name.
    uitest::whenModal([&](QWidget* modal) {
        proposal = fieldOf(modal)->text();
        parent = modal->parentWidget();
        typeName(modal, "Holiday");
        QTest::keyClick(fieldOf(modal), Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.askProjectName("2026-12-17"), "Holiday");
    EXPECT_EQ(proposal, "2026-12-17");
    EXPECT_EQ(parent, &window);

    QString shown;
    uitest::whenModal([&](QWidget* modal) {
        shown = modal->findChild<QLabel*>("label")->text();
        parent = modal->parentWidget();
        modal->close();
    });
    dialogs.showMessage("Project removed");
    EXPECT_EQ(shown, "Project removed");
    EXPECT_EQ(parent, &window);
}

}  // namespace
