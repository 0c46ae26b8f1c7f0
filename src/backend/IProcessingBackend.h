#pragma once
// What the processing worker needs of the back-end adapter: correct one image,
// raise and drop the cancel flag, restart the progress value. The adapter implements
// it; tests put a fake in its place.

#include <QString>

#include "backend/ProcessingImage.h"
#include "core/UIParameters.h"

class IProcessingBackend {
public:
    virtual ~IProcessingBackend() = default;
    // The corrected unit, or throws (runtime error, Status, C string, or
    // anything else). Runs on the calling thread until the plug-in is done.
    virtual ProcessingImage process(const ProcessingImage& image, UIParameters parameters, const QString& imageHash,
                                    const QString& projectName, bool pasteSelection) = 0;
    // Called on the GUI thread while process runs on the processing thread.
    virtual void cancel() = 0;
    // Drops a cancel request that came after the last call had finished, so
    // that it does not cancel the user's next command. Called when a run of
    // tasks ends, never at the start of a call.
    virtual void clearCancel() = 0;
    virtual void resetProgressValue() = 0;
};
