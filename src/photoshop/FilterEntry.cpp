/*
 * Answers the host's selectors, one pluginMain call for each. A call remembers the basic suite,
 * sets up a Qt application, locks the parameter block where the selector needs it, does the work,
 * then unlocks and takes the application down. The start selector picks an interactive or a
 * scripted run; both go through runInHost and differ in the builder type and in a step before the
 * event loop. They share currentBlock, which points into host memory, so a run can leave its
 * settings there for a later call.
 */
#include "photoshop/FilterEntry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <optional>

#include "app/Application.h"
#include "app/RunProgram.h"
#include "core/Paths.h"
#include "core/ProcessingSettings.h"
#include "core/UILog.h"
#include "core/UserMessage.h"
#include "photoshop/ActionBuilder.h"
#include "photoshop/HostIOLoader.h"
#include "photoshop/HostIOSaver.h"
#include "photoshop/HostSuites.h"
#include "photoshop/TaskProvider.h"
#include "photoshop/UIBuilder.h"
#include "pipeline/ProcessingController.h"
#include "ui/AboutDialog.h"
#include "ui/InfoDialog.h"
#include "ui/UIMessages.h"

namespace filterplugin {

namespace {

// Valid from the lock at the start of a selector to the unlock at its end.
FilterParameters* currentBlock = nullptr;

constexpr const char* depthRefusal =
    QT_TRANSLATE_NOOP("VelkaroFilter", "Only 8, 16 and 32 bits per channel images are supported.");

// A missing callback and a failed allocation both end as hostResultNoMemory. The new bytes are not
// filled here: pluginMain locks the handle and then resets the block to defaults.
void newParameterHandle(FilterRecord* record, std::int16_t* result)
{
    HostHandle handle = record->handleProcs && record->handleProcs->newProc
                            ? record->handleProcs->newProc(sizeof(FilterParameters))
                            : nullptr;
    if (!handle) {
        *result = hostResultNoMemory;
        return;
    }
    record->parameters = handle;
}

void showAbout()
{
    AboutDialog about;
    about.setWindowFlags(about.windowFlags() | Qt::WindowStaysOnTopHint);
    about.exec();
}

// The host's watch cursor would spin over our window.
void suspendWatchCursor(FilterRecord* record)
{
    if (record->propertyProcs && record->propertyProcs->setPropertyProc)
        record->propertyProcs->setPropertyProc(fourCharCode("8BIM"), fourCharCode("wtch"), 0, 1, nullptr);
}

bool depthSupported(FilterRecord* record)
{
    const int depth = record->depth;
    if (depth == 8 || depth == 16 || depth == 32) return true;
    InfoDialog::showMessage(QCoreApplication::translate("VelkaroFilter", depthRefusal), nullptr);
    UILog(UILog::Error) << depthRefusal;
    return false;
}

// The host asks for no more data: no continue calls follow.
void handBackRectangles(FilterRecord* record)
{
    // With top and left at 0, a bottom of 3000 and a right of 4000 become 0, which leaves an empty
    // rectangle. The input rectangle is cleared first because the others are copied from it.
    record->inRect.bottom = 0;
    record->inRect.right = 0;
    record->outRect = record->inRect;
    record->maskRect = record->inRect;
    if (record->bigDocumentData) {
        BigDocumentData& big = *record->bigDocumentData;
        big.inRect32.bottom = 0;
        big.inRect32.right = 0;
        big.outRect32 = big.inRect32;
    }
}

// Both runs: the core over record-less host loaders and saver, task paths
// and statistics of the plug-in, the builder, and the host-window frame.
// The core's threads end on every way out inside runCore.
template <typename Builder>
bool runInHost(FilterRecord* record, std::int16_t* result, std::function<void(UIContext&)> beforeLoop = {})
{
    suspendWatchCursor(record);
    // Refused before the host window is disabled, so this exit has nothing to restore; result is
    // left to the caller, which sets it from the false return.
    if (!depthSupported(record)) return false;
    HostPlatformData* platform = record->platformData;
    disableHostWindow(platform);

    CoreRun<Builder> run;
    run.context = std::make_shared<UIContext>();
    run.fileLoader = std::make_shared<HostIOLoader>();
    run.processingFileLoader = std::make_shared<HostIOLoader>();
    run.fileSaver = std::make_shared<HostIOSaver>();
    run.options.statistics = BackendAdapter::Statistics::None;
    run.options.taskProvider = [](std::shared_ptr<ImageDataStorage> storage,
                                  std::shared_ptr<ProcessingSettings> settings,
                                  std::shared_ptr<OutputSettings> output) -> std::shared_ptr<BaseTaskProvider> {
        return std::make_shared<TaskProvider>(std::move(storage), std::move(settings), std::move(output));
    };
    run.makeBuilder = [record](std::shared_ptr<UIContext> context) {
        return std::make_unique<Builder>(std::move(context), record, nullptr);
    };
    if (beforeLoop)
        run.beforeLoop = [context = run.context, beforeLoop = std::move(beforeLoop)](Builder&) {
            beforeLoop(*context);
        };
    bool written = false;
    // The answer is read once the threads have ended, while the builder still exists. Capturing
    // written by reference works because runCore returns before this frame ends.
    run.afterThreads = [&written](Builder& builder) { written = builder.isWrittenBack(); };

    // An empty optional means the core failed: failRun then sets the result and restores the
    // window. A loop that ended with a nonzero code, say 1, turns the result into
    // hostResultCancelled.
    const std::optional<int> loop = runCore(run);
    if (loop)
        enableHostWindow(platform);
    else
        failRun(platform, result);
    if (loop && *loop != 0) *result = hostResultCancelled;
    handBackRectangles(record);
    // Settings reach the host's block only with a written image, so a cancelled run leaves the
    // earlier parameters for the next one.
    if (written && currentBlock && run.context->processingSettings)
        storeParameters(*currentBlock, *run.context->processingSettings);
    return written;
}

}  // namespace

FilterParameters* lockedParameters()
{
    return currentBlock;
}

// On success the handle stays locked and currentBlock points straight into its bytes, so changes
// to the block need no copying back. pluginMain calls unlockHandles at its end.
void lockParameters(FilterRecord* record, std::int16_t* result)
{
    if (!record->parameters) {
        *result = hostResultNoParameterHandle;
        return;
    }
    char* bytes = record->handleProcs && record->handleProcs->lockProc
                      ? record->handleProcs->lockProc(record->parameters, true)
                      : nullptr;
    if (!bytes) {
        *result = hostResultNoMemory;
        return;
    }
    currentBlock = reinterpret_cast<FilterParameters*>(bytes);
}

void unlockHandles(FilterRecord* record, std::intptr_t* data)
{
    if (!record->handleProcs || !record->handleProcs->unlockProc) return;
    if (data && *data) record->handleProcs->unlockProc(reinterpret_cast<HostHandle>(*data));
    if (record->parameters) record->handleProcs->unlockProc(record->parameters);
}

void resetFilterParameters(FilterParameters* block)
{
    *block = FilterParameters();
}

// Zero in algorithm selects LensCorrection and any other value, 1 or 2 alike, MotionCorrection;
// quality is cast unchanged and so must already be a value of the enum.
void applyParameters(const FilterParameters& block, ProcessingSettings& settings)
{
    settings.setPsfSize(block.psfSizeIndex);
    settings.setAlgorithm(block.algorithm == 0 ? LensCorrection : MotionCorrection);
    settings.setDeconvolutionType(static_cast<DeconvolutionMethod::DeconvolutionMethod>(block.quality));
    settings.setSharpness(block.sharpness);
    settings.setChromaticAberrationsState(block.chromaticAberrations != 0);
    settings.setDenoisingState(block.denoise != 0);
    settings.setDenoisingIntensity(block.denoiseIntensity);
}

// Called after a written run, on the locked block. Switches are stored as 1 or 0, which
// applyParameters reads back as nonzero or zero.
void storeParameters(FilterParameters& block, const ProcessingSettings& settings)
{
    block.psfSizeIndex = static_cast<std::int16_t>(settings.psfSize());
    block.algorithm = static_cast<std::int16_t>(settings.algorithm());
    block.quality = static_cast<std::int16_t>(settings.deconvolutionType());
    block.sharpness = settings.sharpness();
    block.chromaticAberrations = settings.chromaticAberrationsState() ? 1 : 0;
    block.denoise = settings.denoisingState() ? 1 : 0;
    block.denoiseIntensity = static_cast<std::int16_t>(settings.denoisingIntensity());
}

void disableHostWindow(HostPlatformData* platformData)
{
    if (platformData && platformData->enableWindow)
        platformData->enableWindow(platformData->context, platformData->hostWindow, false);
}

void enableHostWindow(HostPlatformData* platformData)
{
    if (!platformData) return;
    if (platformData->enableWindow) platformData->enableWindow(platformData->context, platformData->hostWindow, true);
    if (platformData->setForegroundWindow)
        platformData->setForegroundWindow(platformData->context, platformData->hostWindow);
}

void failRun(HostPlatformData* platformData, std::int16_t* result)
{
    *result = hostResultCancelled;
    enableHostWindow(platformData);
}

bool runInteractive(FilterRecord* record, std::int16_t* result)
{
    return runInHost<UIBuilder>(record, result);
}

bool runScripted(FilterRecord* record, std::int16_t* result, FilterParameters* block)
{
    // The copy frees the callback from the locked block, which runInHost may overwrite after the
    // run.
    const FilterParameters settings = *block;
    return runInHost<ActionBuilder>(record, result, [settings](UIContext& context) {
        applyParameters(settings, *context.processingSettings);
        // The settings are applied at once, but the zero timer leaves process until an event loop
        // runs.
        QTimer::singleShot(0, context.processingController.get(), &ProcessingController::process);
    });
}

void pluginMain(std::int16_t selector, FilterRecord* record, std::intptr_t* data, std::int16_t* result)
{
    *result = hostResultOk;
    if (selector == hostSelectorAbout) {
        // The about selector passes a different record type, so its basic suite must be read
        // through AboutRecord.
        rememberBasicSuite(record ? reinterpret_cast<AboutRecord*>(record)->sSPBasic : nullptr);
    } else {
        rememberBasicSuite(record ? record->sSPBasic : nullptr);
        if (record && record->bigDocumentData) record->bigDocumentData->PluginUsing32BitCoordinates = 1;
    }

    // Both calls come before the Application is built, since Qt uses the plug-in path and this
    // attribute while constructing it.
    QCoreApplication::addLibraryPath(qtPluginsFolder());
    QCoreApplication::setAttribute(Qt::AA_PluginApplication, true);
    // Qt keeps a reference to the count for the object's life.
    static int argc = 0;
    static char* argv[] = {nullptr};
    std::optional<Application> application;
    application.emplace(argc, argv);
    // The previous sink is kept and put back at the end, before the application is destroyed.
    const UserMessageSink hostSink = setUserMessageSink({});
    installInfoDialogMessages();

    if (selector == hostSelectorAbout) {
        showAbout();
    } else if (record) {
        switch (selector) {
        case hostSelectorParameters:
            // Here the block returns to defaults even when the handle already existed. Each step
            // runs only if the one before left hostResultOk.
            if (!record->parameters) newParameterHandle(record, result);
            if (*result == hostResultOk) lockParameters(record, result);
            if (*result == hostResultOk) resetFilterParameters(currentBlock);
            break;
        case hostSelectorPrepare:
            if (record->parameters) {
                // An existing block keeps its values here; only a new handle gets defaults.
                lockParameters(record, result);
            } else {
                newParameterHandle(record, result);
                if (*result == hostResultOk) lockParameters(record, result);
                if (*result == hostResultOk) resetFilterParameters(currentBlock);
            }
            break;
        case hostSelectorStart: {
            lockParameters(record, result);
            if (*result != hostResultOk) break;
            bool showDialog = true;
            // The dialog opens only when the read succeeds and asks for it; otherwise the scripted
            // run takes the block as it stands after the read.
            const std::int16_t read = readScriptParameters(record, currentBlock, &showDialog);
            if (read == hostResultOk && showDialog) {
                if (!runInteractive(record, result)) *result = hostResultCancelled;
            } else if (!runScripted(record, result, currentBlock)) {
                // A scripted run that wrote nothing back failed or was cancelled.
                *result = hostResultCancelled;
            }
            break;
        }
        case hostSelectorFinish:
            lockParameters(record, result);
            if (*result == hostResultOk) writeScriptParameters(record, currentBlock);
            break;
        default: break;
        }
        unlockHandles(record, data);
    } else {
        *result = hostResultMissingParameter;
    }
    // The pointer is only good while the handle is locked, so it must not outlive this call.
    currentBlock = nullptr;
    // Inner codes end here: hostResultCancelled, hostResultNoMemory and the others all reach the
    // host as hostResultFailed.
    if (*result != hostResultOk) *result = hostResultFailed;

    setUserMessageSink(hostSink);
    application.reset();
}

}  // namespace filterplugin
