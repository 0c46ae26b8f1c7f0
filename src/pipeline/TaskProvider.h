#pragma once
// The standalone program's result naming: "<name>_velk.<format>" in the
// destination folder, "<name>_tmp.<format>" in this process's private
// temporary folder. RAW sources are written as TIFF. GUI thread only.

#include <memory>

#include "pipeline/BaseTaskProvider.h"
#include "pipeline/SupportedFormats.h"

class TaskProvider : public BaseTaskProvider {
public:
    TaskProvider(std::shared_ptr<ImageDataStorage> storage, std::shared_ptr<ProcessingSettings> uiSettings,
                 std::shared_ptr<OutputSettings> outputSettings);

    // Without a destination folder the current project's default one (in
    // the documents folder, named after the project), made when missing;
    // throws UIStatus when it cannot be made.
    QString resultFilePath(const QString& sourcePath) override;
    QString temporaryFilePath(const QString& sourcePath) override;
    QString currentResultFilePath() override;

private:
    QString destinationFolder() const;
    QString fileName(const QString& sourcePath, const QString& tag) const;

    std::shared_ptr<SupportedFormats> formats;
};
