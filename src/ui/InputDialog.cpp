/*
 * Runs the escaped form of the typed name past the project list, first for a duplicate and then
 * for the model's own check, and closes only when both let it through. The OK button and the
 * Return key share accept(), so a refusal leaves the dialog open with the text in place.
 */
#include "ui/InputDialog.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/TableProxyStyle.h"
#include "core/Fonts.h"
#include "core/Paths.h"
#include "pipeline/ProjectsModel.h"
#include "ui/DialogStyle.h"
#include "ui/InfoDialog.h"
#include "ui_InputDialog.h"

InputDialog::InputDialog(ProjectsModel* projects, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::InputDialog>()),
      projects(projects)
{
    ui->setupUi(this);
    setStyleSheet(darkDialogStyleSheet());
    makeFramelessModal(this);
    applyFontRule(ui->label, dialogFontSize());
    connect(ui->okButton, &QPushButton::clicked, this, &InputDialog::accept);
    // QWidget::setStyle() does not take ownership, so the dialog keeps the style alive itself.
    fieldStyle = std::make_unique<TableProxyStyle>();
    ui->lineEdit->setStyle(fieldStyle.get());
}

InputDialog::~InputDialog()
{
    // The field must not outlive the style it draws with.
    ui->lineEdit->setStyle(nullptr);
}

void InputDialog::setText(const QString& text)
{
    ui->lineEdit->setText(text);
}

QString InputDialog::text() const
{
    return ui->lineEdit->text();
}

void InputDialog::accept()
{
    const QString name = escapeFileName(ui->lineEdit->text());
    if (projects->containsProject(name)) {
        InfoDialog::showMessage(tr("Project '%1' already exists. Please enter another project name.").arg(name),
                                QApplication::activeWindow());
        return;
    }
    // On refusal the model has sent its reason through errorOccurred.
    if (!projects->validateNewProjectName(name)) return;
    QDialog::accept();
}

void InputDialog::keyPressEvent(QKeyEvent* event)
{
    // The base class is not called, so Return cannot also click a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) accept();
}
