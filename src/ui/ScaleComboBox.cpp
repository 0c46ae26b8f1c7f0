/*
 * Translates between percentages and the model's scale, in both directions. Picked rows and typed
 * text end in emitPercent(), while changeValue() brings a scale from outside back into the box
 * without emitting scaleValueChanged.
 */
#include "ui/ScaleComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaType>
#include <QRegExpValidator>

#include "ui/ViewGeometry.h"

namespace geometry = viewgeometry;

ScaleComboBox::ScaleComboBox(QWidget* parent) : QComboBox(parent), presets(geometry::zoomPresets())
{
    qRegisterMetaType<ZoomVector>("ZoomVector");
    // Typed percentages must not become new rows, since row numbers index the presets.
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, QOverload<int>::of(&QComboBox::activated), this,
            QOverload<int>::of(&ScaleComboBox::setCurrentIndexValue));
}

void ScaleComboBox::installPercentValidator()
{
    setValidator(new QRegExpValidator(QRegExp("(|[0-9]|[1-9][0-9]|[1-3][0-9][0-9]|400)(%)", Qt::CaseSensitive), this));
}

double ScaleComboBox::ratio() const
{
    return devicePixelRatioF();
}

void ScaleComboBox::emitPercent(int percent)
{
    // At a pixel ratio of 2, 100 percent is emitted as 0.5.
    emit scaleValueChanged(geometry::scaleForPercent(percent, ratio()));
}

void ScaleComboBox::setCurrentIndexValue(int index)
{
    const int row = pressedIndex >= 0 ? pressedIndex : index;
    // Used once, so that a later choice by keyboard does not pick up the old row.
    pressedIndex = -1;
    if (row < 0 || row >= presets.size()) return;
    emitPercent(presets[row]);
}

void ScaleComboBox::setCurrentIndexValue()
{
    const int percent = geometry::percentOfText(currentText());
    if (percent >= geometry::smallestPercent && percent <= geometry::largestPercent) emitPercent(percent);
}

void ScaleComboBox::setNewCurrentIndex(int index)
{
    setCurrentIndex(index);
    // The line above has put the row's text into the edit field, and this overload reads it from
    // there.
    setCurrentIndexValue();
}

void ScaleComboBox::setPressedIndex(const QModelIndex& index)
{
    pressedIndex = index.row();
}

void ScaleComboBox::changeValue(double value)
{
    const int percent = geometry::percentForScale(value, ratio());
    setCurrentIndex(geometry::presetIndexFor(presets, percent));
    // Must follow setCurrentIndex(), which overwrites the text with the preset's.
    setEditText(QString("%1%").arg(percent));
}

void ScaleComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int percent = geometry::percentOfText(currentText());
        // Text out of range falls back to the first row instead of being emitted.
        if (percent < geometry::smallestPercent || percent > geometry::largestPercent)
            setCurrentIndex(0);
        else
            emitPercent(percent);
    }
    QComboBox::keyPressEvent(event);
}

void ScaleComboBox::keyReleaseEvent(QKeyEvent* event)
{
    const QString text = currentText();
    if (!text.endsWith('%')) {
        // "12" becomes "12%" with the cursor at 2, the length before the sign was added.
        setEditText(text + '%');
        // Typing goes on before the sign, where the validator lets digits in.
        if (lineEdit()) lineEdit()->setCursorPosition(text.size());
    }
    QComboBox::keyReleaseEvent(event);
}
