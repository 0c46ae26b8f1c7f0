#include "calculation/workflow/CPUCalculationWorkflow.h"

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "interface/Complex.h"
#include "interface/MemoryPool.h"

namespace {

// The operations themselves come later; until then each one says so.
Status notBuilt(const char* operation)
{
    return Status("Not implemented", std::string(operation) + ": not built yet", 0);
}

// Large operations end by handing the pooled blocks of their precision back
// to the system, on success and on failure alike.
template <typename T>
void purgePools()
{
    MemoryPool<T>::purge();
    MemoryPool<Complex<T>>::purge();
}

}  // namespace

template <typename T, typename P>
CPUCalculationWorkflow<T, P>::CPUCalculationWorkflow(ICalculationStepsDelegate<T>* delegate, ITransmitter* transmitter)
    : delegate(delegate),
      transmitter(transmitter)
{
}

template <typename T, typename P>
Status CPUCalculationWorkflow<T, P>::deblur(const IntImage<P>&, CalculationParameters<T>&, IntImage<P>&)
{
    return notBuilt("deblur");
}

template <typename T, typename P>
Status CPUCalculationWorkflow<T, P>::estimateMotionPsf(const IntImage<P>&, CalculationParameters<T>&, ImageGrid<T>&)
{
    Status result = notBuilt("estimateMotionPsf");
    purgePools<T>();
    return result;
}

template <typename T, typename P>
Status CPUCalculationWorkflow<T, P>::estimateLensPsfs(const IntImage<P>&, CalculationParameters<T>&,
                                                      std::deque<ImageGrid<T>>&)
{
    Status result = notBuilt("estimateLensPsfs");
    purgePools<T>();
    return result;
}

template <typename T, typename P>
Status CPUCalculationWorkflow<T, P>::deconvolveWithPsfs(const IntImage<P>&, const std::deque<ImageGrid<T>>&,
                                                        CalculationParameters<T>& parameters, IntImage<P>&)
{
    delegate->setGpuAllowed(parameters.gpuAllowed);
    Status result = notBuilt("deconvolveWithPsfs");
    purgePools<T>();
    return result;
}

template class CPUCalculationWorkflow<float, unsigned char>;
template class CPUCalculationWorkflow<float, unsigned short>;
template class CPUCalculationWorkflow<float, unsigned int>;
template class CPUCalculationWorkflow<double, unsigned char>;
template class CPUCalculationWorkflow<double, unsigned short>;
template class CPUCalculationWorkflow<double, unsigned int>;
