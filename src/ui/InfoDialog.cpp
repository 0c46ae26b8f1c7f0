/*
 * Shows one text in a modal box and remembers in the settings store whether messages with a check
 * box may still appear. The calls that show a text go through run(), which blocks in exec() unless
 * the box is already on screen.
 */
#include "ui/InfoDialog.h"

#include <QPointer>

#include "core/Fonts.h"
#include "core/SettingsStore.h"
#include "ui/DialogStyle.h"
#include "ui_InfoDialog.h"

const QString infoDialogShowAtStartupKey = QStringLiteral("InfoDialog/ShowAtStartup");

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::InfoDialog>())
{
    ui->setupUi(this);
    setStyleSheet(darkDialogStyleSheet());
    makeFramelessModal(this);
    applyFontRule(ui->label, dialogFontSize());
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    settings = openSettingsStore();
    if (!settings->contains(infoDialogShowAtStartupKey)) settings->setValue(infoDialogShowAtStartupKey, true);
}

InfoDialog::~InfoDialog() = default;

void InfoDialog::run(const QString& text, bool withCheckBox)
{
    ui->label->setText(text);
    adjustSize();
    // A second message to an open box only replaces its text.
    if (isVisible()) return;
    ui->doNotShowCheckBox->setVisible(withCheckBox);
    activateWindow();
    exec();
}

void InfoDialog::showDialog(const QString& text)
{
    run(text, false);
}

void InfoDialog::showDialogWithCheckBox(const QString& text)
{
    if (!settings->value(infoDialogShowAtStartupKey, false).toBool()) return;
    // Read before run(), because the box is closed again when a blocking run returns. If it was
    // open already, this call only changed the text, and the check box is left to the call that
    // opened it.
    const bool wasOpen = isVisible();
    run(text, true);
    if (wasOpen) return;
    // A tick stores false, which ends later calls at the check above.
    settings->setValue(infoDialogShowAtStartupKey, !ui->doNotShowCheckBox->isChecked());
    settings->sync();
}

void InfoDialog::showMessage(const QString& text, QWidget* parent)
{
    // The parent may go during the run and take the box with it.
    QPointer<InfoDialog> box = new InfoDialog(parent);
    box->showDialog(text);
    delete box.data();
}
