#pragma once
// An engine set of the CPU sibling engines the filter engine calls, for the
// filter engine's tests and benchmarks.

#include "calculation/engines/IPPImageEngine.h"
#include "calculation/engines/IPPMaskEngine.h"
#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/IPPResizeEngine.h"
#include "calculation/engines/IPPSortEngine.h"
#include "support/StubStepsDelegate.h"

template <typename T>
struct FilterEngineSet {
    IPPMathEngine<T> math;
    IPPPatchEngine<T> patch;
    IPPResizeEngine<T> resize;
    IPPSortEngine<T> sort;
    StubStepsDelegate<T> set;
    IPPImageEngine<T> image{&set};
    IPPMaskEngine<T> mask{&set};

    FilterEngineSet()
    {
        set.math = &math;
        set.patch = &patch;
        set.resize = &resize;
        set.sort = &sort;
        set.image = &image;
        set.mask = &mask;
    }
    FilterEngineSet(const FilterEngineSet&) = delete;
    FilterEngineSet& operator=(const FilterEngineSet&) = delete;
};
