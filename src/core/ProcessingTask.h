#pragma once
// One job of the processing worker. A default task is a stop task: it ends
// the worker's loop; every real task is built with isStop false.

#include <QMetaType>
#include <QString>

#include "core/UIParameters.h"

struct ProcessingTask {
    QString inputPath;
    // The result file in batch processing, the temporary file for one image.
    QString outputPath;
    UIParameters parameters;
    QString hash;
    bool isStop = true;
    // Sub-folder of the kernel store; empty means the Profiles folder itself.
    QString projectName;
    // False makes the worker fetch the image's parameters just before it
    // starts the task.
    bool parametersFixed = false;
};

Q_DECLARE_METATYPE(ProcessingTask)
