#pragma once
// The loading worker: drains the loading queue on its own thread, making batch
// thumbnails and full images for the single-image views, and reports every
// step with a LoadingStatus. stop(), clearLoadingQueue() and
// cancelFullImageLoading() run on the GUI thread.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "pipeline/LoadingInputProxy.h"
#include "pipeline/LoadingOutputProxy.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ThreadSafeQueue.h"

class ImageLoader : public QObject {
    Q_OBJECT
public:
    ImageLoader(std::shared_ptr<ThreadSafeQueue<LoadingTask>> queue, std::shared_ptr<LoadingInputProxy> inputProxy,
                std::shared_ptr<LoadingOutputProxy> outputProxy, QObject* parent = nullptr);

    // Drops the full-image loads at the head of the queue (at most two: what
    // one single-image open queues) and turns a full load under way into a
    // thumbnail load, whose image then goes nowhere.
    void cancelFullImageLoading();

signals:
    void finished();
    void errorOccurred(const QString& error);
    void loadingFinished(LoadingStatus::LoadingStatus returnCode, const QString& hash, const QString& errorMessage);

public slots:
    // The loop; returns after stop(). Runs on the loading thread.
    void loadQueue();
    void stop();
    void clearLoadingQueue();

private:
    LoadingStatus::LoadingStatus loadNextTask();
    LoadingStatus::LoadingStatus loadThumbnail(const LoadingTask& task);
    LoadingStatus::LoadingStatus loadFullImage(const LoadingTask& task);

    std::shared_ptr<ThreadSafeQueue<LoadingTask>> queue;
    std::shared_ptr<LoadingInputProxy> inputProxy;
    std::shared_ptr<LoadingOutputProxy> outputProxy;
    std::atomic<bool> stopRequested{false};
    // Loading thread only.
    QString hashInHand;
    QString errorMessage;
    // The two flags of the task in hand that the GUI thread reads and writes
    // (cancelFullImageLoading); the loader reads thumbnailOnly only after a
    // load, so a cancel during the load still takes effect.
    std::atomic<bool> inHandIsStopMarker{true};
    std::atomic<bool> inHandThumbnailOnly{true};
};
