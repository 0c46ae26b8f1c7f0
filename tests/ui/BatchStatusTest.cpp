/*
 * Opens the two result boxes for real, clicks their buttons from a callback that runs while the
 * box is modal, and checks what was shown and what the box returned. For the error box, a helper
 * fills the shared errors model, runs the box and copies what it showed into a record, because the
 * model is empty again once the box has closed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "pipeline/BatchProcessingErrorsModel.h"
#include "support/UiHarness.h"
#include "ui/BatchProcessingStatusDialog.h"
#include "ui/ProcessingFinishedDialog.h"

namespace {

struct Seen {
    bool shown = false;
    bool successVisible = false;
    QString success;
    // Stays -1 when the box never opened, which differs from an open box with an empty table.
    int rows = -1;
};

// Fills a run of `images` with `failures` errors and runs the box, closing
// it with OK and recording what it showed.
Seen runStatus(BatchProcessingStatusDialog& box, BatchProcessingErrorsModel& model, int images, int failures)
{
    model.setImageCount(images);
    for (int i = 0; i < failures; ++i)
        model.addError(QString("IMG_%1.jpg").arg(i), QString("/photos/IMG_%1.jpg").arg(i), "Decoding failed");
    Seen seen;
    // Registered before the box runs, because executeIfErrorsExist returns only once the box is
    // closed.
    uitest::whenModal([&](QWidget* modal) {
        seen.shown = true;
        auto* success = modal->findChild<QLabel*>("successfulImagesInfo");
        seen.successVisible = success->isVisible();
        seen.success = success->text();
        // Counted while the box is open; afterwards the model has no rows left.
        seen.rows = modal->findChild<QTableView*>("tableView")->model()->rowCount();
        EXPECT_TRUE(
            uitest::screenshot(modal, QString("BatchProcessingStatusDialog-%1-of-%2").arg(failures).arg(images)));
        QTest::mouseClick(modal->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    box.executeIfErrorsExist();
    return seen;
}

TEST(BatchStatusTest, SuccessLineRowsAndAnEmptiedModel)
{
    auto model = std::make_shared<BatchProcessingErrorsModel>();
    BatchProcessingStatusDialog box;
    box.setErrorsModel(model);

    const Seen some = runStatus(box, *model, 10, 3);
    EXPECT_TRUE(some.shown);
    EXPECT_TRUE(some.successVisible);
    // 10 images less 3 failures leaves 7.
    EXPECT_EQ(some.success, "We have successfully processed '7' of '10' images.");
    EXPECT_EQ(some.rows, 3);
    EXPECT_TRUE(model->isEmpty());

    // A second batch lists only its own failures.
    const Seen all = runStatus(box, *model, 2, 2);
    EXPECT_TRUE(all.shown);
    // With 2 failures out of 2 there is no success to tell of, so the line is hidden.
    EXPECT_FALSE(all.successVisible);
    EXPECT_EQ(all.rows, 2);
    EXPECT_TRUE(model->isEmpty());
}

TEST(BatchStatusTest, NoRowsShowsNothing)
{
    auto model = std::make_shared<BatchProcessingErrorsModel>();
    BatchProcessingStatusDialog box;
    box.setErrorsModel(model);
    model->setImageCount(5);
    // No modal callback is set up here, since the call must return without opening a box.
    box.executeIfErrorsExist();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), 0);
}

TEST(ProcessingFinishedTest, BothButtonsAcceptAndOpenFolderReachesTheBuilder)
{
    for (bool batch : {false, true}) {
        ProcessingFinishedDialog box(batch);
        EXPECT_EQ(box.findChild<QLabel*>("infoLabel")->text(),
                  batch ? "Image processing completed. Images were saved to project folder"
                        : "Image was saved to project folder");
        // Counted per box: of the two clicks below only the one on the folder button is connected
        // to it, so the sum is 1.
        int opened = 0;
        QObject::connect(box.openFolderButton(), &QToolButton::clicked, [&] { ++opened; });
        for (const char* button : {"okButton", "openFolderButton"}) {
            uitest::whenModal(
                [&](QWidget* modal) { QTest::mouseClick(modal->findChild<QWidget*>(button), Qt::LeftButton); });
            // The same box runs twice. exec() resets the result before showing, so the second
            // Accepted is not left over from the first.
            EXPECT_EQ(box.exec(), QDialog::Accepted) << button;
        }
        EXPECT_EQ(opened, 1);
    }
}

}  // namespace
