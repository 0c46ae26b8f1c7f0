#pragma once
// Per-value solution of min over w of |w|^alpha + beta/2 (w - v)^2, the
// sparse-prior step of half-quadratic deconvolution, tabulated on a uniform
// grid and read back by linear interpolation.

#include <vector>

#include "interface/RawImage.h"

// The caller's cache of solution tables, one per (alpha, beta) over one grid.
// The three vectors always have the same length.
template <typename T>
struct SolveLookupTable {
    // N >= 2 equally spaced ascending values; only N, the first and the last are read.
    RawImage<T> grid;
    std::vector<T> alphas;
    std::vector<T> betas;
    // One row of N solution values per (alphas[i], betas[i]).
    std::vector<RawImage<T>> tables;
};

template <typename T>
class ISolveEngine {
public:
    // A new image of v's size; appends a table to the record for a new (alpha, beta).
    virtual RawImage<T> solveByLookupTable(const RawImage<T>& v, T beta, T alpha, SolveLookupTable<T>& table) = 0;
    // The record's table for (alpha, beta), found or built and appended as
    // solveByLookupTable does, for callers that read it in their own loops
    // (SolveTableReader reads it as solveByLookupTable does).
    virtual RawImage<T> lookupTable(T beta, T alpha, SolveLookupTable<T>& table) = 0;
    // alpha = 2/3, the table built afresh over grid and not kept.
    virtual RawImage<T> solveByNewton(const RawImage<T>& v, T beta, const RawImage<T>& grid) = 0;
};
