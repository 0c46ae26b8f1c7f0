/*
 * Collects photo paths from a file dialog or a drop and sends both through announce, which tells
 * first photos from additions by tableCreated. That flag is set from outside, so until the owner
 * sets it each new selection counts as the first. A resize is turned into a column count and sent
 * out as a signal.
 */
#include "ui/BatchView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

#include "ui/FileDialogs.h"
#include "ui_BatchView.h"

namespace {

const char* const dragOverStyle = "border-width: 2px; border-style: dashed; border-color: rgb(0, 154, 217);";
const char* const restingStyle = "border-width: 2px; border-style: dashed; border-color: rgb(240, 240, 240);";

}  // namespace

BatchView::BatchView(QSize cellSize, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::BatchView>()),
      cellSize(cellSize)
{
    ui->setupUi(this);
    setAcceptDrops(true);
}

BatchView::~BatchView() = default;

int BatchView::columnCount() const
{
    return columnsForWidth(width());
}

// With cells 100 wide, a width of 500 leaves 500 - 1 - 10 - 6 = 483 and gives 4 columns; a width
// of 80 leaves 63, which divides to 0 and is raised to 1. The cell width must not be 0.
int BatchView::columnsForWidth(int width) const
{
    // The table's frame, its margins and the scroll bar take the rest. A
    // narrow page still shows one column.
    const int columns = (width - 1 - 2 * tableMargin - 6) / cellSize.width();
    return std::max(columns, 1);
}

void BatchView::hideDropArea()
{
    ui->frame->hide();
}

void BatchView::showDropArea()
{
    ui->frame->show();
}

void BatchView::announce(const QStringList& images)
{
    // Without a table, one image emits onePhotoSelected and three emit photosSelected. Callers
    // pass a list that is not empty; an empty one would count as several photos.
    if (tableCreated)
        emit photosAdded();
    else if (images.size() == 1)
        emit onePhotoSelected();
    else
        emit photosSelected();
    emit selectedToLoad(images, false);
}

void BatchView::selectPhotos()
{
    const QStringList desktops = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
    // An empty folder lets the system's dialog start in the current directory.
    const QString folder = desktops.isEmpty() ? QString() : desktops.first();
    QStringList images = chooseFilesToOpen(this, tr("Select photos"), folder, formats.fileDialogFilter());
    // The dialog's filter has already limited the choice.
    for (QString& image : images) image = QDir::fromNativeSeparators(image);
    // A cancelled dialog gives an empty list and emits nothing.
    if (!images.isEmpty()) announce(images);
}

void BatchView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted here brings no drop. Only the presence of URLs counts at this
    // point; dropEvent checks the suffixes.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    ui->frame->setStyleSheet(dragOverStyle);
}

void BatchView::dragLeaveEvent(QDragLeaveEvent*)
{
    ui->frame->setStyleSheet(restingStyle);
}

void BatchView::dropEvent(QDropEvent* event)
{
    QStringList images;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A remote URL has no local path; a folder is no photo, whatever its name.
        const QFileInfo file(url.toLocalFile());
        if (!file.isDir() && formats.isSupported(file.suffix())) images << url.toLocalFile();
    }
    // A mixed drop keeps its supported files; if none is left, no signal goes out.
    if (!images.isEmpty()) announce(images);
    // Qt sends no leave event after a drop, so the resting border must be restored here too.
    ui->frame->setStyleSheet(restingStyle);
    event->acceptProposedAction();
}

void BatchView::resizeEvent(QResizeEvent* event)
{
    emit columnCountChanged(columnsForWidth(event->size().width()));
    QWidget::resizeEvent(event);
}
