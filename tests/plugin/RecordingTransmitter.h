#pragma once
// A host transmitter that records the GPU warnings it is sent.

#include <vector>

#include "interface/ITransmitter.h"

class RecordingTransmitter : public ITransmitter {
public:
    std::vector<int> warnings;

    void progress(int, int, bool* cancelled) override
    {
        if (cancelled) *cancelled = false;
    }
    void iterationProgress(int, int, int, int, bool* cancelled) override
    {
        if (cancelled) *cancelled = false;
    }
    void gpuWarning(int code) override { warnings.push_back(code); }
};
