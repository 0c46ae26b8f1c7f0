/*
 * Turns one image and its settings into a corrected image through a plug-in's workflow. process()
 * checks the blur level, creates the plug-in manager if there is none yet and picks the
 * processImage() instance for the pixel width. That instance derives the calculation record, takes
 * kernels from memory, else from file, else by estimating them, and deconvolves with them. The
 * order matters: buildCalculationParameters() may change the algorithm in the settings, and the
 * kernel lookups and later branches read the changed settings. checkStatus() turns failed or
 * cancelled steps into exceptions.
 */
#include "backend/BackendAdapter.h"

#include <QDir>
#include <QElapsedTimer>
#include <cstdint>

#include "backend/CorrectionStatistics.h"
#include "backend/PluginManager.h"
#include "backend/PsfFileStore.h"
#include "core/Paths.h"
#include "core/UILog.h"
#include "core/UIStatus.h"

namespace {

// The PSF side by blur-size level (0 to 4), for images below 19 megapixels,
// from 19 to 37 (both included) and above 37.
constexpr int motionSides[3][5] = {{11, 21, 31, 61, 101}, {11, 31, 61, 121, 201}, {11, 61, 121, 201, 401}};

struct LensLevel {
    int side;
    std::size_t initialKernel;  // 0: the default kept
    bool edgeSelection;
    int channels;
};

// Level 4 lands in the default branch: buildCalculationParameters() has rejected levels outside 0
// to 4 and turned level 0 into motion before it calls here. Only level 4 looks at
// chromaticAberrations, which switches edge selection off and lowers the channels from 4 to 3.
LensLevel lensLevel(const UIParameters& parameters)
{
    switch (parameters.psfSize) {
    case 1: return {5, 5, true, 4};
    case 2: return {11, 11, true, 4};
    case 3: return {15, 15, true, 4};
    default: return parameters.chromaticAberrations ? LensLevel{19, 0, false, 3} : LensLevel{19, 0, true, 4};
    }
}

bool isMotion(const UIParameters& parameters)
{
    return parameters.algorithm == MotionCorrection;
}

// A level past its table would read beyond it: stored levels are not checked
// when a project is read, and older projects may hold one.
void checkLevel(const UIParameters& parameters)
{
    const int level = parameters.psfSize;
    if (level < 0 || level > 4)
        throw UIStatus(BackendAdapter::tr("Error"), BackendAdapter::tr("Unsupported blur size level %1").arg(level), 0);
}

// The branches that do not fit P are discarded at compile time, which leaves one accessor:
// std::uint16_t has size 2 and takes image16().
template <typename P>
IntImage<P> imageOf(const ProcessingImage& unit)
{
    if constexpr (sizeof(P) == 1) return unit.image8();
    if constexpr (sizeof(P) == 2) return unit.image16();
    if constexpr (sizeof(P) == 4) return unit.image32();
}

// 16-bit and 32-bit samples share fromWideImage(). The caller passes the input's meta information,
// so the corrected unit is built with it.
template <typename P>
ProcessingImage unitOf(const IntImage<P>& image, const MetaInformation& meta)
{
    if constexpr (sizeof(P) == 1)
        return ProcessingImage::fromImage8(image, meta);
    else
        return ProcessingImage::fromWideImage(image, meta);
}

}  // namespace

BackendAdapter::BackendAdapter(QObject* parent) : BackendAdapter(Statistics::Shared, parent) {}

// The callbacks capture this, so the transmitter must not outlive the adapter. They emit directly,
// in whichever thread the transmitter calls them.
BackendAdapter::BackendAdapter(Statistics statistics, QObject* parent)
    : QObject(parent),
      statistics(statistics),
      transmitter(std::make_unique<Transmitter>(
          [this](int value, const QString& message) { emit progressChanged(value, message); },
          [this](int code) { emit gpuWarning(static_cast<GpuWarning::GpuWarning>(code)); })),
      kernelHelper(std::make_unique<PsfKernelHelper>()),
      pluginFolders{pluginFolder()}
{
}

// The plug-ins' device objects go first: they hold the transmitter. Their
// modules stay loaded, so the kernels they made may outlive them.
BackendAdapter::~BackendAdapter()
{
    // pluginManager is declared before transmitter, so the default member order would destroy it
    // after the transmitter it was given.
    pluginManager.reset();
}

bool BackendAdapter::isGpuAvailable()
{
    return isCudaDriverInstalled();
}

void BackendAdapter::cancel()
{
    transmitter->cancel();
}

void BackendAdapter::clearCancel()
{
    transmitter->clearCancel();
}

void BackendAdapter::resetProgressValue()
{
    transmitter->resetProgressValue();
}

int BackendAdapter::motionPsfSize(int width, int height, int level)
{
    if (level < 0 || level > 4) throw UIStatus(tr("Error"), tr("Unsupported blur size level %1").arg(level), 0);
    // 64 bits: a 65536 x 65536 image wraps a 32-bit product to 0.
    const float megapixels = static_cast<float>(std::int64_t(width) * std::int64_t(height)) / 1000000.0f;
    // 6000 x 4000 pixels are 24 megapixels, which is row 1, and level 2 then gives a side of 61.
    const int row = megapixels < 19.0f ? 0 : megapixels <= 37.0f ? 1 : 2;
    return motionSides[row][level];
}

CalculationParameters<float> BackendAdapter::buildCalculationParameters(UIParameters& parameters, int width, int height)
{
    checkLevel(parameters);
    // This must come before the isMotion() test below. The change reaches processImage() through
    // the reference, so the kernels are then looked up, stored and applied as motion ones.
    if (parameters.algorithm == LensCorrection && parameters.psfSize == 0) {
        parameters.algorithm = MotionCorrection;
        parameters.iterationsNumber = 8;
    }

    CalculationParameters<float> p;
    int side = 0;
    if (isMotion(parameters)) {
        p.motionDefaults();
        side = motionPsfSize(width, height, parameters.psfSize);
        p.iterations = static_cast<std::uint64_t>(parameters.iterationsNumber);
    } else {
        p.lensDefaults();
        const LensLevel level = lensLevel(parameters);
        side = level.side;
        // Level 4 has 0 here and keeps the size that lensDefaults() left.
        if (level.initialKernel != 0) p.estimation.initialKernelSize = {level.initialKernel, level.initialKernel};
        p.useEdgeSelection = level.edgeSelection;
        p.estimationChannels = level.channels;
        p.prediction.denoiseKind = 1;
    }

    p.logEnabled = true;
    p.reportProgress = true;
    p.linearizeInput = parameters.linearizeInput;
    p.psfSize = {static_cast<std::size_t>(side), static_cast<std::size_t>(side)};
    p.deconvolutionMethod = parameters.deconvolutionType;
    p.sharpness = static_cast<float>(parameters.sharpness);
    p.denoise = parameters.denoising;
    // The integer division drops the fraction: intensity 50 gives 51 * 40 / 100 = 20, and
    // intensity 0 gives 0. The 64-bit type keeps the + 1 and the product from overflowing.
    p.denoiseStrength = static_cast<float>(((std::int64_t(parameters.denoisingIntensity) + 1) * 40) / 100);
    p.gpuAllowed = isGpuEnabled();
    if (parameters.hasSmartSpot()) {
        p.regionCenter = {static_cast<std::size_t>(std::int64_t(parameters.smartSpot.x())),
                          static_cast<std::size_t>(std::int64_t(parameters.smartSpot.y()))};
        p.regionMode = 3;
    }
    return p;
}

ProcessingImage BackendAdapter::process(const ProcessingImage& image, UIParameters parameters, const QString& imageHash,
                                        const QString& projectName, bool pasteSelection)
{
    // Before any plug-in is loaded or called.
    checkLevel(parameters);
    if (!pluginsLoaded) createPluginManager();
    // Types 0 and 1 are 8 and 16 bits per sample; any other value is handled as 32 bits.
    // parameters is this call's own copy, so a rewritten algorithm does not reach the caller of
    // process().
    switch (image.pixelType()) {
    case 0: return processImage<std::uint8_t>(image, parameters, imageHash, projectName, pasteSelection);
    case 1: return processImage<std::uint16_t>(image, parameters, imageHash, projectName, pasteSelection);
    default: return processImage<std::uint32_t>(image, parameters, imageHash, projectName, pasteSelection);
    }
}

void BackendAdapter::createPluginManager()
{
    // A throwing construction leaves everything as it was; the next call tries again.
    auto manager = std::make_unique<PluginManager>(transmitter.get(), pluginFolders);
    pluginManager = std::move(manager);
    pluginsLoaded = true;
}

template <typename P>
ProcessingImage BackendAdapter::processImage(const ProcessingImage& image, UIParameters& parameters,
                                             const QString& imageHash, const QString& projectName, bool pasteSelection)
{
    QElapsedTimer timer;
    // elapsed() is read only past the Statistics::None return below, so a timer that was not
    // started is never asked.
    if (statistics == Statistics::Shared) timer.start();

    CalculationParameters<float> calculation =
        buildCalculationParameters(parameters, static_cast<int>(image.width()), static_cast<int>(image.height()));
    calculation.bitsPerSample = sizeof(P) == 1 ? 8 : sizeof(P) == 2 ? 16 : 32;

    // Owned here, so every way out of the call deletes it.
    std::unique_ptr<ICalculationWorkflow<float, P>> workflow = pluginManager->createBestWorkflow<float, P>();

    // Kernels left from the previous call would pass the empty() test below and be applied to this
    // image.
    kernels.clear();
    PsfFileStore fileStore(projectName);
    const MetaInformation meta = image.metaInformation();
    const IntImage<P> input = imageOf<P>(image);
    const bool smartSpot = parameters.hasSmartSpot();

    // Memory is asked before the file. A smart spot bypasses both, here and when storing: its
    // kernels are estimated with that point as the region centre and must not stand in for the
    // ones found without it.
    if (!smartSpot && kernelHelper->hasKernels(imageHash, parameters))
        kernels = kernelHelper->kernels(imageHash, parameters);
    else if (!smartSpot && fileStore.hasMatchingFile(meta, parameters))
        kernels = fileStore.readKernels(meta, parameters);

    if (kernels.empty()) {
        Status status;
        if (isMotion(parameters)) {
            // Motion yields a single grid. It is added before the status is checked, which does no
            // harm: a bad status throws, and the next call starts with clear().
            ImageGrid<float> grid;
            status = workflow->estimateMotionPsf(input, calculation, grid);
            kernels.push_back(grid);
        } else {
            status = workflow->estimateLensPsfs(input, calculation, kernels);
        }
        // The device stays held on this path; the next creation frees it.
        checkStatus(status);
        // checkStatus() has let the estimate through by now, so a failed or cancelled one is never
        // stored.
        if (!smartSpot) {
            kernelHelper->storeKernels(kernels, imageHash, parameters);
            fileStore.writeKernels(kernels, meta, parameters);
        }
    }

    // A request without correction ends in an exception, not in a returned image. Without a smart
    // spot, a fresh estimate has already been stored by then, so a later call can use it.
    if (!parameters.doCorrect) {
        workflow.reset();
        throw UIStatus(tr("Error"), tr("doCorrect is false"), 0);
    }

    const QRect selection = parameters.selectionRectangle;
    Status status;
    IntImage<P> output;
    if (isMotion(parameters)) {
        // The kernels above came from the whole image.
        const ProcessingImage part = ProcessingImage::cropped(image, selection);
        status = workflow->deconvolveWithPsfs(imageOf<P>(part), kernels, calculation, output);
    } else {
        // Lens passes the full input and puts the rectangle in the record, where motion crops the
        // image first.
        calculation.correctionPosition = {std::int64_t(selection.x()), std::int64_t(selection.y())};
        calculation.correctionSize = {std::int64_t(selection.width()), std::int64_t(selection.height())};
        status = workflow->deconvolveWithPsfs(input, kernels, calculation, output);
    }
    // The workflow goes before the device is released, and both before checkStatus(), which may
    // throw: a failed or cancelled correction does not keep the device held.
    workflow.reset();
    pluginManager->releaseDevice();
    checkStatus(status);

    const ProcessingImage corrected = unitOf<P>(output, meta);
    // Only the motion branch cropped its input, so only its output is pasted back. With a
    // selection starting at (100, 50), the output's top left pixel lands there. This path returns
    // before the statistics are written.
    if (pasteSelection && !selection.isNull() && isMotion(parameters))
        return ProcessingImage::pastedAt(image, corrected, selection.topLeft());
    if (statistics == Statistics::None) return corrected;

    const QString basePath = profilesFolder() + QStringLiteral("%1%2").arg(QString(QDir::separator()), projectName);
    const QString lens =
        meta.tags.value(QStringLiteral("Lens")) + QLatin1Char('_') + meta.tags.value(QStringLiteral("Lens ID"));
    // The time is passed in whole seconds, rounded down: 12999 ms become 12.
    CorrectionStatistics(isPsfSharingEnabled())
        .write(basePath, lens, QString::fromLatin1(meta.fileDigest.toHex()), parameters,
               static_cast<int>(timer.elapsed() / 1000));
    return corrected;
}

void BackendAdapter::checkStatus(const Status& status)
{
    // An error outranks a cancellation. In both cases the flag is cleared before the throw, or the
    // same request would cancel the next call too.
    if (status.isError) {
        UILog(UILog::Information, 1) << status.title << ":" << status.message;
        transmitter->clearCancel();
        throw status;
    }
    // The flag counts even when the step reported success, so a late cancel discards a finished
    // result.
    if (status.isCancelled || transmitter->isCancelled()) {
        const Status cancelled(Status::Cancelled);
        UILog(UILog::Information, 1) << cancelled.title;
        transmitter->clearCancel();
        throw cancelled;
    }
}
