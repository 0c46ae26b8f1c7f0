/*
 * Dresses the form once as a frameless modal box; no button is connected here, so the owner has to
 * hide it.
 */
#include "ui/ProjectSavingDialog.h"

#include "core/Fonts.h"
#include "ui/DialogStyle.h"
#include "ui_ProjectSavingDialog.h"

ProjectSavingDialog::ProjectSavingDialog(QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::ProjectSavingDialog>())
{
    ui->setupUi(this);
    setStyleSheet(darkDialogStyleSheet(QStringLiteral("QPushButton"), false));
    makeFramelessModal(this);
    applyFontRule(ui->label, dialogFontSize());
}

ProjectSavingDialog::~ProjectSavingDialog() = default;
