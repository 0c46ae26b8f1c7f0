#pragma once
// The single-image views' model: the displayable original and processed
// pictures, the zoom scale, the preview's selection rectangle and the progress
// drawn on the picture. Fed by the shared images' imageSet signals; lives on
// the GUI thread and is used only there.

#include <QImage>
#include <QObject>
#include <QRect>
#include <memory>

#include "core/ImageDataStorage.h"

class ImageModel : public QObject {
    Q_OBJECT
public:
    explicit ImageModel(std::shared_ptr<ImageDataStorage> storage, QObject* parent = nullptr);

    // Null pictures, scale 0, each emitting previewChanged(false) and
    // imageCleared().
    void clearOriginalImage();
    void clearProcessedImage();

    QImage originalImage() const { return original; }
    int imageWidth() const { return original.width(); }
    int imageHeight() const { return original.height(); }
    // While the current image is neither processed nor failed and no result
    // arrived, the original stands in (and is stored as the result).
    QImage processedImage();

    // 0 or less: none chosen yet; the view fits the picture and sets one.
    double scale() const { return currentScale; }
    QRect selectionRectangle() const { return selection; }
    // Moved inside the picture whole where it fits, else cut to it.
    void setSelectionRectangle(const QRect& rectangle);
    void setPreview(bool isPreview);

    void setProgressValue(int value);
    void resetProgress();
    int progressValue() const { return progress; }
    bool isProgressActive() const { return progressActive; }

    ImageState currentImageState() const;

signals:
    void imageInfoChanged();
    void imageInfoChanged(double scale);
    void resultImageSet();
    void imageCleared();
    void selectionRectangleChanged();
    void previewChanged(bool isPreview);

public slots:
    void setScale(double scale);
    void clearScale();
    void setOriginalImage(const QImage& image);
    void setProcessedImage(const QImage& image);

private:
    std::shared_ptr<ImageDataStorage> storage;
    QImage original;
    QImage processed;
    double currentScale = 0;
    QRect selection;
    int progress = -1;
    bool progressActive = false;
};
