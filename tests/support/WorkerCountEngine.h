#pragma once
// The real tile runner with a chosen number of workers, for tests and
// benchmarks that compare results or times over worker counts.

#include "calculation/engines/IPPParallelEngine.h"

template <typename T>
class WorkerCountEngine : public IPPParallelEngine<T> {
public:
    WorkerCountEngine(ICalculationStepsDelegate<T>* delegate, unsigned count)
        : IPPParallelEngine<T>(delegate),
          count(count)
    {
    }

protected:
    unsigned hardwareThreads() const override { return count; }

private:
    unsigned count;
};
