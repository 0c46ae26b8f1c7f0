#pragma once
// Where the loading worker delivers: full images to the shared source or
// result picture, thumbnails to the image list through imageLoaded (emitted on
// the loading thread, received queued on the GUI thread).

#include <QImage>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

#include "pipeline/IIOSaver.h"

class LoadingOutputProxy : public QObject {
    Q_OBJECT
public:
    explicit LoadingOutputProxy(QObject* parent = nullptr) : QObject(parent) {}

    // Enters or replaces the sink under the name; an empty one is allowed.
    void addSaver(const QString& name, std::shared_ptr<IIOSaver> saver);
    // Nothing when thumbnailOnly is set. Else to "MemorySource" for an
    // original, to "MemoryResult" (or, without one, "MemorySource") for a
    // result; a name without a sink delivers nowhere.
    void deliverImage(const ProcessingImage& image, const QString& path, bool thumbnailOnly, bool isOriginal);
    // Emits imageLoaded with a deep copy of the picture.
    void deliverThumbnail(const QImage& picture, const QString& hash, const QSize& size, const QString& description,
                          bool highQuality);

signals:
    void imageLoaded(const QString& hash, const QImage& image, const QSize& size, const QString& description,
                     bool highQuality);

private:
    QMap<QString, std::shared_ptr<IIOSaver>> savers;
};
