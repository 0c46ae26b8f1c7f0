#pragma once
// One job of the loading worker, and the step outcomes both workers report.
// A default task is a stop marker; every real task is built with
// isStopMarker false.

#include <QMetaType>
#include <QSize>
#include <QString>

struct LoadingTask {
    QString hash;
    QString filePath;
    bool isStopMarker = true;
    // Only a thumbnail for the batch view is wanted.
    bool thumbnailOnly = true;
    // False: a processed result file, delivered to the shared result picture.
    bool isOriginal = true;
    // Its project folder may hold a cached thumbnail.
    QString projectName;
    // Known from a project file.
    QSize imageSize{-1, -1};
    bool highQuality = false;
    QString description;
};

namespace LoadingStatus {
enum LoadingStatus : int { Loaded = 0, Failed = 1, Stop = 2 };
}

namespace ProcessingStatus {
enum ProcessingStatus : int { Done = 0, Cancelled = 1, Failed = 2, Stop = 3 };
}

Q_DECLARE_METATYPE(LoadingTask)
Q_DECLARE_METATYPE(LoadingStatus::LoadingStatus)
Q_DECLARE_METATYPE(ProcessingStatus::ProcessingStatus)
