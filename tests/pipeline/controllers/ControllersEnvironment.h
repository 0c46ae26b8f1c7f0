#pragma once
// The controller and status tests run with an offscreen QApplication in a
// fresh home (documents folder inside it), COMMONPROGRAMFILES in it too, and
// share one wiring of the pipeline as the application core makes it: the
// real data model, task provider, queue, proxies and ImageProcessor on its
// own thread, the controller and the status handler, with the workers'
// reports arriving queued on the GUI thread. The handler's four threads are
// never started here.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PipelineEnvironment.h"
#include "backend/IProcessingBackend.h"
#include "backend/ThreadSafeImage.h"
#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "core/UserMessage.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingInputProxy.h"
#include "pipeline/ProcessingOutputProxy.h"
#include "pipeline/TaskProvider.h"
#include "pipeline/ThreadStatusHandler.h"

namespace controllertest {

// The fresh folder of this run; COMMONPROGRAMFILES is root()/common.
std::string root();
// A new empty folder under root().
QString freshFolder(const char* prefix);
QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
// Runs the GUI thread's events until done() or 30 s; false on the timeout.
bool waitUntil(const std::function<bool()>& done);

// Records every message shown through the seam while it lives.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    std::vector<std::pair<QString, MessageOwner>> messages;

private:
    UserMessageSink previous;
};

// Writes "result <n>" to the path it is given, or fails.
class FileWritingSaver : public IIOSaver {
public:
    bool save(const ProcessingImage& image, const QString& path) override;
    std::atomic<int> saves{0};
    // Gets "Filesystem" per save when set.
    pipelinetest::Recorder* order = nullptr;
};

// The wired pipeline over a given back end. Images are added in single or
// batch mode; the "Filesystem" source is a fake loader, "MemorySource" a
// memory loader, "Filesystem" output writes files, "MemoryResult" counts.
class Pipeline {
public:
    explicit Pipeline(std::shared_ptr<IProcessingBackend> backend);
    ~Pipeline();

    // Adds and marks loaded, in single-image mode the current image.
    QString addImage(const QString& path);
    // Runs the GUI thread until the handler reports the end of processing
    // count times in all.
    bool waitForFinishes(int count);

    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    std::shared_ptr<ProcessingSettings> uiSettings = std::make_shared<ProcessingSettings>();
    std::shared_ptr<OutputSettings> outputSettings = std::make_shared<OutputSettings>();
    std::shared_ptr<ImageModel> imageModel = std::make_shared<ImageModel>(storage);
    std::shared_ptr<TaskProvider> provider = std::make_shared<TaskProvider>(storage, uiSettings, outputSettings);
    std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue = std::make_shared<ThreadSafeQueue<ProcessingTask>>();
    std::shared_ptr<ProcessingInputProxy> input = std::make_shared<ProcessingInputProxy>();
    std::shared_ptr<ProcessingOutputProxy> output = std::make_shared<ProcessingOutputProxy>();
    std::shared_ptr<pipelinetest::FakeLoader> fileLoader = std::make_shared<pipelinetest::FakeLoader>();
    std::shared_ptr<ThreadSafeImage> source = std::make_shared<ThreadSafeImage>();
    std::shared_ptr<FileWritingSaver> fileSaver = std::make_shared<FileWritingSaver>();
    std::shared_ptr<pipelinetest::CountingSaver> memorySaver = std::make_shared<pipelinetest::CountingSaver>();
    std::shared_ptr<IProcessingBackend> backend;
    std::shared_ptr<ImageProcessor> processor;
    std::thread worker;
    std::shared_ptr<QThread> processingThread = std::make_shared<QThread>();
    std::shared_ptr<QThread> loadingThread = std::make_shared<QThread>();
    std::shared_ptr<QThread> furtherThread1 = std::make_shared<QThread>();
    std::shared_ptr<QThread> furtherThread2 = std::make_shared<QThread>();
    std::shared_ptr<ProcessingController> controller;
    std::shared_ptr<ThreadStatusHandler> handler;
    // Every report of the processor, as "hash status", in arrival order on
    // the GUI thread.
    QStringList reports;
    int finishes = 0;
    // Called on the processing thread with each report's status, before the
    // report is sent on. Set before tasks are queued.
    std::function<void(int status)> workerReportHook;
};

}  // namespace controllertest
