#pragma once
// The processing worker: drains the processing queue on its own thread, each
// task through the input proxy, the back end and the output proxy, and
// reports every step with a ProcessingStatus. stop() and cancelProcessing()
// run on the GUI thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "backend/IProcessingBackend.h"
#include "core/ProcessingTask.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ProcessingInputProxy.h"
#include "pipeline/ProcessingOutputProxy.h"
#include "pipeline/ThreadSafeQueue.h"

class ImageProcessor : public QObject {
    Q_OBJECT
public:
    ImageProcessor(std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue, std::shared_ptr<IProcessingBackend> backend,
                   std::shared_ptr<ProcessingInputProxy> inputProxy, std::shared_ptr<ProcessingOutputProxy> outputProxy,
                   QObject* parent = nullptr);

    // GUI thread, only while no processing task is pending.
    void setInputStorageType(const QString& name);
    void setOutputStorageTypes(const QStringList& names);

signals:
    void finished();
    void errorOccurred(const QString& error);
    void oneImageProcessingStarted(const QString& hash);
    // returnCode is a ProcessingStatus. A stop report carries the hash of the
    // task before it.
    void processingFinished(const QString& hash, int returnCode, const QString& errorMessage);
    // Connected blocking-queued to the GUI side, which writes the image's
    // current parameters into the task before the emission returns.
    void updateProcessingParameters(ProcessingTask* task);

public slots:
    // The loop; returns after stop(). Runs on the processing thread.
    void processQueue();
    // A task in hand is finished and reported first.
    void stop();
    // Raises the back end's cancel flag; the running task ends cancelled and
    // the tasks still queued are dropped unreported.
    void cancelProcessing();
    // Drops a cancel raised after the run's last check, so that it cannot
    // cancel the next command. GUI thread, when a run of tasks has ended.
    void clearCancel();

private:
    ProcessingStatus::ProcessingStatus processNextTask();

    std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue;
    std::shared_ptr<IProcessingBackend> backend;
    std::shared_ptr<ProcessingInputProxy> inputProxy;
    std::shared_ptr<ProcessingOutputProxy> outputProxy;
    std::atomic<bool> stopRequested{false};
    // Processing thread only.
    QString hashInHand;
    QString errorMessage;
};
