#pragma once
// The editable zoom box: preset percentages, typed percentages, and the
// current scale shown as a percentage. "100%" is one image pixel per device
// pixel, so at a device pixel ratio of 2 the scale is half the percent.

#include <QComboBox>
#include <QModelIndex>
#include <QVector>

using ZoomVector = QVector<int>;

class ScaleComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ScaleComboBox(QWidget* parent = nullptr);
    // An integer from 0 to 400 without leading zeros, followed by "%".
    void installPercentValidator();
    const ZoomVector& zoomPresets() const { return presets; }

signals:
    void scaleValueChanged(double value);

public slots:
    // Applies the typed percent when it lies within the presets' range.
    void setCurrentIndexValue();
    // On activated: a row pressed in the popup wins over the reported index.
    void setCurrentIndexValue(int index);
    void setNewCurrentIndex(int index);
    // Shows the exact percent with the nearest lower preset current.
    void changeValue(double value);
    void setPressedIndex(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    double ratio() const;
    void emitPercent(int percent);

    ZoomVector presets;
    int pressedIndex = -1;
};
