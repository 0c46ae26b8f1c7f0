/*
 * Moves the user's choices between one settings store, held for the object's life, and the
 * process-wide values of core/UIParameters.h. Loading passes each stored switch, or its fallback
 * when the key is missing, to the setters there, and saving reads the getters. Processing
 * parameters travel as a whole record instead. Load the switches before saving them: a save that
 * comes first stores PSF sharing as off, its start value.
 */
#include "core/SettingsManager.h"

#include "core/SettingsStore.h"

namespace {

// Keys as earlier runs wrote them: renaming one loses the user's value.
const char* const keySharePsfs = "ServerParameters/sendPSFstoServer";
const char* const keyUseGpu = "GPU/useGPU";
const char* const keyPsfSize = "UIParameters/psfSize";
const char* const keyAberrations = "UIParameters/chromaticAberrationsIsChecked";
const char* const keyDeconvolutionType = "UIParameters/deconvolutionType";
const char* const keySharpness = "UIParameters/sharpness";
const char* const keyDenoising = "UIParameters/denoisingIsChecked";
const char* const keyDenoisingIntensity = "UIParameters/denoisingIntensity";
const char* const keyAlgorithm = "UIParameters/algorithm";
const char* const keyGeometry = "WindowParameters/Geometry";

}  // namespace

SettingsManager::SettingsManager(QObject* parent) : QObject(parent), settings(openSettingsStore()) {}

// Defined here because the header only declares QSettings, and unique_ptr needs the full type to
// delete it.
SettingsManager::~SettingsManager() = default;

void SettingsManager::loadGlobalSettings()
{
    // A fresh store shares nothing: the participation dialog asks first.
    setPsfSharingEnabled(settings->value(keySharePsfs, false).toBool());
    setGpuEnabled(settings->value(keyUseGpu, true).toBool());
}

void SettingsManager::saveGlobalSettings()
{
    settings->setValue(keySharePsfs, isPsfSharingEnabled());
    // Without a GPU the switch is only forced off for this run: the user's
    // choice stays stored for when the GPU is back.
    if (gpuAvailable()) settings->setValue(keyUseGpu, isGpuEnabled());
}

UIParameters SettingsManager::loadProcessingSettings()
{
    // The new record supplies the fallbacks, so an empty store gives psfSize 2 and sharpness
    // -0.95. Fields without a key, such as iterationsNumber, keep their initial values.
    UIParameters p;
    p.psfSize = settings->value(keyPsfSize, p.psfSize).toInt();
    p.chromaticAberrations = settings->value(keyAberrations, p.chromaticAberrations).toBool();
    // Stored as a number, which makes the enumerator values part of the stored format: renumbering
    // them changes what a saved choice means.
    p.deconvolutionType = static_cast<DeconvolutionMethod::DeconvolutionMethod>(
        settings->value(keyDeconvolutionType, static_cast<int>(p.deconvolutionType)).toInt());
    p.sharpness = settings->value(keySharpness, p.sharpness).toDouble();
    p.denoising = settings->value(keyDenoising, p.denoising).toBool();
    p.denoisingIntensity = settings->value(keyDenoisingIntensity, p.denoisingIntensity).toInt();
    p.algorithm = static_cast<ProcessingMode>(settings->value(keyAlgorithm, static_cast<int>(p.algorithm)).toInt());
    setDefaultParameters(p);
    return p;
}

void SettingsManager::saveProcessingSettings(const UIParameters& parameters)
{
    settings->setValue(keyPsfSize, parameters.psfSize);
    settings->setValue(keyAberrations, parameters.chromaticAberrations);
    settings->setValue(keyDeconvolutionType, static_cast<int>(parameters.deconvolutionType));
    settings->setValue(keySharpness, parameters.sharpness);
    settings->setValue(keyDenoising, parameters.denoising);
    settings->setValue(keyDenoisingIntensity, parameters.denoisingIntensity);
    settings->setValue(keyAlgorithm, static_cast<int>(parameters.algorithm));
    // Fields without a key, such as smartSpot, reach the default too, but only for this run.
    setDefaultParameters(parameters);
}

QByteArray SettingsManager::windowGeometry() const
{
    return settings->value(keyGeometry).toByteArray();
}

void SettingsManager::setWindowGeometry(const QByteArray& geometry)
{
    settings->setValue(keyGeometry, geometry);
}
