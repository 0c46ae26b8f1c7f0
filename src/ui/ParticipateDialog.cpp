/*
 * Asks the sharing question and carries its answer to two places, the settings store and the
 * switch in memory. The constructor dresses the form and ticks the box from the switch in memory,
 * and accept() writes both before it marks the question answered. The two static functions open a
 * store of their own on each call, so start-up code can use them without a dialog.
 */
#include "ui/ParticipateDialog.h"

#include <QDesktopServices>
#include <QUrl>

#include "core/Fonts.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"
#include "core/UIParameters.h"
#include "ui/DialogStyle.h"
#include "ui_ParticipateDialog.h"

namespace {

// Read by the settings manager and the uploader too: the names must not change.
const char* const keyShouldBeShown = "ParticipateDialog/shouldBeShown";
const char* const keySharePsfs = "ServerParameters/sendPSFstoServer";

// The shared sheet is cut at its line breaks and its first two lines are dropped, because the two
// rules above replace them. A line added to or removed from the top of that sheet shifts the cut.
QString participateStyleSheet()
{
    // The buttons as in the other dark dialogs; the frame and labels differ.
    return QStringLiteral(
               "#ParticipateDialog { background-color: rgb(77,77,77); }\n"
               "QLabel, QCheckBox { color: rgb(240,240,240); }\n") +
           darkDialogStyleSheet().section(QLatin1Char('\n'), 2) +
           QStringLiteral(
               "QCheckBox:disabled { color: rgb(164,164,164); }\n"
               "QCheckBox::indicator { width: 14px; height: 14px; }\n"
               "QCheckBox::indicator:unchecked { image: url(:/notSelected); }\n"
               "QCheckBox::indicator:checked { image: url(:/processed); }\n"
               "QCheckBox::indicator:disabled { image: url(:/checkDisabled); }\n");
}

}  // namespace

ParticipateDialog::ParticipateDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ParticipateDialog>())
{
    // Ownership passes from the smart pointer to the dialog as parent, which deletes the store
    // with itself.
    settings = openSettingsStore().release();
    settings->setParent(this);
    ui->setupUi(this);
    setStyleSheet(participateStyleSheet());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    for (QWidget* label : {static_cast<QWidget*>(ui->checkBoxLabel), static_cast<QWidget*>(ui->aboutLabel),
                           static_cast<QWidget*>(ui->headerLabel)})
        applyFontRule(label, dialogFontSize());
    connect(ui->moreInfoButton, &QPushButton::clicked, this, &ParticipateDialog::openMoreInfo);
    connect(ui->okButton, &QPushButton::clicked, this, &ParticipateDialog::accept);
    // A framed top-level window: title bar and close button only.
    setWindowFlags(Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    ui->participateCheckBox->setChecked(isPsfSharingEnabled());
}

ParticipateDialog::~ParticipateDialog() = default;

bool ParticipateDialog::shouldBeShown()
{
    // A store without the key counts as not yet answered.
    return openSettingsStore()->value(keyShouldBeShown, true).toBool();
}

void ParticipateDialog::setAnswered()
{
    const auto store = openSettingsStore();
    store->setValue(keyShouldBeShown, false);
    // Writes the answer out now instead of leaving it to the event loop.
    store->sync();
}

void ParticipateDialog::accept()
{
    const bool sharing = ui->participateCheckBox->isChecked();
    settings->setValue(keySharePsfs, sharing);
    settings->sync();
    setPsfSharingEnabled(sharing);
    // Comes after the answer is stored, so the question is not marked answered before there is an
    // answer.
    setAnswered();
    QDialog::accept();
}

void ParticipateDialog::openMoreInfo()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(manualPath()));
}
