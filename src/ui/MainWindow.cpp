/*
 * Holds the main form together: it switches between the single, split and compare views, enables
 * and hides controls for single-image or batch work, shows RAM and GPU warnings, and runs the
 * closing sequence. Most decisions ask the thread status handler, which may be absent; the helpers
 * then report no pending task and no single-image mode. The current view stays unset until a view
 * mode is chosen, so calls that forward to it check first. The window's minimum size follows both
 * the screen and the layout.
 */
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "core/Fonts.h"
#include "core/SettingsManager.h"
#include "core/SharedConstants.h"
#include "core/SystemUtilities.h"
#include "pipeline/IThreadStatus.h"
#include "ui/ClosingDialog.h"
#include "ui/ImageWidget.h"
#include "ui/ProjectSavingDialog.h"
#include "ui/QuestionDialog.h"
#include "ui_AdvancedSettings.h"
#include "ui_MainWindow.h"

namespace {

// Below this the window cannot show its right-hand column.
const int smallestScreenExtent = 670;
// The values of Qt::Key_Plus and Qt::Key_Minus, which keyPressEvent() compares with the event's
// key.
const int plusKey = 43;
const int minusKey = 45;

}  // namespace

QSize minimumSizeForScreen(const QSize& available, const QSize& minimum)
{
    // The screen can lower the minimum but not raise it, and not below smallestScreenExtent. A
    // minimum of 1200 x 800 on an available 1366 x 728 gives 1200 x 728; with only 600 of height
    // available it gives 670.
    const int width = std::max(available.width(), smallestScreenExtent);
    const int height = std::max(available.height(), smallestScreenExtent);
    return QSize(std::min(width, minimum.width()), std::min(height, minimum.height()));
}

QString abbreviatedFileName(const QString& name, int width, const QFontMetrics& metrics)
{
    // A name of 20 characters that is too wide first becomes its first 6, two dots and its last
    // 11, then loses one more of the tail per pass. Names of 8 characters or fewer start with a
    // negative tail and stay whole. The two-argument arg() fills both places in one pass, so a
    // percent sign in the file name is not taken for a place marker.
    QString shown = name;
    // Each pass keeps one character less of the tail; six characters and ".."
    // is as short as it gets, even when that does not fit either.
    for (int tail = name.length() - 9; tail >= 0 && width < metrics.horizontalAdvance(shown); --tail)
        shown = QStringLiteral("%1..%2").arg(name.left(6), name.right(tail));
    return shown;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    // Taken from the form before keepLayoutMinimum() can raise the window's minimum; later
    // calculations start from this value and not from the raised one.
    chosenMinimum = minimumSize();
    // Lets eventFilter() see the layout requests of the central widget, which arrive when its
    // contents change.
    ui->centralWidget->installEventFilter(this);
    ui->bottomLayout->setSpacing(6);
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->scaleComboBox, ui->fitButton, ui->oneToOneButton,
                                                           ui->compareButton, ui->splitButton, ui->singleButton})
        ui->bottomLayout->setAlignment(widget, Qt::AlignCenter);
    ui->scaleComboBox->installPercentValidator();
    ui->scaleComboBox->setMinimumContentsLength(5);
    initProjectsMenu();
    projectSavingDialog = new ProjectSavingDialog(this);
    const QString labelStyle =
        QStringLiteral("font: %1pt \"%2\"; color: %3;").arg(smallFontSize()).arg(fontFamilyClan, paletteGray164.name());
    ui->fileNameLabel->setStyleSheet(labelStyle);
    ui->metaDataLabel->setStyleSheet(labelStyle);
}

MainWindow::~MainWindow() = default;

AdvancedSettings* MainWindow::settingsFrame() const
{
    return ui->settingsFrame;
}

void MainWindow::setThreadStatusHandler(std::shared_ptr<IThreadStatus> handler)
{
    threadStatus = std::move(handler);
}

void MainWindow::setSettingsManager(std::shared_ptr<SettingsManager> manager)
{
    settings = std::move(manager);
    const QByteArray geometry = settings->windowGeometry();
    // With nothing stored, the window keeps the form's geometry.
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

void MainWindow::setWaitingForImage(bool waiting)
{
    ui->singleView->imageWidget()->setWaitingForImage(waiting);
}

bool MainWindow::noTaskPending() const
{
    // No handler counts as nothing pending, so the process buttons can be enabled before one is
    // set.
    return !threadStatus || threadStatus->pendingProcessingTasks() == 0;
}

bool MainWindow::singleImageMode() const
{
    return threadStatus && threadStatus->isSingleImageMode();
}

// View switching.

void MainWindow::showView(IView* view, QWidget* page, QToolButton* checked)
{
    // Set before the rest, because the last step refreshes through currentView. Choosing a view
    // also brings back the zoom controls and the navigator and hides the projects list, whatever
    // was shown before.
    currentView = view;
    ui->viewStackedWidget->setCurrentWidget(page);
    for (QToolButton* button : {ui->singleButton, ui->splitButton, ui->compareButton})
        button->setChecked(button == checked);
    setOneImageUIvisible();
    ui->loupeView->update();
    currentView->updateViewWithCurrentScale();
}

void MainWindow::setSingleViewMode()
{
    showView(ui->singleView, ui->singleWidget, ui->singleButton);
}

void MainWindow::setSplitViewMode()
{
    showView(ui->splitView, ui->splitWidget, ui->splitButton);
}

void MainWindow::setCompareViewMode()
{
    showView(ui->compareView, ui->compareWidget, ui->compareButton);
}

void MainWindow::updateScrollBarsValue()
{
    // Goes to the hidden views too, unlike updateViews(), which reaches only the current one.
    for (IView* view : std::initializer_list<IView*>{ui->singleView, ui->splitView, ui->compareView})
        view->updateScrollBarsValue();
    ui->loupeView->update();
}

// Buttons and panels.

void MainWindow::enableProcessButtons()
{
    // While tasks are pending the request is dropped, not remembered, so it has to be made again
    // once they are done. The other enabling methods that cover these two buttons come through
    // here and get the same check.
    if (!noTaskPending()) return;
    ui->processButton->setEnabled(true);
    ui->previewButton->setEnabled(true);
}

void MainWindow::disableProcessButtons()
{
    ui->processButton->setEnabled(false);
    ui->previewButton->setEnabled(false);
}

void MainWindow::enableSettingsFrame()
{
    ui->settingsFrame->enableControlFrame();
}

void MainWindow::disableSettingsFrame()
{
    ui->settingsFrame->disableControlFrame();
}

void MainWindow::enableUIinSingleMode()
{
    // Does nothing outside single-image mode, while disableUIinSingleMode() works in either mode.
    if (!singleImageMode()) return;
    enableScaleButtons();
    ui->settingsFrame->enableControlFrame();
    enableProcessButtons();
    ui->navigatorLabel->setEnabled(true);
}

void MainWindow::disableUIinSingleMode()
{
    disableProcessButtons();
    disableScaleButtons();
    ui->settingsFrame->disableControlFrame();
    ui->navigatorLabel->setEnabled(false);
}

void MainWindow::enableProcessButtonInBatchMode()
{
    if (singleImageMode()) return;
    enableProcessButtons();
}

void MainWindow::enableStopButton()
{
    ui->stopButton->setEnabled(true);
}

void MainWindow::disableStopButton()
{
    ui->stopButton->setEnabled(false);
}

void MainWindow::enableCloseButton()
{
    // Stop and close take turns in the form: this method and disableCloseButton() each hide one
    // and show the other, so call these two rather than changing a single button.
    ui->stopButton->setEnabled(false);
    ui->stopButton->hide();
    ui->closeButton->setEnabled(true);
    ui->closeButton->show();
}

void MainWindow::disableCloseButton()
{
    ui->closeButton->hide();
    ui->closeButton->setEnabled(false);
    ui->stopButton->setEnabled(true);
    ui->stopButton->show();
}

void MainWindow::enableSaveButton()
{
    ui->saveButton->setEnabled(true);
}

void MainWindow::disableSaveButton()
{
    ui->saveButton->setEnabled(false);
}

void MainWindow::showSaveButton()
{
    ui->saveButton->show();
}

void MainWindow::hideSaveButton()
{
    ui->saveButton->hide();
}

void MainWindow::enableViewModeButtons()
{
    for (QToolButton* button : {ui->singleButton, ui->splitButton, ui->compareButton}) button->setEnabled(true);
}

void MainWindow::disableViewModeButtons()
{
    for (QToolButton* button : {ui->singleButton, ui->splitButton, ui->compareButton}) button->setEnabled(false);
}

void MainWindow::setOneImageUIinvisible()
{
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ui->scaleComboBox, ui->fitButton, ui->oneToOneButton, ui->previewButton})
        widget->hide();
    setNavigatorVisible(false);
    setProjectsVisible(true);
    // A spacer's new size takes effect only once its layout is invalidated. The width goes to 0
    // here so that the hidden zoom controls leave no gap; setOneImageUIvisible() gives it 10
    // again.
    ui->scaleSpacer->changeSize(0, 20, QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->bottomLayout->invalidate();
}

void MainWindow::setOneImageUIvisible()
{
    ui->scaleSpacer->changeSize(10, 20, QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->bottomLayout->invalidate();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ui->scaleComboBox, ui->fitButton, ui->oneToOneButton, ui->previewButton})
        widget->show();
    setProjectsVisible(false);
    setNavigatorVisible(true);
}

void MainWindow::disableScaleButtons()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->scaleComboBox, ui->fitButton, ui->oneToOneButton})
        widget->setEnabled(false);
}

void MainWindow::enableScaleButtons()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->scaleComboBox, ui->fitButton, ui->oneToOneButton})
        widget->setEnabled(true);
}

void MainWindow::updateViews(double scale)
{
    ui->loupeView->update();
    if (currentView) currentView->updateView(scale);
}

void MainWindow::updateViewsWithCurrentScale()
{
    ui->loupeView->update();
    if (currentView) currentView->updateViewWithCurrentScale();
}

void MainWindow::setOpenHandCursor()
{
    if (currentView) currentView->setOpenHandCursor();
    ui->loupeView->setOpenHandCursor();
}

void MainWindow::setArrowCursor()
{
    if (currentView) currentView->setArrowCursor();
    ui->loupeView->setArrowCursor();
}

void MainWindow::enableControls()
{
    // Not the full reverse of disableControls(): the save, view mode and zoom buttons stay
    // disabled until their own enable methods are called. The process buttons may also stay off,
    // if tasks are still pending.
    if (singleImageMode()) {
        ui->settingsFrame->enableControlFrame();
        ui->navigatorLabel->setEnabled(true);
    }
    enableProcessButtons();
    setOpenHandCursor();
    updateViewsWithCurrentScale();
    setEnabledProjects(true);
}

void MainWindow::disableControls()
{
    // The stop and close buttons are left out, so their state survives this call.
    ui->settingsFrame->disableControlFrame();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ui->processButton, ui->previewButton, ui->saveButton, ui->singleButton,
                                         ui->splitButton, ui->compareButton, ui->scaleComboBox, ui->fitButton,
                                         ui->oneToOneButton, ui->projectsView, ui->projectsLabel, ui->navigatorLabel})
        widget->setEnabled(false);
}

void MainWindow::setEnabledProjects(bool enable)
{
    ui->projectsView->setEnabled(enable);
    ui->projectsLabel->setEnabled(enable);
}

void MainWindow::setProjectsVisible(bool visible)
{
    // The spacer shrinks to 0 together with the hidden list, so that no empty strip of 10 pixels
    // remains.
    const int extent = visible ? 10 : 0;
    ui->projectsSpacer->changeSize(extent, extent, QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->projectsLayout->invalidate();
    ui->projectsView->setVisible(visible);
    ui->projectsLabel->setVisible(visible);
}

void MainWindow::setEnabledNavigatorLabel(bool enable)
{
    ui->navigatorLabel->setEnabled(enable);
}

void MainWindow::setNavigatorVisible(bool visible)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->navigatorLabel, ui->navigatorFrame, ui->loupeView,
                                                           ui->fileNameLabel, ui->metaDataLabel})
        widget->setVisible(visible);
}

// Projects list.

void MainWindow::initProjectsMenu()
{
    projectsMenu = new QMenu(this);
    projectsMenu->setStyleSheet(QStringLiteral("QMenu {background-color: %1; } QMenu::item {color: %2; }")
                                    .arg(paletteGray60.name(), paletteGray240.name()));
    projectsMenu->addAction(QStringLiteral("Delete"));
}

void MainWindow::showProjectContextMenu(QPoint pos)
{
    // The first row gets no context menu.
    if (ui->projectsView->indexAt(pos).row() == 0) return;
    projectsMenu->popup(ui->projectsView->viewport()->mapToGlobal(pos));
}

void MainWindow::selectProject(int index)
{
    QAbstractItemModel* model = ui->projectsView->model();
    QItemSelectionModel* selection = ui->projectsView->selectionModel();
    // A view has no selection model until it is given a model, so an early call is ignored.
    if (!model || !selection) return;
    // SelectCurrent has no clear flag of its own, so the old selection is dropped first; otherwise
    // the previous row could stay selected beside the new one.
    selection->select(model->index(0, 0), QItemSelectionModel::Clear);
    selection->setCurrentIndex(model->index(index, 0), QItemSelectionModel::SelectCurrent);
}

void MainWindow::showProjectSavingDialog()
{
    projectSavingDialog->setModal(true);
    projectSavingDialog->show();
}

void MainWindow::hideProjectSavingDialog()
{
    projectSavingDialog->hide();
}

// Warnings.

void MainWindow::setWarningFrameColor(const QColor& colour)
{
    // The id selector keeps the border on the frame itself; a bare border rule would also reach
    // the widgets inside it.
    ui->warningFrame->setStyleSheet(QStringLiteral("#warningFrame { border: 1px solid %1;}").arg(colour.name()));
}

void MainWindow::restoreWarningBorder()
{
    // The two warnings share one border, so it goes back to normal only when no RAM warning is
    // left. isVisibleTo() gives the icon's own state even while the window is hidden.
    if (!ui->RamWarningIcon->isVisibleTo(this)) setWarningFrameColor(paletteGray77);
}

void MainWindow::resetWarnings()
{
    setWarningFrameColor(paletteGray77);
    ui->RamWarningIcon->hide();
    ui->GpuWarningIcon->hide();
}

void MainWindow::showRamWarning(const QString& text)
{
    ui->RamWarningIcon->setToolTip(text);
    ui->RamWarningIcon->show();
    setWarningFrameColor(paletteGray115);
}

void MainWindow::showGpuWarning(GpuWarning::GpuWarning warning)
{
    // The warning and its tooltip are kept even when the GPU is not in use, because
    // updateGpuState() may show them later without setting the text again.
    lastGpuWarning = warning;
    QString tip;
    switch (warning) {
    case GpuWarning::NotEnoughGpuMemory: tip = QObject::tr("Not sufficient GPU RAM"); break;
    case GpuWarning::OutdatedDriver:
        tip = QObject::tr("Please update GPU driver and restart the application so velkaro+ can use your GPU");
        break;
    case GpuWarning::UnsupportedGpu:
        tip = QObject::tr("Only NVIDIA GPUs of compute capability 7.5 and higher are supported");
        break;
    default: break;
    }
    ui->GpuWarningIcon->setToolTip(tip);
    // With the GPU switched off, or for a warning of 0, the label, the highlight and the icon stay
    // as they are.
    if (!gpuInUse || warning == 0) return;
    ui->GpuLabel->setEnabled(false);
    ui->settingsFrame->setQualityPlusHighlighted(false);
    // NoGpu greys the label but shows no icon; the switch has no text for it either.
    if (warning != GpuWarning::NoGpu) showGpuWarning();
}

void MainWindow::showGpuWarning()
{
    ui->GpuWarningIcon->show();
    setWarningFrameColor(paletteGray115);
}

void MainWindow::hideGpuWarning()
{
    restoreWarningBorder();
    ui->GpuWarningIcon->hide();
}

void MainWindow::hideTemporaryGpuWarning()
{
    // An unsupported GPU or an outdated driver does not pass while the program runs, so these two
    // warnings stay; others, such as too little GPU memory, are taken away and the label and
    // highlight follow the GPU setting again.
    if (lastGpuWarning == GpuWarning::UnsupportedGpu || lastGpuWarning == GpuWarning::OutdatedDriver) return;
    hideGpuWarning();
    ui->GpuLabel->setEnabled(gpuInUse);
    ui->settingsFrame->setQualityPlusHighlighted(gpuInUse);
}

void MainWindow::updateGpuState(bool inUse)
{
    gpuInUse = inUse;
    // Switching the GPU on brings back only the two lasting warnings. A memory shortage seen
    // earlier is not shown again until it is reported anew.
    if (gpuInUse && (lastGpuWarning == GpuWarning::UnsupportedGpu || lastGpuWarning == GpuWarning::OutdatedDriver))
        showGpuWarning();
    if (!gpuInUse) hideGpuWarning();
    ui->GpuLabel->setEnabled(gpuInUse);
    ui->settingsFrame->setQualityPlusHighlighted(gpuInUse);
}

// Zoom, metadata, showing.

void MainWindow::setOneToOneScale()
{
    // At a pixel ratio of 2.0 a scale of 0.5 gives one picture pixel per device pixel. Other
    // ratios, 1.5 for example, give 1.0.
    emit oneToOneClicked(devicePixelRatioF() == 2.0 ? 0.5 : 1.0);
}

void MainWindow::setMetaData(MetaInformation metaData)
{
    QString fileName;
    QString summary;
    metaDataSummary(metaData, fileName, summary);
    // Applies the style sheet's font now; before that the metrics could belong to the default font
    // and the name would be cut at the wrong length.
    ui->fileNameLabel->ensurePolished();
    ui->fileNameLabel->setText(
        abbreviatedFileName(fileName, ui->fileNameLabel->width(), ui->fileNameLabel->fontMetrics()));
    ui->metaDataLabel->setText(summary);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!hasControlModifier(event->modifiers()) || (key != plusKey && key != minusKey)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // In batch mode the shortcut is swallowed: it changes no scale and does not reach the base
    // class.
    if (!singleImageMode()) return;
    ScaleComboBox* box = ui->scaleComboBox;
    const int index = box->currentIndex();
    // At either end of the list the key does nothing. With no entry current the index is -1, so
    // plus picks the first entry and minus is ignored.
    if (key == plusKey && index + 1 < box->count()) box->setNewCurrentIndex(index + 1);
    if (key == minusKey && index > 0) box->setNewCurrentIndex(index - 1);
}

void MainWindow::fitMinimumSizeToScreen()
{
    // The native window knows its screen best, but it exists only once the widget has been
    // created; until then the centre of the geometry decides, and the primary screen is the last
    // resort.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::screenAt(geometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize fitted = minimumSizeForScreen(screen->availableGeometry().size(), chosenMinimum);
    // Keeps the reduced value, so a later move to a larger screen does not bring the form's
    // minimum back.
    chosenMinimum = fitted;
    if (fitted.width() < minimumWidth()) {
        // The minimum has to go down before the resize, because resize() cannot make the window
        // smaller than its minimum.
        setMinimumWidth(fitted.width());
        resize(fitted.width(), height());
    }
    if (fitted.height() < minimumHeight()) {
        setMinimumHeight(fitted.height());
        resize(width(), fitted.height());
    }
    // The steps above may have gone below what the layout needs, so the minimum is raised again
    // where necessary.
    keepLayoutMinimum();
}

void MainWindow::keepLayoutMinimum()
{
    // Before the first show the hint still counts the widgets the modes hide.
    if (!isVisible()) return;
    // Takes the larger value in each direction: a chosen 1200 x 728 and a hint of 1150 x 760 give
    // 1200 x 760. Starting from chosenMinimum lets the minimum shrink again when widgets are
    // hidden.
    const QSize needed = chosenMinimum.expandedTo(minimumSizeHint());
    if (needed != minimumSize()) setMinimumSize(needed);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The form's layout has been activated for its new contents by now.
    if (watched == ui->centralWidget && event->type() == QEvent::LayoutRequest) keepLayoutMinimum();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window counts as visible by now, so the check in keepLayoutMinimum() lets the first real
    // calculation through.
    keepLayoutMinimum();
}

void MainWindow::showWindow()
{
    // In single-image mode the window appears only after control has returned to the event loop;
    // otherwise it is shown within this call.
    if (singleImageMode())
        QTimer::singleShot(0, this, &QWidget::show);
    else
        show();
}

void MainWindow::propagateHotSpot(int viewMode)
{
    // The order must match ImageWidget::ViewKind, since the view kind is used as the index: 0
    // single, 1 split, 2 compare. Other numbers are ignored, and the view the marker came from is
    // not written back to.
    IView* views[] = {ui->singleView, ui->splitView, ui->compareView};
    if (viewMode < 0 || viewMode > 2) return;
    const QPoint hotSpot = views[viewMode]->hotSpot();
    for (int i = 0; i < 3; ++i)
        if (i != viewMode) views[i]->setHotSpot(hotSpot);
}

// Closing.

bool MainWindow::askToSaveChanges()
{
    // False means either that there is nothing to ask about or that the user declined;
    // closeEvent() treats both alike and requests deletion of the temporary image. An unsaved
    // result with status 0 leads to the question, one with status 1 does not.
    if (!threadStatus) return false;
    const int status = threadStatus->lastProcessingStatus();
    // Done (0) and stop (3) leave a result the user may want to keep.
    if (threadStatus->isCurrentImageSaved() || (status != 0 && status != 3)) return false;
    QuestionDialog question(this);
    question.setText(tr("You have unsaved changes. Do you want to save changes?"));
    return question.exec() == QDialog::Accepted;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // While an image is being processed or loaded, the user is not asked and neither the save nor
    // the delete request is sent. Otherwise exactly one of them goes out, before
    // closeApplication() announces the exit.
    const bool working = threadStatus && (threadStatus->isProcessing() || threadStatus->isLoading());
    if (!working && threadStatus) {
        if (askToSaveChanges())
            emit saveSingleImageRequested();
        else
            emit deleteSingleTmpImageRequested();
    }
    closeApplication();
    QMainWindow::closeEvent(event);
}

void MainWindow::closeApplication()
{
    // Sent before the closing dialog opens, because exec() below blocks until that dialog is
    // closed. The controls are disabled first as well, so no new work can be started from them in
    // the meantime.
    emit exit();
    emit saveUISettings();
    ui->settingsFrame->disableControlFrame();
    setEnabledProjects(false);
    disableProcessButtons();
    if (threadStatus) {
        auto* closing = new ClosingDialog(this);
        closing->setThreadStatusHandler(threadStatus);
        closing->exec();
    }
    if (settings) {
        // The geometry has to be handed over before saveGlobalSettings(), or this save would miss
        // it.
        settings->setWindowGeometry(saveGeometry());
        settings->saveGlobalSettings();
    }
}
