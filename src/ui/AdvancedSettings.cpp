/*
 * Keeps the sliders, number fields and check boxes of the settings panel consistent with one
 * another. The int setters load values from code into the widgets, while the QString overloads
 * carry typed text to the sliders. The algorithm choice drives the blur captions, the slider
 * presets and whether the chromatic aberration box can appear. Enabling runs through
 * setControlsEnabled, where the denoising intensity also depends on its own check box.
 */
#include "ui/AdvancedSettings.h"

#include <QIntValidator>

#include "app/TableProxyStyle.h"
#include "core/Fonts.h"
#include "core/SharedConstants.h"
#include "ui_AdvancedSettings.h"

namespace {

// Text that is no number, an empty field included, counts as 0; "07" reads as 7.
int readInteger(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

void resetEmptyField(QLineEdit* edit, const QString& value)
{
    // An emptied field or a doubled zero becomes a single "0"; "05" is left alone. setText does
    // not emit textEdited, so the validating slots are not called again from here.
    if (value.isEmpty() || value == QLatin1String("00")) edit->setText(QStringLiteral("0"));
}

}  // namespace

AdvancedSettings::AdvancedSettings(QWidget* parent) : QFrame(parent), ui(std::make_unique<Ui::AdvancedSettings>())
{
    ui->setupUi(this);
    sharpnessStyle = new TableProxyStyle();
    // QWidget::setStyle takes no ownership, so the panel becomes the parent that deletes the
    // style.
    sharpnessStyle->setParent(this);

    for (QLabel* label : {ui->labelSpeed, ui->labelQuality, ui->labelSuperQuality, ui->labelMicro, ui->labelMedium,
                          ui->labelLarge, ui->labelDetails, ui->labelContrast})
        setLabelStyle(label, paletteGray164, paletteGray164);
    ui->chromaticAberrationsCheckBox->setStyleSheet(
        QStringLiteral("font: %1pt \"%2\";").arg(smallFontSize()).arg(fontFamilyClan));

    connect(ui->denoisingCheckBox, &QCheckBox::toggled, this, &AdvancedSettings::setDenoisingUIenabled);
    for (QLineEdit* edit : {ui->sharpEdit, ui->denoiseEdit}) {
        edit->setValidator(new QIntValidator(0, 99, this));
        edit->setMaxLength(2);
    }
    connect(ui->sharpEdit, &QLineEdit::textEdited, this, &AdvancedSettings::validateSharpnessValue);
    connect(ui->denoiseEdit, &QLineEdit::textEdited, this, &AdvancedSettings::validateIntensityValue);
}

AdvancedSettings::~AdvancedSettings() = default;

void AdvancedSettings::setLabelStyle(QLabel* label, const QColor& enabled, const QColor& disabled)
{
    // The first arg call fills %1, then the three-string call fills %2 to %4 in one pass.
    label->setStyleSheet(QStringLiteral("QLabel { font: %1pt \"%2\"; color: %3; } QLabel:disabled { color: %4; }")
                             .arg(smallFontSize())
                             .arg(fontFamilyClan, enabled.name(), disabled.name()));
}

void AdvancedSettings::setQualityPlusHighlighted(bool highlighted)
{
    // Only the enabled colour changes; when disabled, the label is gray either way.
    setLabelStyle(ui->labelSuperQuality, highlighted ? paletteBlue : paletteGray164, paletteGray164);
}

void AdvancedSettings::setDeconvolutionType(int value)
{
    ui->deconvolutionSlider->setValue(value);
}

void AdvancedSettings::setPsfSize(int value)
{
    ui->blurSlider->setValue(value);
}

void AdvancedSettings::setChromaticAberrationsState(bool isChecked)
{
    ui->chromaticAberrationsCheckBox->setChecked(isChecked);
}

void AdvancedSettings::setSharpness(int value)
{
    // The field holds two characters, so "100" would be cut to "10" while the slider got 100.
    // Capping first keeps both at 99.
    if (value >= 100) value = 99;
    ui->sharpnessSlider->setValue(value);
    ui->sharpEdit->setText(QString::number(value));
    ui->sharpnessSlider->setStyle(sharpnessStyle);
    ui->sharpEdit->setStyle(sharpnessStyle);
}

void AdvancedSettings::setAlgorithm(int value)
{
    ui->algorithmBox->setCurrentIndex(value);
    // This overwrites the blur and deconvolution sliders with the algorithm's presets, so stored
    // values must be set through setPsfSize and setDeconvolutionType after setAlgorithm, not
    // before.
    updateBlurSliderView();
}

void AdvancedSettings::setDenoisingState(bool isChecked)
{
    ui->denoisingCheckBox->setChecked(isChecked);
}

void AdvancedSettings::setDenoisingIntensity(int value)
{
    ui->intensitySlider->setValue(value);
    ui->denoiseEdit->setText(QString::number(value));
}

void AdvancedSettings::setControlsEnabled(bool enable)
{
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui->labelSpeedVsQuality, ui->blurLabel, ui->labelRendering, ui->blurSlider, ui->deconvolutionSlider,
             ui->sharpnessSlider, ui->chromaticAberrationsCheckBox, ui->sharpEdit, ui->labelSuperQuality,
             ui->resetButton, ui->saveSettingsButton, ui->denoisingCheckBox})
        control->setEnabled(enable);
    // The intensity controls need both conditions; enabling the panel with denoising unchecked
    // leaves them disabled.
    const bool intensity = enable && ui->denoisingCheckBox->isChecked();
    ui->intensitySlider->setEnabled(intensity);
    ui->denoiseEdit->setEnabled(intensity);
    ui->algorithmBox->setEnabled(enable);
}

void AdvancedSettings::enableControlFrame()
{
    setControlsEnabled(true);
}

void AdvancedSettings::disableControlFrame()
{
    setControlsEnabled(false);
}

void AdvancedSettings::setDenoisingUIenabled(bool enable)
{
    // The box can be toggled from code while the panel is disabled, as by setDenoisingState(true).
    // The intensity controls then stay off, and setControlsEnabled(true) later enables them from
    // the check state. Switching off is always carried out.
    if (!ui->denoisingCheckBox->isEnabled() && enable) return;
    ui->intensitySlider->setEnabled(enable);
    ui->denoiseEdit->setEnabled(enable);
}

void AdvancedSettings::updateBlurSliderView()
{
    // Index 0 presets blur 2 and deconvolution 0; another index presets blur 0 and deconvolution 2
    // and hides the chromatic aberration box.
    if (ui->algorithmBox->currentIndex() == 0) {
        ui->blurLabel->setText(tr("OPTICAL ABERRATIONS"));
        ui->blurSlider->setValue(2);
        ui->labelMedium->setText(tr("NORMAL"));
        ui->labelLarge->setText(tr("STRONG"));
        ui->deconvolutionSlider->setValue(0);
    } else {
        ui->blurLabel->setText(tr("CAMERA SHAKE INTENSITY"));
        ui->blurSlider->setValue(0);
        ui->labelMedium->setText(tr("MEDIUM"));
        ui->labelLarge->setText(tr("LARGE"));
        ui->chromaticAberrationsCheckBox->hide();
        ui->deconvolutionSlider->setValue(2);
    }
}

void AdvancedSettings::updateChromaticAberrationsVisibility()
{
    // The option is offered only for algorithm 0 with blur at 4. The preset of 2 from
    // updateBlurSliderView does not meet this, so the slider has to be moved first.
    if (ui->algorithmBox->currentIndex() == 0 && ui->blurSlider->value() == 4) {
        ui->chromaticAberrationsCheckBox->show();
        return;
    }
    // Unchecked as well as hidden, so that the option cannot stay on where the user no longer sees
    // it.
    ui->chromaticAberrationsCheckBox->setChecked(false);
    ui->chromaticAberrationsCheckBox->hide();
}

void AdvancedSettings::setSharpness(const QString& value)
{
    // Moves only the slider and does not itself rewrite the field being typed in, unlike the int
    // overload.
    ui->sharpnessSlider->setValue(readInteger(value));
}

void AdvancedSettings::setDenoisingIntensity(const QString& value)
{
    ui->intensitySlider->setValue(readInteger(value));
}

void AdvancedSettings::validateSharpnessValue(const QString& value)
{
    resetEmptyField(ui->sharpEdit, value);
}

void AdvancedSettings::validateIntensityValue(const QString& value)
{
    // Clearing the field thus shows "0", the same value readInteger gives for empty text.
    resetEmptyField(ui->denoiseEdit, value);
}
