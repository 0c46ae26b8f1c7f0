#pragma once
// The filter plug-in's image loader: the host's image through a host image
// tool. Made without a record it stands in for the file loaders and loads
// nothing, so the pipeline's workers never reach the host.

#include <QSharedPointer>

#include "photoshop/PhotoshopImageToolBase.h"
#include "pipeline/IIOLoader.h"

namespace filterplugin {

// With a record: the tool for its depth and mode, the input rectangle over
// the whole image, padding 255 and sampling rate 1 for input and mask.
void prepareHostRecord(FilterRecord* record, QSharedPointer<PhotoshopImageToolBase>& tool);

class HostIOLoader : public IIOLoader {
public:
    explicit HostIOLoader(FilterRecord* record = nullptr);

    // The path is ignored: the host's image, or an empty unit without a
    // record. The tool's UIStatus passes. Host thread only with a record.
    ProcessingImage load(const QString& path) override;
    // Always a null picture.
    QImage loadThumbnail(const QString& path, QSize* imageSize, QString* description) override;

private:
    QSharedPointer<PhotoshopImageToolBase> tool;
};

}  // namespace filterplugin
