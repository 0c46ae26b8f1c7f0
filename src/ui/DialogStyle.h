#pragma once
// The look the small dialogs share: the dark style sheet, the frameless
// modal window flags and the label font rule.

#include <QString>

class QDialog;
class QWidget;

// The dark dialog style. With buttonClass "QToolButton" the button rules are
// written for tool buttons; withButtons false keeps only the first two rules.
QString darkDialogStyleSheet(const QString& buttonClass = QStringLiteral("QPushButton"), bool withButtons = true);

// Frameless (dialog type plus frameless hint) and modal.
void makeFramelessModal(QDialog* dialog);

// Replaces the widget's style sheet by `font: <points>pt "Clan" `.
void applyFontRule(QWidget* widget, int points);
