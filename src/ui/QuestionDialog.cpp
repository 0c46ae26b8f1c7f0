/*
 * Dresses the form as a frameless modal box and turns the button box's two signals into the
 * dialog's result code, which is how the caller learns the answer.
 */
#include "ui/QuestionDialog.h"

#include "core/Fonts.h"
#include "ui/DialogStyle.h"
#include "ui_QuestionDialog.h"

QuestionDialog::QuestionDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::QuestionDialog>())
{
    ui->setupUi(this);
    setStyleSheet(darkDialogStyleSheet());
    makeFramelessModal(this);
    applyFontRule(ui->label, dialogFontSize());
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QuestionDialog::~QuestionDialog() = default;

void QuestionDialog::setText(const QString& text)
{
    ui->label->setText(text);
}
