#pragma once
// The engine set that image arithmetic (SmartImage) of precision T runs on,
// bound per thread. A workflow binds its own set for each operation and the
// tile runner carries the caller's bindings onto its workers, so an engine set
// built, switched or deleted by another device, on any thread, never reaches
// a running operation. Nothing is bound process-wide.

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/Forking.h"

template <typename T>
class ICalculationStepsDelegate;

// The engine set bound on the calling thread, or null.
template <typename T>
ICalculationStepsDelegate<T>* boundEngineSet();

// Binds `engineSet` (null unbinds) on the calling thread; returns the one bound before.
template <typename T>
ICalculationStepsDelegate<T>* bindEngineSet(ICalculationStepsDelegate<T>* engineSet);

// Binds an engine set on the calling thread while it lives, then restores the
// one bound before. Bindings of one thread nest: destroy them in reverse order.
template <typename T>
class EngineSetBinding {
public:
    explicit EngineSetBinding(ICalculationStepsDelegate<T>* engineSet) : previous(bindEngineSet(engineSet)) {}
    ~EngineSetBinding() { bindEngineSet(previous); }
    EngineSetBinding(const EngineSetBinding&) = delete;
    EngineSetBinding& operator=(const EngineSetBinding&) = delete;

private:
    ICalculationStepsDelegate<T>* previous;
};

// Both precisions' bindings of one thread, taken where it is made, to be bound
// again on another thread (a tile worker) with CarriedEngineSets.
struct BoundEngineSets {
    ICalculationStepsDelegate<float>* single = boundEngineSet<float>();
    ICalculationStepsDelegate<double>* twice = boundEngineSet<double>();
};

struct CarriedEngineSets {
    explicit CarriedEngineSets(const BoundEngineSets& sets) : single(sets.single), twice(sets.twice) {}
    EngineSetBinding<float> single;
    EngineSetBinding<double> twice;
};

// runTogether with the calling thread's bindings carried onto the threads
// that run the tasks.
inline void runTogetherBound(bool together, std::initializer_list<std::function<void()>> tasks)
{
    if (!together) {
        runTogether(false, tasks);
        return;
    }
    const BoundEngineSets sets;
    std::vector<std::function<void()>> carried;
    carried.reserve(tasks.size());
    for (const std::function<void()>& task : tasks)
        carried.emplace_back([&sets, &task] {
            const CarriedEngineSets bound(sets);
            task();
        });
    runTogether(true, carried.data(), carried.size());
}
