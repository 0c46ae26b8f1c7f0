#pragma once
// The host's side of ITransmitter: turns the plug-in's step and iteration
// reports into one percentage for the progress bar, answers its cancel polls
// and passes on its GPU warnings.
//
// The ITransmitter operations and the progress reset run on the processing
// thread; cancel() and clearCancel() may be called from any thread.

#include <QMetaType>
#include <QString>
#include <atomic>
#include <functional>

#include "interface/ITransmitter.h"

namespace GpuWarning {
enum GpuWarning : int { UnsupportedGpu = 1, OutdatedDriver = 2, NotEnoughGpuMemory = 3, NoGpu = 4 };
}
Q_DECLARE_METATYPE(GpuWarning::GpuWarning)

class Transmitter : public ITransmitter {
public:
    using ProgressHandler = std::function<void(int value, const QString& message)>;
    using GpuWarningHandler = std::function<void(int code)>;

    Transmitter(ProgressHandler progressHandler, GpuWarningHandler gpuWarningHandler);

    void progress(int step, int count, bool* cancelled) override;
    void iterationProgress(int iteration, int scale, int iterationsPerScale, int scaleCount, bool* cancelled) override;
    void gpuWarning(int code) override;

    void cancel() { cancelFlag.store(true); }
    void clearCancel() { cancelFlag.store(false); }
    bool isCancelled() const { return cancelFlag.load(); }
    // Between tasks, on the processing thread.
    void resetProgressValue() { currentValue = 0; }

private:
    void send(double value);

    ProgressHandler progressHandler;
    GpuWarningHandler gpuWarningHandler;
    double subIncrement = 0;
    double stepIncrement = 0;
    int subCounter = 0;
    int phaseBase = 0;
    int currentValue = 0;
    const int minimumValue = 5;
    const int maximumValue = 100;
    std::atomic<bool> cancelFlag{false};
};
