#pragma once
// Where the views put the picture, what part of it they show, where a click
// lands and how the loupe, the zoom box and the progress bar are drawn: plain
// functions of sizes and scales, so that tables test them without painting.
// Sizes and positions are logical pixels; scales are logical pixels per image
// pixel. Integer halving is integer division, trunc() cuts toward zero.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>
#include <optional>

namespace viewgeometry {

enum ViewKind { SingleKind = 0, SplitKind = 1, CompareKind = 2 };
// The left widget of a split or compare view is right-aligned (Qt::AlignRight).
constexpr int rightAligned = 2;
// Fitting never enlarges beyond 400 %.
constexpr double largestFitScale = 4.0;

double fitScale(QSize widget, QSize image, int viewKind);

// Offsets are in image pixels (the painter is scaled), never negative.
int imageOffsetX(int viewKind, int alignment, int widgetWidth, int viewportWidth, int imageWidth, double scale);
int imageOffsetY(int widgetHeight, int imageHeight, double scale);
// The first image column drawn: the split view's right widget continues the
// picture where the left one ends.
int sourceColumn(int viewKind, int alignment, int widgetWidth, int viewportWidth, int imageWidth, double scale,
                 const QRect& selection);

// The part of the picture a view of `viewport` shows at `scale`, keeping the
// centre of `current`; the model moves it inside the image.
QRect visibleSelection(int viewKind, QSize viewport, QSize image, double scale, const QRect& current);

// The image pixel under a click at `pointer` (widget coordinates), or none
// when the click is outside the image.
std::optional<QPoint> markerPixel(QPoint pointer, double scale, int offsetX, int offsetY, int sourceColumn,
                                  QSize image);
// Where the marker of image pixel `marker` is drawn, in widget coordinates.
QPoint markerScreenPoint(QPoint marker, double scale, int offsetX, int offsetY, int sourceColumn);

// The image widgets' fixed sizes. An empty image means none yet: they take the view's size.
QSize singleWidgetSize(QSize view, QSize image, double scale);
struct PairSizes {
    QSize left, right;
};
PairSizes pairWidgetSizes(int viewKind, QSize view, QSize image, double scale);
PairSizes pairWidgetSizesWithoutImage(int viewKind, QSize view);

// Top-left corner of a centred child of size `child`.
QPoint centred(QSize parent, QSize child);

struct LoupeFit {
    double scale = 0;
    bool fitsByWidth = false;
};
LoupeFit loupeFit(QSize loupe, QSize image);
// Image position in the loupe, in image pixels.
QPoint loupeOrigin(QSize loupe, QSize image, double scale);
// The frame of the visible part in loupe image coordinates (origin added),
// none while the whole image is visible; an edge at the image's last column
// (or row) is pulled in by one loupe pixel so it stays on the drawn image.
std::optional<QRect> loupeFrame(const QRect& selection, QSize image, const LoupeFit& fit, QPoint origin);
// The selection moved by a loupe drag of `delta` loupe pixels.
QRect loupeDragged(const QRect& selection, QPoint delta, double scale);

// The zoom box: "100%" is one image pixel per device pixel.
using ZoomVector = QVector<int>;
const ZoomVector& zoomPresets();
int percentForScale(double scale, double devicePixelRatio);
double scaleForPercent(int percent, double devicePixelRatio);
// The largest preset not above `percent` (index 0 below the first).
int presetIndexFor(const ZoomVector& presets, int percent);
// "150%" or "150" read as 150; -1 when it is not a decimal integer.
int percentOfText(const QString& text);
constexpr int smallestPercent = 5;
constexpr int largestPercent = 400;

struct ProgressShape {
    QRect outer, inner;
    QRect fill;                      // empty when nothing is filled
    std::optional<QRect> squareEnd;  // squares off the fill's right end
};
ProgressShape progressShape(QSize bar, int percent);

}  // namespace viewgeometry
