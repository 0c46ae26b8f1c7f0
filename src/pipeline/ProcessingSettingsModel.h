#pragma once
// Between the settings panel and the stores behind it. In single-image mode
// panel changes go to the current record only; in batch mode to the stored
// entries of the selected images, announced by settingsChanged(). Every load
// into the panel leaves as the seven change signals. GUI thread only;
// getProcessingParameters is entered from the processing thread through a
// blocking queued connection.

#include <QObject>
#include <QString>
#include <memory>

#include "core/ProcessingTask.h"
#include "core/UIParameters.h"

class ImageDataStorage;
class ImageModel;
class ProcessingSettings;
class SelectionHandler;
class SettingsManager;

class ProcessingSettingsModel : public QObject {
    Q_OBJECT
public:
    ProcessingSettingsModel(std::shared_ptr<SettingsManager> settingsManager,
                            std::shared_ptr<ProcessingSettings> processingSettings,
                            std::shared_ptr<ImageDataStorage> imageStorage,
                            std::shared_ptr<SelectionHandler> selectionHandler, std::shared_ptr<ImageModel> imageModel,
                            QObject* parent = nullptr);

signals:
    void deconvolutionTypeChanged(int value);
    void algorithmChanged(int value);
    void psfSizeChanged(int value);
    void chromaticAberrationsStateChanged(bool isChecked);
    // The slider value, not the sharpness.
    void sharpnessChanged(int value);
    void denoisingStateChanged(bool isChecked);
    void denoisingIntensityChanged(int value);
    void settingsChanged();
    void settingsChangedInSingleMode();

public slots:
    void setDeconvolutionType(int value);
    void setAlgorithm(int value);
    void setPsfSize(int value);
    void setChromaticAberrationsState(bool isChecked);
    // A slider value.
    void setSharpness(int value);
    // A base-10 integer; anything else counts as 0.
    void setSharpness(const QString& value);
    void setDenoisingState(bool isChecked);
    void setDenoisingIntensity(int value);
    void setDenoisingIntensity(const QString& value);

    void loadItemSettingsToUI(const QString& hash);
    void loadFirstSelectedItemSettingsToUI();
    void setDefaultUISettings();
    // In batch mode with nothing selected there is nothing to save.
    void saveProcessingSettingsFromUI();
    void loadProcessingSettingsToUI();
    void applyProcessingSettingsToItem(const QString& hash, const UIParameters& parameters);
    void setSelectionRectangle(bool isPreview);
    void setSelectionRectangle();
    void setCheckedStateToSelectedImages();
    // The hash's stored entry, the built-in defaults for an unknown hash.
    void getProcessingParameters(ProcessingTask* task);
    void updateBatchSettingsFromSingleMode();

private:
    // Single-image mode: the current record; batch mode: every selected
    // entry that differs, then settingsChanged() once if any did.
    template <typename T>
    void writeField(T value, T (ProcessingSettings::*get)(const QString&) const,
                    void (ProcessingSettings::*setFor)(const QString&, T), void (ProcessingSettings::*setCurrent)(T));
    void emitPanelValues(const UIParameters& parameters);

    std::shared_ptr<SettingsManager> settingsManager;
    std::shared_ptr<ProcessingSettings> processingSettings;
    std::shared_ptr<ImageDataStorage> imageStorage;
    std::shared_ptr<SelectionHandler> selectionHandler;
    std::shared_ptr<ImageModel> imageModel;
};
