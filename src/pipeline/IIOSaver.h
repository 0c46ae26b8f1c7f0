#pragma once
// A sink of images for one storage type. Called on the worker threads.

#include <QString>

#include "backend/ProcessingImage.h"

class IIOSaver {
public:
    // True means that saving failed; the sinks of this program return false
    // and throw on failure instead.
    virtual bool save(const ProcessingImage& image, const QString& path) = 0;
    virtual ~IIOSaver() = default;
};
