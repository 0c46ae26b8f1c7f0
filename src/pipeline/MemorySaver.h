#pragma once
// The sink that stores a unit into a shared picture, which then tells the
// views. The path is ignored. Any thread.

#include <memory>

#include "backend/ThreadSafeImage.h"
#include "pipeline/IIOSaver.h"

class MemorySaver : public IIOSaver {
public:
    explicit MemorySaver(std::shared_ptr<ThreadSafeImage> image) : image(std::move(image)) {}
    // Always false, so the output proxy goes on with its next saver.
    bool save(const ProcessingImage& image, const QString& path) override;

private:
    std::shared_ptr<ThreadSafeImage> image;
};
