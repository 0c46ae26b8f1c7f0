/*
 * Photographs the dialogs in two languages. The fixture installs the German catalogue before the
 * dialogs are built, because their texts are looked up while it is in place. Dialogs that block go
 * through shootModal, which takes the picture from inside the modal run and then closes them; the
 * others go through shoot, which shows and hides them directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTranslator>
#include <functional>
#include <memory>

#include "core/SettingsStore.h"
#include "pipeline/BatchProcessingErrorsModel.h"
#include "pipeline/ProjectsModel.h"
#include "support/UiHarness.h"
#include "ui/BatchProcessingStatusDialog.h"
#include "ui/ClosingDialog.h"
#include "ui/InfoDialog.h"
#include "ui/InputDialog.h"
#include "ui/ProcessingFinishedDialog.h"
#include "ui/ProjectSavingDialog.h"
#include "ui/QuestionDialog.h"

namespace {

// Each dialog as the user sees it, in English and in German; every picture
// must pass the blank check.
class GalleryTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        language = GetParam();
        // English is the source text, so it needs no catalogue.
        if (language == "de") {
            ASSERT_TRUE(translator.load(":/languages/languages/velkaro_de.qm"));
            QCoreApplication::installTranslator(&translator);
        }
    }
    // For English nothing was installed, and removeTranslator just returns false.
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }

    // Shots a modal run that show() starts.
    void shootModal(const QString& name, const std::function<void()>& show)
    {
        bool shot = false;
        uitest::whenModal([&](QWidget* modal) {
            EXPECT_TRUE(uitest::screenshot(modal, name + "-" + language));
            shot = true;
            // Ends the modal run, without which show() would not return.
            modal->close();
        });
        show();
        // A dialog that returned without opening would skip the callback and leave shot false.
        EXPECT_TRUE(shot) << name.toStdString();
    }
    void shoot(QWidget* widget, const QString& name)
    {
        widget->show();
        EXPECT_TRUE(uitest::screenshot(widget, name + "-" + language));
        widget->hide();
    }
    static QString text(const char* context, const char* source)
    {
        // Gives back the source text when the catalogue has no entry for this context and source,
        // so both must match the catalogue exactly.
        return QCoreApplication::translate(context, source);
    }

    QString language;
    QTranslator translator;
};

TEST_P(GalleryTest, EveryDialog)
{
    InfoDialog info;
    shootModal("InfoDialog", [&] { info.showDialog(text("ProjectsModel", "Please enter a valid project name.")); });
    // A stored false would keep the box with the check box from opening.
    openSettingsStore()->setValue(infoDialogShowAtStartupKey, true);
    shootModal("InfoDialog-checkbox", [&] {
        info.showDialogWithCheckBox(
            text("LoadingController",
                 "Image '%1' is already added. Loading will be stopped. Please, rename image and try again")
                .arg("IMG_0042.jpg"));
    });

    QuestionDialog question;
    question.setText(text("ProjectManager", "Project '%1' removed successfully.").arg("2026-12-17"));
    shootModal("QuestionDialog", [&] { question.exec(); });

    ProjectsModel projects;
    InputDialog input(&projects);
    input.setText("2026-12-17");
    shootModal("InputDialog", [&] { input.exec(); });

    // The constructor flag picks the variant: false for a single image, true for a batch.
    ProcessingFinishedDialog single(false), batch(true);
    shoot(&single, "ProcessingFinishedDialog-single");
    shoot(&batch, "ProcessingFinishedDialog-batch");

    ProjectSavingDialog saving;
    shoot(&saving, "ProjectSavingDialog");
    // Three failures among ten images give executeIfErrorsExist a reason to open its dialog.
    auto errors = std::make_shared<BatchProcessingErrorsModel>();
    errors->setImageCount(10);
    for (int i = 0; i < 3; ++i)
        errors->addError(QString("IMG_%1.jpg").arg(i), QString("/photos/IMG_%1.jpg").arg(i),
                         text("IOLoader", "%1 image format is not supported.").arg("PSD"));
    BatchProcessingStatusDialog status;
    status.setErrorsModel(errors);
    shootModal("BatchProcessingStatusDialog", [&] { status.executeIfErrorsExist(); });

    auto* closing = new ClosingDialog;
    shoot(closing, "ClosingDialog");
    delete closing;
}

INSTANTIATE_TEST_SUITE_P(Languages, GalleryTest, ::testing::Values("en", "de"));

}  // namespace
