#include "calculation/workflow/CPUCalculationWorkflow.h"

template <typename T, typename P>
IntImage<P> CPUCalculationWorkflow<T, P>::finalDeconvolution(const IntImage<P>&, const Kernels&,
                                                             CalculationParameters<T>*)
{
    throw Status("Not implemented", "finalDeconvolution: not built yet", 0);
}

// Only this file's members are instantiated here; the class is in CPUCalculationWorkflow.cpp.
#define VELK_FINAL_DECONVOLUTION(T, P)                                                                        \
    template IntImage<P> CPUCalculationWorkflow<T, P>::finalDeconvolution(const IntImage<P>&, const Kernels&, \
                                                                          CalculationParameters<T>*);
VELK_FINAL_DECONVOLUTION(float, unsigned char)
VELK_FINAL_DECONVOLUTION(float, unsigned short)
VELK_FINAL_DECONVOLUTION(float, unsigned int)
VELK_FINAL_DECONVOLUTION(double, unsigned char)
VELK_FINAL_DECONVOLUTION(double, unsigned short)
VELK_FINAL_DECONVOLUTION(double, unsigned int)
