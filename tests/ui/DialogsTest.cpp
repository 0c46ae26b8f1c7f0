/*
 * Runs the message box and the question box through real modal loops. Before a blocking call the
 * case hands whenModal a callback, which inspects the open box and closes it so that the call can
 * return. The message box cases share one stored key with the application, so their fixture
 * removes it before and after each case.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/SettingsStore.h"
#include "support/UiHarness.h"
#include "ui/InfoDialog.h"
#include "ui/QuestionDialog.h"

namespace {

QCheckBox* checkBoxOf(QWidget* dialog)
{
    return dialog->findChild<QCheckBox*>("doNotShowCheckBox");
}

QString labelOf(QWidget* dialog)
{
    return dialog->findChild<QLabel*>("label")->text();
}

class InfoDialogTest : public ::testing::Test {
protected:
    void SetUp() override { openSettingsStore()->remove(infoDialogShowAtStartupKey); }
    void TearDown() override { openSettingsStore()->remove(infoDialogShowAtStartupKey); }
};

TEST_F(InfoDialogTest, FirstBoxStoresTrueAndLeavesAStoredFalse)
{
    ASSERT_FALSE(openSettingsStore()->contains(infoDialogShowAtStartupKey));
    {
        // Building the box is enough to store the default; nothing is shown.
        InfoDialog box;
    }
    EXPECT_EQ(openSettingsStore()->value(infoDialogShowAtStartupKey), QVariant(true));

    openSettingsStore()->setValue(infoDialogShowAtStartupKey, false);
    {
        // The second box finds the key present and must not write its default over it.
        InfoDialog box;
    }
    EXPECT_EQ(openSettingsStore()->value(infoDialogShowAtStartupKey).toBool(), false);
}

TEST_F(InfoDialogTest, TickedCheckBoxSwitchesTheMessageOff)
{
    InfoDialog box;
    int shown = 0;
    // Unticked: it keeps coming.
    uitest::whenModal([&](QWidget* modal) {
        ++shown;
        EXPECT_TRUE(checkBoxOf(modal)->isVisible());
        EXPECT_EQ(labelOf(modal), "first");
        QTest::mouseClick(modal->findChild<QWidget*>("okButton"), Qt::LeftButton);
    });
    box.showDialogWithCheckBox("first");
    EXPECT_EQ(openSettingsStore()->value(infoDialogShowAtStartupKey).toBool(), true);

    uitest::whenModal([&](QWidget* modal) {
        ++shown;
        checkBoxOf(modal)->setChecked(true);
        // Escape closes it too; the tick still counts.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    box.showDialogWithCheckBox("second");
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(openSettingsStore()->value(infoDialogShowAtStartupKey).toBool(), false);

    // The stored false makes this return at once: no callback is armed, shown stays at 2, and the
    // label still reads "second" because the text is not replaced.
    box.showDialogWithCheckBox("third");
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(labelOf(&box), "second");
}

TEST_F(InfoDialogTest, ShowDialogHidesTheCheckBoxAndASecondMessageReplacesTheText)
{
    InfoDialog box;
    // Leaves the check box switched on from this run, so that showDialog has something to hide
    // below.
    uitest::whenModal([](QWidget* modal) { modal->close(); });
    box.showDialogWithCheckBox("with box");

    bool nestedReturned = false;
    uitest::whenModal([&](QWidget* modal) {
        EXPECT_FALSE(checkBoxOf(modal)->isVisible());
        EXPECT_EQ(labelOf(modal), "one");
        // Reaches the open box: the text changes and the call comes back.
        static_cast<InfoDialog*>(modal)->showDialog("two");
        nestedReturned = true;
        EXPECT_EQ(labelOf(modal), "two");
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        // A nested call that built its own box would give two visible InfoDialogs here.
        const auto tops = QApplication::topLevelWidgets();
        EXPECT_EQ(std::count_if(tops.begin(), tops.end(),
                                [](QWidget* w) { return w->isVisible() && qobject_cast<InfoDialog*>(w); }),
                  1);
        modal->close();
    });
    box.showDialog("one");
    EXPECT_TRUE(nestedReturned);
}

TEST(QuestionDialogTest, YesAcceptsEscapeAnswersNo)
{
    // One object serves both runs, so the second also shows that a rejected box can be run again.
    QuestionDialog question;
    question.setText("Save?");
    uitest::whenModal([](QWidget* modal) {
        EXPECT_EQ(modal->findChild<QLabel*>("label")->text(), "Save?");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(question.exec(), QDialog::Rejected);

    uitest::whenModal([](QWidget* modal) {
        // Looked up by its standard button, so the check does not depend on the caption.
        auto* box = modal->findChild<QDialogButtonBox*>("buttonBox");
        QTest::mouseClick(box->button(QDialogButtonBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(question.exec(), QDialog::Accepted);
}

}  // namespace
