#pragma once
// The host's progress, cancel and GPU-warning channel. The host owns it; the
// plug-in keeps the pointer for its whole life and never deletes it. Called on
// the thread of the running operation only.

class ITransmitter {
public:
    // Step `step` of a phase of `count` steps; step 0 starts a phase. When
    // `cancelled` is not null it receives the host's cancel answer.
    virtual void progress(int step, int count, bool* cancelled) = 0;
    // One iteration of a pyramid run; all four numbers 0 only polls cancel.
    virtual void iterationProgress(int iteration, int scale, int iterationsPerScale, int scaleCount,
                                   bool* cancelled) = 0;
    // 1: only devices older than compute capability 3; 2: driver older than
    // the runtime; 3: not enough free device memory; 4: no CUDA device.
    virtual void gpuWarning(int code) = 0;
    virtual ~ITransmitter() = default;
};
