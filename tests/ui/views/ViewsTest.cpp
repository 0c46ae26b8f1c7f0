// The single, split and compare views over a real ImageModel: sizes, the
// marker clicks, the wheel, the hand drag, the progress bar, the loading
// animation and screenshots.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "ViewScene.h"
#include "support/UiHarness.h"
#include "ui/CompareView.h"
#include "ui/IView.h"
#include "ui/ImageWidget.h"
#include "ui/ProgressBarWidget.h"
#include "ui/ScrollHandDragView.h"
#include "ui/SingleView.h"
#include "ui/SplitView.h"

using namespace viewtest;

namespace {

// Sends mouse and wheel events to the views and checks the outcome in three places: the model's
// state, the widgets' sizes and the pixels of a grab. A change of scale or selection travels from
// the model to the views through the connections made by Scene::wire, and a drag travels the other
// way, from a widget into the model and from there to the scroll bars. The fixtures wire, resize
// and show the view before they load pictures and set a scale, then run the event loop once so
// that the sizes have settled before a test reads them. The typed fixtures run the same test body
// once for each view type.
QString ratioSuffix(QWidget* widget)
{
    // Only a ratio of exactly 2 gets a suffix; a run at 1.5 would use the same screenshot names as
    // one at 1.
    return widget->devicePixelRatioF() == 2 ? "-ratio2" : "";
}

// Gives the typed tests a screenshot name for each view, so that their pictures do not overwrite
// one another. The last branch takes whatever type is left, so a fourth view would need a branch
// of its own.
template <typename View>
QString viewName()
{
    if constexpr (std::is_same_v<View, SingleView>)
        return "SingleView";
    else if constexpr (std::is_same_v<View, SplitView>)
        return "SplitView";
    else
        return "CompareView";
}

TEST(SingleViewTest, FitCentresASmallImageAndNeverEnlargesBeyondFour)
{
    Scene scene;
    SingleView view;
    scene.wire(view);
    view.resize(400, 300);
    view.show();
    scene.load({50, 40});
    scene.model->clearScale();
    Grab first(&view);  // the first paint fits and stores the scale
    // 400 / 50 is 8 and 300 / 40 is 7.5; both exceed the cap, so the fit stops at 4.
    EXPECT_DOUBLE_EQ(scene.model->scale(), 4.0);
    EXPECT_EQ(view.imageWidget()->size(), QSize(400, 300));
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());

    // At 4.0 the 200 x 160 picture sits at (100, 68): offsets 25 and trunc(17.5) image pixels.
    const Grab grab(&view);
    // The picture covers x 100 to 299 and y 68 to 227. The four probes lie one pixel inside its
    // edges and the margin probes two pixels outside, which leaves room for rounding at the edge
    // itself.
    EXPECT_TRUE(isBluish(grab.at(101, 150)));
    EXPECT_TRUE(isBluish(grab.at(298, 150)));
    EXPECT_TRUE(isBluish(grab.at(200, 69)));
    EXPECT_TRUE(isBluish(grab.at(200, 226)));
    for (QPoint margin : {QPoint(98, 150), QPoint(301, 150), QPoint(200, 66), QPoint(200, 229)})
        EXPECT_FALSE(isBluish(grab.at(margin.x(), margin.y()))) << margin.x() << "," << margin.y();
    EXPECT_TRUE(uitest::screenshot(&view, "SingleView-fit-small" + ratioSuffix(&view)));

    // A larger image makes the widget exactly the scaled size, with scroll bars.
    scene.load({1000, 801});
    scene.model->setScale(0.5);
    QApplication::processEvents();
    // 801 * 0.5 is 400.5, cut to 400. Both sides now exceed the 400 x 300 view, so the widget
    // takes its size from the image and no longer from the view.
    EXPECT_EQ(view.imageWidget()->size(), QSize(500, 400));
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
}

TEST(PairViewTest, AllThreeViewsAreFoundAsIView)
{
    SingleView single;
    SplitView split;
    CompareView compare;
    // The views are held as plain QObject pointers, so the cast has to find the interface through
    // Qt's meta-object data; it succeeds only for a class that declares IView among its
    // Q_INTERFACES.
    for (QObject* view : std::initializer_list<QObject*>{&single, &split, &compare}) {
        IView* asView = qobject_cast<IView*>(view);
        ASSERT_NE(asView, nullptr);
        asView->setHotSpot({3, 4});
        EXPECT_EQ(asView->hotSpot(), QPoint(3, 4));
    }
    // Setting the marker through the pair view's interface must reach its halves as well.
    EXPECT_EQ(split.rightWidget()->hotSpot(), QPoint(3, 4));
    EXPECT_EQ(qobject_cast<IView*>(static_cast<QObject*>(single.imageWidget())), nullptr);
}

TEST(PairViewTest, WidgetWidthsWithoutImage)
{
    Scene scene;
    SplitView split;
    CompareView compare;
    split.setImageModel(scene.model);
    compare.setImageModel(scene.model);
    split.resize(801, 300);
    compare.resize(801, 300);
    // These views are neither shown nor wired to the model's signals, so the layout is asked for
    // by hand.
    split.updateView();
    compare.updateView();
    // Around the 2-pixel divider the split halves use the whole width, 400 + 2 + 399 = 801. The
    // compare halves stay equal, 399 + 2 + 399 = 800, and leave one pixel over.
    EXPECT_EQ(split.leftWidget()->width(), 400);
    EXPECT_EQ(split.rightWidget()->width(), 399);
    EXPECT_EQ(compare.leftWidget()->width(), 399);
    EXPECT_EQ(compare.rightWidget()->width(), 399);
}

// 20 x 10 at 400 % in 200 x 100: offsets (15, 7), the picture on screen from (60, 28) to (140, 68).
class MarkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.wire(view);
        view.resize(200, 100);
        view.show();
        scene.load({20, 10});
        scene.model->setScale(4.0);
        QApplication::processEvents();
        // The hand-worked coordinates in these tests hold only if the widget has exactly this
        // size. A fatal failure in SetUp keeps the test body from running on wrong positions.
        ASSERT_EQ(view.imageWidget()->size(), QSize(200, 100));
    }
    void altClick(QPoint at) { QTest::mouseClick(view.imageWidget(), Qt::LeftButton, Qt::AltModifier, at); }

    Scene scene;
    SingleView view;
};

TEST_F(MarkerTest, AltClickSetsThePixelUnderThePointerAndRepaints)
{
    // Taken before the click, to show that the marker's colour is not already at that spot.
    const Grab before(&view);
    QSignalSpy changed(&view, &SingleView::hotSpotChanged);
    QTest::mousePress(view.imageWidget(), Qt::LeftButton, Qt::AltModifier, {100, 44});
    // Column 100 / 4 - 15 = 10, row 44 / 4 - 7 = 4. The press already moves the marker; the signal
    // waits for the release.
    EXPECT_EQ(view.hotSpot(), QPoint(10, 4));
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseRelease(view.imageWidget(), Qt::LeftButton, Qt::AltModifier, {100, 44});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toPoint(), QPoint(10, 4));
    // Drawn centred on the pixel's corner, (100, 44) on screen.
    const Grab after(&view);
    EXPECT_FALSE(before.near(100, 44, 1, isMarker));
    EXPECT_TRUE(after.near(100, 44, 1, isMarker));

    // Every screen point of the last column's pixel is that pixel.
    for (int x = 136; x <= 139; ++x) {
        // Put back to another pixel before each click, so that a click without effect cannot pass
        // on the result of the one before. For x, 136 / 4 - 15 = 19 and 139 / 4 - 15 = 19.75, both
        // column 19.
        view.setHotSpot({1, 1});
        altClick({x, 40});
        EXPECT_EQ(view.hotSpot(), QPoint(19, 3)) << x;
    }
    for (int y = 64; y <= 67; ++y) {
        view.setHotSpot({1, 1});
        altClick({60, y});
        EXPECT_EQ(view.hotSpot(), QPoint(0, 9)) << y;
    }
}

TEST_F(MarkerTest, ClicksOutsideThePictureChangeNothing)
{
    view.setHotSpot({5, 5});
    // One screen pixel past the right or bottom edge, and the grey margin on each side.
    for (QPoint outside :
         {QPoint(140, 40), QPoint(100, 68), QPoint(59, 40), QPoint(100, 27), QPoint(10, 10), QPoint(190, 90)}) {
        // Column 140 / 4 - 15 = 20 is one past the last, 19. On the left, 59 / 4 - 15 = -0.25 has
        // to count as outside; cutting it toward zero would wrongly give column 0. The same holds
        // for y 27, with 27 / 4 - 7 = -0.25.
        altClick(outside);
        EXPECT_EQ(view.hotSpot(), QPoint(5, 5)) << outside.x() << "," << outside.y();
    }
}

TEST_F(MarkerTest, CtrlClickClearsAndTheOriginIsNeverDrawn)
{
    view.setHotSpot({5, 5});
    // The click lands in the grey margin, so clearing does not depend on hitting the picture.
    // Pixel (0, 0) doubles as the value for no marker.
    QTest::mouseClick(view.imageWidget(), Qt::LeftButton, Qt::ControlModifier, {190, 90});
    EXPECT_EQ(view.hotSpot(), QPoint(0, 0));

    // Pixel (1, 0) shows its marker at (64, 28); pixel (0, 0) at (60, 28) shows none.
    view.setHotSpot({1, 0});
    EXPECT_TRUE(Grab(&view).near(64, 28, 1, isMarker));
    view.setHotSpot({0, 0});
    // The search is wider here, radius 3 instead of 1, so that a marker drawn slightly off its
    // place would be noticed too.
    EXPECT_FALSE(Grab(&view).near(60, 28, 3, isMarker));
}

template <typename View>
class PairMarkerTest : public ::testing::Test {
protected:
    // 300 x 200 at 100 % in 801 x 300.
    void SetUp() override
    {
        scene.wire(view);
        view.resize(801, 300);
        view.show();
        scene.load({300, 200});
        scene.model->setScale(1.0);
        QApplication::processEvents();
    }
    Scene scene;
    View view;
};
using PairViews = ::testing::Types<SplitView, CompareView>;
TYPED_TEST_SUITE(PairMarkerTest, PairViews);

TYPED_TEST(PairMarkerTest, AMarkerSetInEitherHalfReachesBothAndIsEmittedOnceOnRelease)
{
    // The fixture is a template base class, so its members are found only through this->.
    auto& view = this->view;
    for (ImageWidget* clicked : {view.rightWidget(), view.leftWidget()}) {
        ImageWidget* other = clicked == view.leftWidget() ? view.rightWidget() : view.leftWidget();
        // A known starting pixel for each half, so that the check after the press shows that this
        // click moved the marker.
        view.setHotSpot({1, 1});
        const double scale = 1.0;
        // Some pixel of the picture within the clicked widget.
        const QPoint at = clicked == view.leftWidget() ? QPoint(clicked->width() - 40, 80) : QPoint(40, 80);
        QSignalSpy changed(&view, &TypeParam::hotSpotChanged);
        QTest::mousePress(clicked, Qt::LeftButton, Qt::AltModifier, at);
        EXPECT_EQ(changed.count(), 0);
        // Read from the clicked half while the button is still down; after the release the signal,
        // the other half and the view must all carry this same pixel.
        const QPoint marker = clicked->hotSpot();
        EXPECT_NE(marker, QPoint(1, 1));
        QTest::mouseRelease(clicked, Qt::LeftButton, Qt::AltModifier, at);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toPoint(), marker);
        EXPECT_EQ(other->hotSpot(), marker);
        EXPECT_EQ(view.hotSpot(), marker);
        EXPECT_TRUE(Grab(clicked).near(at.x(), at.y(), 1, isMarker));
        // The other half draws it at the same image pixel wherever that pixel is shown.
        const int otherX = other->imageOffsetX(scale);
        // Each split half shows only its own part of the picture, so the marked column need not be
        // visible in the other half. Compare halves each show the whole picture; at 100 % the
        // screen x is the column plus that half's offset, and y is the same in both.
        if (std::is_same_v<TypeParam, CompareView>) {
            const QPoint there(marker.x() + otherX, at.y());
            EXPECT_TRUE(Grab(other).near(there.x(), there.y(), 1, isMarker));
        }
    }
}

// Loading is a separate call and not part of SetUp, because the loading animation's test needs the
// view without pictures.
template <typename View>
class AllViewsTest : public ::testing::Test {
protected:
    // 1000 x 800 at 100 % in 400 x 300.
    void load()
    {
        scene.wire(view);
        view.resize(400, 300);
        view.show();
        scene.load({1000, 800});
        scene.model->setScale(1.0);
        QApplication::processEvents();
    }
    ImageWidget* widget()
    {
        // With if constexpr the branch not taken is discarded for that view type, so a view needs
        // only the accessors its own branch calls. For pair views the left half stands for the
        // view.
        if constexpr (std::is_same_v<View, SingleView>)
            return view.imageWidget();
        else
            return view.leftWidget();
    }
    ScrollHandDragView* area()
    {
        // SingleView is itself the scroll area, whereas a pair view holds one for each half.
        if constexpr (std::is_same_v<View, SingleView>)
            return &view;
        else
            return view.leftArea();
    }
    Scene scene;
    View view;
};
using AllViews = ::testing::Types<SingleView, SplitView, CompareView>;
TYPED_TEST_SUITE(AllViewsTest, AllViews);

TYPED_TEST(AllViewsTest, TheWheelDoesNothing)
{
    this->load();
    const QRect selection = this->scene.model->selectionRectangle();
    const int h = this->area()->horizontalScrollBar()->value(), v = this->area()->verticalScrollBar()->value();
    // There must be room to scroll down, or an unmoved scroll bar would say nothing.
    ASSERT_GT(this->area()->verticalScrollBar()->maximum(), v);
    // Sent where a wheel over the picture arrives: the scroll area's viewport (a sent wheel event
    // does not travel up from the image widget).
    std::vector<ScrollHandDragView*> areas{this->area()};
    if constexpr (!std::is_same_v<TypeParam, SingleView>) areas.push_back(this->view.rightArea());
    for (ScrollHandDragView* area : areas)
        for (QPoint delta : {QPoint(0, -120), QPoint(0, 120), QPoint(-120, 0)})
            for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ControlModifier}) {
                // The pixel delta stays empty and the movement is given as an angle delta, where
                // 120 is one notch of an ordinary wheel. Control is included because wheel zooming
                // is commonly bound to it; the scale is checked below.
                QWheelEvent wheel(QPointF(50, 50), area->viewport()->mapToGlobal(QPoint(50, 50)), QPoint(), delta,
                                  Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
                QApplication::sendEvent(area->viewport(), &wheel);
            }
    EXPECT_EQ(this->area()->horizontalScrollBar()->value(), h);
    EXPECT_EQ(this->area()->verticalScrollBar()->value(), v);
    EXPECT_EQ(this->scene.model->selectionRectangle(), selection);
    EXPECT_DOUBLE_EQ(this->scene.model->scale(), 1.0);
}

TYPED_TEST(AllViewsTest, DraggingMovesTheSelectionAndStopsAtTheEdge)
{
    this->load();
    ImageModel& model = *this->scene.model;
    const QRect start = model.selectionRectangle();
    const int h = this->area()->horizontalScrollBar()->value();
    // At 100 % one scroll bar step is one image pixel, so bar values and selection coordinates can
    // be compared directly.
    ASSERT_EQ(h, start.left());
    QSignalSpy preview(&model, &ImageModel::previewChanged);
    QWidget* widget = this->widget();
    const QPoint from(widget->width() / 2, 100);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    dragTo(widget, from + QPoint(-30, -20));
    // The hand pulls the picture along, so the selection moves against the pointer: 30 left and 20
    // up shift it by (30, 20).
    EXPECT_EQ(model.selectionRectangle(), start.translated(30, 20));
    EXPECT_EQ(model.selectionRectangle().size(), start.size());
    ASSERT_GE(preview.count(), 1);
    EXPECT_FALSE(preview.last().at(0).toBool());
    // The scroll bars follow the model, both halves together.
    EXPECT_EQ(this->area()->horizontalScrollBar()->value(), start.left() + 30);
    if constexpr (!std::is_same_v<TypeParam, SingleView>) {
        EXPECT_EQ(this->view.rightArea()->horizontalScrollBar()->value(), start.left() + 30);
        EXPECT_EQ(this->view.rightArea()->verticalScrollBar()->value(), start.top() + 20);
    }
    // Far past the image's corner: the selection stops at the last column and row.
    dragTo(widget, from + QPoint(-5000, -5000));
    // The selection is moved back inside the 1000 x 800 image and not cropped, which is why its
    // size is compared as well.
    EXPECT_EQ(model.selectionRectangle().right(), 999);
    EXPECT_EQ(model.selectionRectangle().bottom(), 799);
    EXPECT_EQ(model.selectionRectangle().size(), start.size());
    dragTo(widget, from + QPoint(5000, 5000));
    EXPECT_EQ(model.selectionRectangle().topLeft(), QPoint(0, 0));
    // Without the left button alone, a move does nothing.
    const QRect atCorner = model.selectionRectangle();
    dragTo(widget, from + QPoint(-100, 0), Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(model.selectionRectangle(), atCorner);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from);
}

TYPED_TEST(AllViewsTest, WhileProgressIsActiveDraggingDoesNothingButAltClickWorks)
{
    this->load();
    ImageModel& model = *this->scene.model;
    model.setProgressValue(40);
    // Scene::wire does not connect the progress signals, so each change of progress has to be
    // passed on by hand.
    this->view.updateProgressBarValue();
    const QRect start = model.selectionRectangle();
    QWidget* widget = this->widget();
    const QPoint from(widget->width() / 2, 100);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    dragTo(widget, from + QPoint(-30, -20));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(model.selectionRectangle(), start);
    // Pixel (0, 0) means no marker, so any other value afterwards shows that the click was taken.
    this->view.setHotSpot({0, 0});
    QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, from);
    EXPECT_NE(this->view.hotSpot(), QPoint(0, 0));
}

TYPED_TEST(AllViewsTest, TheProgressBarIsCentredAndHiddenAtMinusOne)
{
    this->load();
    ImageModel& model = *this->scene.model;
    ProgressBarWidget* bar = this->view.progressBar();
    this->view.updateProgressBarValue();
    EXPECT_FALSE(bar->isVisible());
    model.setProgressValue(50);
    this->view.updateProgressBarValue();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->currentValue(), 50);
    // The bar is centred in the whole view, in pair views too, and not within one half: (100, 140)
    // for its 200 x 20 pixels.
    EXPECT_EQ(bar->pos(), QPoint((400 - 200) / 2, (300 - 20) / 2));
    // The scroll bars' update shows it too.
    model.setProgressValue(70);
    this->view.updateScrollBarsValue();
    EXPECT_EQ(bar->currentValue(), 70);
    model.resetProgress();
    this->view.updateProgressBarValue();
    EXPECT_FALSE(bar->isVisible());
}

TYPED_TEST(AllViewsTest, WithoutImageTheAnimationShowsUnlessFailedOrNotWaiting)
{
    Scene& scene = this->scene;
    scene.wire(this->view);
    this->view.resize(400, 300);
    this->view.show();
    this->view.updateView();
    QApplication::processEvents();
    // The animation's frame sits in the middle of the widget (or of half the view in a pair view).
    ImageWidget* widget = this->widget();
    const QSize area = std::is_same_v<TypeParam, SingleView> ? QSize(400, 300) : QSize(200, 300);
    // Makes a new grab at each call, so it sees the state set just before it. A single pixel
    // unlike the top left one is enough to answer false.
    auto oneColour = [&] {
        const QImage image = widget->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0)) return false;
        return true;
    };
    const Grab waiting(widget);
    EXPECT_NE(waiting.at(area.width() / 2, area.height() / 2), waiting.at(2, 2));
    EXPECT_TRUE(uitest::screenshot(widget, viewName<TypeParam>() + "-loading" + ratioSuffix(widget)));

    scene.storage->setState(scene.hash, LoadingFailed);
    EXPECT_TRUE(oneColour());
    scene.storage->setState(scene.hash, ProcessingFailed);
    EXPECT_TRUE(oneColour());
    // Leaving the failed states must bring the animation back. The next step clears the waiting
    // flag while this state remains, so the flag alone is enough to hide it.
    scene.storage->setState(scene.hash, ToBeProcessed);
    EXPECT_FALSE(oneColour());
    widget->setWaitingForImage(false);
    EXPECT_TRUE(oneColour());
}

// Each column's index in green: which image column a screen column shows.
QImage columnCoded(QSize size, int red, int blue)
{
    QImage image(size, QImage::Format_RGB32);
    // A colour channel holds 256 values, so columns can be told apart only up to that width; the
    // picture used here is 200 wide.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(red, x, blue));
    return image;
}

TEST(PairViewTest, TheSplitHalvesContinueOnePicture)
{
    // 200 x 100 at 100 % in 401 px: widgets 200 and 199; the left draws from x 101, the right
    // from column (0 + 199) / 2 + 1 = 100. Column 99 lies under the divider.
    Scene scene;
    SplitView split;
    scene.wire(split);
    split.resize(401, 200);
    split.show();
    scene.model->setOriginalImage(columnCoded({200, 100}, 200, 0));
    scene.model->setProcessedImage(columnCoded({200, 100}, 0, 200));
    scene.model->setScale(1.0);
    QApplication::processEvents();
    ASSERT_EQ(split.leftWidget()->width(), 200);
    const Grab left(split.leftWidget()), right(split.rightWidget());
    EXPECT_FALSE(isReddish(left.at(99, 100)));
    EXPECT_EQ(left.at(101, 100), QColor(200, 0, 0));
    // 199 - 101 = 98 is the last column the left half shows. The right half goes on with 100, so
    // just the one column under the divider is skipped.
    EXPECT_EQ(left.at(199, 100).green(), 98);
    EXPECT_EQ(left.at(199, 100).red(), 200);
    EXPECT_EQ(right.at(0, 100).green(), 100);
    EXPECT_EQ(right.at(0, 100).blue(), 200);
    // 100 + 98 = 198. The last column, 199, falls on x 99, so x 101 is already background.
    EXPECT_EQ(right.at(98, 100).green(), 198);
    EXPECT_FALSE(isBluish(right.at(101, 100)));
}

TEST(ViewScreenshotsTest, SingleSplitAndCompareShowTheirPictures)
{
    Scene scene;
    scene.load({600, 400});
    SingleView single;
    SplitView split;
    CompareView compare;
    scene.wire(single);
    scene.wire(split);
    scene.wire(compare);
    for (QWidget* view : std::initializer_list<QWidget*>{&single, &split, &compare}) {
        view->resize(801, 400);
        view->show();
    }
    // All three views share one model, so this single call scales them together, to 300 x 200
    // each.
    scene.model->setScale(0.5);
    QApplication::processEvents();

    const Grab one(&single);
    EXPECT_TRUE(isBluish(one.at(400, 200)));
    EXPECT_TRUE(uitest::screenshot(&single, "SingleView" + ratioSuffix(&single)));

    // The split picture: original left of the divider, result right of it.
    const Grab two(&split);
    // The probes lie about ten pixels to either side of the divider, which runs near x 400.
    EXPECT_TRUE(isReddish(two.at(390, 200)));
    EXPECT_TRUE(isBluish(two.at(410, 200)));
    EXPECT_TRUE(uitest::screenshot(&split, "SplitView" + ratioSuffix(&split)));

    // Each half a whole picture, meeting at the divider.
    const Grab three(&compare);
    EXPECT_TRUE(isReddish(three.at(300, 200)));
    EXPECT_TRUE(isBluish(three.at(500, 200)));
    // Close to the divider both pictures must still be there: the left one is aligned to its right
    // edge and the right one to its left edge, so no margin lies between them.
    EXPECT_TRUE(isReddish(three.at(397, 200)));
    EXPECT_TRUE(isBluish(three.at(403, 200)));
    EXPECT_TRUE(uitest::screenshot(&compare, "CompareView" + ratioSuffix(&compare)));
}

}  // namespace
