/*
 * Carries edits from the settings panel into the processing settings and sends stored records back
 * to the panel as signals. The single-field setters converge in writeField(), which asks for the
 * mode on each call and picks the target by it; loading a stored record ends in emitPanelValues().
 * applyProcessingSettingsToItem() copies a whole record into one image's entry without a signal of
 * its own. The stores are shared with the rest of the program, so values are fetched again on each
 * call and not kept here.
 */
#include "pipeline/ProcessingSettingsModel.h"

#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "core/SharpnessSlider.h"
#include "pipeline/SelectionHandler.h"

namespace {

int readInteger(const QString& text)
{
    // Text beyond the int range fails the conversion just as letters do, so "2147483648" gives 0.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

ProcessingSettingsModel::ProcessingSettingsModel(std::shared_ptr<SettingsManager> settingsManager,
                                                 std::shared_ptr<ProcessingSettings> processingSettings,
                                                 std::shared_ptr<ImageDataStorage> imageStorage,
                                                 std::shared_ptr<SelectionHandler> selectionHandler,
                                                 std::shared_ptr<ImageModel> imageModel, QObject* parent)
    : QObject(parent),
      settingsManager(std::move(settingsManager)),
      processingSettings(std::move(processingSettings)),
      imageStorage(std::move(imageStorage)),
      selectionHandler(std::move(selectionHandler)),
      imageModel(std::move(imageModel))
{
    // The processing worker hands its task over a blocking queued connection.
    qRegisterMetaType<ProcessingTask*>("ProcessingTask*");
}

// The three member pointers are the accessors of one field and must agree with the value's type,
// from which T is deduced.
template <typename T>
void ProcessingSettingsModel::writeField(T value, T (ProcessingSettings::*get)(const QString&) const,
                                         void (ProcessingSettings::*setFor)(const QString&, T),
                                         void (ProcessingSettings::*setCurrent)(T))
{
    ProcessingSettings& settings = *processingSettings;
    if (imageStorage->isSingleMode()) {
        (settings.*setCurrent)(value);
        return;
    }
    bool changed = false;
    for (const QString& hash : selectionHandler->selectedHashes()) {
        // Comparing first keeps a repeated value quiet: with three images selected that all hold
        // the value already, changed stays false and no signal goes out.
        if ((settings.*get)(hash) == value) continue;
        (settings.*setFor)(hash, value);
        changed = true;
    }
    if (changed) emit settingsChanged();
}

void ProcessingSettingsModel::setDeconvolutionType(int value)
{
    // The setter's name is passed twice because it is overloaded: writeField()'s parameter types
    // pick the (hash, value) form first and the (value) form second.
    writeField(static_cast<DeconvolutionMethod::DeconvolutionMethod>(value), &ProcessingSettings::deconvolutionType,
               &ProcessingSettings::setDeconvolutionType, &ProcessingSettings::setDeconvolutionType);
}

void ProcessingSettingsModel::setAlgorithm(int value)
{
    // The value must be the number of a ProcessingMode; algorithmChanged() sends the same numbers
    // to the panel.
    writeField(static_cast<ProcessingMode>(value), &ProcessingSettings::algorithm, &ProcessingSettings::setAlgorithm,
               &ProcessingSettings::setAlgorithm);
}

void ProcessingSettingsModel::setPsfSize(int value)
{
    writeField(value, &ProcessingSettings::psfSize, &ProcessingSettings::setPsfSize, &ProcessingSettings::setPsfSize);
}

void ProcessingSettingsModel::setChromaticAberrationsState(bool isChecked)
{
    writeField(isChecked, &ProcessingSettings::chromaticAberrationsState,
               &ProcessingSettings::setChromaticAberrationsState, &ProcessingSettings::setChromaticAberrationsState);
}

void ProcessingSettingsModel::setSharpness(int value)
{
    // Converted before writeField(), so that the comparison there is between two sharpness values
    // and not between a slider position and a sharpness.
    writeField(sliderValueToSharpness(value), &ProcessingSettings::sharpness, &ProcessingSettings::setSharpness,
               &ProcessingSettings::setSharpness);
}

void ProcessingSettingsModel::setSharpness(const QString& value)
{
    // Typed text is on the slider's scale too, so it takes the int overload and is converted
    // there.
    setSharpness(readInteger(value));
}

void ProcessingSettingsModel::setDenoisingState(bool isChecked)
{
    writeField(isChecked, &ProcessingSettings::denoisingState, &ProcessingSettings::setDenoisingState,
               &ProcessingSettings::setDenoisingState);
}

void ProcessingSettingsModel::setDenoisingIntensity(int value)
{
    writeField(value, &ProcessingSettings::denoisingIntensity, &ProcessingSettings::setDenoisingIntensity,
               &ProcessingSettings::setDenoisingIntensity);
}

void ProcessingSettingsModel::setDenoisingIntensity(const QString& value)
{
    setDenoisingIntensity(readInteger(value));
}

// The mode goes first: the panel's mode switch resets its other sliders.
void ProcessingSettingsModel::emitPanelValues(const UIParameters& p)
{
    emit algorithmChanged(p.algorithm);
    emit deconvolutionTypeChanged(p.deconvolutionType);
    emit psfSizeChanged(p.psfSize);
    emit chromaticAberrationsStateChanged(p.chromaticAberrations);
    emit sharpnessChanged(sharpnessToSliderValue(p.sharpness));
    emit denoisingStateChanged(p.denoising);
    emit denoisingIntensityChanged(p.denoisingIntensity);
}

void ProcessingSettingsModel::loadItemSettingsToUI(const QString& hash)
{
    if (hash.isEmpty()) return;
    // In single mode the hash only shows that there is an image; the values come from the current
    // record, because that is where writeField() puts the edits of that mode.
    emitPanelValues(imageStorage->isSingleMode() ? processingSettings->currentParameters()
                                                 : processingSettings->parameters(hash));
}

void ProcessingSettingsModel::loadFirstSelectedItemSettingsToUI()
{
    // The panel can show one record at a time, so the first hash stands for the whole selection.
    // An empty selection leaves the panel as it is.
    const QStringList hashes = selectionHandler->selectedHashes();
    if (!hashes.isEmpty()) loadItemSettingsToUI(hashes.first());
}

void ProcessingSettingsModel::setDefaultUISettings()
{
    // One default-constructed record feeds both the saved settings and the signals, so the two
    // agree.
    const UIParameters defaults;
    setDefaultParameters(defaults);
    settingsManager->saveProcessingSettings(defaults);
    emit deconvolutionTypeChanged(defaults.deconvolutionType);
    emit algorithmChanged(defaults.algorithm);
    emit psfSizeChanged(defaults.psfSize);
    emit chromaticAberrationsStateChanged(defaults.chromaticAberrations);
    emit sharpnessChanged(sharpnessToSliderValue(defaults.sharpness));
    emit denoisingStateChanged(defaults.denoising);
    emit denoisingIntensityChanged(defaults.denoisingIntensity);
}

void ProcessingSettingsModel::saveProcessingSettingsFromUI()
{
    if (imageStorage->isSingleMode()) {
        settingsManager->saveProcessingSettings(processingSettings->currentParameters());
        return;
    }
    // Without a selected image a default record would overwrite the user's
    // saved settings.
    const QStringList hashes = selectionHandler->selectedHashes();
    if (hashes.isEmpty()) return;
    // The first selected image stands for the selection, the same choice as in
    // loadFirstSelectedItemSettingsToUI().
    settingsManager->saveProcessingSettings(processingSettings->parameters(hashes.first()));
}

void ProcessingSettingsModel::loadProcessingSettingsToUI()
{
    const UIParameters saved = settingsManager->loadProcessingSettings();
    const QString hash = imageStorage->currentHash();
    // The current image's entry takes the saved values as well, or it would disagree with what the
    // panel shows next. Without a current image only the panel is updated.
    if (!hash.isEmpty()) applyProcessingSettingsToItem(hash, saved);
    emitPanelValues(saved);
}

// Goes by hash in either mode and, unlike writeField(), emits nothing; the caller decides whether
// settingsChanged() follows.
void ProcessingSettingsModel::applyProcessingSettingsToItem(const QString& hash, const UIParameters& parameters)
{
    ProcessingSettings& settings = *processingSettings;
    settings.setPsfSize(hash, parameters.psfSize);
    settings.setChromaticAberrationsState(hash, parameters.chromaticAberrations);
    settings.setAlgorithm(hash, parameters.algorithm);
    settings.setDeconvolutionType(hash, parameters.deconvolutionType);
    settings.setSharpness(hash, parameters.sharpness);
    settings.setDenoisingState(hash, parameters.denoising);
    settings.setDenoisingIntensity(hash, parameters.denoisingIntensity);
}

void ProcessingSettingsModel::setSelectionRectangle(bool isPreview)
{
    // The preview flag is set even when there is no current image; the rectangle is stored only
    // when there is one.
    imageModel->setPreview(isPreview);
    if (imageStorage->currentHash().isEmpty()) return;
    // Outside the preview a null rectangle replaces the one stored before.
    processingSettings->setSelectionRectangle(isPreview ? imageModel->selectionRectangle() : QRect());
}

void ProcessingSettingsModel::setSelectionRectangle()
{
    setSelectionRectangle(true);
}

void ProcessingSettingsModel::setCheckedStateToSelectedImages()
{
    if (imageStorage->isSingleMode()) {
        emit settingsChangedInSingleMode();
        return;
    }
    // Images in a failed state are passed over and keep it; the other selected ones are marked
    // whatever state they had.
    for (const QString& hash : selectionHandler->selectedHashes())
        if (!isFailedState(imageStorage->state(hash))) imageStorage->setState(hash, ToBeProcessed);
}

void ProcessingSettingsModel::getProcessingParameters(ProcessingTask* task)
{
    // The result is written straight into the caller's task. That needs no lock, since the calling
    // thread waits on the blocking connection until this returns.
    if (task) task->parameters = processingSettings->parameters(task->hash);
}

void ProcessingSettingsModel::updateBatchSettingsFromSingleMode()
{
    const QString hash = processingSettings->currentHash();
    // Taken as a copy before the stores are written. This is how edits made in single mode, which
    // live in the current record, reach the image's batch entry.
    const UIParameters current = processingSettings->currentParameters();
    imageStorage->setState(hash, Processed);
    applyProcessingSettingsToItem(hash, current);
    // Sent without a comparison, unlike in writeField(), so listeners hear of it even if the entry
    // already held these values.
    emit settingsChanged();
}
