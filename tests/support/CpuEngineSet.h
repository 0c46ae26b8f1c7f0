#pragma once
// The real CPU engines in a StubStepsDelegate, bound for SmartImage on the
// thread that builds it (until it dies), for tests and benchmarks of engines
// that call other families. Tests may swap a slot to observe calls.

#include "calculation/engines/EngineSetBinding.h"
#include "calculation/engines/IPPCacheEngine.h"
#include "calculation/engines/IPPDeconvolutionEngine.h"
#include "calculation/engines/IPPFilterEngine.h"
#include "calculation/engines/IPPFourierEngine.h"
#include "calculation/engines/IPPImageEngine.h"
#include "calculation/engines/IPPMaskEngine.h"
#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPMiscEngine.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/IPPResizeEngine.h"
#include "calculation/engines/IPPSolveEngine.h"
#include "calculation/engines/IPPSortEngine.h"
#include "calculation/olamat/IPPOlamatEngine.h"
#include "calculation/olamat/IPPWindowsEngine.h"
#include "calculation/olamat/SmartImage.h"
#include "support/StubStepsDelegate.h"

// The CPU engines of every family, built on a delegate of type D that they
// call back through; the sets below wire the delegate's slots.
template <typename T, typename D>
struct CpuEngines {
    D delegate;
    IPPMathEngine<T> math;
    IPPFourierEngine<T> fourier;
    IPPResizeEngine<T> resize;
    IPPPatchEngine<T> patch;
    IPPSortEngine<T> sort;
    IPPMiscEngine<T> misc{&delegate};
    IPPCacheEngine<T> cache;
    IPPParallelEngine<T> parallel{&delegate};
    IPPWindowsEngine<T> windows{&delegate};
    IPPOlamatEngine<T> olamat{&delegate};
    IPPMaskEngine<T> mask{&delegate};
    IPPImageEngine<T> image{&delegate};
    IPPFilterEngine<T> filter{&delegate};
    IPPSolveEngine<T> solve;
    IPPDeconvolutionEngine<T> deconvolution{&delegate};
};

template <typename T>
struct CpuEngineSet : CpuEngines<T, StubStepsDelegate<T>> {
    CpuEngineSet()
    {
        StubStepsDelegate<T>& d = this->delegate;
        d.math = &this->math;
        d.fourier = &this->fourier;
        d.resize = &this->resize;
        d.patch = &this->patch;
        d.sort = &this->sort;
        d.misc = &this->misc;
        d.cache = &this->cache;
        d.parallel = &this->parallel;
        d.windows = &this->windows;
        d.olamat = &this->olamat;
        d.mask = &this->mask;
        d.image = &this->image;
        d.filter = &this->filter;
        d.solve = &this->solve;
        d.deconvolution = &this->deconvolution;
    }
    CpuEngineSet(const CpuEngineSet&) = delete;
    CpuEngineSet& operator=(const CpuEngineSet&) = delete;
    // Binds the set on the calling thread too (a thread the test starts); it
    // stays bound there until the thread ends or binds another.
    void publish() { bindEngineSet<T>(&this->delegate); }

private:
    EngineSetBinding<T> binding{&this->delegate};
};
