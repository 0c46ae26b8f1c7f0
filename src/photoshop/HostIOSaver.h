#pragma once
// The filter plug-in's image saver: writes back to the host only under the
// storage tag "PHOTOSHOP_SAVE" (any letter case). Made without a record it
// stands in for the file saver and writes nothing.

#include <QSharedPointer>

#include "photoshop/PhotoshopImageToolBase.h"
#include "pipeline/IIOSaver.h"

namespace filterplugin {

class HostIOSaver : public IIOSaver {
public:
    explicit HostIOSaver(FilterRecord* record = nullptr);

    // Writes the image's channels for the tag; always false, so an output
    // proxy goes on to its next saver. The tool's UIStatus passes. Host
    // thread only with a record.
    bool save(const ProcessingImage& image, const QString& path) override;

private:
    QSharedPointer<PhotoshopImageToolBase> tool;
};

}  // namespace filterplugin
