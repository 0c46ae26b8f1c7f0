/*
 * Draws one picture of the shared ImageModel and lets the mouse put a marker on it. Painting
 * drives the state: it records the picture's size, which the scale, offset and column helpers
 * read, and stores a fitting scale in the model when none is set. A press with a modifier goes
 * back through the same helpers from screen to picture pixel. Without a picture, painting starts
 * or stops the loading animation, whose frame changes ask for the next paint.
 */
#include "ui/ImageWidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "core/ImageModel.h"
#include "ui/ViewGeometry.h"

namespace geometry = viewgeometry;

ImageWidget::ImageWidget(QWidget* parent)
    : QWidget(parent),
      loadingAnimation(new QMovie(":/singleLoadingAnimation", QByteArray(), this))
{
    connect(loadingAnimation, &QMovie::frameChanged, this, [this] { update(); });
}

void ImageWidget::setImageModel(std::shared_ptr<ImageModel> imageModel, bool processed)
{
    model = std::move(imageModel);
    showProcessed = processed;
}

void ImageWidget::setHotSpot(const QPoint& point)
{
    marker = point;
    update();
}

void ImageWidget::setWaitingForImage(bool waiting)
{
    waitingForImage = waiting;
    update();
}

QImage ImageWidget::shownImage() const
{
    if (!model) return QImage();
    // The model's processed picture stands in for the original until a result exists.
    return showProcessed ? model->processedImage() : model->originalImage();
}

double ImageWidget::fitScale() const
{
    // Before the first paint imageSize is empty, so the model's dimensions stand in for it.
    const QSize image = imageSize.isEmpty() && model ? QSize(model->imageWidth(), model->imageHeight()) : imageSize;
    return geometry::fitScale(size(), image, viewKind);
}

double ImageWidget::currentScale()
{
    // Needs a model: both callers come here with a picture in hand, which shownImage() gives only
    // when a model is set. A fit that is not positive is returned but not stored, so the next call
    // tries again.
    double scale = model->scale();
    if (scale <= 0) {
        scale = fitScale();
        if (scale > 0) model->setScale(scale);
    }
    return scale;
}

int ImageWidget::imageOffsetX(double scale) const
{
    return geometry::imageOffsetX(viewKind, alignment, width(), viewportSize.width(), imageSize.width(), scale);
}

int ImageWidget::offsetY(double scale) const
{
    return geometry::imageOffsetY(height(), imageSize.height(), scale);
}

int ImageWidget::sourceColumn(double scale) const
{
    return geometry::sourceColumn(viewKind, alignment, width(), viewportSize.width(), imageSize.width(), scale,
                                  model ? model->selectionRectangle() : QRect());
}

void ImageWidget::updateSelectionRectangle(double scale)
{
    if (!model || model->originalImage().isNull() || scale <= 0) return;
    const QSize image(model->imageWidth(), model->imageHeight());
    model->setSelectionRectangle(
        geometry::visibleSelection(viewKind, viewportSize, image, scale, model->selectionRectangle()));
}

void ImageWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QImage image = shownImage();
    if (!image.isNull()) {
        loadingAnimation->stop();
        // Set before currentScale(), since the fit and the offsets below are worked out from it.
        imageSize = image.size();
        const double scale = currentScale();
        if (scale <= 0) return;
        // The offsets are in picture pixels, because the painter is scaled below. At scale 2 with
        // x = 10 and sx = 30, an exposed left edge at 100 is column 100 / 2 + 30 - 10 = 70, and
        // the draw puts that column back at (70 + 10 - 30) * 2 = 100.
        const int x = imageOffsetX(scale), y = offsetY(scale), sx = sourceColumn(scale);
        // Only the exposed part is drawn: a large picture costs what the window shows.
        const QRectF exposed(event->rect().x() / scale + sx - x, event->rect().y() / scale - y,
                             event->rect().width() / scale, event->rect().height() / scale);
        // One extra pixel on each side gives the smooth filter its neighbours; the intersection
        // keeps the result inside the picture and right of sx.
        const QRectF source = exposed.adjusted(-1, -1, 1, 1) & QRectF(sx, 0, image.width() - sx, image.height());
        painter.save();
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!source.isEmpty()) {
            // Whole pixels, so the smooth transformation samples the same neighbours as a full draw.
            const QRectF pixels(QPointF(std::floor(source.left()), std::floor(source.top())),
                                QPointF(std::ceil(source.right()), std::ceil(source.bottom())));
            painter.drawImage(pixels.translated(x - sx, y), image, pixels);
        }
        painter.restore();
        // Drawn after restore(), so the marker keeps its size whatever the zoom. The point (0, 0)
        // means no marker.
        if (marker != QPoint(0, 0)) {
            static const QPixmap pointer(":/pointer");
            const QPoint at = geometry::markerScreenPoint(marker, scale, x, y, sx);
            const int w = pointer.width() / 2, h = pointer.height() / 2;
            painter.drawPixmap(QRect(QPoint(at.x() - w, at.y() - h), QPoint(at.x() + w, at.y() + h)), pointer);
        }
        return;
    }
    const ImageState state = model ? model->currentImageState() : NotSelected;
    if (isFailedState(state) || !waitingForImage) {
        loadingAnimation->stop();
        return;
    }
    if (loadingAnimation->state() != QMovie::Running) loadingAnimation->start();
    QSize area = size();
    // With no scale set yet, the frame is centred in the viewport instead of the widget; in a pair
    // view each half gets its share, 400 of a viewport 800 wide.
    if (!model || model->scale() <= 0) {
        area = viewportSize;
        if (viewKind != Single) area.setWidth(area.width() / 2);
    }
    const QPixmap frame = loadingAnimation->currentPixmap();
    painter.drawPixmap(geometry::centred(area, frame.size()), frame);
}

void ImageWidget::setClickCursor(const QString& picture)
{
    const QPixmap pixmap(picture);
    // A picture that fails to load changes neither cursor, so nothing is pushed for the release to
    // pop.
    if (pixmap.isNull()) return;
    const QCursor cursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
    QApplication::setOverrideCursor(cursor);
    setCursor(cursor);
}

void ImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->modifiers() & Qt::AltModifier) {
        setClickCursor(":/pointer_plus");
        const QImage image = shownImage();
        if (model && !image.isNull()) {
            imageSize = image.size();
            const double scale = currentScale();
            const auto pixel = geometry::markerPixel(event->pos(), scale, imageOffsetX(scale), offsetY(scale),
                                                     sourceColumn(scale), imageSize);
            if (pixel) {
                marker = *pixel;
                update();
            }
        }
    } else if (event->modifiers() & Qt::ControlModifier) {
        setClickCursor(":/pointer_minus");
        marker = QPoint(0, 0);
        update();
    }
    QWidget::mousePressEvent(event);
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::OpenHandCursor);
    // Pops the override that setClickCursor() pushed; a plain press pushes none, hence the check.
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    QWidget::mouseReleaseEvent(event);
}
