/*
 * Tests how a SelectionHandler follows the selection of a table view and translates between cells
 * and image hashes, and how a BatchProcessingErrorsModel presents its rows. The handler tests
 * change the view's selection model, whose signal makes the handler update, and then compare the
 * handler's hashes with the cells. Images sit row by row in four columns, so a change of the
 * column count moves them to other cells while their hashes stay the same.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <algorithm>
#include <memory>

#include "BatchEnvironment.h"
#include "pipeline/BatchModel.h"
#include "pipeline/BatchProcessingErrorsModel.h"
#include "pipeline/SelectionHandler.h"

namespace {

// Ten images in batch mode, laid out in four columns: position 5 is row 1, column 1.
class SelectionHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage->setSingleMode(false);
        for (int i = 0; i < 10; ++i) hashes << storage->addImage(QString("/photos/IMG_%1.jpg").arg(i));
        // The view creates its selection model when it gets a model, so this has to come before
        // the handler receives that selection model and before the connection below.
        view.setModel(&model);
        handler.setSelectionModel(view.selectionModel());
        QObject::connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, &handler,
                         &SelectionHandler::updateSelection);
    }
    // Adds one cell to the selection by default; pass Deselect to remove it.
    void select(int position, QItemSelectionModel::SelectionFlags how = QItemSelectionModel::Select)
    {
        view.selectionModel()->select(model.cellIndex(position), how);
    }
    QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    QStringList hashes;
    BatchModel model{storage, 4};
    QTableView view;
    SelectionHandler handler{storage};
};

TEST_F(SelectionHandlerTest, TellsHowManyImagesAreSelected)
{
    // The first selection reports one image, and the next two report several. After 1 and 6 are
    // dropped, a single image is left again, hence the second report of one. An empty selection
    // gives index -1.
    QSignalSpy one(&handler, &SelectionHandler::oneImageSelected);
    QSignalSpy none(&handler, &SelectionHandler::noImagesSelected);
    QSignalSpy many(&handler, &SelectionHandler::multipleImagesSelected);
    select(1);
    select(5);
    select(6);
    EXPECT_EQ(many.count(), 2);
    EXPECT_EQ(one.count(), 1);
    select(1, QItemSelectionModel::Deselect);
    select(6, QItemSelectionModel::Deselect);
    EXPECT_EQ(one.count(), 2);
    EXPECT_EQ(handler.selectedHashes(), QStringList{hashes[5]});
    EXPECT_EQ(handler.selectedIndex(), 5);
    view.selectionModel()->clearSelection();
    EXPECT_EQ(none.count(), 1);
    EXPECT_EQ(handler.selectedHashes(), QStringList());
    EXPECT_EQ(handler.selectedIndex(), -1);
}

TEST_F(SelectionHandlerTest, HashesComeInTheSelectionModelsOrder)
{
    select(9);
    select(2);
    select(4);
    // The expected list is read from the selection model, because its order need not be that of
    // the select calls. The sorted comparison then makes sure that the right three images are in
    // it, since two equally wrong lists would also match.
    QStringList expected;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes())
        expected << hashes[index.row() * 4 + index.column()];
    EXPECT_EQ(handler.selectedHashes(), expected);
    EXPECT_EQ(sorted(expected), sorted({hashes[9], hashes[2], hashes[4]}));
}

TEST_F(SelectionHandlerTest, AReflowKeepsTheSameImagesSelected)
{
    select(1);
    select(5);
    select(6);
    // With three columns, position 1 stays at (0,1), 5 moves from (1,1) to (1,2) and 6 from (1,2)
    // to (2,0). The change empties the view's selection, so what comes back must be remembered by
    // the handler.
    model.resized(3);
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
    handler.reApplySelection();
    EXPECT_EQ(sorted(handler.selectedHashes()), sorted({hashes[1], hashes[5], hashes[6]}));
    for (const QModelIndex& cell : {model.index(0, 1), model.index(1, 2), model.index(2, 0)})
        EXPECT_TRUE(view.selectionModel()->isSelected(cell)) << cell.row() << "," << cell.column();

    // No columns at all still selects the same images, one per row.
    model.resized(0);
    handler.reApplySelection();
    EXPECT_EQ(sorted(handler.selectedHashes()), sorted({hashes[1], hashes[5], hashes[6]}));
    // With one image per row, position 5 is row 5, column 0.
    EXPECT_TRUE(view.selectionModel()->isSelected(model.index(5, 0)));
}

TEST_F(SelectionHandlerTest, NewImagesJoinAndProcessedOnesLeave)
{
    QSignalSpy many(&handler, &SelectionHandler::multipleImagesSelected);
    // An unknown hash is skipped without spoiling the rest of the list. A list of unknown hashes
    // alone, as below, selects nothing.
    handler.appendToSelection({hashes[3], "not-in-the-list", hashes[8]});
    EXPECT_EQ(sorted(handler.selectedHashes()), sorted({hashes[3], hashes[8]}));
    EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 2);
    EXPECT_EQ(many.count(), 1);

    handler.deselectItem(hashes[3]);
    EXPECT_EQ(handler.selectedHashes(), QStringList{hashes[8]});
    EXPECT_FALSE(view.selectionModel()->isSelected(model.cellIndex(3)));

    view.selectionModel()->clearSelection();
    handler.appendToSelection({"not-in-the-list"});
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(handler.selectedHashes(), QStringList());
}

// Covers the handler before it has a selection model. An update still reports that nothing is
// selected, and the last three calls carry no expectation: they only have to return.
TEST(SelectionHandlerAlone, WithoutASelectionModelNothingIsSelected)
{
    auto storage = std::make_shared<ImageDataStorage>();
    storage->addImage("/photos/a.jpg");
    SelectionHandler handler(storage);
    QSignalSpy none(&handler, &SelectionHandler::noImagesSelected);
    handler.updateSelection();
    EXPECT_EQ(none.count(), 1);
    EXPECT_EQ(handler.selectedHashes(), QStringList());
    EXPECT_EQ(handler.selectedIndex(), -1);
    handler.appendToSelection(storage->hashes());
    handler.reApplySelection();
    handler.deselectItem(storage->hashes().first());
}

TEST(BatchProcessingErrorsModelTest, RowsToolTipsHeadersAndBounds)
{
    batchtest::takeModelTesterFailures();
    BatchProcessingErrorsModel errors;
    // In Warning mode the tester logs a broken model rule and carries on, so its findings count
    // only through the check at the end of the test. The result of the first take is dropped, so
    // only later failures matter here.
    QAbstractItemModelTester tester(&errors, QAbstractItemModelTester::FailureReportingMode::Warning);
    errors.setImageCount(10);
    EXPECT_TRUE(errors.isEmpty());
    errors.addError("IMG_1.jpg", "IMG_1.jpg", "Out of memory");
    errors.addError("IMG_7.jpg", "IMG_7.jpg", "Cancelled");
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.errorCount(), 2);
    EXPECT_EQ(errors.rowCount(), 2);
    EXPECT_EQ(errors.columnCount(), 2);
    EXPECT_EQ(errors.data(errors.index(1, 0)).toString(), "IMG_7.jpg");
    EXPECT_EQ(errors.data(errors.index(1, 1)).toString(), "Cancelled");
    EXPECT_EQ(errors.data(errors.index(0, 0), Qt::ToolTipRole).toString(), "IMG_1.jpg");
    // Only the name column has a tooltip; the error column returns an invalid value.
    EXPECT_FALSE(errors.data(errors.index(0, 1), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(errors.data(errors.index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(errors.headerData(0, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(errors.headerData(1, Qt::Horizontal).toString(), "ERROR");
    EXPECT_FALSE(errors.headerData(2, Qt::Horizontal).isValid());
    EXPECT_FALSE(errors.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(errors.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    const struct {
        int row, column;
        bool valid;
    } indexes[] = {{1, 1, true}, {2, 0, false}, {0, 2, false}, {-1, 0, false}, {0, -1, false}};
    for (const auto& c : indexes)
        EXPECT_EQ(errors.index(c.row, c.column).isValid(), c.valid) << c.row << "," << c.column;
    // The model is a flat table: an index below a valid parent is invalid, and a cell has no rows
    // of its own.
    EXPECT_FALSE(errors.index(0, 0, errors.index(0, 0)).isValid());
    EXPECT_EQ(errors.rowCount(errors.index(0, 0)), 0);

    errors.clear();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(errors.rowCount(), 0);
    // Clearing removes the errors but keeps the number of images.
    EXPECT_EQ(errors.imageCount(), 10);
    const QStringList failures = batchtest::takeModelTesterFailures();
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

}  // namespace
