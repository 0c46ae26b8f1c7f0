/*
 * Tests the table model that lays a list of images out in rows of cells. Images go into the shared
 * ImageDataStorage, and the model is then asked for its shape, flags and data or watched through
 * signal spies. Position p lies at row p / columns and column p % columns, and there are count /
 * columns + 1 rows, so a cell after the last image exists at all times. The model tester watches
 * the structural changes in the first test and reports through the message handler of the batch
 * environment.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QMovie>
#include <QSignalSpy>
#include <memory>

#include "BatchEnvironment.h"
#include "pipeline/BatchModel.h"

namespace {

QImage filled(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

class BatchModelTest : public ::testing::Test {
protected:
    // Complaints left over from an earlier test are discarded, so a test reads only its own.
    void SetUp() override { batchtest::takeModelTesterFailures(); }
    QString add(int n = 1)
    {
        QString last;
        // The number comes from the current count, which keeps names distinct within one list. The
        // result is the hash of the last image, or an empty string for n = 0.
        for (int i = 0; i < n; ++i) last = storage->addImage(QString("/photos/IMG_%1.jpg").arg(storage->count()));
        return last;
    }
    // The storage has to be declared before the model, because members are built in this order and
    // the model receives it.
    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    BatchModel model{storage, 4};
};

TEST_F(BatchModelTest, PassesTheModelTesterThroughAdditionsResizesAndClear)
{
    // In Warning mode a violated model rule becomes a log message that can be collected, where
    // Fatal mode would abort the program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    for (int i = 0; i < 9; ++i) {
        add();
        EXPECT_EQ(model.rowCount(), storage->count() / 4 + 1);
    }
    // A narrow view, and the 16-bit cut of 65536, leave no columns: one.
    for (int columns : {3, 0, 65536, -2, 4}) {
        SCOPED_TRACE(columns);
        model.resized(columns);
        const int used = columns == 3 || columns == 4 ? columns : 1;
        EXPECT_EQ(model.columnCount(), used);
        // Nine images in three columns give 9 / 3 + 1 = 4 rows, the last one empty; in one column
        // they give 10.
        EXPECT_EQ(model.rowCount(), 9 / used + 1);
        // Position 8 is the last image: row 2, column 2 with three columns, row 2, column 0 with
        // four.
        EXPECT_EQ(model.cellIndex(8), model.index(8 / used, 8 % used));
        EXPECT_TRUE(model.flags(model.cellIndex(8)) & Qt::ItemIsEnabled);
        // Position 9 is the first cell without an image. It has a valid place in the table but is
        // disabled.
        EXPECT_FALSE(model.flags(model.cellIndex(9)) & Qt::ItemIsEnabled);
    }
    model.resized(0);
    add(2);
    // Eleven images in a single column: 11 / 1 + 1 = 12 rows.
    EXPECT_EQ(model.rowCount(), 12);
    model.resized(4);
    model.clear();
    EXPECT_EQ(storage->count(), 0);
    EXPECT_EQ(model.rowCount(), 1);
    // Additions after the clear run under the tester as well, so row insertions must still be
    // announced correctly from an empty list.
    add(5);
    const QStringList failures = batchtest::takeModelTesterFailures();
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

TEST_F(BatchModelTest, RowsAndDisabledCells)
{
    const struct {
        int images;
        int rows;
    } cases[] = {{0, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 3}};
    // Full rows are the edge: 3 images need one row, but 4 already give 4 / 4 + 1 = 2, and 8 give
    // 3.
    for (const auto& c : cases) {
        model.clear();
        add(c.images);
        EXPECT_EQ(model.rowCount(), c.rows) << c.images << " images";
    }
    // 8 images: the third row holds none.
    for (int column = 0; column < 4; ++column) {
        EXPECT_FALSE(model.flags(model.index(2, column)) & Qt::ItemIsEnabled);
        EXPECT_FALSE(model.flags(model.index(2, column)) & Qt::ItemIsSelectable);
        // Cells without an image lose the enabled and selectable flags but keep the editable one.
        EXPECT_TRUE(model.flags(model.index(2, column)) & Qt::ItemIsEditable);
    }
    // The ninth and tenth image take columns 0 and 1 of the third row, so flags are decided per
    // cell, not per row.
    add(2);
    for (int column = 0; column < 4; ++column) {
        const Qt::ItemFlags flags = model.flags(model.index(2, column));
        EXPECT_EQ(bool(flags & Qt::ItemIsEnabled), column < 2) << column;
        EXPECT_EQ(bool(flags & Qt::ItemIsSelectable), column < 2) << column;
    }
}

TEST_F(BatchModelTest, AnnouncesARowWhereTheRowCountGrows)
{
    // Three images leave one free cell in row 0, so the next addition is the one that makes the
    // row count grow.
    add(3);
    QSignalSpy aboutToInsert(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowAdded(&model, &BatchModel::rowAdded);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    add();  // the 4th completes row 0: the empty row 1 appears
    ASSERT_EQ(aboutToInsert.count(), 1);
    // Arguments 1 and 2 of the signal are the first and last inserted row, both 1 for a single
    // row.
    EXPECT_EQ(aboutToInsert.at(0).at(1).toInt(), 1);
    EXPECT_EQ(aboutToInsert.at(0).at(2).toInt(), 1);
    EXPECT_EQ(inserted.count(), 1);
    // Inserting the empty row does not emit rowAdded; that waits until the row gets its first
    // image.
    EXPECT_EQ(rowAdded.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);

    changed.clear();
    add();  // the 5th starts row 1
    // Row 1 was inserted with the previous image, so this addition changes a cell and inserts
    // nothing.
    EXPECT_EQ(aboutToInsert.count(), 1);
    ASSERT_EQ(rowAdded.count(), 1);
    EXPECT_EQ(rowAdded.at(0).at(0).toInt(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 0));

    changed.clear();
    add();  // the 6th only updates its cell
    EXPECT_EQ(aboutToInsert.count(), 1);
    EXPECT_EQ(rowAdded.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 1));
}

TEST_F(BatchModelTest, DataByRole)
{
    const QString big = storage->addImage("/photos/trip/shot.jpg");
    const QString small = storage->addImage("/photos/small.jpg");
    const QString failedLoad = storage->addImage("/photos/broken.jpg");
    const QString failedRun = storage->addImage("/photos/failed.jpg");
    const QString loading = storage->addImage("/photos/loading.jpg");
    const QImage thumbnail = filled(200, 133, Qt::green);
    // 6000 * 4000 is 24 million pixels, shown as 24MP in the caption.
    storage->setImage(big, thumbnail, QSize(6000, 4000), "1/60 s  |  f2.8", false);
    // 1000 * 999 stays just below one million pixels, and the caption then carries no size.
    storage->setImage(small, thumbnail, QSize(1000, 999), QString(), false);
    storage->setState(failedLoad, LoadingFailed);
    storage->setState(failedRun, ProcessingFailed);

    EXPECT_EQ(model.data(model.cellIndex(0)).toString(), "shot.jpg  24MP");
    EXPECT_EQ(model.data(model.cellIndex(1)).toString(), "small.jpg");
    EXPECT_EQ(model.itemText(0, false), "shot.jpg");
    EXPECT_EQ(model.itemFileName(4), "loading.jpg");

    EXPECT_EQ(model.data(model.cellIndex(0), Qt::DecorationRole).value<QImage>(), thumbnail);
    const QVariant sad = model.data(model.cellIndex(2), Qt::DecorationRole);
    // The type is checked first, since value<QImage>() on a variant of an unrelated type would
    // also give a null image.
    ASSERT_EQ(sad.userType(), QMetaType::QImage);
    EXPECT_FALSE(sad.value<QImage>().isNull());
    EXPECT_EQ(sad.value<QImage>(), QImage(":/sad"));
    // A processing failure without a thumbnail shows nothing.
    const QVariant none = model.data(model.cellIndex(3), Qt::DecorationRole);
    ASSERT_EQ(none.userType(), QMetaType::QImage);
    EXPECT_TRUE(none.value<QImage>().isNull());
    const QVariant movie = model.data(model.cellIndex(4), Qt::DecorationRole);
    // An image still waiting for its thumbnail is decorated with a movie, so a reader of this role
    // has to handle two types.
    ASSERT_EQ(movie.userType(), qMetaTypeId<QMovie*>());
    ASSERT_NE(movie.value<QMovie*>(), nullptr);
    EXPECT_EQ(movie.value<QMovie*>()->fileName(), ":/batchLoadingAnimation");
    EXPECT_TRUE(movie.value<QMovie*>()->isValid());

    EXPECT_EQ(model.data(model.cellIndex(2), Qt::UserRole).toInt(), 4);
    // The size hint is the fixed 200 x 200, although the thumbnail is only 133 high.
    EXPECT_EQ(model.data(model.cellIndex(0), Qt::SizeHintRole).toSize(), QSize(200, 200));
    EXPECT_EQ(model.data(model.cellIndex(0), Qt::AccessibleDescriptionRole).toString(), "1/60 s  |  f2.8");
    EXPECT_FALSE(model.data(model.cellIndex(0), Qt::ToolTipRole).isValid());
    // Past the end of the list.
    EXPECT_FALSE(model.data(model.cellIndex(5)).isValid());
    // Position 5 is inside the table, at row 1, column 1, but has no image: the variants are
    // invalid, unlike the null image of the failed run.
    EXPECT_FALSE(model.data(model.cellIndex(5), Qt::DecorationRole).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Writing the user role stores the value as the image's state and announces the change once.
    // The edit role is refused although the cells are editable.
    EXPECT_TRUE(model.setData(model.cellIndex(1), 0, Qt::UserRole));
    EXPECT_EQ(storage->state(small), NotSelected);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.setData(model.cellIndex(1), 2, Qt::EditRole));
}

// After a project switch the cells of the new list load from position 0: a
// movie frame must repaint them, whatever the old list showed.
TEST_F(BatchModelTest, LoadingCellsRepaintOnMovieFramesAfterClear)
{
    // Eight images fill rows 0 and 1, which leaves row 2 empty.
    add(8);
    for (int i = 0; i < 8; ++i) {
        storage->setImage(storage->item(i).hash, filled(20, 20, Qt::red), QSize(20, 20), QString(), false);
        // Each cell is read once with its thumbnail in place, as a view would do when painting it.
        model.data(model.cellIndex(i), Qt::DecorationRole);
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.updateLoadingViews();
    ASSERT_EQ(changed.count(), 1);  // only the empty row after the last picture
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(2, 0));

    model.clear();
    add(3);
    changed.clear();
    model.updateLoadingViews();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
    // The range covers the whole row: three loading images and the empty cell after them.
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(0, 3));

    // The movie drives it.
    changed.clear();
    model.startMovie();
    // A frame may already have arrived inside startMovie(), and wait() sees only later signals, so
    // the count is looked at first.
    EXPECT_TRUE(changed.count() > 0 || changed.wait(2000));
    model.stopMovie();
    ASSERT_GT(changed.count(), 0);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
}

TEST_F(BatchModelTest, ChangeNotificationsCoverTheRightCells)
{
    add(6);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.updated(5);
    model.updated(40);  // outside the table: nothing
    model.updateAllFromCurrentIndex(model.cellIndex(2));
    ASSERT_EQ(changed.count(), 2);
    // Position 5 in four columns is row 1, column 1.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 1));
    EXPECT_EQ(changed.at(1).at(0).toModelIndex(), model.index(0, 2));
    // The range runs from the given cell to the bottom right corner of the table, including the
    // two cells of row 1 without images.
    EXPECT_EQ(changed.at(1).at(1).toModelIndex(), model.index(1, 3));

    QSignalSpy resized(&model, &BatchModel::wasResized);
    model.resized(2);
    EXPECT_EQ(resized.count(), 1);
}

}  // namespace
