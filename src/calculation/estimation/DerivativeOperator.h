#pragma once
// Derivative filters by direction code, on the current filter engine of the
// engine set: 0 the two-tap x difference, 1 the two-tap y difference, 3 the
// five-tap pair smoothing along x and differentiating along y, 2 (and every
// other code above 1) differentiating along x and smoothing along y.
// Stateless apart from the engine set, so tile workers may share one.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "interface/RawImage.h"

template <typename T>
class DerivativeOperator {
public:
    explicit DerivativeOperator(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    RawImage<T> directionalDerivative(const RawImage<T>& image, int direction) const;

private:
    ICalculationStepsDelegate<T>* delegate;  // not owned
};

extern template class DerivativeOperator<float>;
extern template class DerivativeOperator<double>;
