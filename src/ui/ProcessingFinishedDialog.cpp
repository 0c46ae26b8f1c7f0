/*
 * Fills a frameless modal box with one of two messages and lets either button close it with the
 * same result.
 */
#include "ui/ProcessingFinishedDialog.h"

#include "core/Fonts.h"
#include "ui/DialogStyle.h"
#include "ui_ProcessingFinishedDialog.h"

ProcessingFinishedDialog::ProcessingFinishedDialog(bool batch, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::ProcessingFinishedDialog>())
{
    ui->setupUi(this);
    setStyleSheet(darkDialogStyleSheet(QStringLiteral("QToolButton")));
    makeFramelessModal(this);
    ui->infoLabel->setText(batch ? tr("Image processing completed. Images were saved to project folder")
                                 : tr("Image was saved to project folder"));
    applyFontRule(ui->infoLabel, dialogFontSize());
    connect(ui->okButton, &QToolButton::clicked, this, &QDialog::accept);
    // The result code cannot tell the buttons apart. Whoever wants to react to this one must
    // connect to its clicked signal through openFolderButton().
    connect(ui->openFolderButton, &QToolButton::clicked, this, &QDialog::accept);
}

ProcessingFinishedDialog::~ProcessingFinishedDialog() = default;

QToolButton* ProcessingFinishedDialog::openFolderButton() const
{
    return ui->openFolderButton;
}
