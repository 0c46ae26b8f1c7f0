/*
 * Fills the generated form with the running Qt version, fonts and button style, then turns clicks
 * into desktop actions. The link in the install label opens the Qt library folder through a
 * signal, while the mail label is handled by hit-testing mouse presses in event().
 */
#include "ui/AboutDialog.h"

#include <QDesktopServices>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QUrl>

#include "core/Fonts.h"
#include "ui/DialogStyle.h"
#include "ui_AboutDialog.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::AboutDialog>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The Qt actually loaded, not the one built against.
    ui->QtLicenseLabel->setText(tr("<html><head/><body><p><a href=\"https://www.qt.io\"><span style=\" "
                                   "text-decoration: underline; color:#ffffff;\">Qt</span></a> %1 cross-platform "
                                   "libraries under GNU LGPLv3</p></body></html>")
                                    .arg(QString::fromLatin1(qVersion())));
    connect(ui->QtInstallLabel, &QLabel::linkActivated, this, &AboutDialog::openQtDirectory);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::close);

    applyFontRule(ui->versionLabel, largeFontSize());
    for (QLabel* label : {ui->noticeLabel, ui->linkLabel, ui->emailLabel, ui->imagemagickLabel,
                          ui->imagemagickNoticeLabel, ui->dcrawLabel, ui->dcrawNoticeLabel, ui->QtDownloadLabel,
                          ui->QtInstallLabel, ui->QtLicenseLabel, ui->qtNoticeLabel, ui->littleCmsLabel})
        applyFontRule(label, dialogFontSize());
    // The dark buttons without their margin.
    ui->okButton->setStyleSheet(
        darkDialogStyleSheet().section(QLatin1Char('\n'), 2).remove(QStringLiteral(" margin: 5px 0px;")));
}

// Defined here because unique_ptr needs the complete Ui::AboutDialog to delete it, and the header
// only declares that type.
AboutDialog::~AboutDialog() = default;

QString AboutDialog::supportMailAddress()
{
    return QStringLiteral("support@velkaro.example");
}

void AboutDialog::openQtDirectory(const QString&)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QLibraryInfo::location(QLibraryInfo::LibrariesPath)));
}

bool AboutDialog::event(QEvent* event)
{
    // The type test must come first, as the cast is valid only for mouse events. geometry() is
    // relative to the label's parent and pos() to the dialog, so the label has to sit directly in
    // the dialog for the two to match.
    if (event->type() == QEvent::MouseButtonPress &&
        ui->emailLabel->geometry().contains(static_cast<QMouseEvent*>(event)->pos()))
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + supportMailAddress()));
    // The press is passed on even after the mail was started, so normal dialog handling still
    // takes place.
    return QDialog::event(event);
}
