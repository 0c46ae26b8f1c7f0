#pragma once
// The abscissae of the half-quadratic subproblem tables: count =
// ceil(2 range / step + 1) samples i step - range, computed in T, with no
// table built yet. The solve engine builds and keeps the tables in it.

#include "calculation/engines/ISolveEngine.h"

template <typename T>
SolveLookupTable<T> makeLookupTable(T range, T step);

// What the fast deconvolution asks for: 200001 samples from -10 to 10.
template <typename T>
SolveLookupTable<T> fastDeconvolutionLookupTable()
{
    return makeLookupTable<T>(static_cast<T>(10.0f), static_cast<T>(1e-4));
}

extern template SolveLookupTable<float> makeLookupTable<float>(float, float);
extern template SolveLookupTable<double> makeLookupTable<double>(double, double);
