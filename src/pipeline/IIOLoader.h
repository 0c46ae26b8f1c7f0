#pragma once
// A source of images for one storage type (files, or a shared picture in
// memory). Called on the worker threads.

#include <QImage>
#include <QSize>
#include <QString>

#include "backend/ProcessingImage.h"

class IIOLoader {
public:
    // The whole image with its metadata; failures are thrown.
    virtual ProcessingImage load(const QString& path) = 0;
    // A small picture for the batch view, or a null one when the source has
    // none; fills in the size and description when it knows them.
    virtual QImage loadThumbnail(const QString& path, QSize* imageSize, QString* description) = 0;
    virtual ~IIOLoader() = default;
};
