#pragma once
// Turns chosen files, project records and the opening of one image into
// loading tasks. Registers every new image and its parameters before the
// loader sees it. GUI thread only.

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

#include "pipeline/ImageInfoFromProject.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ThreadSafeQueue.h"

class ImageDataStorage;
class ProcessingSettings;
class OutputSettings;

class LoadingController : public QObject {
    Q_OBJECT
public:
    LoadingController(std::shared_ptr<ThreadSafeQueue<LoadingTask>> queue, std::shared_ptr<ImageDataStorage> storage,
                      std::shared_ptr<ProcessingSettings> uiSettings, std::shared_ptr<OutputSettings> outputSettings,
                      QObject* parent = nullptr);

signals:
    void loadingTasksAdded(int images);
    void loadingTasksAdded(QStringList hashes);
    // The whole message about a duplicate file name.
    void imageAlreadyAdded(QString fileName);
    void needToUpdateProjectFile();

public slots:
    // Stops at the first file name already in the list, from any folder;
    // what came before it is still queued.
    void addImagesToLoad(const QStringList& images, bool oneImageMode);
    void loadImages(const QList<ImageInfoFromProject>& imagesInfo, const QString& projectName);
    // Source first, then the result when the image was processed, ahead of
    // the batch thumbnails.
    void loadSingleImage();
    LoadingTask loadingOriginalImageTask(const QString& hash);
    LoadingTask loadingResultImageTask(const QString& hash, const QString& filePath);

private:
    std::shared_ptr<ThreadSafeQueue<LoadingTask>> queue;
    std::shared_ptr<ImageDataStorage> storage;
    std::shared_ptr<ProcessingSettings> uiSettings;
    std::shared_ptr<OutputSettings> outputSettings;
};
