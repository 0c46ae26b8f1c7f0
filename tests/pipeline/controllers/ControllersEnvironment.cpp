/*
 * Implements the helpers of the controller tests: a temporary home folder, small file functions, a
 * wait that keeps events flowing, and a Pipeline that wires the image processor, the controller
 * and the status handler together. The processor works through its queue on a separate thread and
 * reports through queued connections, so its results reach the handler only while the test thread
 * processes events. Tests therefore start a command and then wait for the count of finishes.
 */
#include "ControllersEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "core/SharedConstants.h"
#include "pipeline/MemoryLoader.h"
#include "support/FreshHomeApplication.h"

namespace pipelinetest {

// The pipeline fakes ask for it; here it is the controllers' folder.
const std::string& root()
{
    // Takes the path over once it is known. While the folder doesn't exist yet the string is
    // empty, and the next call tries again.
    static std::string path;
    if (path.empty()) path = controllertest::root();
    return path;
}

}  // namespace pipelinetest

namespace controllertest {

namespace fs = std::filesystem;

namespace {

// A function-local static is ready on first use. That matters because the environment below asks
// for it during static initialisation.
std::string& rootSlot()
{
    static std::string path;
    return path;
}

// Registered before main runs, and owned by GoogleTest from then on. The callback creates the
// folder and points the variable at it before a test can read it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new FreshHomeWithApplication<QApplication>(
    "velk-controllers", "test_pipeline_controllers", rootSlot(), [](const std::string& folder) {
        fs::create_directories(fs::path(folder) / "common");
        setenv("COMMONPROGRAMFILES", (folder + "/common").c_str(), 1);
    }));

}  // namespace

std::string root()
{
    return rootSlot();
}

QString freshFolder(const char* prefix)
{
    // mkdtemp replaces the X characters in the string itself, so the same string then holds the
    // real path. A failure gives an empty QString.
    std::string pattern = root() + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return QString();
    return QString::fromStdString(pattern);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Runs the event loop of the calling thread in steps of at most 10 ms until the condition holds,
// and gives up with false after 30 seconds. A plain sleep would never deliver the queued reports.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Replaces the message sink with one that captures this object; the destructor puts the previous
// one back. Recorders that overlap must therefore end in reverse order.
MessageRecorder::MessageRecorder()
{
    previous =
        setUserMessageSink([this](const QString& text, MessageOwner owner) { messages.emplace_back(text, owner); });
}

MessageRecorder::~MessageRecorder()
{
    setUserMessageSink(previous);
}

// Returns true for failure and false for success. The number in the file counts the calls, failed
// ones included, so a second save writes "result 2".
bool FileWritingSaver::save(const ProcessingImage&, const QString& path)
{
    const int n = ++saves;
    if (order) order->add("Filesystem");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return true;
    file.write(QByteArray("result ") + QByteArray::number(n));
    return false;
}

Pipeline::Pipeline(std::shared_ptr<IProcessingBackend> backendToUse) : backend(std::move(backendToUse))
{
    fileLoader->image = pipelinetest::unit(8, 8);
    source->setImage(pipelinetest::unit(8, 8, 1));
    input->addLoader(storageTypeFilesystem, fileLoader);
    input->addLoader(storageTypeMemorySource, std::make_shared<MemoryLoader>(source));
    output->addSaver(storageTypeFilesystem, fileSaver);
    output->addSaver(storageTypeMemoryResult, memorySaver);
    processor = std::make_shared<ImageProcessor>(queue, backend, input, output);
    // First, so that it runs before the queued reports are posted.
    QObject::connect(
        processor.get(), &ImageProcessor::processingFinished, processor.get(),
        [this](const QString&, int status) {
            if (workerReportHook) workerReportHook(status);
        },
        Qt::DirectConnection);
    controller = std::make_shared<ProcessingController>(provider, queue, processor);
    handler = std::make_shared<ThreadStatusHandler>(loadingThread, processingThread, furtherThread1, furtherThread2,
                                                    provider, storage, imageModel, controller);
    QObject::connect(controller.get(), &ProcessingController::processingTasksAdded, handler.get(),
                     &ThreadStatusHandler::triggerProcessingStart);
    QObject::connect(handler.get(), &ThreadStatusHandler::processingOfTasksFinished, controller.get(),
                     &ProcessingController::processingFinished);
    // Connected after the controller's slot, so the controller has handled the finish before the
    // count goes up.
    QObject::connect(handler.get(), &ThreadStatusHandler::processingOfTasksFinished, handler.get(),
                     [this] { ++finishes; });
    QObject::connect(processor.get(), &ImageProcessor::oneImageProcessingStarted, handler.get(),
                     &ThreadStatusHandler::setCurrentBatchIndex, Qt::QueuedConnection);
    QObject::connect(processor.get(), &ImageProcessor::oneImageProcessingStarted, handler.get(),
                     &ThreadStatusHandler::initializeProgressBarValueInSingle, Qt::QueuedConnection);
    // Has the same receiver as the finish trigger below and is connected earlier, so a report is
    // in the list before its finish is handled.
    QObject::connect(
        processor.get(), &ImageProcessor::processingFinished, handler.get(),
        [this](const QString& hash, int status, const QString&) {
            reports.append(QString("%1 %2").arg(hash).arg(status));
        },
        Qt::QueuedConnection);
    QObject::connect(processor.get(), &ImageProcessor::processingFinished, handler.get(),
                     &ThreadStatusHandler::triggerProcessingFinish, Qt::QueuedConnection);
    // A joined standard thread, so that the thread checker sees the end of
    // the worker (Qt's thread wait is outside its view).
    worker = std::thread([this] { processor->processQueue(); });
}

Pipeline::~Pipeline()
{
    // The worker uses members of this object, so it must be stopped and joined before they go.
    // Destroying a std::thread that is still joinable would end the program.
    processor->stop();
    worker.join();
}

QString Pipeline::addImage(const QString& path)
{
    const QString hash = storage->addImage(path);
    uiSettings->initSettings(hash);
    // Single-image mode needs the image marked as loaded as well; batch images are only added.
    if (storage->isSingleMode()) storage->setSingleIsLoaded();
    return hash;
}

bool Pipeline::waitForFinishes(int count)
{
    // The count runs over the whole life of the pipeline, so the second command waits for 2, not
    // for 1.
    return waitUntil([&] { return finishes >= count; });
}

}  // namespace controllertest
