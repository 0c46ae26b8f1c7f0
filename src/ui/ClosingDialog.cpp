/*
 * A repeating timer calls waitForThreads, which gives the workers a short time to end and closes
 * the dialog once they have.
 */
#include "ui/ClosingDialog.h"

#include <QTimer>

#include "core/Fonts.h"
#include "pipeline/IThreadStatus.h"
#include "ui/DialogStyle.h"
#include "ui_ClosingDialog.h"

ClosingDialog::ClosingDialog(QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::ClosingDialog>()),
      timer(new QTimer(this))
{
    ui->setupUi(this);
    setStyleSheet(darkDialogStyleSheet(QStringLiteral("QPushButton"), false));
    makeFramelessModal(this);
    applyFontRule(ui->label, dialogFontSize());
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &ClosingDialog::waitForThreads);
    timer->start();
}

ClosingDialog::~ClosingDialog() = default;

void ClosingDialog::setThreadStatusHandler(std::shared_ptr<IThreadStatus> statusHandler)
{
    handler = std::move(statusHandler);
}

void ClosingDialog::waitForThreads()
{
    // Without a handler, or while a thread still runs, the dialog stays open and the next tick
    // tries again.
    if (!handler || !handler->waitForThreads(25)) return;
    // Stopped first so that no further tick closes the dialog again.
    timer->stop();
    close();
    deleteLater();
}
