#pragma once
// Writes project documents and thumbnails. Lives on the project manager's
// thread and receives only queued calls, each with value copies taken when
// the save was requested; it never touches the live data model. Nothing
// leaves a slot: failures go to the user-interface log.

#include <QObject>
#include <QString>

#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"

class ProjectSaver : public QObject {
    Q_OBJECT
public:
    explicit ProjectSaver(QObject* parent = nullptr);

signals:
    void projectSaved();

public slots:
    // The project folder is made first; when it cannot be, the old document
    // is left as it was. The document is replaced only by a complete one.
    void saveProject(QString projectName, ImageDataStorage storage, ProcessingSettings uiSettings,
                     OutputSettings outputSettings);
    void saveThumbnails(QString projectName, ImageDataStorage storage);

private:
    // An existing file is replaced only by a high-quality thumbnail.
    static void saveThumbnail(const QString& folder, const ImageData& entry);
};
