#pragma once
// Tables of Newton solutions of the sparse-prior subproblem, read back by
// piecewise-linear interpolation on the table's uniform grid. Values beyond
// the grid follow the end segment's line, so large |v| give about v.

#include <mutex>

#include "calculation/engines/ISolveEngine.h"

template <typename T>
class IPPSolveEngine : public ISolveEngine<T> {
public:
    IPPSolveEngine() = default;
    IPPSolveEngine(const IPPSolveEngine&) = delete;
    IPPSolveEngine& operator=(const IPPSolveEngine&) = delete;

    RawImage<T> solveByLookupTable(const RawImage<T>& v, T beta, T alpha, SolveLookupTable<T>& table) override;
    RawImage<T> solveByNewton(const RawImage<T>& v, T beta, const RawImage<T>& grid) override;
    RawImage<T> lookupTable(T beta, T alpha, SolveLookupTable<T>& table) override;

private:
    // The record's table for (alpha, beta), built and appended when missing; caller holds `mutex`.
    RawImage<T> tableFor(T beta, T alpha, SolveLookupTable<T>& table);

    // Serialises solveByLookupTable and lookupTable whole: the search, growth
    // and use of the caller's record happen under it, whichever record is passed.
    std::mutex mutex;
};

extern template class IPPSolveEngine<float>;
extern template class IPPSolveEngine<double>;
