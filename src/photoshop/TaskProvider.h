#pragma once
// The filter plug-in's task naming: every result and temporary path is the
// one task path, since results go back to the host, never to a file.
// GUI thread only.

#include "pipeline/BaseTaskProvider.h"

namespace filterplugin {

class TaskProvider : public BaseTaskProvider {
public:
    using BaseTaskProvider::BaseTaskProvider;

    QString resultFilePath(const QString& sourcePath) override;
    QString temporaryFilePath(const QString& sourcePath) override;
    QString currentResultFilePath() override;
};

}  // namespace filterplugin
