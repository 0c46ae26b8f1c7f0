/*
 * Keeps one engine set pointer per thread and precision, and reads or swaps it through a common
 * slot lookup. The pointers are not owned: a bound set must outlive its binding.
 */
#include "calculation/engines/EngineSetBinding.h"

#include <utility>

namespace {
// Each new thread starts with null here, whatever its creator had bound.
thread_local ICalculationStepsDelegate<float>* boundSingle = nullptr;
thread_local ICalculationStepsDelegate<double>* boundDouble = nullptr;

// Returns a reference to the pointer so that bindEngineSet can replace it in place.
template <typename T>
ICalculationStepsDelegate<T>*& slot();
template <>
ICalculationStepsDelegate<float>*& slot<float>()
{
    return boundSingle;
}
template <>
ICalculationStepsDelegate<double>*& slot<double>()
{
    return boundDouble;
}
}  // namespace

template <typename T>
ICalculationStepsDelegate<T>* boundEngineSet()
{
    return slot<T>();
}

template <typename T>
ICalculationStepsDelegate<T>* bindEngineSet(ICalculationStepsDelegate<T>* engineSet)
{
    return std::exchange(slot<T>(), engineSet);
}

// The template bodies are visible only here, so other sources link against these two precisions.
template ICalculationStepsDelegate<float>* boundEngineSet<float>();
template ICalculationStepsDelegate<double>* boundEngineSet<double>();
template ICalculationStepsDelegate<float>* bindEngineSet<float>(ICalculationStepsDelegate<float>*);
template ICalculationStepsDelegate<double>* bindEngineSet<double>(ICalculationStepsDelegate<double>*);
