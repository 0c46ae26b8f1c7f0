/*
 * Connects the window, models, controllers and workers for single images, then shows the window.
 * The constructor takes its pointers from the context; setMainWindow(),
 * setViewModeSwitchController() and createInfoDialog() supply the rest and must run before
 * build(), the window before the info dialog that becomes its child. Once connected, the objects
 * talk through signals: widgets change the models, and the models' change signals update the
 * widgets. The last step of build() runs the start-up dialog and the memory check before the
 * window appears.
 */
#include "ui/SingleImageUIBuilder.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QToolButton>

#include "app/UIContext.h"
#include "backend/BackendAdapter.h"
#include "backend/ThreadSafeImage.h"
#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "core/SystemUtilities.h"
#include "pipeline/ImageLoader.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/ThreadStatusHandler.h"
#include "ui/AdvancedSettings.h"
#include "ui/AlgorithmComboBox.h"
#include "ui/CompareView.h"
#include "ui/ExtendedSlider.h"
#include "ui/InfoDialog.h"
#include "ui/LoupeView.h"
#include "ui/MainWindow.h"
#include "ui/ParticipateDialog.h"
#include "ui/ScaleComboBox.h"
#include "ui/SingleView.h"
#include "ui/SplitView.h"
#include "ui/ViewModeSwitchController.h"
#include "ui_AdvancedSettings.h"
#include "ui_MainWindow.h"

namespace {

// One source for the whole process, created on first use. Returning a reference lets the setter
// replace it in place.
SingleImageUIBuilder::FreeMemorySource& freeMemorySource()
{
    static SingleImageUIBuilder::FreeMemorySource source;
    return source;
}

// Asks the system unless a source has been set.
std::uint64_t freeMemoryBytes()
{
    const auto& source = freeMemorySource();
    return source ? source() : availablePhysicalMemory();
}

}  // namespace

// Affects every builder, and has to be called before build(), which reads the figure in
// checkFreeMemory(). An empty source brings back the system's own figure.
void SingleImageUIBuilder::setFreeMemorySource(FreeMemorySource source)
{
    freeMemorySource() = std::move(source);
}

SingleImageUIBuilder::SingleImageUIBuilder(std::shared_ptr<UIContext> context)
    : settingsModel(context->processingSettingsModel),
      loadingController(context->loadingController),
      originalImage(context->originalImage),
      processedImage(context->processedImage),
      imageModel(context->imageModel),
      processingSettings(context->processingSettings),
      imageDataStorage(context->imageDataStorage),
      settingsManager(context->settingsManager),
      threadStatusHandler(context->threadStatusHandler),
      imageLoader(context->imageLoader),
      imageProcessor(context->imageProcessor),
      processingController(context->processingController),
      backendAdapter(context->backendAdapter)
{
    // Loaded here so that the global settings are in place before any step of build() runs.
    settingsManager->loadGlobalSettings();
}

SingleImageUIBuilder::~SingleImageUIBuilder() = default;

void SingleImageUIBuilder::setMainWindow(std::shared_ptr<MainWindow> window)
{
    mainWindow = std::move(window);
}

void SingleImageUIBuilder::setViewModeSwitchController(std::shared_ptr<ViewModeSwitchController> controller)
{
    viewModeSwitchController = std::move(controller);
}

// The window deletes the box as its child, so it must be set first. connectErrorMessages() needs
// the box to exist.
void SingleImageUIBuilder::createInfoDialog()
{
    messageBox = new InfoDialog(mainWindow.get());
}

// The connections come first because the last step loads settings into the model, and the panel
// learns of them only through signals already connected. The initial states precede the start-up
// step, so the window is not shown with the form's raw state.
void SingleImageUIBuilder::build()
{
    connectImageModel();
    connectErrorMessages();
    connectLeaving();
    connectSettingsPanel();
    connectViewModes();
    connectProcessing();
    connectPreview();
    setInitialWidgetStates();
    runStartupStep();
}

// The scale runs in a circle: the box emits it, the model stores it and reports it, and
// changeValue() shows it in the box. The circle ends there, because changing the index and text
// from code does not raise activated, the signal on which the box emits a scale.
void SingleImageUIBuilder::connectImageModel()
{
    Ui::MainWindow* ui = mainWindow->form();
    MainWindow* window = mainWindow.get();
    ImageModel* model = imageModel.get();
    ui->singleView->setImageModel(imageModel);
    ui->splitView->setImageModel(imageModel);
    ui->compareView->setImageModel(imageModel);
    ui->loupeView->setImageModel(imageModel);

    // The overload without argument redraws at the present scale; the one with a double brings a
    // scale for the views and the zoom box.
    QObject::connect(model, qOverload<>(&ImageModel::imageInfoChanged), window,
                     &MainWindow::updateViewsWithCurrentScale);
    QObject::connect(model, qOverload<double>(&ImageModel::imageInfoChanged), window, &MainWindow::updateViews);
    QObject::connect(model, qOverload<double>(&ImageModel::imageInfoChanged), ui->scaleComboBox,
                     &ScaleComboBox::changeValue);
    // This is how a drag in a view reaches the scroll bars: the view changes only the model's
    // rectangle.
    QObject::connect(model, &ImageModel::selectionRectangleChanged, window, &MainWindow::updateScrollBarsValue);
    QObject::connect(ui->fitButton, &QToolButton::clicked, model, &ImageModel::clearScale);
    QObject::connect(ui->oneToOneButton, &QToolButton::clicked, window, &MainWindow::setOneToOneScale);
    QObject::connect(window, &MainWindow::oneToOneClicked, model, &ImageModel::setScale);
    QObject::connect(ui->scaleComboBox, &ScaleComboBox::scaleValueChanged, model, &ImageModel::setScale);
    QObject::connect(model, &ImageModel::imageCleared, window, &MainWindow::disableScaleButtons);
    QObject::connect(model, &ImageModel::resultImageSet, window, &MainWindow::enableUIinSingleMode);
    // The press in the popup arrives before activated, so the box already knows the row when it
    // handles the choice.
    QObject::connect(ui->scaleComboBox->view(), &QAbstractItemView::pressed, ui->scaleComboBox,
                     &ScaleComboBox::setPressedIndex);
}

// Errors from different sources share one box. With the default connection type, a signal emitted
// on a worker's thread is queued to the thread of the box, where widgets have to be used.
void SingleImageUIBuilder::connectErrorMessages()
{
    QObject::connect(imageLoader.get(), &ImageLoader::errorOccurred, messageBox, &InfoDialog::showDialog);
    QObject::connect(imageProcessor.get(), &ImageProcessor::errorOccurred, messageBox, &InfoDialog::showDialog);
    QObject::connect(threadStatusHandler.get(), &ThreadStatusHandler::errorMessagePrepared, messageBox,
                     &InfoDialog::showDialog);
    QObject::connect(loadingController.get(), &LoadingController::imageAlreadyAdded, messageBox,
                     &InfoDialog::showDialog);
}

// A queued stop() would wait for the worker's event loop and so run only after the task had ended.
// Called directly, it runs on the emitting thread beside the task, so whatever stop() touches must
// stand use from two threads.
void SingleImageUIBuilder::connectLeaving()
{
    // Direct: the workers' threads may be deep in a task.
    QObject::connect(mainWindow.get(), &MainWindow::exit, imageLoader.get(), &ImageLoader::stop, Qt::DirectConnection);
    QObject::connect(mainWindow.get(), &MainWindow::exit, imageProcessor.get(), &ImageProcessor::stop,
                     Qt::DirectConnection);
    QObject::connect(mainWindow.get(), &MainWindow::deleteSingleTmpImageRequested, processingController.get(),
                     &ProcessingController::deleteSingleTmpImage);
}

// Values go from widget to model and from the model's change signals back to the panel, as
// blurSlider to setPsfSize() and psfSizeChanged to the panel. A setter that signalled without a
// real change could keep a value going round.
void SingleImageUIBuilder::connectSettingsPanel()
{
    AdvancedSettings* panel = mainWindow->settingsFrame();
    Ui::AdvancedSettings* ui = panel->form();
    ProcessingSettingsModel* model = settingsModel.get();
    using Model = ProcessingSettingsModel;

    QObject::connect(ui->resetButton, &QToolButton::clicked, model, &Model::setDefaultUISettings);
    // Slots of one signal run in the order of their connection, so the defaults are in the model
    // before the selected images are marked.
    QObject::connect(ui->resetButton, &QToolButton::clicked, model, &Model::setCheckedStateToSelectedImages);
    QObject::connect(ui->saveSettingsButton, &QToolButton::clicked, model, &Model::saveProcessingSettingsFromUI);
    QObject::connect(ui->blurSlider, &ExtendedSlider::valueChanged, model, &Model::setPsfSize);
    QObject::connect(ui->chromaticAberrationsCheckBox, &QCheckBox::toggled, model,
                     &Model::setChromaticAberrationsState);
    QObject::connect(ui->deconvolutionSlider, &ExtendedSlider::valueChanged, model, &Model::setDeconvolutionType);
    QObject::connect(ui->algorithmBox, qOverload<int>(&AlgorithmComboBox::currentIndexChanged), model,
                     &Model::setAlgorithm);
    QObject::connect(ui->sharpnessSlider, &ExtendedSlider::valueChanged, model, qOverload<int>(&Model::setSharpness));
    // textEdited fires for typing only, so text the panel writes into the field does not come back
    // as input.
    QObject::connect(ui->sharpEdit, &QLineEdit::textEdited, model, qOverload<const QString&>(&Model::setSharpness));
    QObject::connect(ui->denoisingCheckBox, &QCheckBox::toggled, model, &Model::setDenoisingState);
    QObject::connect(ui->intensitySlider, &ExtendedSlider::valueChanged, model,
                     qOverload<int>(&Model::setDenoisingIntensity));
    QObject::connect(ui->denoiseEdit, &QLineEdit::textEdited, model,
                     qOverload<const QString&>(&Model::setDenoisingIntensity));
    // Slider and text field show the same number. The panel hears from both directly, so that a
    // change in one can be shown in the other; the denoising pair below works alike.
    QObject::connect(ui->sharpnessSlider, &ExtendedSlider::valueChanged, panel,
                     qOverload<int>(&AdvancedSettings::setSharpness));
    QObject::connect(ui->sharpEdit, &QLineEdit::textEdited, panel,
                     qOverload<const QString&>(&AdvancedSettings::setSharpness));
    QObject::connect(ui->intensitySlider, &ExtendedSlider::valueChanged, panel,
                     qOverload<int>(&AdvancedSettings::setDenoisingIntensity));
    QObject::connect(ui->denoiseEdit, &QLineEdit::textEdited, panel,
                     qOverload<const QString&>(&AdvancedSettings::setDenoisingIntensity));

    // Only what the user did marks the selected images; the model's own
    // changes come back through valueChanged alone.
    QObject::connect(ui->blurSlider, &ExtendedSlider::valueChangedByUser, model,
                     &Model::setCheckedStateToSelectedImages);
    // clicked, not toggled: toggled also fires when the panel sets the box from the model.
    QObject::connect(ui->chromaticAberrationsCheckBox, &QCheckBox::clicked, model,
                     &Model::setCheckedStateToSelectedImages);
    QObject::connect(ui->deconvolutionSlider, &ExtendedSlider::valueChangedByUser, model,
                     &Model::setCheckedStateToSelectedImages);
    // activated is raised by a user's choice only, whereas currentIndexChanged above also follows
    // changes made by code.
    QObject::connect(ui->algorithmBox, qOverload<int>(&AlgorithmComboBox::activated), model,
                     &Model::setCheckedStateToSelectedImages);
    QObject::connect(ui->algorithmBox, qOverload<int>(&AlgorithmComboBox::activated), panel,
                     &AdvancedSettings::updateBlurSliderView);
    QObject::connect(ui->sharpnessSlider, &ExtendedSlider::valueChangedByUser, model,
                     &Model::setCheckedStateToSelectedImages);
    QObject::connect(ui->sharpEdit, &QLineEdit::textEdited, model, &Model::setCheckedStateToSelectedImages);
    QObject::connect(ui->denoisingCheckBox, &QCheckBox::clicked, model, &Model::setCheckedStateToSelectedImages);
    QObject::connect(ui->intensitySlider, &ExtendedSlider::valueChangedByUser, model,
                     &Model::setCheckedStateToSelectedImages);
    QObject::connect(ui->denoiseEdit, &QLineEdit::textEdited, model, &Model::setCheckedStateToSelectedImages);

    // The way back: these bring settings that were loaded or reset in the model into the panel.
    QObject::connect(model, &Model::psfSizeChanged, panel, &AdvancedSettings::setPsfSize);
    QObject::connect(model, &Model::chromaticAberrationsStateChanged, panel,
                     &AdvancedSettings::setChromaticAberrationsState);
    QObject::connect(model, &Model::algorithmChanged, panel, &AdvancedSettings::setAlgorithm);
    QObject::connect(model, &Model::deconvolutionTypeChanged, panel, &AdvancedSettings::setDeconvolutionType);
    QObject::connect(model, &Model::sharpnessChanged, panel, qOverload<int>(&AdvancedSettings::setSharpness));
    QObject::connect(model, &Model::denoisingStateChanged, panel, &AdvancedSettings::setDenoisingState);
    QObject::connect(model, &Model::denoisingIntensityChanged, panel,
                     qOverload<int>(&AdvancedSettings::setDenoisingIntensity));
}

// The buttons go to the mode controller rather than to the window's own view slots, so the
// controller takes part in each switch made by button.
void SingleImageUIBuilder::connectViewModes()
{
    Ui::MainWindow* ui = mainWindow->form();
    ViewModeSwitchController* modes = viewModeSwitchController.get();
    QObject::connect(ui->singleButton, &QToolButton::clicked, modes,
                     &ViewModeSwitchController::configureSingleViewMode);
    QObject::connect(ui->splitButton, &QToolButton::clicked, modes, &ViewModeSwitchController::configureSplitViewMode);
    QObject::connect(ui->compareButton, &QToolButton::clicked, modes,
                     &ViewModeSwitchController::configureCompareViewMode);
    ProcessingSettings* settings = processingSettings.get();
    // The three views write to the same setting, so the spot set last counts, whichever view it
    // came from.
    QObject::connect(ui->singleView, &SingleView::hotSpotChanged, settings, &ProcessingSettings::setSmartSpot);
    QObject::connect(ui->splitView, &SplitView::hotSpotChanged, settings, &ProcessingSettings::setSmartSpot);
    QObject::connect(ui->compareView, &CompareView::hotSpotChanged, settings, &ProcessingSettings::setSmartSpot);
    QObject::connect(originalImage.get(), &ThreadSafeImage::metaDataSet, mainWindow.get(), &MainWindow::setMetaData);
}

// A run starts with process(), locks the controls once tasks are added, and unlocks them when the
// status handler reports that the tasks are finished. The save button and the temporary GPU
// warning instead follow the processor's own processingFinished.
void SingleImageUIBuilder::connectProcessing()
{
    Ui::MainWindow* ui = mainWindow->form();
    MainWindow* window = mainWindow.get();
    ThreadStatusHandler* status = threadStatusHandler.get();
    ImageProcessor* processor = imageProcessor.get();
    QObject::connect(status, &ThreadStatusHandler::processingOfTasksFinished, window, &MainWindow::enableControls);
    QObject::connect(ui->processButton, &QToolButton::clicked, processingController.get(),
                     &ProcessingController::process);
    // Tied to the added tasks and not to the click: a call of process() that adds none leaves the
    // controls usable.
    QObject::connect(processingController.get(), &ProcessingController::processingTasksAdded, window,
                     &MainWindow::disableControls);
    QObject::connect(processor, &ImageProcessor::processingFinished, viewModeSwitchController.get(),
                     &ViewModeSwitchController::setSaveButtonState);
    QObject::connect(processor, &ImageProcessor::processingFinished, window, &MainWindow::hideTemporaryGpuWarning);
    // Direct: only raises the flag the plug-in polls while the worker is busy.
    QObject::connect(ui->stopButton, &QToolButton::clicked, processor, &ImageProcessor::cancelProcessing,
                     Qt::DirectConnection);
    QObject::connect(status, &ThreadStatusHandler::processingOfTasksFinished, window, &MainWindow::enableScaleButtons);
    // Each progress value redraws the views, because the progress bar only stores its value and
    // relies on them to show it.
    QObject::connect(status, &ThreadStatusHandler::progressBarValueChanged, window,
                     &MainWindow::updateViewsWithCurrentScale);
    // The views ignore dragging while progress is active, so the cursor should not promise it.
    QObject::connect(processor, &ImageProcessor::oneImageProcessingStarted, window, &MainWindow::setArrowCursor);
    QObject::connect(processor, &ImageProcessor::oneImageProcessingStarted, status,
                     &ThreadStatusHandler::initializeProgressBarValueInSingle);
    // The overload has to be named, since showGpuWarning() also exists without arguments.
    QObject::connect(backendAdapter.get(), &BackendAdapter::gpuWarning, window,
                     qOverload<GpuWarning::GpuWarning>(&MainWindow::showGpuWarning));
}

// The label follows the model's preview flag, which a drag in a view clears. Stopping or changing
// a setting hides the label alone; these connections leave the flag as it is.
void SingleImageUIBuilder::connectPreview()
{
    Ui::MainWindow* ui = mainWindow->form();
    QObject::connect(ui->previewButton, &QToolButton::clicked, processingController.get(),
                     &ProcessingController::preview);
    QObject::connect(ui->stopButton, &QToolButton::clicked, ui->previewLabel, &QLabel::hide);
    QObject::connect(imageModel.get(), &ImageModel::previewChanged, ui->previewLabel, &QLabel::setVisible);
    // The picture shown was made with the earlier settings, so it no longer previews the current
    // ones.
    QObject::connect(settingsModel.get(), &ProcessingSettingsModel::settingsChangedInSingleMode, ui->previewLabel,
                     &QLabel::hide);
}

void SingleImageUIBuilder::setInitialWidgetStates()
{
    Ui::MainWindow* ui = mainWindow->form();
    // Stays off until a finished run lets the mode controller decide through setSaveButtonState().
    mainWindow->disableSaveButton();
    // Before the window is first shown, so that its minimum does not exceed a small screen.
    mainWindow->fitMinimumSizeToScreen();
    ui->closeButton->hide();
    // Has to precede checkFreeMemory(), whose RAM warning a later reset would take away.
    mainWindow->resetWarnings();
    ui->warningLabel->clear();
    ui->previewLabel->hide();
}

void SingleImageUIBuilder::runStartupStep()
{
    {
        // Without parent: the main window is not shown yet.
        ParticipateDialog participation;
        // exec() holds up the start until the dialog is closed. Only OK marks the question
        // answered, so closing it otherwise brings it back at the next start.
        if (ParticipateDialog::shouldBeShown()) participation.exec();
    }
    // Measured after the dialog, which may have stayed open for long, so the figure is current
    // when the window appears.
    checkFreeMemory();
    // Relies on the connections made earlier in build() to carry the loaded values to the panel.
    settingsModel->loadProcessingSettingsToUI();
    mainWindow->showWindow();
}

void SingleImageUIBuilder::checkFreeMemory()
{
    // Whole mebibytes, rounded down: 2147483647 bytes give 2047 and raise the warning, one byte
    // more gives 2048 and does not. The 2 in the message is written separately from the limit of
    // 2048, so both must change together.
    const std::uint64_t mebibytes = freeMemoryBytes() / 1024 / 1024;
    // Only indicated: processing is not refused.
    if (mebibytes < 2048)
        mainWindow->showRamWarning(
            QObject::tr("Less than %1GB of free RAM. Please close programs you do not need.").arg(2));
}
