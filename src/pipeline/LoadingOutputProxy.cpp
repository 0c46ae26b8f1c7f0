/*
 * Routes a loaded picture to a named sink and a thumbnail to a signal, so one task can feed both.
 */
#include "pipeline/LoadingOutputProxy.h"

#include "core/SharedConstants.h"

void LoadingOutputProxy::addSaver(const QString& name, std::shared_ptr<IIOSaver> saver)
{
    savers.insert(name, std::move(saver));
}

void LoadingOutputProxy::deliverImage(const ProcessingImage& image, const QString& path, bool thumbnailOnly,
                                      bool isOriginal)
{
    if (thumbnailOnly) return;
    QString name = storageTypeMemorySource;
    // contains is also true for an empty sink, so an empty result entry delivers nowhere and does
    // not fall back to the source.
    if (!isOriginal && savers.contains(storageTypeMemoryResult)) name = storageTypeMemoryResult;
    std::shared_ptr<IIOSaver> saver = savers.value(name);
    if (saver) saver->save(image, path);
}

void LoadingOutputProxy::deliverThumbnail(const QImage& picture, const QString& hash, const QSize& size,
                                          const QString& description, bool highQuality)
{
    emit imageLoaded(hash, picture.copy(), size, description, highQuality);
}
