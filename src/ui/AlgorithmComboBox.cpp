/*
 * A combo box that opens its popup exactly as QComboBox does.
 */
#include "ui/AlgorithmComboBox.h"

AlgorithmComboBox::AlgorithmComboBox(QWidget* parent) : QComboBox(parent) {}

void AlgorithmComboBox::showPopup()
{
    QComboBox::showPopup();
}
