/*
 * Takes tasks one by one from the queue, carries each through load, process and save, and turns
 * the outcome, returned or thrown, into a status. processNextTask leaves the hash and any failure
 * text in hashInHand and errorMessage, and processQueue sends them out with the status. The stop
 * flag is tested only between tasks, so ending the loop takes a cancel, the flag and a wake of the
 * queue together.
 */
#include "pipeline/ImageProcessor.h"

#include <stdexcept>

#include "core/UILog.h"
#include "interface/Status.h"

ImageProcessor::ImageProcessor(std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue,
                               std::shared_ptr<IProcessingBackend> backend,
                               std::shared_ptr<ProcessingInputProxy> inputProxy,
                               std::shared_ptr<ProcessingOutputProxy> outputProxy, QObject* parent)
    : QObject(parent),
      queue(std::move(queue)),
      backend(std::move(backend)),
      inputProxy(std::move(inputProxy)),
      outputProxy(std::move(outputProxy))
{
}

void ImageProcessor::setInputStorageType(const QString& name)
{
    inputProxy->setStorageType(name);
}

void ImageProcessor::setOutputStorageTypes(const QStringList& names)
{
    outputProxy->setStorageTypes(names);
}

void ImageProcessor::processQueue()
{
    while (!stopRequested.load()) {
        // Filled only by a Status that is not a cancel, so without this an earlier failure's text
        // would go out with the next report.
        errorMessage.clear();
        const ProcessingStatus::ProcessingStatus status = processNextTask();
        // Failed is not listed: one bad image does not end the batch. The queue is emptied before
        // the report, so tasks added in answer to it are kept.
        if (status == ProcessingStatus::Cancelled || status == ProcessingStatus::Stop) queue->clear();
        emit processingFinished(hashInHand, status, errorMessage);
        backend->resetProgressValue();
    }
    emit finished();
}

void ImageProcessor::stop()
{
    // Closing while a task runs cancels it: the window's close is the only
    // caller, and it waits for this thread to end.
    backend->cancel();
    // Set before the wake, so that a loop roused by it finds the flag at its next test and does
    // not go back to the queue.
    stopRequested.store(true);
    queue->wake();
}

void ImageProcessor::cancelProcessing()
{
    backend->cancel();
}

void ImageProcessor::clearCancel()
{
    backend->clearCancel();
}

ProcessingStatus::ProcessingStatus ImageProcessor::processNextTask()
{
    ProcessingTask task = queue->pop();
    if (task.isStop) return ProcessingStatus::Stop;
    hashInHand = task.hash;
    emit oneImageProcessingStarted(hashInHand);
    try {
        const ProcessingImage image = inputProxy->load(task);
        if (!task.parametersFixed) emit updateProcessingParameters(&task);
        // Read after the emission, which may have rewritten task.parameters; an earlier copy would
        // hold the values from when the task was queued.
        const UIParameters parameters = task.parameters;
        const ProcessingImage result = backend->process(image, parameters, task.hash, task.projectName, true);
        // save returns true on failure, hence Failed on the true branch.
        return outputProxy->save(result, task.outputPath) ? ProcessingStatus::Failed : ProcessingStatus::Done;
    } catch (const std::runtime_error& error) {
        UILog(UILog::Error) << error.what();
        emit errorOccurred(QString::fromUtf8(error.what()));
    } catch (const Status& status) {
        // Only this branch returns Cancelled, which makes processQueue drop the rest; the other
        // handlers fall through to Failed.
        if (status.isCancelled) {
            UILog(UILog::Error) << status.title;
            emit errorOccurred(QString::fromStdString(status.title));
            return ProcessingStatus::Cancelled;
        }
        // Shown with the finish report, not in a dialog of its own.
        errorMessage = QString::fromStdString(status.message);
        UILog(UILog::Error) << status.message;
    } catch (const char* text) {
        UILog(UILog::Error) << text;
        emit errorOccurred(QString::fromUtf8(text));
    } catch (...) {
        const QString text = tr("Unknown error occurred");
        UILog(UILog::Error) << text;
        emit errorOccurred(text);
    }
    return ProcessingStatus::Failed;
}
