#pragma once
// The settings panel: correction mode, speed versus quality, blur size,
// chromatic aberrations, sharpness and denoising. It keeps no values of its
// own; the settings model reads and sets the controls' positions. The panel
// only keeps its controls consistent with each other. GUI thread only.

#include <QFrame>
#include <memory>

class QColor;
class QLabel;
class TableProxyStyle;
namespace Ui {
class AdvancedSettings;
}

class AdvancedSettings : public QFrame {
    Q_OBJECT
public:
    explicit AdvancedSettings(QWidget* parent = nullptr);
    ~AdvancedSettings() override;

    // The wiring connects the controls by their object names.
    Ui::AdvancedSettings* form() const { return ui.get(); }

    // "QUALITY+" in blue while enabled and highlighted (the GPU is in use).
    void setQualityPlusHighlighted(bool highlighted);

public slots:
    void setDeconvolutionType(int value);
    void setPsfSize(int value);
    void setChromaticAberrationsState(bool isChecked);
    // 100 and above show as 99.
    void setSharpness(int value);
    // Resets the blur slider and the speed slider for the chosen mode.
    void setAlgorithm(int value);
    void setDenoisingState(bool isChecked);
    void setDenoisingIntensity(int value);
    void enableControlFrame();
    void disableControlFrame();
    // Never enables the intensity controls while the denoise box is disabled.
    void setDenoisingUIenabled(bool enable);
    void updateBlurSliderView();
    // Only lens correction at the largest blur level offers the box; hiding
    // it unchecks it first.
    void updateChromaticAberrationsVisibility();
    // A text that is not a decimal number counts as 0.
    void setSharpness(const QString& value);
    void setDenoisingIntensity(const QString& value);
    // An emptied field or "00" shows "0".
    void validateSharpnessValue(const QString& value);
    void validateIntensityValue(const QString& value);

private:
    void setLabelStyle(QLabel* label, const QColor& enabled, const QColor& disabled);
    void setControlsEnabled(bool enable);

    std::unique_ptr<Ui::AdvancedSettings> ui;
    // A child created after the form, so it outlives the two widgets using it.
    TableProxyStyle* sharpnessStyle;
};
