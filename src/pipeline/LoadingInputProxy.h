#pragma once
// Where the loading worker reads images and thumbnails. Filled and selected on
// the GUI thread before the worker starts; used on the loading thread.

#include <QMap>
#include <QString>
#include <memory>

#include "pipeline/IIOLoader.h"

class LoadingInputProxy {
public:
    void addLoader(const QString& name, std::shared_ptr<IIOLoader> loader);
    // Throws UIStatus "Requested image loader is not initialized" for an
    // unknown name and keeps the selection.
    void setStorageType(const QString& name);
    // Both throw UIStatus "No active image loader is set" when none is active.
    ProcessingImage load(const QString& path);
    QImage loadThumbnail(const QString& path, QSize* imageSize, QString* description);

private:
    QMap<QString, std::shared_ptr<IIOLoader>> loaders;
    std::shared_ptr<IIOLoader> active;
};
