#pragma once
// A host transmitter that answers "cancel" from its N-th poll on (counting
// progress and iterationProgress calls that ask for an answer, from 1), and
// counts every poll. cancelAt = 0 never cancels.

#include "interface/ITransmitter.h"

class CancellingTransmitter : public ITransmitter {
public:
    explicit CancellingTransmitter(int cancelAt = 0) : cancelAt(cancelAt) {}

    int cancelAt;
    int polls = 0;
    int iterationPolls = 0;
    int progressPolls = 0;

    void progress(int, int, bool* cancelled) override
    {
        if (!cancelled) return;
        ++progressPolls;
        *cancelled = answer();
    }
    void iterationProgress(int, int, int, int, bool* cancelled) override
    {
        if (!cancelled) return;
        ++iterationPolls;
        *cancelled = answer();
    }
    void gpuWarning(int) override {}

private:
    bool answer()
    {
        ++polls;
        return cancelAt > 0 && polls >= cancelAt;
    }
};
