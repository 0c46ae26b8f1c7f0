/*
 * Assembles the standalone main window around a shared context and moves it between the batch page
 * and the views of one image. The constructor creates the objects that others need, build() adds
 * the batch widgets and connects signals in a fixed order, and the remaining methods are mostly
 * slots that run on those signals. The batch table and its model come later, when photos are first
 * picked or a project is first opened, and their connections are made at that moment. Because Qt
 * runs directly connected slots in the order of connection, the sequence of the connect calls is
 * part of the behaviour. The full destination path, the current project name and the table-created
 * flag of the batch page are the state that the slots share.
 */
#include "ui/standalone/UIBuilder.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QUrl>

#include "app/TableProxyStyle.h"
#include "backend/ThreadSafeImage.h"
#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "core/SystemUtilities.h"
#include "pipeline/BatchModel.h"
#include "pipeline/BatchPainterDelegate.h"
#include "pipeline/BatchProcessingErrorsModel.h"
#include "pipeline/ImageLoader.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/ProjectManager.h"
#include "pipeline/ProjectSaver.h"
#include "pipeline/ProjectsModel.h"
#include "pipeline/SelectionHandler.h"
#include "pipeline/ThreadStatusHandler.h"
#include "ui/AdvancedSettings.h"
#include "ui/BatchProcessingStatusDialog.h"
#include "ui/BatchView.h"
#include "ui/FileDialogs.h"
#include "ui/IView.h"
#include "ui/InfoDialog.h"
#include "ui/MainWindow.h"
#include "ui/ProcessingFinishedDialog.h"
#include "ui/SingleImageUIBuilder.h"
#include "ui/ToolsMenu.h"
#include "ui/UIMessages.h"
#include "ui/ViewModeSwitchController.h"
#include "ui_MainWindow.h"

namespace standalone {

namespace {

// Looks the text up in the MainWindow translation context. The translation tools cannot collect a
// string from a variable, so callers wrap their literals in QT_TRANSLATE_NOOP with the same
// context; a literal without it would not be extracted.
QString windowText(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

}  // namespace

// Keeps the root or first folder and the last one, and puts dots between them:
// "/home/user/pictures/out" becomes "/home/.../out" and "C:\work\photos\out" becomes "C:\...\out".
// The width only decides whether to shorten; the result is not measured again. A path with at most
// one separator comes back whole, as there is no middle to drop.
QString shortenedDestination(const QString& text, int width, const QFontMetrics& metrics)
{
    // Matches both slash and backslash, so native and Qt style paths work alike. Static, so the
    // pattern is built once and not on each change of the label.
    static const QRegularExpression separator("[\\\\/]");
    if (metrics.horizontalAdvance(text) <= width || text.count(separator) <= 1) return text;
    // The search starts at 1 to step over the leading slash of an absolute Unix path; from 0 the
    // kept head would be just "/".
    const int first = text.indexOf(separator, 1);
    const int last = text.lastIndexOf(separator);
    return QString("%1...%2").arg(text.left(first + 1), text.mid(last));
}

// Members are initialised in the order the class declares them, not in the order of this list. The
// context, cell size, margin, window, selection, projects and saver therefore have to be declared
// before the members built from them, such as the delegate, the dialogs and the project manager.
UIBuilder::UIBuilder(std::shared_ptr<UIContext> contextArgument, QObject* parent)
    : QObject(parent),
      context(std::move(contextArgument)),
      cellSize(210, 240),
      window(std::make_shared<MainWindow>()),
      batchPage(new BatchView(cellSize)),
      tableMargin(BatchView::tableMargin),
      delegate(new BatchPainterDelegate(cellSize, tableMargin, this)),
      selection(std::make_shared<SelectionHandler>(context->imageDataStorage)),
      errorsModel(std::make_shared<BatchProcessingErrorsModel>()),
      statusDialog(new BatchProcessingStatusDialog(window.get())),
      projects(std::make_shared<ProjectsModel>()),
      saver(std::make_shared<ProjectSaver>()),
      manager(new ProjectManager(context->imageDataStorage, context->processingSettings, context->outputSettings,
                                 projects, saver, std::make_shared<UIProjectDialogs>(window.get(), projects.get()))),
      messages(new InfoDialog(window.get())),
      savedDialog(new ProcessingFinishedDialog(false, window.get())),
      batchFinishedDialog(new ProcessingFinishedDialog(true, window.get()))
{
    // The settings model needs the selection handler, so it is made here and put into the shared
    // context. This has to come before the next statements: the view mode controller takes its own
    // copy of the pointer, and a model set later would not reach it.
    context->processingSettingsModel =
        std::make_shared<ProcessingSettingsModel>(context->settingsManager, context->processingSettings,
                                                  context->imageDataStorage, selection, context->imageModel);
    viewModes = std::make_shared<ViewModeSwitchController>(
        context->imageDataStorage, context->processingSettings, context->processingSettingsModel,
        context->loadingController, context->processingController, context->threadStatusHandler, window);
    context->processingController->setProcessingSettingsModel(context->processingSettingsModel);
    singleImage = std::make_unique<SingleImageUIBuilder>(context);
    singleImage->setMainWindow(window);
    singleImage->createInfoDialog();
    singleImage->setViewModeSwitchController(viewModes);
    // A widget does not own its style.
    auto* projectsStyle = new TableProxyStyle;
    projectsStyle->setParent(window.get());
    window->form()->projectsView->setStyle(projectsStyle);
}

// The body of a destructor runs before the members are destroyed, so the window, the projects
// model and the context still exist while the tools menu, the project manager and the single-image
// part are taken down.
UIBuilder::~UIBuilder()
{
    delete tools;
    delete manager;
    singleImage.reset();
    // The batch page belongs to the window once it is a page of it.
    if (!batchPage->parent()) delete batchPage;
}

// Meant to run once, since a second call would add the buttons and connections again. The steps
// depend on each other: the batch controls must exist before BACK and the destination connections
// use them, and the tools menu before connectProjects connects its messages.
void UIBuilder::build()
{
    UIContext& c = *context;
    Ui::MainWindow* form = window->form();

    window->setThreadStatusHandler(c.threadStatusHandler);
    window->setSettingsManager(c.settingsManager);

    // The stacked widget becomes the parent of the page, which is what the destructor tests before
    // it deletes the page itself.
    form->viewStackedWidget->addWidget(batchPage);
    form->viewStackedWidget->setCurrentWidget(batchPage);
    window->setOneImageUIinvisible();

    addBatchControls();
    addBackButton();
    connectDestination();

    // The window starts on the batch page with no image open, so the view buttons are off and both
    // the storage and the processing controller begin in batch mode.
    window->disableViewModeButtons();
    c.imageDataStorage->setSingleMode(false);
    c.processingController->setSingleImageMode(false);

    connectBatchPage();

    tools = new ToolsMenu;
    connect(tools, &ToolsMenu::gpuStateChanged, window.get(), &MainWindow::updateGpuState);
    menu = tools->createMenu();
    form->helpButton->setMenu(menu);

    connectErrors();
    connectProjects();

    singleImage->build();

    // The start is in batch, where SAVE has no single image to act on; configureBatchViewMode
    // hides it in the same way.
    window->hideSaveButton();
    // Comes after the single-image part has been built, so these slots run after the ones that
    // part connected to the same signals.
    connectAfterSingleImage();
}

// Puts three widgets in front of what the form already has in its bottom row, at 0, 1 and 2, and
// the batch button at 8. That last index counts the three just inserted, so adding or removing one
// of them shifts where the batch button lands.
void UIBuilder::addBatchControls()
{
    Ui::MainWindow* form = window->form();
    QWidget* central = form->centralWidget;
    QBoxLayout* bottom = form->bottomLayout;

    showResultsButton = new QToolButton(central);
    showResultsButton->setObjectName("resultsButton");
    showResultsButton->setText(windowText(QT_TRANSLATE_NOOP("MainWindow", "SHOW RESULTS")));
    // Stays off until there is a project whose results could be shown; updateView and
    // enableBatchViewModeUI turn it on.
    showResultsButton->setEnabled(false);
    bottom->insertWidget(0, showResultsButton, 0, Qt::AlignCenter);

    saveToButton = new QToolButton(central);
    saveToButton->setObjectName("folderButton");
    saveToButton->setText(windowText(QT_TRANSLATE_NOOP("MainWindow", "SAVE TO:")));
    saveToButton->setEnabled(false);
    bottom->insertWidget(1, saveToButton, 0, Qt::AlignCenter);

    destinationFolderLabel = new QLabel(central);
    destinationFolderLabel->setObjectName("destinationFolderLabel");
    destinationFolderLabel->setStyleSheet("QLabel {color: rgb(164, 164, 164); } ");
    bottom->insertWidget(2, destinationFolderLabel, 0, Qt::AlignCenter);

    batchModeButton = new QToolButton(central);
    batchModeButton->setObjectName("batchButton");
    batchModeButton->setCheckable(true);
    // The disabled state has the same picture for on and off, so a disabled button looks alike
    // whether or not it is checked.
    QIcon icon;
    icon.addFile(":/batch", QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(":/batch_checked", QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(":/batch_inactive", QSize(), QIcon::Disabled, QIcon::Off);
    icon.addFile(":/batch_inactive", QSize(), QIcon::Disabled, QIcon::On);
    batchModeButton->setIcon(icon);
    batchModeButton->setIconSize(QSize(18, 18));
    batchModeButton->setEnabled(false);
    batchModeButton->setStyleSheet(
        "QToolButton { border: none; padding: 2px 0;} QToolButton:pressed {background: none;}");
    bottom->insertWidget(8, batchModeButton, 0, Qt::AlignCenter);
}

// Needs the batch button from addBatchControls. The click is forwarded signal to signal, so it
// does not toggle the batch button; setBatchViewMode, which both reach, sets the check mark
// itself. The forwarding also works while the batch button is disabled.
void UIBuilder::addBackButton()
{
    Ui::MainWindow* form = window->form();
    back = new QToolButton(form->centralWidget);
    back->setObjectName("backButton");
    back->setText(windowText(QT_TRANSLATE_NOOP("MainWindow", "BACK")));
    back->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    back->hide();
    form->buttonsSmallLayout->insertWidget(2, back);
    // BACK is a click on the batch button.
    connect(back, &QToolButton::clicked, batchModeButton, &QToolButton::clicked);
}

// A change of destination in the projects model goes to the label and to the output settings, so
// both follow the same source. The rest of the method ties the events that alter a project, such
// as changed settings or an updated image list, to saving the project file.
void UIBuilder::connectDestination()
{
    UIContext& c = *context;
    connect(projects.get(), &ProjectsModel::destinationFolderChanged, this, &UIBuilder::setDestinationText);
    connect(projects.get(), &ProjectsModel::destinationFolderChanged, c.outputSettings.get(),
            &OutputSettings::setDestinationFolder);
    connect(showResultsButton, &QToolButton::clicked, this, &UIBuilder::openDestinationFolder);
    connect(saveToButton, &QToolButton::clicked, this, &UIBuilder::selectDestinationFolder);
    // loadingTasksAdded has an overload with a number and one with a string list, so its address
    // alone would be ambiguous; qOverload picks the one meant.
    connect(c.loadingController.get(), qOverload<int>(&LoadingController::loadingTasksAdded), window.get(),
            &MainWindow::enableProcessButtonInBatchMode);
    // Leaving the program saves the project and closes, while the signals below save it and go on.
    connect(window.get(), &MainWindow::exit, manager, &ProjectManager::saveCurrentProjectAndClose);
    connect(c.loadingController.get(), &LoadingController::needToUpdateProjectFile, manager,
            &ProjectManager::saveCurrentProject);
    connect(c.imageDataStorage.get(), &ImageDataStorage::needToUpdateProject, manager,
            &ProjectManager::saveCurrentProject);
    connect(c.processingSettingsModel.get(), &ProcessingSettingsModel::settingsChanged, manager,
            &ProjectManager::saveCurrentProject);
    connect(projects.get(), &ProjectsModel::saveCurrentProject, manager, &ProjectManager::saveCurrentProject);
}

// Connects what does not need the batch table; connectBatchTable adds the rest once the table
// exists. The request for processing parameters uses a blocking connection, so it must be emitted
// from a thread other than the one the settings model lives in: within one thread Qt would
// deadlock.
void UIBuilder::connectBatchPage()
{
    UIContext& c = *context;
    Ui::MainWindow* form = window->form();

    // B: the batch page.
    connect(batchPage, &BatchView::selectedToLoad, c.loadingController.get(), &LoadingController::addImagesToLoad);
    // Connected after the loading controller, so of two direct slots the images are handed over
    // for loading before the manager looks whether a project has to be created.
    connect(batchPage, &BatchView::selectedToLoad, manager, &ProjectManager::createDefaultProjectIfNeeded);
    connect(batchPage, &BatchView::onePhotoSelected, this, &UIBuilder::prepareBatchViewMode);
    connect(batchPage, &BatchView::photosSelected, this, &UIBuilder::prepareBatchViewMode);

    // C: view buttons and the batch button.
    for (QToolButton* button : {form->singleButton, form->splitButton, form->compareButton})
        connect(button, &QToolButton::clicked, this, &UIBuilder::setInvisibleBatchViewModeUI);
    connect(batchModeButton, &QToolButton::clicked, this, &UIBuilder::setBatchViewMode);
    // The counterpart of processingTasksAdded further down, which turns off the view buttons, the
    // batch button and the destination controls. The view buttons come back when a single-image
    // run ends; the end of any run gives back the batch button and the destination controls.
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingInOneImageModeFinished, this,
            &UIBuilder::enableViewModeButtons);
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, this,
            &UIBuilder::enableBatchModeButton);
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, this,
            &UIBuilder::enableBatchViewModeUI);

    // D: saving.
    connect(form->saveButton, &QToolButton::clicked, c.processingController.get(),
            &ProcessingController::saveCurrentImageToDisk);
    // Saving is reached in several ways: the SAVE button, a finished full run that SAVE was
    // waiting for, a request from the window, and leaving the single image in setBatchViewMode.
    connect(viewModes.get(), &ViewModeSwitchController::fullImageSuccessfullyProcessedForSaving,
            c.processingController.get(), &ProcessingController::saveCurrentImageToDisk);
    // Connected before the saved box below. That box runs modally, so in the other order SAVE
    // would stay enabled until the user closed it.
    connect(c.processingController.get(), &ProcessingController::imageSaved, window.get(),
            &MainWindow::disableSaveButton);

    // E: controllers, workers and the finished boxes.
    connect(c.processingController.get(), &ProcessingController::processingTasksAdded, this,
            &UIBuilder::disableViewModeButtons);
    connect(c.processingController.get(), &ProcessingController::processingTasksAdded, this,
            &UIBuilder::disableBatchViewModeUI);
    connect(window.get(), &MainWindow::saveSingleImageRequested, c.processingController.get(),
            &ProcessingController::saveCurrentImageToDisk);
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingStarted, selection.get(),
            &SelectionHandler::deselectItem);
    connect(c.imageProcessor.get(), &ImageProcessor::oneImageProcessingStarted, c.threadStatusHandler.get(),
            &ThreadStatusHandler::setCurrentBatchIndex);
    // Takes the overload with the string list, because the controller needs to know which tasks
    // were added and not just a number.
    connect(c.loadingController.get(), qOverload<QStringList>(&LoadingController::loadingTasksAdded),
            c.processingController.get(), &ProcessingController::addTasksToProcessIfBatchProcessing);
    // Connected after the two slots that re-enable the batch button and the destination controls,
    // so these are usable again before the controller deals with the end of the run.
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, c.processingController.get(),
            &ProcessingController::processingFinished);
    // While one image is open, BACK and the stop button take turns: a run hides BACK and shows
    // stop, and its end swaps them again.
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingInOneImageModeStarted, this,
            &UIBuilder::setInvisibleBackAndVisibleCancel);
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingInOneImageModeFinished, this,
            &UIBuilder::setVisibleBackAndInvisibleCancel);
    // The processing thread waits while the panel's settings go into its task.
    connect(c.imageProcessor.get(), &ImageProcessor::updateProcessingParameters, c.processingSettingsModel.get(),
            &ProcessingSettingsModel::getProcessingParameters, Qt::BlockingQueuedConnection);
    connect(c.processingController.get(), &ProcessingController::imageSaved, savedDialog, &QDialog::exec);
    connect(savedDialog->openFolderButton(), &QToolButton::clicked, this, &UIBuilder::openDestinationFolder);
    connect(batchFinishedDialog->openFolderButton(), &QToolButton::clicked, this, &UIBuilder::openDestinationFolder);
    // The same signal also goes to the status dialog in connectErrors. The slot here opens its box
    // just when the errors model is empty, so a batch with errors is left to the other dialog.
    connect(c.processingController.get(), &ProcessingController::batchProcessingFinishedAndCurrentModeIsBatch, this,
            &UIBuilder::showBatchProcessingFinishedDialogIfErrorsAbsent);
}

// One errors model is shared by three parties: the thread status handler receives it, the status
// dialog displays it, and showBatchProcessingFinishedDialogIfErrorsAbsent checks whether it is
// empty. Replacing it in one place would break that agreement.
void UIBuilder::connectErrors()
{
    context->threadStatusHandler->setBatchProcessingErrorsModel(errorsModel);
    statusDialog->setErrorsModel(errorsModel);
    connect(context->processingController.get(), &ProcessingController::batchProcessingFinishedAndCurrentModeIsBatch,
            statusDialog, &BatchProcessingStatusDialog::executeIfErrorsExist);
}

// Connects the project list in an order that matters: the model is set before the selection model
// is used, and the list is filled before the slots that react to selection and list changes are
// connected.
void UIBuilder::connectProjects()
{
    UIContext& c = *context;
    Ui::MainWindow* form = window->form();
    QTableView* projectsView = form->projectsView;

    connect(projectsView, &QWidget::customContextMenuRequested, window.get(), &MainWindow::showProjectContextMenu);
    connect(manager, &ProjectManager::imagesInfoRead, c.loadingController.get(), &LoadingController::loadImages);
    connect(projects.get(), &ProjectsModel::currentProjectSet, projects.get(),
            &ProjectsModel::updateDestinationFolderByProjectName);
    connect(projects.get(), &ProjectsModel::firstCurrentProjectSet, projects.get(),
            &ProjectsModel::updateDestinationFolderByProjectName);
    // The first project needs more than a later change of project: besides its destination folder,
    // the batch button and the destination controls have to become usable.
    connect(projects.get(), &ProjectsModel::firstCurrentProjectSet, this, &UIBuilder::setBatchButtonCheckedAndEnabled);
    connect(projects.get(), &ProjectsModel::firstCurrentProjectSet, this, &UIBuilder::enableBatchViewModeUI);
    connect(projects.get(), &ProjectsModel::selectProject, window.get(), &MainWindow::selectProject);
    connect(window->projectsContextMenu(), &QMenu::triggered, manager, &ProjectManager::removeSelectedProject);
    projectsView->setModel(projects.get());
    // Named in place, a project moves down a row when the create row is put
    // back in front; the list must move with it, or a click on the project
    // that was current before would find it still current and do nothing.
    connect(projects.get(), &QAbstractItemModel::rowsInserted, this, [this] { followCurrentProjectRow(); });
    // Filled before currentChanged, listUpdated and errorOccurred are connected, so the first fill
    // neither opens a project through setCurrentProject nor runs updateView.
    manager->updateProjectsList();
    // setModel gives the view a new selection model, so this connection has to follow it; made
    // earlier, it would not hear the clicks in the list.
    connect(projectsView->selectionModel(), &QItemSelectionModel::currentChanged, this, &UIBuilder::setCurrentProject);
    // A newly chosen project has no selected image yet, so the settings panel and the view buttons
    // go off until the selection handler reports one.
    connect(projects.get(), &ProjectsModel::currentProjectChanged, window->settingsFrame(),
            &AdvancedSettings::disableControlFrame);
    connect(projects.get(), &ProjectsModel::currentProjectChanged, window.get(), &MainWindow::disableViewModeButtons);
    connect(batchPage, &BatchView::photosAdded, this, &UIBuilder::hideAddImagesFrame);
    connect(batchPage, &BatchView::photosAdded, viewModes.get(), &ViewModeSwitchController::configureBatchViewMode);
    // Connected after MainWindow::selectProject, so the row is already selected when the view is
    // brought up to date.
    connect(projects.get(), &ProjectsModel::selectProject, this, &UIBuilder::updateView);
    connect(projects.get(), &ProjectsModel::listUpdated, this, &UIBuilder::updateView);
    connect(projects.get(), &ProjectsModel::errorOccurred, messages, &InfoDialog::showDialog);
    connect(tools, &ToolsMenu::messageBoxRequested, messages, &InfoDialog::showDialog);
}

// Gives the stop button its state from the run itself: tasks added enable it and the end of the
// tasks disables it. Whether it is visible is decided elsewhere, by the slots that swap it with
// BACK.
void UIBuilder::connectAfterSingleImage()
{
    UIContext& c = *context;
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, window.get(),
            &MainWindow::disableStopButton);
    connect(c.processingController.get(), &ProcessingController::processingTasksAdded, window.get(),
            &MainWindow::enableStopButton);
    connect(c.originalImage.get(), &ThreadSafeImage::metaDataSet, this, &UIBuilder::updateMetaData);
}

// Creates a new table and model on each call, so callers test isTableCreated first. The table and
// model must exist before connectBatchTable uses them, and the model must be set on the table
// before its selection model is handed out.
void UIBuilder::createBatchTable()
{
    UIContext& c = *context;
    table = new QTableView(batchPage);
    QLayout* layout = batchPage->layout();
    layout->setContentsMargins(tableMargin, tableMargin, tableMargin, tableMargin);
    layout->addWidget(table);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No horizontal scrolling: when the page changes its column count, the model is laid out again
    // through columnCountChanged instead.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    model = new BatchModel(c.imageDataStorage, qint16(batchPage->columnCount()), this);
    connectBatchTable();

    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setModel(model);
    table->setItemDelegate(delegate);
    table->resizeColumnsToContents();

    // From here on updateView may touch the table and the other callers will not create a second
    // one, so the flag is set after the table has its model and delegate.
    batchPage->setTableCreated(true);
    // Read after setModel, which creates the selection model. The handler gets it before the
    // connection below can call updateSelection.
    selection->setSelectionModel(table->selectionModel());
    c.threadStatusHandler->setBatchModel(model);
    c.threadStatusHandler->setBatchPainterDelegate(delegate);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, selection.get(),
            &SelectionHandler::updateSelection);
}

// Runs once per table, from createBatchTable, because the sender or receiver in most of these
// connections is the model or the table. The selection signals are connected here too, since there
// is no selection before there is a table.
void UIBuilder::connectBatchTable()
{
    UIContext& c = *context;
    Ui::MainWindow* form = window->form();
    ImageDataStorage* storage = c.imageDataStorage.get();

    // I: the batch table.
    connect(storage, &ImageDataStorage::imageUpdated, model, &BatchModel::updated);
    // The model follows the list's insertions itself, from its constructor.
    connect(model, &BatchModel::rowAdded, table, &QTableView::resizeRowToContents);
    // Start of the resize chain: the model takes the new column count and reports wasResized, then
    // the rows and columns are fitted and the thread status handler updates its current index. The
    // handler's batchModelResized signal in turn has the selection applied again.
    connect(batchPage, &BatchView::columnCountChanged, model, &BatchModel::resized);
    connect(model, &BatchModel::wasResized, table, &QTableView::resizeRowsToContents);
    connect(model, &BatchModel::wasResized, table, &QTableView::resizeColumnsToContents);
    connect(model, &BatchModel::wasResized, c.threadStatusHandler.get(), &ThreadStatusHandler::updateCurrentBatchIndex);
    // Loading brackets the animation in the table: added tasks start it and the end of the loading
    // tasks stops it.
    connect(c.loadingController.get(), qOverload<int>(&LoadingController::loadingTasksAdded), model,
            &BatchModel::startMovie);
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::loadingTasksFinished, model, &BatchModel::stopMovie);
    // Depends on the table being created before a project is set, otherwise the first project
    // would not reach this slot; setCurrentProject keeps that order.
    connect(projects.get(), &ProjectsModel::currentProjectSet, this, &UIBuilder::updateCurrentProjectView);
    connect(projects.get(), &ProjectsModel::currentProjectRemoved, model, &BatchModel::clear);
    connect(projects.get(), &ProjectsModel::currentProjectRemoved, c.processingSettings.get(),
            &ProcessingSettings::clear);
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::batchModelResized, selection.get(),
            &SelectionHandler::reApplySelection);
    // The selection decides what the user may do next. With no image both the settings panel and
    // the view buttons are off, with one both are on, and with several the panel is on but the
    // view buttons are off, since a view shows one image.
    connect(selection.get(), &SelectionHandler::noImagesSelected, window->settingsFrame(),
            &AdvancedSettings::disableControlFrame);
    connect(selection.get(), &SelectionHandler::oneImageSelected, window.get(), &MainWindow::enableSettingsFrame);
    connect(selection.get(), &SelectionHandler::multipleImagesSelected, window.get(), &MainWindow::enableSettingsFrame);
    connect(selection.get(), &SelectionHandler::noImagesSelected, window.get(), &MainWindow::disableViewModeButtons);
    connect(selection.get(), &SelectionHandler::oneImageSelected, window.get(), &MainWindow::enableViewModeButtons);
    connect(selection.get(), &SelectionHandler::multipleImagesSelected, window.get(),
            &MainWindow::disableViewModeButtons);
    // The process buttons follow the checked images, not the selected ones, so a selection alone
    // does not enable them.
    connect(storage, &ImageDataStorage::noImagesChecked, window.get(), &MainWindow::disableProcessButtons);
    connect(storage, &ImageDataStorage::imagesChecked, window.get(), &MainWindow::enableProcessButtons);
    connect(selection.get(), &SelectionHandler::oneImageSelected, c.processingSettingsModel.get(),
            &ProcessingSettingsModel::loadFirstSelectedItemSettingsToUI);
    connect(c.loadingController.get(), qOverload<QStringList>(&LoadingController::loadingTasksAdded), selection.get(),
            &SelectionHandler::appendToSelection);

    // J: single-image requests, after the view switches of the form and table C.
    connect(delegate, &BatchPainterDelegate::singleImageSelected, this, &UIBuilder::prepareCompareViewMode);
    // Connected after prepareCompareViewMode, so storage and controller are already in
    // single-image mode when the image is picked and its loading starts.
    connect(delegate, &BatchPainterDelegate::singleImageSelected, this, qOverload<int>(&UIBuilder::prepareSingleImage));
    for (QToolButton* button : {form->singleButton, form->splitButton, form->compareButton})
        connect(button, &QToolButton::clicked, this, qOverload<>(&UIBuilder::prepareSingleImage));
}

// Returns from a single image to the batch page. The order counts: the result is saved or its
// temporary file dropped first, while the images are still there; then loading is cancelled and
// the images are emptied; last the page, buttons and settings are brought back.
void UIBuilder::setBatchViewMode()
{
    UIContext& c = *context;
    Ui::MainWindow* form = window->form();
    if (window->askToSaveChanges())
        c.processingController->saveCurrentImageToDisk();
    else
        c.processingController->deleteSingleTmpImage();

    // Cancelled before the images are cleared, so that a load still running is told to stop first.
    c.imageLoader->cancelFullImageLoading();
    c.originalImage->clearImage();
    c.processedImage->clearImage();
    // The image model is cleared as well as the shared images, so that the views are not left with
    // the picture of the image just closed.
    c.imageModel->clearOriginalImage();
    c.imageModel->clearProcessedImage();

    form->viewStackedWidget->setCurrentWidget(batchPage);
    window->setOneImageUIinvisible();
    setVisibleBatchViewModeUI();
    for (QToolButton* button : {form->singleButton, form->splitButton, form->compareButton}) button->setChecked(false);
    window->updateViewsWithCurrentScale();
    form->scaleComboBox->setEditText("50%");

    // The table keeps its selection while an image is open. With several selected, the panel shows
    // the settings of the last one in the list; with none, there is nothing to set or to view.
    const QStringList selected = selection->selectedHashes();
    if (selected.isEmpty()) {
        window->disableViewModeButtons();
        window->settingsFrame()->disableControlFrame();
    } else {
        c.processingSettingsModel->loadItemSettingsToUI(selected.last());
    }
    selection->updateSelection();

    // Resets the marker point in all three views, so the next image does not start with the point
    // chosen on this one.
    for (IView* view : std::initializer_list<IView*>{form->splitView, form->singleView, form->compareView})
        view->setHotSpot(QPoint(0, 0));

    form->fileNameLabel->clear();
    form->metaDataLabel->clear();
    form->previewLabel->hide();
}

// An image opened from the table starts in the compare view. The batch controls are hidden and the
// application state is switched before the window, and the batch button stays enabled as the way
// back.
void UIBuilder::prepareCompareViewMode()
{
    setInvisibleBatchViewModeUI();
    viewModes->configureCompareViewMode();
    window->setCompareViewMode();
    window->enableViewModeButtons();
    batchModeButton->setEnabled(true);
}

// Runs whenever photos are picked, not just the first time, so the table is created only if the
// page does not have one yet.
void UIBuilder::prepareBatchViewMode()
{
    viewModes->configureBatchViewMode();
    setBatchButtonCheckedAndEnabled();
    batchPage->hideDropArea();
    if (!batchPage->isTableCreated()) createBatchTable();
}

void UIBuilder::setBatchButtonCheckedAndEnabled()
{
    // setChecked does not emit clicked, so marking the button here does not start
    // setBatchViewMode.
    batchModeButton->setChecked(true);
    batchModeButton->setEnabled(true);
}

// Hides the destination controls but leaves BACK and the stop button alone; prepareSingleImage
// swaps those once an image is really opened.
void UIBuilder::setInvisibleBatchViewModeUI()
{
    showResultsButton->hide();
    saveToButton->hide();
    destinationFolderLabel->hide();
    batchModeButton->setChecked(false);
}

// Enables the controls as well as showing them, because a run started in the single image had
// disabled them through disableBatchViewModeUI.
void UIBuilder::setVisibleBatchViewModeUI()
{
    // The element type is spelled out because the list mixes buttons and a label, from which the
    // compiler could not deduce a common pointer type.
    for (QWidget* widget : std::initializer_list<QWidget*>{showResultsButton, saveToButton, destinationFolderLabel}) {
        widget->show();
        widget->setEnabled(true);
    }
    batchModeButton->setChecked(true);
    back->hide();
    window->form()->stopButton->show();
}

// Changes the enabled state and not the visibility, so a run that ends while a single image is
// open does not bring the batch controls into view.
void UIBuilder::enableBatchViewModeUI()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{showResultsButton, saveToButton, destinationFolderLabel})
        widget->setEnabled(true);
}

void UIBuilder::disableBatchViewModeUI()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{showResultsButton, saveToButton, destinationFolderLabel})
        widget->setEnabled(false);
}

// Opens one image from the batch. A cell of the table passes its index, say 4, which is used as it
// is; a view button passes -1, which is replaced by the index the selection handler reports.
void UIBuilder::prepareSingleImage(int index)
{
    UIContext& c = *context;
    // A current hash means an image is already open, so a click on another view button changes the
    // view without loading the image again.
    if (!c.imageDataStorage->currentHash().isEmpty()) return;
    batchModeButton->setEnabled(true);
    window->form()->stopButton->hide();
    back->show();
    if (index < 0) index = selection->selectedIndex();
    // Must come before the two uses of the current image below: currentHash gives the settings
    // their image, and loadSingleImage starts the loading for it.
    c.imageDataStorage->setSingleImage(index);
    window->disableUIinSingleMode();
    c.processingSettings->setCurrentImage(c.imageDataStorage->currentHash());
    c.loadingController->loadSingleImage();
}

// Needed as a target for the view buttons. Their clicked signal carries a bool, which the overload
// with an index would accept as a number, so a click would open image 0 instead of the selected
// one.
void UIBuilder::prepareSingleImage()
{
    prepareSingleImage(-1);
}

void UIBuilder::enableViewModeButtons()
{
    window->enableViewModeButtons();
    batchModeButton->setEnabled(true);
}

void UIBuilder::disableViewModeButtons()
{
    window->disableViewModeButtons();
    batchModeButton->setEnabled(false);
}

void UIBuilder::enableBatchModeButton()
{
    batchModeButton->setEnabled(true);
}

// The dialog starts in the folder of the first image if there is one, otherwise in the current
// destination. The chosen folder is stored for the current project and the project file is saved
// at once.
void UIBuilder::selectDestinationFolder()
{
    UIContext& c = *context;
    const QString start = c.imageDataStorage->count() > 0
                              ? QFileInfo(c.imageDataStorage->item(0).inputPath).absolutePath()
                              : c.outputSettings->destinationFolder();
    const QString folder =
        chooseExistingFolder(batchPage, QCoreApplication::translate("UIBuilder", "Select destination folder"), start);
    // An empty answer means that the dialog was cancelled, so the destination and the project stay
    // as they were.
    if (folder.isEmpty()) return;
    projects->updateDestinationFolder(QDir::toNativeSeparators(folder), ProjectsModel::currentProjectName());
    manager->saveCurrentProject();
}

void UIBuilder::openDestinationFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(destination));
}

// Used when there is no current project: the buttons go off and the stored destination is cleared,
// so the folder of an earlier project does not linger.
void UIBuilder::disableDestinationFolderUI()
{
    showResultsButton->setEnabled(false);
    saveToButton->setEnabled(false);
    projects->clearDestinationFolder(ProjectsModel::currentProjectName());
}

// Keeps the full path apart from the label. The label may show a shortened form that is no real
// path, so openDestinationFolder uses the stored text and the tooltip shows it.
void UIBuilder::setDestinationText(const QString& text)
{
    destination = text;
    // Measured with the font of the label itself, so the width fits what is drawn.
    destinationFolderLabel->setText(
        shortenedDestination(text, destinationTextWidth, destinationFolderLabel->fontMetrics()));
    destinationFolderLabel->setToolTip(text);
}

void UIBuilder::setInvisibleBackAndVisibleCancel()
{
    back->hide();
    window->form()->stopButton->show();
}

void UIBuilder::setVisibleBackAndInvisibleCancel()
{
    window->form()->stopButton->hide();
    back->show();
}

// Opens the project the user picked in the list. The table must come first: its creation connects
// currentProjectSet to updateCurrentProjectView, which empties the model for the newly set
// project.
void UIBuilder::setCurrentProject(const QModelIndex& index)
{
    // Removing a row makes the view choose another current row and report it like a click. Such a
    // change, or one in a hidden list, must not open a project.
    if (projects->isRemovingProject() || window->form()->projectsView->isHidden()) return;
    // Row 0 is the create row and stands for no existing project, so a click on it just refreshes
    // the view.
    if (index.row() != 0) {
        if (!batchPage->isTableCreated()) createBatchTable();
        projects->setSelectedProject(index);
        projects->setExistingCurrentProject(index);
    }
    updateView();
}

// Looks for the row with the current project's name and makes the list select it. If the project
// is now in row 2 while the list still has row 1 as current, row 2 is selected; if they already
// agree, nothing happens. Without a current project there is no row to follow.
void UIBuilder::followCurrentProjectRow()
{
    const QString current = ProjectsModel::currentProjectName();
    if (current.isEmpty()) return;
    QTableView* projectsView = window->form()->projectsView;
    // Starts at 1 to skip the create row, which is not a project.
    for (int row = 1; row < projects->rowCount(); ++row) {
        if (projects->index(row, 0).data().toString() != current) continue;
        if (projectsView->currentIndex().row() != row) window->selectProject(row);
        return;
    }
}

// Empties what belongs to the project just left: the table model, the settings and the images
// still queued for loading. The view is refreshed last, so it is judged after the clearing.
void UIBuilder::updateCurrentProjectView()
{
    if (model) model->clear();
    context->processingSettings->clear();
    context->imageLoader->clearLoadingQueue();
    updateView();
}

void UIBuilder::updateView()
{
    // Tests for a null name, not an empty one: a QString that was set to an empty text still
    // counts as a project here, unlike in followCurrentProjectRow.
    if (ProjectsModel::currentProjectName().isNull()) {
        disableDestinationFolderUI();
    } else {
        showResultsButton->setEnabled(true);
        saveToButton->setEnabled(true);
        destinationFolderLabel->setEnabled(true);
    }
    // Before the first table there is no layout choice to make, so just the destination controls
    // above are brought up to date.
    if (!batchPage->isTableCreated()) return;
    QLayout* layout = batchPage->layout();
    // An empty project shows the drop area with a margin of 30, a filled one the table with its
    // own margin. The process buttons are disabled here but not enabled in the other branch, since
    // that depends on which images are checked.
    if (manager->isImageStorageEmpty()) {
        window->disableSettingsFrame();
        window->disableProcessButtons();
        table->hide();
        batchPage->showDropArea();
        layout->setContentsMargins(30, 30, 30, 30);
    } else {
        batchPage->hideDropArea();
        layout->setContentsMargins(tableMargin, tableMargin, tableMargin, tableMargin);
        table->show();
    }
}

// Switches to the table without asking the storage whether it is empty, unlike updateView, because
// it runs on the signal that photos are being added.
void UIBuilder::hideAddImagesFrame()
{
    batchPage->hideDropArea();
    batchPage->layout()->setContentsMargins(tableMargin, tableMargin, tableMargin, tableMargin);
    // Photos can be added before the table has been created, so it may still be missing.
    if (table) table->show();
}

// Fills in the description of the open image once. Metadata that arrives in batch mode is ignored,
// and a description already present is kept, so a later signal for the same image does not
// overwrite it.
void UIBuilder::updateMetaData(const MetaInformation& metadata)
{
    ImageDataStorage& storage = *context->imageDataStorage;
    if (!storage.isSingleMode()) return;
    const QString hash = storage.currentHash();
    if (!storage.description(hash).isEmpty()) return;
    storage.setDescription(hash, metaDataDescription(metadata));
}

void UIBuilder::showBatchProcessingFinishedDialogIfErrorsAbsent()
{
    // Status 1 is a cancelled run. It can leave the errors model empty, so that test alone would
    // announce a stopped batch as finished.
    if (errorsModel->isEmpty() && context->threadStatusHandler->lastProcessingStatus() != 1)
        batchFinishedDialog->exec();
}

}  // namespace standalone
