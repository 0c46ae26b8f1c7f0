#pragma once
// One shared picture of the single-image views (the original or the result):
// written on the loading or processing thread, read on any. The signals are
// emitted while the mutex is held, so a receiver connected directly must not
// call back into the same object; the GUI-side receivers get them queued.

#include <QImage>
#include <QObject>
#include <mutex>

#include "backend/ProcessingImage.h"
#include "core/MetaInformation.h"

class ThreadSafeImage : public QObject {
    Q_OBJECT
public:
    explicit ThreadSafeImage(QObject* parent = nullptr);

    // Stores a copy, then emits imageSet with the preview as an RGB888
    // picture that owns its pixels, then metaDataSet. Any thread.
    void setImage(const ProcessingImage& image);
    // A copy; empty before the first setImage. Any thread.
    ProcessingImage image() const;
    // A copy with the count of stores and clears made before it, read together.
    ProcessingImage image(quint64* version) const;
    // Stores as setImage does, but only when nothing was stored or cleared
    // since version was read; false (and no signal) otherwise. Any thread.
    bool setImageIfUnchanged(const ProcessingImage& image, quint64 version);

signals:
    void imageSet(const QImage& image);
    void metaDataSet(const MetaInformation& metaData);

public slots:
    // Drops the unit and tells no one.
    void clearImage();

private:
    // Stores and announces; mutex held.
    void storeLocked(const ProcessingImage& image);

    // Guards unit and version: the copy in, the copy out and the signals of
    // one store; version counts every store and clear. A standard mutex: the
    // thread checker cannot see into Qt's.
    mutable std::mutex mutex;
    ProcessingImage unit;
    quint64 version = 0;
};
