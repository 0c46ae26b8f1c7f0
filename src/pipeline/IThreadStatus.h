#pragma once
// What the user interface reads of the workers' state: the closing box and
// the main window ask through this, so they can be tried with a fake.
// GUI thread only, like the handler that implements it.

class IThreadStatus {
public:
    virtual ~IThreadStatus() = default;
    virtual bool isProcessing() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool isSingleImageMode() const = 0;
    virtual int pendingProcessingTasks() const = 0;
    virtual int lastProcessingStatus() const = 0;
    virtual bool isCurrentImageSaved() const = 0;
    // Up to msecs for each worker thread in turn, stopping at the first one
    // still running; true when all have ended (never started counts as ended).
    virtual bool waitForThreads(int msecs) = 0;
};
