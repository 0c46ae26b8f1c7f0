#pragma once
// The "MemorySource" and "MemoryResult" sources: a copy of a shared picture;
// the path is ignored. Its copy is taken under the picture's own mutex, so any
// thread may call it.

#include <memory>

#include "backend/ThreadSafeImage.h"
#include "pipeline/IIOLoader.h"

class MemoryLoader : public IIOLoader {
public:
    explicit MemoryLoader(std::shared_ptr<ThreadSafeImage> image) : image(std::move(image)) {}
    // Empty when the picture was never set.
    ProcessingImage load(const QString& path) override;
    // Always null; the outputs are left as they were.
    QImage loadThumbnail(const QString& path, QSize* imageSize, QString* description) override;

private:
    std::shared_ptr<ThreadSafeImage> image;
};
