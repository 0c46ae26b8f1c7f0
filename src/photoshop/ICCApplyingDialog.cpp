/*
 * Builds the dialog's widgets from its form, makes the window frameless and sets the label's font
 * from the shared dialog size.
 */
#include "photoshop/ICCApplyingDialog.h"

#include "core/Fonts.h"
#include "ui/DialogStyle.h"
#include "ui_ICCApplyingDialog.h"

namespace filterplugin {

ICCApplyingDialog::ICCApplyingDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ICCApplyingDialog>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    applyFontRule(ui->label, dialogFontSize());
}

ICCApplyingDialog::~ICCApplyingDialog() = default;

}  // namespace filterplugin
