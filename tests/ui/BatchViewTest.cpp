/*
 * Sends a BatchView drags, drops, resizes and clicks and compares what it emits with expected
 * text. The fixture writes the view's signals into one list, `told`, so their order is checked
 * along with their content, and tests clear it between steps. The file dialog is either replaced
 * by a chooser function that the test supplies or opened for real and rejected. The last test
 * fills the page with thumbnails and examines the pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QSet>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include "core/ImageDataStorage.h"
#include "pipeline/BatchModel.h"
#include "pipeline/BatchPainterDelegate.h"
#include "pipeline/SupportedFormats.h"
#include "support/Locations.h"
#include "support/UiHarness.h"
#include "ui/BatchView.h"
#include "ui/FileDialogs.h"

namespace {

// The column tests depend on this width of 210: their boundary widths are derived from it.
const QSize cellSize(210, 240);
// The form's text is what a view reports before it has accepted a drag, greyStyle what it reports
// after a drop or a leave. styleSheet() returns the text as it was set, so the comparison is exact
// down to spaces and line breaks.
const QString formStyle = "QFrame {\nborder-width: 2px;\nborder-style: dashed;\nborder-color: rgb(240, 240, 240);\n}";
const QString greyStyle = "border-width: 2px; border-style: dashed; border-color: rgb(240, 240, 240);";
const QString blueStyle = "border-width: 2px; border-style: dashed; border-color: rgb(0, 154, 217);";

// Readable in a failure message.
std::string lines(const QStringList& list)
{
    return list.join("\n").toStdString();
}

// The caller keeps the data alive while events use it: a drag or drop event holds only a pointer
// to it.
std::unique_ptr<QMimeData> urlData(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// What the view tells, one line per signal in the order they came.
class BatchViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flag becomes the last word of the line, so a wrong flag fails the same comparison as
        // a wrong path.
        QObject::connect(&view, &BatchView::selectedToLoad, [this](const QStringList& images, bool one) {
            told << "selectedToLoad " + images.join(" | ") + (one ? " one" : " batch");
        });
        QObject::connect(&view, &BatchView::onePhotoSelected, [this] { told << "onePhotoSelected"; });
        QObject::connect(&view, &BatchView::photosSelected, [this] { told << "photosSelected"; });
        QObject::connect(&view, &BatchView::photosAdded, [this] { told << "photosAdded"; });
        QObject::connect(&view, &BatchView::columnCountChanged,
                         [this](int columns) { told << QString::number(columns); });
    }
    // A test's chooser captures its local variables by reference, so it must not outlive the test.
    // Clearing it also lets the next test reach the system dialog.
    void TearDown() override { setOpenFilesChooser(nullptr); }

    QString border() const { return view.findChild<QFrame*>("frame")->styleSheet(); }
    bool dragEnter(const QMimeData& data)
    {
        // sendEvent delivers the event directly and returns after the view has handled it, so the
        // accepted state can be read at once.
        QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    bool drop(const QMimeData& data)
    {
        QDropEvent event(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        // Copy and move are both offered, so this shows that the view itself settles on copy. It
        // is checked for drops that yield no photo too.
        EXPECT_EQ(event.dropAction(), Qt::CopyAction);
        return event.isAccepted();
    }
    // Only builds a path and creates nothing. The photos named in the drop cases are not on disk,
    // so the view has to accept them by name.
    QString file(const QString& name) const { return dir.path() + "/" + name; }

    QTemporaryDir dir;
    BatchView view{cellSize, nullptr};
    QStringList told;
};

TEST_F(BatchViewTest, DropsKeepSupportedFilesAndTellWhetherTheyAreFirstOrAdded)
{
    // The folders have to exist, or the view could not tell them from files. The second one ends
    // in .jpg, so a check of the suffix alone would let it through.
    ASSERT_TRUE(QDir(dir.path()).mkpath("album"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("holiday.jpg"));
    // The number of photos is taken after filtering: a photo with a text counts as one photo. Once
    // the table exists the first signal is photosAdded, whatever the number. Suffixes match in any
    // case, as in A.JPG and m.Bmp.
    const struct {
        const char* what;
        QList<QUrl> urls;
        bool tableCreated;
        QStringList expected;
    } cases[] = {
        {"one photo and a text before the table",
         {QUrl::fromLocalFile(file("A.JPG")), QUrl::fromLocalFile(file("b.txt"))},
         false,
         {"onePhotoSelected", "selectedToLoad " + file("A.JPG") + " batch"}},
        {"two photos before the table",
         {QUrl::fromLocalFile(file("a.tif")), QUrl::fromLocalFile(file("c.nef"))},
         false,
         {"photosSelected", "selectedToLoad " + file("a.tif") + " | " + file("c.nef") + " batch"}},
        {"three photos once the table exists, in drop order",
         {QUrl::fromLocalFile(file("z.png")), QUrl::fromLocalFile(file("A.JPG")), QUrl::fromLocalFile(file("m.Bmp"))},
         true,
         {"photosAdded", "selectedToLoad " + file("z.png") + " | " + file("A.JPG") + " | " + file("m.Bmp") + " batch"}},
        {"one photo once the table exists",
         {QUrl::fromLocalFile(file("A.JPG"))},
         true,
         {"photosAdded", "selectedToLoad " + file("A.JPG") + " batch"}},
        {"only a text", {QUrl::fromLocalFile(file("b.txt"))}, false, {}},
        {"a folder", {QUrl::fromLocalFile(file("album"))}, false, {}},
        {"a folder named like a photo", {QUrl::fromLocalFile(file("holiday.jpg"))}, true, {}},
        {"a remote photo", {QUrl("https://example.org/a.jpg")}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One view serves all the cases, so lines from the case before must go.
        told.clear();
        view.setTableCreated(c.tableCreated);
        const auto data = urlData(c.urls);
        // A drag with any of these URLs is accepted, even a lone text file; the sorting out
        // happens in the drop, which is accepted as well and then emits nothing.
        EXPECT_TRUE(dragEnter(*data));
        EXPECT_EQ(border(), blueStyle);
        EXPECT_TRUE(drop(*data));
        EXPECT_EQ(lines(told), lines(c.expected));
        EXPECT_EQ(border(), greyStyle);
    }
}

TEST_F(BatchViewTest, ADragWithoutUrlsIsRefused)
{
    QMimeData text;
    // The text looks like a photo's name but carries no URL, and that is what counts.
    text.setText("A.JPG");
    EXPECT_FALSE(dragEnter(text));
    EXPECT_EQ(border(), formStyle);

    // Leaving after a refused or an accepted drag gives the grey border back.
    const auto photos = urlData({QUrl::fromLocalFile(file("A.JPG"))});
    EXPECT_TRUE(dragEnter(*photos));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(border(), greyStyle);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(BatchViewTest, ColumnsFollowTheWidthAndNeverFallBelowOne)
{
    // A child's resize reaches it at once; the page must not delete the fixture's view.
    QWidget page;
    view.setParent(&page);
    // Declared after the page, so it is destroyed first and detaches the view before the page
    // deletes its children, also when the test ends early.
    struct Unparent {
        QWidget& child;
        ~Unparent() { child.setParent(nullptr); }
    } unparent{view};
    page.resize(1000, 400);
    page.show();
    // The counts fit (width - 17) / 210, rounded down and at least 1: 437 gives 420 / 210 = 2,
    // while 436 gives 419 / 210 and so 1. In the same way 647 is the first width with 3 columns.
    const struct {
        int width;
        int columns;
    } cases[] = {{437, 2}, {436, 1}, {647, 3}, {646, 2}, {227, 1}, {226, 1}, {100, 1}, {10, 1}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        told.clear();
        view.resize(c.width, 300);
        // Exactly one line is expected per resize, even when the count stays at 1 as from 227 to
        // 226.
        EXPECT_EQ(lines(told), std::to_string(c.columns));
        EXPECT_EQ(view.columnCount(), c.columns);
    }
}

TEST_F(BatchViewTest, SelectPhotosHandsOnTheChosenPathsAndACancelEmitsNothing)
{
    struct Asked {
        QWidget* parent;
        QString title;
        QString folder;
        QString filter;
    };
    // The chooser reads `answer` when it is called, so changing that variable is enough to prepare
    // the next selection.
    QList<Asked> asked;
    QStringList answer;
    setOpenFilesChooser([&](QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
        asked << Asked{parent, title, folder, filter};
        return answer;
    });
    QToolButton* open = view.findChild<QToolButton*>("openButton");
    ASSERT_TRUE(open);

    // The dialog's filter chose them: a text comes through unfiltered.
    answer = QStringList{"/photos/a.jpg", "/photos/notes.txt"};
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(lines(told), lines({"photosSelected", "selectedToLoad /photos/a.jpg | /photos/notes.txt batch"}));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].parent, &view);
    EXPECT_EQ(asked[0].title, "Select photos");
    const QStringList desktops = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
    // Without a desktop location the dialog is given an empty folder.
    EXPECT_EQ(asked[0].folder, desktops.isEmpty() ? QString() : desktops.first());
    EXPECT_EQ(asked[0].filter, SupportedFormats().fileDialogFilter());

    told.clear();
    answer = QStringList{"/photos/b.tif"};
    view.selectPhotos();
    EXPECT_EQ(lines(told), lines({"onePhotoSelected", "selectedToLoad /photos/b.tif batch"}));
    told.clear();
    // The answer is still the single b.tif, so only the table's existence turns onePhotoSelected
    // into photosAdded.
    view.setTableCreated(true);
    view.selectPhotos();
    EXPECT_EQ(lines(told), lines({"photosAdded", "selectedToLoad /photos/b.tif batch"}));

    told.clear();
    answer.clear();
    view.selectPhotos();
    EXPECT_TRUE(told.isEmpty());
    // One click and three direct calls; the cancelled one asked as well and just brought back no
    // paths.
    EXPECT_EQ(asked.size(), 4);
}

TEST_F(BatchViewTest, TheSystemDialogCancelledEmitsNothing)
{
    view.show();
    QApplication::processEvents();
    // Showing the view can emit column counts, which would spoil the check for silence below.
    told.clear();
    QString title;
    QStringList filters;
    // Set up before the click, because the click does not return until the dialog is closed.
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->reject();
    });
    QTest::mouseClick(view.findChild<QToolButton*>("openButton"), Qt::LeftButton);
    EXPECT_EQ(title, "Select photos");
    // value(0) gives an empty string for an empty list, so a missing filter fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(filters.value(0), SupportedFormats().allFormatsFilter());
    EXPECT_TRUE(told.isEmpty());
}

// The page as the program shows it: empty, then with the thumbnail table the
// builder puts in (three sample photographs).
TEST_F(BatchViewTest, Screenshots)
{
    view.resize(900, 600);
    view.show();
    EXPECT_TRUE(view.findChild<QLabel*>("label")->isVisible());
    EXPECT_TRUE(uitest::screenshot(&view, "batch-page-empty"));

    auto storage = std::make_shared<ImageDataStorage>();
    const QString photos = QString::fromStdString(locations::photos());
    for (const char* name : {"retina.png", "hubble.png", "coins.png"}) {
        const QImage photo(photos + "/" + name);
        ASSERT_FALSE(photo.isNull()) << name;
        // The returned hash is the key under which the thumbnail is stored next. The picture is
        // scaled to fit 200 x 200 with its proportions kept, while the size and the text passed
        // along are those of the full photo.
        const QString hash = storage->addImage(photos + "/" + name);
        storage->setImage(hash, photo.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation), photo.size(),
                          QString("%1 x %2").arg(photo.width()).arg(photo.height()), false);
    }
    auto* table = new QTableView(&view);
    view.layout()->setContentsMargins(BatchView::tableMargin, BatchView::tableMargin, BatchView::tableMargin,
                                      BatchView::tableMargin);
    view.layout()->addWidget(table);
    view.hideDropArea();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The model takes its column count from the view: at a width of 900, (900 - 17) / 210 gives
    // the 4 checked below.
    BatchModel model(storage, static_cast<qint16>(view.columnCount()));
    BatchPainterDelegate delegate(cellSize, 5);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setModel(&model);
    table->setItemDelegate(&delegate);
    // Comes after the model and the delegate are set, since the cell sizes are worked out from
    // them.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    view.setTableCreated(true);
    // Lets the pending layout work finish, so that the cell rectangles and the grabbed picture
    // agree.
    QApplication::processEvents();

    EXPECT_FALSE(view.findChild<QLabel*>("label")->isVisible());
    EXPECT_EQ(model.columnCount(), 4);
    const QImage shot = view.grab().toImage();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // visualRect is relative to the table's viewport but the picture is of the whole view, so
        // the corner is mapped across first.
        const QRect cell(table->viewport()->mapTo(&view, table->visualRect(model.cellIndex(i)).topLeft()),
                         table->visualRect(model.cellIndex(i)).size());
        ASSERT_TRUE(shot.rect().contains(cell));
        QSet<QRgb> colours;
        // Every third pixel both ways is enough: a cell of 210 x 240 still gives 70 x 80 = 5600
        // samples, and more than 50 different colours are asked for.
        for (int y = cell.top(); y <= cell.bottom(); y += 3)
            for (int x = cell.left(); x <= cell.right(); x += 3) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 50) << "thumbnail cell " << i << " looks blank";
    }
    EXPECT_TRUE(uitest::screenshot(&view, "batch-page-three-photos"));
    view.hide();
    // The table does not own its model and delegate, which are locals here. It goes first, while
    // both still exist, instead of living on as a child of the fixture's view.
    delete table;
}

}  // namespace
