/*
 * Tests the delegate that paints the batch cells and handles clicks on them. A cell is painted
 * alone on a small canvas and judged by exact pixel colours and counts, while clicks are sent as
 * mouse events in view coordinates and judged by the stored state or the singleImageSelected
 * signal. Storage, model and delegate are shared within a test, and the delegate keeps the current
 * cell and progress value between paints. Setting a current cell therefore changes what later
 * paints and clicks do. Every painted cell is also saved as a picture for a look.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <memory>

#include "BatchEnvironment.h"
#include "core/Fonts.h"
#include "core/SharedConstants.h"
#include "pipeline/BatchModel.h"
#include "pipeline/BatchPainterDelegate.h"

namespace {

// A 200 x 200 thumbnail with the padding of 5 on both sides gives the width of 210.
const QSize cellSize(210, 240);
constexpr int padding = 5;
const QColor thumbnailColour(0, 128, 0);

// The cell painted alone at the origin: a 200 x 200 thumbnail lies at
// (5, 10); the progress track spans x 17..192, y 103..110; the state icon
// sits at (186, 216), 14 x 14.
const QRect trackRect(17, 103, 176, 8);
const QRect iconSquare(186, 216, 14, 14);

class BatchPainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ten images with finished thumbnails fill two rows of four and half of the third. The
        // thumbnails have one plain colour, so whatever is painted over them can be counted.
        for (int i = 0; i < 10; ++i) {
            const QString hash = storage->addImage(QString("/photos/IMG_%1.jpg").arg(i));
            QImage thumbnail(200, 200, QImage::Format_ARGB32_Premultiplied);
            thumbnail.fill(thumbnailColour);
            storage->setImage(hash, thumbnail, QSize(6000, 4000), QString(), false);
        }
    }

    QStyleOptionViewItem optionFor(int position, bool selected = false) const
    {
        QStyleOptionViewItem option;
        // Cells are laid out row by row in four columns: position 6 is at column 2, row 1, with
        // its corner at (420, 240).
        option.rect = QRect(QPoint((position % 4) * cellSize.width(), (position / 4) * cellSize.height()), cellSize);
        option.state = QStyle::State_Enabled;
        if (selected) option.state |= QStyle::State_Selected;
        option.font = QApplication::font();
        return option;
    }

    QImage paintCell(int position, bool selected, const QString& name)
    {
        QImage canvas(cellSize, QImage::Format_ARGB32_Premultiplied);
        // Black marks pixels that the delegate left untouched.
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        QStyleOptionViewItem option = optionFor(position, selected);
        // The rectangle moves to the origin of the canvas, while the index passed to paint still
        // names the real position.
        option.rect.moveTopLeft(QPoint(0, 0));
        delegate.paint(&painter, option, model.cellIndex(position));
        // Painting has to end before the canvas is saved and returned.
        painter.end();
        batchtest::savePicture(canvas, name);
        return canvas;
    }

    bool click(QEvent::Type type, int position, const QPoint& inCell)
    {
        const QStyleOptionViewItem option = optionFor(position);
        // The point inside the cell is shifted by the cell's corner, because the event carries
        // view coordinates. The icon's centre (192, 222) in cell 5 becomes (402, 462).
        QMouseEvent event(type, option.rect.topLeft() + inCell, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The result tells whether the delegate consumed the event.
        return delegate.editorEvent(&event, &model, option, model.cellIndex(position));
    }

    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    // The model needs the storage at construction, so the storage is declared first.
    BatchModel model{storage, 4};
    BatchPainterDelegate delegate{cellSize, padding};
};

int pixelsOf(const QImage& image, const QRect& area, const QColor& colour)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence the
    // inclusive bounds.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
}

TEST_F(BatchPainterTest, ProgressBarFillsItsShareOfTheTrackWithASquareEnd)
{
    delegate.setColumnCount(4);
    delegate.setCurrentIndex(model.cellIndex(0));
    delegate.setProgressValue(50);
    const QImage half = paintCell(0, false, "progress-50");
    // A single row through the middle avoids the rounded corners, so the blue pixels there give
    // the exact length of the fill.
    const QRect middleRow(trackRect.left(), trackRect.center().y(), trackRect.width(), 1);
    // Half of the 176 columns is 88, so the fill takes x 17 to 104 and the bare track begins at
    // 105.
    EXPECT_EQ(pixelsOf(half, middleRow, paletteBlue), 88);
    EXPECT_EQ(half.pixelColor(17 + 88, trackRect.center().y()), paletteGray184);
    // The fill's last columns are square: its top-right corner is fully blue,
    // its rounded start is not.
    EXPECT_EQ(half.pixelColor(17 + 87, trackRect.top()), paletteBlue);
    EXPECT_EQ(half.pixelColor(17 + 87, trackRect.bottom()), paletteBlue);
    EXPECT_NE(half.pixelColor(17, trackRect.top()), paletteBlue);
    // The frame around the track.
    EXPECT_EQ(half.pixelColor(100, 102), paletteGray223);

    // A negative value hides the whole bar. The area is widened by 4 on each side to take in the
    // frame, and all 184 * 16 pixels must show the thumbnail.
    delegate.setProgressValue(-1);
    const QImage none = paintCell(0, false, "progress-none");
    EXPECT_EQ(pixelsOf(none, trackRect.adjusted(-4, -4, 4, 4), thumbnailColour), (176 + 8) * (8 + 8));

    // Only on the current cell.
    delegate.setProgressValue(50);
    // Cell 0 is still the current one, so cell 1 shows no bar despite the value of 50.
    const QImage other = paintCell(1, false, "progress-other-cell");
    EXPECT_EQ(pixelsOf(other, middleRow, paletteBlue), 0);
}

TEST_F(BatchPainterTest, CellLayoutAndStateIconFollowTheState)
{
    const QImage cell = paintCell(0, false, "cell-plain");
    // The two points lie in the border of 5 pixels around the cell, and (6, 6) is just inside it,
    // above the thumbnail.
    EXPECT_EQ(cell.pixelColor(2, 2), paletteGray164);
    EXPECT_EQ(cell.pixelColor(207, 237), paletteGray164);
    EXPECT_EQ(cell.pixelColor(6, 6), paletteGray60);
    EXPECT_EQ(cell.pixelColor(5, 10), thumbnailColour);
    // This is the thumbnail's last pixel: 5 + 199 across and 10 + 199 down.
    EXPECT_EQ(cell.pixelColor(204, 209), thumbnailColour);
    EXPECT_EQ(pixelsOf(cell, QRect(5, 10, 200, 200), thumbnailColour), 200 * 200);

    const struct {
        int state;
        const char* icon;
    } cases[] = {{2, ":/toBeProcessed"}, {0, ":/notSelected"}, {3, ":/processed"},
                 {4, ":/failedState"},   {5, ":/failedState"}, {1, nullptr}};
    QImage previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        storage->setState(0, static_cast<ImageState>(c.state));
        // Only the icon's square is cut out, so the comparison does not depend on the rest of the
        // cell.
        const QImage painted = paintCell(0, false, QString("state-%1").arg(c.state)).copy(iconSquare);
        QImage expected(iconSquare.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(paletteGray60);
        // State 1 has no icon, and the square has to stay plain background.
        if (c.icon) {
            // The painter lives only in this block, so it has finished before the picture is
            // compared.
            QPainter painter(&expected);
            painter.drawImage(QRect(QPoint(), iconSquare.size()), QImage(c.icon));
        }
        EXPECT_EQ(painted, expected);
        // States 4 and 5 follow each other and share an icon, so only here may two neighbouring
        // pictures be equal. The first round compares with a null image and passes.
        if (c.state != 5) {
            EXPECT_NE(painted, previous);
        }
        previous = painted;
    }
}

TEST_F(BatchPainterTest, SelectedCaptionSitsOnBlue)
{
    const QRect captionArea(0, 210, 196, 20);
    const QImage plain = paintCell(2, false, "caption-plain");
    const QImage selected = paintCell(2, true, "caption-selected");
    EXPECT_EQ(pixelsOf(plain, captionArea, paletteBlue), 0);
    // Smoothed glyph edges blend with the background, so the text is proven by some pixels of its
    // pure colour and not by a fixed number.
    EXPECT_GT(pixelsOf(plain, captionArea, QColor(Qt::lightGray)), 0);
    EXPECT_GT(pixelsOf(selected, captionArea, paletteBlue), 200);
    EXPECT_GT(pixelsOf(selected, captionArea, QColor(Qt::white)), 0);
    EXPECT_EQ(pixelsOf(selected, captionArea, QColor(Qt::lightGray)), 0);
}

TEST_F(BatchPainterTest, MetadataStripLoadingMovieAndCellsPastTheEnd)
{
    // Only a description is added; the plain cell of the earlier test shows the thumbnail
    // uncovered from y 10 on.
    storage->setDescription(storage->item(0).hash, "1/60 s  |  f2.8  |  ISO 400");
    const QImage strip = paintCell(0, false, "metadata-strip");
    EXPECT_EQ(strip.pixelColor(6, 10), paletteGray60);  // the strip over the thumbnail
    // The strip is as high as one line of the small font, so its area is derived from the font
    // metrics and not fixed in pixels.
    const QRect stripArea(5, 10, 200, QFontMetrics(QFont(fontFamilyClan, smallFontSize())).height());
    const int stripPixels = stripArea.width() * stripArea.height();
    EXPECT_EQ(pixelsOf(strip, stripArea, thumbnailColour), 0);
    EXPECT_GT(stripPixels - pixelsOf(strip, stripArea, paletteGray60), 20);  // the text
    // An area of the same size right below the strip shows the bare thumbnail, so the strip ends
    // after one line.
    EXPECT_EQ(pixelsOf(strip, stripArea.translated(0, stripArea.height()), thumbnailColour), stripPixels);

    // The eleventh image gets position 10 and has no thumbnail yet, so its cell shows the movie.
    storage->addImage("/photos/loading.jpg");
    model.startMovie();
    const QImage loading = paintCell(10, false, "loading-movie");
    model.stopMovie();
    EXPECT_EQ(loading.pixelColor(6, 6), paletteGray60);
    EXPECT_EQ(pixelsOf(loading, QRect(5, 10, 200, 200), thumbnailColour), 0);
    // Some pixel in the middle of the cell has to differ from the background.
    EXPECT_LT(pixelsOf(loading, QRect(80, 90, 50, 50), paletteGray60), 50 * 50);  // a frame

    const QImage past = paintCell(11, false, "past-the-end");
    // Position 11 has a cell but no image. Nothing is painted, not even the border, and all 210 *
    // 240 pixels stay black.
    EXPECT_EQ(pixelsOf(past, past.rect(), Qt::black), cellSize.width() * cellSize.height());
}

TEST_F(BatchPainterTest, LongNamesKeepTheirStartAndAsMuchEndAsFits)
{
    QFont font(fontFamilyClan, smallFontSize());
    const QFontMetrics metrics(font);
    const QString name = "holiday_with_the_whole_family_at_the_lake_in_the_mountains_0042.jpg  24MP";
    const QString shown = BatchPainterDelegate::elidedCaption(name, metrics);
    ASSERT_LT(shown.size(), name.size());
    EXPECT_TRUE(shown.startsWith("hol.."));
    // Five characters are skipped: the three kept from the start and the two dots.
    const QString end = shown.mid(5);
    EXPECT_TRUE(name.endsWith(end));
    // The caption may be up to 160 pixels wide; together with the check below this pins the cut to
    // the longest end that fits.
    EXPECT_LE(metrics.horizontalAdvance(shown), 160);
    // One more character of the end would not fit.
    EXPECT_GT(metrics.horizontalAdvance("hol.." + name.right(end.size() + 1)), 160);

    EXPECT_EQ(BatchPainterDelegate::elidedCaption("IMG_1.jpg", metrics), "IMG_1.jpg");
    // Short but wide texts end the loop.
    EXPECT_EQ(BatchPainterDelegate::elidedCaption("WWWWWW", QFontMetrics(QFont(fontFamilyClan, 80))), "WWWWWW");
}

TEST_F(BatchPainterTest, ClicksOnTheIconCycleTheState)
{
    const QPoint onIcon = iconSquare.center();
    // A failed image goes back to ToBeProcessed with the first click, and further clicks switch
    // between NotSelected and ToBeProcessed.
    storage->setState(5, ProcessingFailed);
    click(QEvent::MouseButtonPress, 5, onIcon);
    EXPECT_EQ(storage->item(5).state, ToBeProcessed);
    click(QEvent::MouseButtonPress, 5, onIcon);
    EXPECT_EQ(storage->item(5).state, NotSelected);
    click(QEvent::MouseButtonPress, 5, onIcon);
    EXPECT_EQ(storage->item(5).state, ToBeProcessed);
    // Off the icon, or processed: nothing.
    click(QEvent::MouseButtonPress, 5, QPoint(100, 100));
    EXPECT_EQ(storage->item(5).state, ToBeProcessed);
    // A processed image keeps its state even when the icon is hit.
    storage->setState(4, Processed);
    click(QEvent::MouseButtonPress, 4, onIcon);
    EXPECT_EQ(storage->item(4).state, Processed);
}

TEST_F(BatchPainterTest, WhileAnImageIsProcessedOnlyEarlierImagesOpen)
{
    QSignalSpy opened(&delegate, &BatchPainterDelegate::singleImageSelected);
    const QPoint centre(100, 100);
    // Without a current cell a double click opens the image, and the signal carries its position.
    click(QEvent::MouseButtonDblClick, 3, centre);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toInt(), 3);
    click(QEvent::MouseButtonDblClick, 6, iconSquare.center());  // the icon does not open
    EXPECT_EQ(opened.count(), 1);

    opened.clear();
    delegate.setColumnCount(4);
    delegate.setCurrentIndex(model.cellIndex(7));
    // Position 3 comes before the current 7 and opens, while 9 comes after it and does not.
    click(QEvent::MouseButtonDblClick, 3, centre);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toInt(), 3);
    click(QEvent::MouseButtonDblClick, 9, centre);
    EXPECT_EQ(opened.count(), 1);

    // Any click on the image being processed is consumed.
    storage->setState(7, ToBeProcessed);
    // Both clicks report true, which marks them as handled, yet the state is unchanged and nothing
    // opens.
    EXPECT_TRUE(click(QEvent::MouseButtonPress, 7, iconSquare.center()));
    EXPECT_TRUE(click(QEvent::MouseButtonDblClick, 7, centre));
    EXPECT_EQ(storage->item(7).state, ToBeProcessed);
    EXPECT_EQ(opened.count(), 1);
    // While a cell is current, icons of other cells do not change states.
    click(QEvent::MouseButtonPress, 2, iconSquare.center());
    EXPECT_EQ(storage->item(2).state, ToBeProcessed);

    // With the current cell cleared the same click on the icon works again and moves image 7 to
    // NotSelected.
    delegate.clearCurrentIndex();
    click(QEvent::MouseButtonPress, 7, iconSquare.center());
    EXPECT_EQ(storage->item(7).state, NotSelected);
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), cellSize);
}

}  // namespace
