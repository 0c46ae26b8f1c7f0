#pragma once
// The composition root of Velkaro+'s user interface. The constructor makes
// every user-interface object the application core does not make; build(),
// called once after the core has started its threads, adds the program's own
// widgets to the main window (batch page, SHOW RESULTS, SAVE TO:, the
// destination label, the batch and BACK buttons), wires batch page, projects
// and destination folder, and ends with the shared single-image wiring,
// which shows the window. GUI thread only.

#include <QModelIndex>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

#include "app/UIContext.h"
#include "core/MetaInformation.h"

class BatchModel;
class BatchPainterDelegate;
class BatchProcessingErrorsModel;
class BatchProcessingStatusDialog;
class BatchView;
class ImageDataStorage;
class InfoDialog;
class MainWindow;
class ProcessingFinishedDialog;
class ProjectManager;
class ProjectSaver;
class ProjectsModel;
class QFontMetrics;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;
class SelectionHandler;
class SingleImageUIBuilder;
class ToolsMenu;
class ViewModeSwitchController;

namespace standalone {

class UIBuilder : public QObject {
    Q_OBJECT
public:
    UIBuilder(std::shared_ptr<UIContext> context, QObject* parent = nullptr);
    ~UIBuilder() override;

    // The second phase; once, after the core has started.
    virtual void build();

    // Wider destination texts are shortened.
    static constexpr int destinationTextWidth = 450;

    MainWindow* mainWindow() const { return window.get(); }
    BatchView* batchView() const { return batchPage; }
    // Null until the batch page first needs it.
    QTableView* batchTable() const { return table; }
    BatchModel* batchModel() const { return model; }
    QLabel* destinationLabel() const { return destinationFolderLabel; }
    QToolButton* resultsButton() const { return showResultsButton; }
    QToolButton* folderButton() const { return saveToButton; }
    QToolButton* batchButton() const { return batchModeButton; }
    QToolButton* backButton() const { return back; }
    ProjectsModel* projectsModel() const { return projects.get(); }
    ProjectManager* projectManager() const { return manager; }
    SelectionHandler* selectionHandler() const { return selection.get(); }
    BatchPainterDelegate* batchPainterDelegate() const { return delegate; }
    BatchProcessingErrorsModel* batchErrorsModel() const { return errorsModel.get(); }
    BatchProcessingStatusDialog* batchStatusDialog() const { return statusDialog; }
    ProcessingFinishedDialog* savedBox() const { return savedDialog; }
    ProcessingFinishedDialog* batchFinishedBox() const { return batchFinishedDialog; }
    InfoDialog* messageBox() const { return messages; }
    ToolsMenu* toolsMenu() const { return tools; }
    QString destinationText() const { return destination; }
    ViewModeSwitchController* viewModeSwitchController() const { return viewModes.get(); }
    SingleImageUIBuilder* singleImageUIBuilder() const { return singleImage.get(); }

public slots:
    void setBatchViewMode();
    void prepareCompareViewMode();
    void prepareBatchViewMode();
    void setBatchButtonCheckedAndEnabled();
    void setInvisibleBatchViewModeUI();
    void setVisibleBatchViewModeUI();
    void enableBatchViewModeUI();
    void disableBatchViewModeUI();
    void prepareSingleImage(int index);
    void prepareSingleImage();
    void enableViewModeButtons();
    void disableViewModeButtons();
    void enableBatchModeButton();
    void selectDestinationFolder();
    void openDestinationFolder();
    void disableDestinationFolderUI();
    void setDestinationText(const QString& text);
    void setInvisibleBackAndVisibleCancel();
    void setVisibleBackAndInvisibleCancel();
    void setCurrentProject(const QModelIndex& index);
    void updateCurrentProjectView();
    void updateView();
    void hideAddImagesFrame();
    void updateMetaData(const MetaInformation& metadata);
    void showBatchProcessingFinishedDialogIfErrorsAbsent();

protected:
    // Once: the thumbnail table in the batch page, its model and wiring.
    void createBatchTable();
    // Puts the list's current row on the current project after rows moved.
    void followCurrentProjectRow();

    std::shared_ptr<UIContext> context;

private:
    void addBatchControls();
    void addBackButton();
    void connectDestination();
    void connectBatchPage();
    void connectErrors();
    void connectProjects();
    void connectAfterSingleImage();
    void connectBatchTable();

    const QSize cellSize;
    std::shared_ptr<MainWindow> window;
    BatchView* batchPage;
    int tableMargin;
    BatchPainterDelegate* delegate;
    std::shared_ptr<SelectionHandler> selection;
    std::shared_ptr<BatchProcessingErrorsModel> errorsModel;
    BatchProcessingStatusDialog* statusDialog;
    std::shared_ptr<ProjectsModel> projects;
    std::shared_ptr<ProjectSaver> saver;
    ProjectManager* manager;
    InfoDialog* messages;
    ProcessingFinishedDialog* savedDialog;
    ProcessingFinishedDialog* batchFinishedDialog;
    std::shared_ptr<ViewModeSwitchController> viewModes;
    std::unique_ptr<SingleImageUIBuilder> singleImage;

    QLabel* destinationFolderLabel = nullptr;
    QString destination;
    QToolButton* showResultsButton = nullptr;
    QToolButton* saveToButton = nullptr;
    QToolButton* batchModeButton = nullptr;
    QToolButton* back = nullptr;
    ToolsMenu* tools = nullptr;
    QMenu* menu = nullptr;
    QTableView* table = nullptr;
    BatchModel* model = nullptr;
};

// The destination as its label shows it: a text wider than `width` pixels
// with more than one separator becomes its part up to the first separator
// after position 0, "..." and its last folder.
QString shortenedDestination(const QString& text, int width, const QFontMetrics& metrics);

}  // namespace standalone
