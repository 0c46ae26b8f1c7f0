#pragma once
// The one top-level window of the three front ends. It switches its widgets
// on and off, shows the views and the warning indications, and guards the
// close; the builders connect it to the models and controllers. No
// processing logic lives here. GUI thread only.

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <memory>

#include "backend/Transmitter.h"
#include "core/MetaInformation.h"

class AdvancedSettings;
class IThreadStatus;
class IView;
class ProjectSavingDialog;
class QFontMetrics;
class QMenu;
class QToolButton;
class SettingsManager;
namespace Ui {
class MainWindow;
}

// The smallest minimum size that fits the available screen area: on each
// axis the available extent, but not below 670, when that is smaller than
// the current minimum.
QSize minimumSizeForScreen(const QSize& available, const QSize& minimum);

// The file name as the navigator line shows it in `width` pixels: whole when
// it fits, else its first six characters, "..", and as much of its tail as
// fits; never shorter than the six characters and "..".
QString abbreviatedFileName(const QString& name, int width, const QFontMetrics& metrics);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The builders connect the form's widgets by their object names.
    Ui::MainWindow* form() const { return ui.get(); }
    // Its triggered signal goes to the project manager.
    QMenu* projectsContextMenu() const { return projectsMenu; }
    AdvancedSettings* settingsFrame() const;

    // Before the window can be closed or any slot asks about the workers.
    void setThreadStatusHandler(std::shared_ptr<IThreadStatus> handler);
    // Restores the stored window geometry, when there is one.
    void setSettingsManager(std::shared_ptr<SettingsManager> manager);
    void setWaitingForImage(bool waiting);

    bool askToSaveChanges();
    void closeApplication();
    void fitMinimumSizeToScreen();
    void showWindow();
    void propagateHotSpot(int viewMode);
    void updateGpuState(bool gpuInUse);
    void resetWarnings();
    void showRamWarning(const QString& text);
    void setWarningFrameColor(const QColor& colour);

signals:
    void exit();
    void saveUISettings();
    void saveSingleImageRequested();
    void deleteSingleTmpImageRequested();
    void oneToOneClicked(double scale);

public slots:
    void setSingleViewMode();
    void setSplitViewMode();
    void setCompareViewMode();
    void updateScrollBarsValue();
    void enableProcessButtons();
    void disableProcessButtons();
    void enableSettingsFrame();
    void disableSettingsFrame();
    void enableUIinSingleMode();
    void disableUIinSingleMode();
    void enableProcessButtonInBatchMode();
    void enableStopButton();
    void disableStopButton();
    void enableCloseButton();
    void disableCloseButton();
    void enableSaveButton();
    void disableSaveButton();
    void showSaveButton();
    void hideSaveButton();
    void enableViewModeButtons();
    void disableViewModeButtons();
    void setOneImageUIinvisible();
    void setOneImageUIvisible();
    void disableScaleButtons();
    void enableScaleButtons();
    void updateViews(double scale);
    void updateViewsWithCurrentScale();
    void setOpenHandCursor();
    void setArrowCursor();
    void enableControls();
    void disableControls();
    void setEnabledProjects(bool enable);
    void setProjectsVisible(bool visible);
    void setEnabledNavigatorLabel(bool enable);
    void setNavigatorVisible(bool visible);
    void initProjectsMenu();
    // Row 0 ("CREATE NEW PROJECT") has no menu.
    void showProjectContextMenu(QPoint pos);
    void selectProject(int index);
    void showProjectSavingDialog();
    void hideProjectSavingDialog();
    void showGpuWarning(GpuWarning::GpuWarning warning);
    void showGpuWarning();
    void hideGpuWarning();
    // Codes 1 and 2 last; any other ends with the run.
    void hideTemporaryGpuWarning();
    void setOneToOneScale();
    void setMetaData(MetaInformation metaData);

protected:
    // Closing while the workers run cancels them: the close sequence's exit
    // stops both loops, and the closing box waits for their threads.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Once shown, the minimum follows the form's layout when that needs more.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showView(IView* view, QWidget* page, QToolButton* checked);
    bool noTaskPending() const;
    bool singleImageMode() const;
    // Grey unless the RAM icon still shows.
    void restoreWarningBorder();
    // An explicit minimum overrides the layout's: below what the layout needs
    // the grid squeezes rows under their widgets' minimum and draws them over
    // each other.
    void keepLayoutMinimum();

    std::unique_ptr<Ui::MainWindow> ui;
    std::shared_ptr<IThreadStatus> threadStatus;
    std::shared_ptr<SettingsManager> settings;
    IView* currentView = nullptr;
    QMenu* projectsMenu = nullptr;
    ProjectSavingDialog* projectSavingDialog = nullptr;
    bool gpuInUse = false;
    int lastGpuWarning = 0;
    // The form's minimum, as fitMinimumSizeToScreen last lowered it.
    QSize chosenMinimum;
};
