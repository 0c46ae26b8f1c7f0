/*
 * Shows the rows of a shared errors model in a table and blocks in a modal run until the user
 * closes it. The model has to be set before executeIfErrorsExist can show anything. That method
 * fills in the success line first, then runs the dialog, and empties the model last.
 */
#include "ui/BatchProcessingStatusDialog.h"

#include <QHeaderView>
#include <QToolTip>

#include "core/Fonts.h"
#include "core/SharedConstants.h"
#include "pipeline/BatchProcessingErrorsModel.h"
#include "ui/DialogStyle.h"
#include "ui_BatchProcessingStatusDialog.h"

namespace {

const char* const statusStyleSheet =
    "QDialog { border: 1px solid rgb(115,116,114); background: rgb(77,77,77); }\n"
    "QLabel { color: rgb(240,240,240); }\n"
    "QPushButton { background: rgb(77,77,77); border: 1px solid rgb(115,116,114); padding: 2px 25px; "
    "color: rgb(240,240,240); }\n"
    "QPushButton:pressed, QPushButton:checked { background: rgb(156,26,80); border-color: rgb(156,26,80); }\n"
    "QTableView { background: rgb(60,60,60); color: rgb(240,240,240); border: none; "
    "selection-background-color: rgb(0,154,217); selection-color: rgb(240,240,240); }\n"
    "QHeaderView::section { background: rgb(27,79,125); border: none; color: rgb(240,240,240); padding: 5px; }\n"
    "QScrollBar:vertical { background: rgb(60,60,60); width: 7px; }\n"
    "QScrollBar::handle:vertical { background: rgb(115,116,114); margin-right: 3px; }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical, QScrollBar::up-arrow:vertical, "
    "QScrollBar::down-arrow:vertical, QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
    "{ background: rgb(60,60,60); }\n";

}  // namespace

BatchProcessingStatusDialog::BatchProcessingStatusDialog(QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::BatchProcessingStatusDialog>())
{
    ui->setupUi(this);
    ui->logoLabel->setPixmap(QPixmap(":/mediumVelkaroLogo"));
    setStyleSheet(statusStyleSheet);
    makeFramelessModal(this);
    // A frameless window has no border to drag, so the grip is what lets the user resize it.
    setSizeGripEnabled(true);
    // The user cannot drag the columns; the last one takes up the remaining width.
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->tableView->horizontalHeader()->setStretchLastSection(true);
    // Rows grow with their content, so a long error text that wraps stays readable.
    ui->tableView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The font rule replaces only the widget's own style sheet; the colours set on the dialog
    // still reach it.
    for (QWidget* widget : {static_cast<QWidget*>(ui->successfulImagesInfo),
                            static_cast<QWidget*>(ui->failedImagesInfo), static_cast<QWidget*>(ui->tableView)})
        applyFontRule(widget, defaultFontSize());
    QFont tipFont(fontFamilyClan, defaultFontSize());
    tipFont.setStyleStrategy(QFont::PreferAntialias);
    // This sets the tooltip font for the whole application, not just for this dialog.
    QToolTip::setFont(tipFont);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::close);
}

BatchProcessingStatusDialog::~BatchProcessingStatusDialog() = default;

void BatchProcessingStatusDialog::setErrorsModel(std::shared_ptr<BatchProcessingErrorsModel> model)
{
    // The view does not own its model, so this shared pointer keeps it alive while the table uses
    // it.
    errors = std::move(model);
    ui->tableView->setModel(errors.get());
}

void BatchProcessingStatusDialog::updateSuccessInfo()
{
    // With 10 images and 3 errors the line reports 7 of 10. Needs a model; the caller has checked
    // for one.
    const int images = errors->imageCount();
    const int succeeded = images - errors->errorCount();
    // When every image failed, the label must be hidden explicitly, since an earlier run may have
    // left it visible with old numbers.
    if (succeeded <= 0) {
        ui->successfulImagesInfo->hide();
        return;
    }
    ui->successfulImagesInfo->setText(
        tr("We have successfully processed '%1' of '%2' images.").arg(succeeded).arg(images));
    ui->successfulImagesInfo->show();
}

void BatchProcessingStatusDialog::executeIfErrorsExist()
{
    if (!errors || errors->isEmpty()) return;
    updateSuccessInfo();
    // Blocks until the dialog closes, so the success line has to be ready before it.
    exec();
    // Cleared only after the run, because the table shows this very model while the dialog is
    // open.
    errors->clear();
}
