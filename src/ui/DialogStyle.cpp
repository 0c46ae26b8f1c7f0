/*
 * Puts style sheets together as text and applies window flags and fonts to the widgets it is
 * given.
 */
#include "ui/DialogStyle.h"

#include <QDialog>
#include <QWidget>

#include "core/SharedConstants.h"

QString darkDialogStyleSheet(const QString& buttonClass, bool withButtons)
{
    // The tool-button variant has no line edit to colour.
    const bool toolButtons = buttonClass == QLatin1String("QToolButton");
    QString sheet =
        QStringLiteral(
            "QDialog { border: 1px solid; border-color: rgb(115,116,114); background-color: rgb(77,77,77); }\n") +
        (toolButtons ? QStringLiteral("QLabel, QCheckBox") : QStringLiteral("QLabel, QLineEdit, QCheckBox")) +
        QStringLiteral(" { color: rgb(240,240,240); }\n");
    if (!withButtons) return sheet;
    // arg replaces each %1, so the one class name fills all three selectors.
    sheet += QStringLiteral(
                 "%1 { background: rgb(77,77,77); border: 1px solid rgb(115,116,114); padding: 2px 25px; "
                 "color: rgb(240,240,240); margin: 5px 0px; }\n"
                 "%1:pressed, %1:checked { background: rgb(156,26,80); border-color: rgb(156,26,80); }\n")
                 .arg(buttonClass);
    return sheet;
}

void makeFramelessModal(QDialog* dialog)
{
    // setWindowFlags replaces the earlier flags and hides a visible window, so this belongs before
    // the dialog is shown.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setModal(true);
}

void applyFontRule(QWidget* widget, int points)
{
    // The rule has no selector, so it also reaches the widget's children.
    widget->setStyleSheet(QStringLiteral("font: %1pt \"%2\" ").arg(points).arg(fontFamilyClan));
}
