#include "cuda/CudaKernels.h"

#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelModules.h"
#include "platform/CudaRuntime.h"

void installCudaKernels()
{
#ifdef VELK_HAVE_CUDA
    // Once: engine sets of several threads may call this while others launch.
    static const bool installed = [] {
        KernelLaunchTable table;
        addMathEngineKernels(table);
        addMaskEngineKernels(table);
        addPatchEngineKernels(table);
        addMiscEngineKernels(table);
        addFilterEngineKernels(table);
        addDeconvolutionEngineKernels(table);
        installKernelLaunchTable(table);

        // The platform's fills reach the MiscEngine module through these.
        CudaFillLaunchers launchers;
        launchers.fillFloat = table.floats.misc.initialize;
        launchers.fillDouble = table.doubles.misc.initialize;
        launchers.fillIndexes = table.initializeIndexes;
        setCudaFillLaunchers(launchers);
        return true;
    }();
    (void)installed;
#endif
}
