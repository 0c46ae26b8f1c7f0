#pragma once
// The engine set that image arithmetic (SmartImage) of precision T runs on,
// bound per thread. A workflow binds its own set for each operation and the
// tile runner carries the caller's bindings onto its workers, so an engine set
// built, switched or deleted by another device, on any thread, never reaches
// a running operation. Nothing is bound process-wide.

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
