/*
 * Computes the sizes, offsets and rectangles for drawing pictures, loupe and progress bar, and
 * turns clicks back into image pixels. The functions keep no state between calls, so callers must
 * pass matching values: the offsets and source column used for painting must also go to
 * markerPixel and markerScreenPoint. Most scale-dependent functions treat a scale of zero or less
 * as nothing to show and return a neutral result before dividing.
 */
#include "ui/ViewGeometry.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace viewgeometry {

namespace {

int trunc(double value)
{
    return static_cast<int>(std::trunc(value));
}

// Nearest integer, halves upward.
int roundUp(double value)
{
    return static_cast<int>(std::floor(value + 0.5));
}

}  // namespace

// The tighter direction wins. An 800x600 widget and a 1600x900 image give 0.5 by width; in a split
// view the width factor doubles to 1.0, so the height decides with 0.667.
double fitScale(QSize widget, QSize image, int viewKind)
{
    if (image.width() <= 0 || image.height() <= 0) return 0;
    double fx = static_cast<double>(widget.width()) / image.width();
    // Each of the split view's widgets shows about half of the picture.
    if (viewKind == SplitKind) fx *= 2;
    const double fy = static_cast<double>(widget.height()) / image.height();
    return std::min(std::min(fx, fy), largestFitScale);
}

// Split example: viewport 1000, left widget 499, image 400 at scale 1 gives (1001 - 400) / 2, cut
// to 300. In a compare view the left picture is pushed against its right edge instead. The right
// widgets of both views start at 0.
int imageOffsetX(int viewKind, int alignment, int widgetWidth, int viewportWidth, int imageWidth, double scale)
{
    if (scale <= 0) return 0;
    int x = 0;
    if (viewKind == SingleKind)
        x = trunc((widgetWidth / scale - imageWidth) * 0.5);
    else if (viewKind == SplitKind && alignment == rightAligned)
        // Centred as if the left widget were the whole view.
        x = trunc(((viewportWidth / 2 + widgetWidth + 2) / scale - imageWidth) * 0.5);
    else if (viewKind == CompareKind && alignment == rightAligned)
        x = trunc(widgetWidth / scale - imageWidth);
    return std::max(x, 0);
}

int imageOffsetY(int widgetHeight, int imageHeight, double scale)
{
    if (scale <= 0) return 0;
    return std::max(trunc((widgetHeight / scale - imageHeight) * 0.5), 0);
}

int sourceColumn(int viewKind, int alignment, int widgetWidth, int viewportWidth, int imageWidth, double scale,
                 const QRect& selection)
{
    if (viewKind != SplitKind || alignment == rightAligned || scale <= 0) return 0;
    // The picture is narrower than the whole split view, so the right widget starts just past the
    // middle of the selection: columns 0 to 399 give 200. Otherwise half the viewport is converted
    // to image pixels: 1000 at scale 2 gives 251.
    if (viewportWidth / 2 + widgetWidth + 2 > imageWidth * scale) return (selection.left() + selection.right()) / 2 + 1;
    return trunc(viewportWidth / scale * 0.5 + 1.0);
}

QRect visibleSelection(int viewKind, QSize viewport, QSize image, double scale, const QRect& current)
{
    if (scale <= 0) return current;
    auto span = [](double visible, int size, int first, int last, int& from, int& to) {
        if (size > visible) {
            const int centre = (first + last) / 2;
            const double half = visible * 0.5;
            // Both ends are inclusive, hence the + 1: 100 visible pixels around centre 199 run
            // from 150 to 249.
            from = trunc(centre - half + 1);
            to = trunc(centre + half);
        } else {
            from = 0;
            to = size - 1;
        }
    };
    double visibleWidth = viewport.width() / scale;
    // Each half of the compare view shows half the width.
    if (viewKind == CompareKind) visibleWidth *= 0.5;
    int left, right, top, bottom;
    span(visibleWidth, image.width(), current.left(), current.right(), left, right);
    span(viewport.height() / scale, image.height(), current.top(), current.bottom(), top, bottom);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<QPoint> markerPixel(QPoint pointer, double scale, int offsetX, int offsetY, int sourceColumn, QSize image)
{
    if (scale <= 0) return std::nullopt;
    // The pixel under the pointer, not the nearest pixel corner.
    const int px = static_cast<int>(std::floor(pointer.x() / scale));
    const int py = static_cast<int>(std::floor(pointer.y() / scale));
    // With source column 251, offset 0 and scale 2, a click at x = 100 gives column 301, which
    // markerScreenPoint maps back to 100. Rounding down also keeps clicks just left of or above
    // the image negative, so they are rejected.
    const QPoint marker(sourceColumn + px - offsetX, py - offsetY);
    if (marker.x() < 0 || marker.y() < 0 || marker.x() >= image.width() || marker.y() >= image.height())
        return std::nullopt;
    return marker;
}

QPoint markerScreenPoint(QPoint marker, double scale, int offsetX, int offsetY, int sourceColumn)
{
    return QPoint(roundUp((marker.x() + offsetX - sourceColumn) * scale), roundUp((marker.y() + offsetY) * scale));
}

QSize singleWidgetSize(QSize view, QSize image, double scale)
{
    if (image.isEmpty()) return view;
    return QSize(std::max(view.width(), trunc(image.width() * scale)),
                 std::max(view.height(), trunc(image.height() * scale)));
}

PairSizes pairWidgetSizes(int viewKind, QSize view, QSize image, double scale)
{
    if (image.isEmpty()) return pairWidgetSizesWithoutImage(viewKind, view);
    const int W = view.width();
    const int h = std::max(view.height(), trunc(image.height() * scale));
    if (viewKind == SplitKind) {
        // W / 2 is taken off once because the two widgets share one picture: 1600 scaled pixels in
        // a view of 1000 leave 1100, so the widgets are 1099 and 1098 wide.
        const int w = std::max(W, trunc(image.width() * scale)) - W / 2;
        return {QSize(w - 1, h), QSize(w - 2, h)};
    }
    const int w = std::max(W / 2, trunc(image.width() * scale));
    return {QSize(w, h), QSize(w, h)};
}

PairSizes pairWidgetSizesWithoutImage(int viewKind, QSize view)
{
    const int W = view.width(), H = view.height();
    if (viewKind == SplitKind) return {QSize(W - 1 - W / 2, H), QSize(W - 2 - W / 2, H)};
    return {QSize(W / 2 - 1, H), QSize(W / 2 - 1, H)};
}

QPoint centred(QSize parent, QSize child)
{
    return QPoint((parent.width() - child.width()) / 2, (parent.height() - child.height()) / 2);
}

LoupeFit loupeFit(QSize loupe, QSize image)
{
    if (image.width() <= 0 || image.height() <= 0) return {};
    const double ex = static_cast<double>(loupe.width()) / image.width();
    const double ey = static_cast<double>(loupe.height()) / image.height();
    // Equal ratios count as fitting by height. loupeFrame uses this flag to choose which edge to
    // pull in.
    if (ex < ey) return {ex, true};
    return {ey, false};
}

QPoint loupeOrigin(QSize loupe, QSize image, double scale)
{
    if (scale <= 0) return QPoint(0, 0);
    return QPoint(trunc((loupe.width() / scale - image.width()) * 0.5),
                  trunc((loupe.height() / scale - image.height()) * 0.5));
}

std::optional<QRect> loupeFrame(const QRect& selection, QSize image, const LoupeFit& fit, QPoint origin)
{
    if (selection == QRect(QPoint(0, 0), image)) return std::nullopt;
    QRect frame = selection;
    if (fit.scale != 0) {
        const double onePixel = 1 / fit.scale;
        if (fit.fitsByWidth && selection.right() == image.width() - 1)
            frame.setRight(trunc(selection.width() - onePixel) - 1 + selection.left());
        else if (selection.bottom() == image.height() - 1)
            frame.setBottom(trunc(selection.height() - onePixel) - 1 + selection.top());
    }
    // Comes last, since the edge tests above compare image coordinates without the origin.
    frame.moveTopLeft(selection.topLeft() + origin);
    return frame;
}

QRect loupeDragged(const QRect& selection, QPoint delta, double scale)
{
    if (scale <= 0) return selection;
    // Dividing turns loupe pixels into image pixels: a drag of 10 at scale 0.25 moves 40. The
    // result may leave the image.
    return selection.translated(trunc(delta.x() / scale), trunc(delta.y() / scale));
}

const ZoomVector& zoomPresets()
{
    static const ZoomVector presets{5, 10, 25, 50, 75, 100, 125, 150, 200, 400};
    return presets;
}

int percentForScale(double scale, double devicePixelRatio)
{
    // On a ratio of 2, scale 0.5 reads as 100, and scaleForPercent turns 100 back into 0.5.
    return roundUp(scale * 100 * (devicePixelRatio == 2 ? 2 : 1));
}

double scaleForPercent(int percent, double devicePixelRatio)
{
    const double scale = percent / 100.0;
    return devicePixelRatio == 2 ? scale * 0.5 : scale;
}

int presetIndexFor(const ZoomVector& presets, int percent)
{
    if (presets.isEmpty() || percent < presets.front()) return 0;
    // Needs presets in ascending order. For 110 the search stops at 125, so the index steps back
    // to 100; 500 is past the end and gives the last preset.
    const auto found = std::lower_bound(presets.begin(), presets.end(), percent);
    if (found == presets.end()) return presets.size() - 1;
    const int index = static_cast<int>(found - presets.begin());
    return *found > percent ? index - 1 : index;
}

int percentOfText(const QString& text)
{
    QString number = text;
    if (number.endsWith('%')) number.chop(1);
    bool ok = false;
    // No range is applied here: "900%" gives 900.
    const int value = number.toInt(&ok, 10);
    return ok ? value : -1;
}

ProgressShape progressShape(QSize bar, int percent)
{
    ProgressShape shape;
    shape.outer = QRect(QPoint(0, 0), bar);
    shape.inner = shape.outer.adjusted(2, 2, -2, -2);
    if (percent < 0) return shape;
    const double b = shape.inner.width();
    const double c = percent / 100.0 * b;
    const int filled = trunc(c);
    if (filled > 0) shape.fill = QRect(shape.inner.left(), shape.inner.top(), filled, shape.inner.height());
    // Only when the fill ends at least 4 pixels from both inner ends. With an inner width of 100
    // at 50 %, the fill covers 2 to 51 and the square end 49 to 52.
    if (c - 4 >= 0 && b >= c + 4) {
        const int x = trunc(shape.fill.right() - 2.0);
        shape.squareEnd = QRect(QPoint(x, shape.inner.top()), QPoint(x + 3, shape.inner.bottom()));
    }
    return shape;
}

}  // namespace viewgeometry
