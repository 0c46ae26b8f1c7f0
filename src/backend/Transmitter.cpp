#include "backend/Transmitter.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>

namespace {

QString progressText()
{
    return QCoreApplication::translate("Transmitter", "Camera shake reduction in progress...");
}

}  // namespace

Transmitter::Transmitter(ProgressHandler progressHandler, GpuWarningHandler gpuWarningHandler)
    : progressHandler(std::move(progressHandler)),
      gpuWarningHandler(std::move(gpuWarningHandler))
{
    qRegisterMetaType<GpuWarning::GpuWarning>("GpuWarning::GpuWarning");
}

// The bar never goes back below its floor, and never past its end: a phase
// that starts late or a report beyond its count would draw past the track.
void Transmitter::send(double value)
{
    const double clamped = std::clamp(value, static_cast<double>(minimumValue), static_cast<double>(maximumValue));
    currentValue = static_cast<int>(clamped);
    progressHandler(currentValue, progressText());
}

void Transmitter::progress(int step, int count, bool* cancelled)
{
    if (cancelled) *cancelled = cancelFlag.load();
    // A phase without steps has nothing to share out.
    if (count <= 0) return;
    if (step == 0) {
        stepIncrement = static_cast<double>((100 - currentValue) / count);
        phaseBase = currentValue;
    }
    send(step * stepIncrement + phaseBase);
}

void Transmitter::iterationProgress(int iteration, int scale, int iterationsPerScale, int scaleCount, bool* cancelled)
{
    if (cancelled) *cancelled = cancelFlag.load();
    // All zeros is the plug-in's cancel poll.
    if (iterationsPerScale <= 0 || scaleCount <= 0) return;
    if (iteration == 1 && scale == 1) {
        // About 60 % of what is left of the bar, moved by -10 to +9 points.
        const int jitter = std::rand() % 20;
        const int span = jitter + (3 * (100 - currentValue)) / 5 - 10;
        subIncrement =
            static_cast<float>(span) / (static_cast<float>(iterationsPerScale) * static_cast<float>(scaleCount));
        subCounter = 1;
        phaseBase = currentValue;
    }
    send(subCounter * subIncrement + phaseBase);
    ++subCounter;
}

void Transmitter::gpuWarning(int code)
{
    gpuWarningHandler(code);
}
