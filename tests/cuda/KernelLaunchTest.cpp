// Launch geometry and the checks around every launch: on the emulated device
// and, where the toolkit was found, on the real runtime of this driverless
// machine.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cuda/CudaKernels.h"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelLaunchers.h"
#include "cuda/KernelTestSupport.h"
#include "cuda/LaunchGeometry.h"
#include "interface/GpuCalls.h"
#include "platform/CudaRuntime.h"
#include "support/FakeCudaRuntime.h"
#include "support/StatusMatchers.h"

namespace {

TEST(LaunchGeometry, GridsCoverTheExtentInWholeBlocks)
{
    struct Row {
        std::string name;
        LaunchGeometry geometry;
        std::uint64_t x, y, z;
        unsigned bx, by;
    };
    const std::vector<Row> rows = {
        {"1-D n=1", linearLaunch(1), 1, 1, 1, 256, 1},
        {"1-D n=256", linearLaunch(256), 1, 1, 1, 256, 1},
        {"1-D n=257", linearLaunch(257), 2, 1, 1, 256, 1},
        // Past 2^32 elements the grid still covers them all (no 32-bit wrap).
        {"1-D n=2^32+1", linearLaunch((std::uint64_t{1} << 32) + 1), (std::uint64_t{1} << 24) + 1, 1, 1, 256, 1},
        {"2-D 17 x 33", planeLaunch(17, 33), 2, 3, 1, 16, 16},
        {"2-D 16 x 16", planeLaunch(16, 16), 1, 1, 1, 16, 16},
        {"3-D 20 x 20 x 4", batchLaunch(20, 20, 4), 2, 2, 4, 16, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.geometry.grid[0], row.x);
        EXPECT_EQ(row.geometry.grid[1], row.y);
        EXPECT_EQ(row.geometry.grid[2], row.z);
        EXPECT_EQ(row.geometry.block[0], row.bx);
        EXPECT_EQ(row.geometry.block[1], row.by);
        EXPECT_EQ(row.geometry.block[2], 1u);
        EXPECT_FALSE(row.geometry.empty());
        EXPECT_TRUE(row.geometry.fits());
    }
    for (const LaunchGeometry& empty : {linearLaunch(0), planeLaunch(0, 5), planeLaunch(5, 0), batchLaunch(5, 5, 0)})
        EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(batchLaunch(1, 1, 65536).fits());
    EXPECT_TRUE(batchLaunch(1, 1, 65535).fits());
    EXPECT_FALSE(planeLaunch(1, 65536 * 16).fits());
    EXPECT_FALSE(linearLaunch(std::uint64_t{0x80000000} * 256).fits());
    LaunchGeometry wide = linearLaunch(1);
    wide.block[0] = 1025;
    EXPECT_FALSE(wide.fits());
}

TEST(EmulatedLaunch, RunsTheGridTheLauncherWorksOut)
{
    FakeCudaRuntime runtime;
    Guarded<float> out(257, 0.0f);
    launchInitializeKernel(out.data(), 257, 2.0f);
    const LaunchGeometry last = EmulatedCudaDevice::lastLaunch();
    EXPECT_EQ(last.grid[0], 2u);
    EXPECT_EQ(last.block[0], 256u);
    EXPECT_EQ(out.values(), std::vector<float>(257, 2.0f));
    EXPECT_TRUE(out.guardsIntact());
}

TEST(EmulatedLaunch, RefusedLaunchesThrowTheRuntimesTextAndCode)
{
    FakeCudaRuntime runtime;
    Guarded<double> out(4, 1.0);
    const MathEngineLauncher math;

    EmulatedCudaDevice::failNextLaunch(719);
    EXPECT_STATUS(math.launchAddConstInplaceKernel(out.data(), 4, 1.0), "CUDA error", "fake CUDA status 719", 719);
    EXPECT_EQ(out.values(), std::vector<double>(4, 1.0));

    // A batch of 65536 images needs a grid depth the device does not have.
    EXPECT_STATUS(PatchEngineLauncher().launchCopyKernel(out.data(), 1, 1, 65536, 1, 1, out.data()), "CUDA error",
                  "fake CUDA status " + std::to_string(cudaStatusInvalidConfiguration), cudaStatusInvalidConfiguration);

    // The refusal was one launch's: the next one runs.
    math.launchAddConstInplaceKernel(out.data(), 4, 1.0);
    EXPECT_EQ(out.values(), std::vector<double>(4, 2.0));
}

TEST(EmulatedLaunch, FakeFillsRunTheMiscEngineBodies)
{
    FakeCudaRuntime runtime;
    Guarded<float> out(300, 0.0f);
    const int before = EmulatedCudaDevice::launches();
    EXPECT_EQ(runtime.fill(out.data(), 300, 3.0f), 0);
    EXPECT_EQ(EmulatedCudaDevice::launches(), before + 1);
    EXPECT_EQ(out.values(), std::vector<float>(300, 3.0f));
    EXPECT_TRUE(out.guardsIntact());
}

// Without the emulated device in front the launches reach the installed
// table: the nvcc-built modules with the toolkit, nothing without it.
TEST(InstalledKernels, EveryModuleIsInTheTableOrNoneIs)
{
    installCudaKernels();
    const KernelLaunchTable& table = kernelLaunchTable();
    static_assert(sizeof(KernelLaunchTable) % sizeof(void*) == 0);
    std::vector<const void*> entries(sizeof(KernelLaunchTable) / sizeof(void*));
    std::memcpy(entries.data(), &table, sizeof(KernelLaunchTable));
#ifdef VELK_HAVE_CUDA
    const bool built = true;
#else
    const bool built = false;
#endif
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i] != nullptr, built) << "entry " << i;
}

// One real launch per module. This machine has no driver, so the runtime
// refuses each with its own status; without the toolkit there is no device.
TEST(InstalledKernels, RealLaunchesAreChecked)
{
    installCudaKernels();
#ifdef VELK_HAVE_CUDA
    const int expected = 35;
#else
    const int expected = cudaStatusNoDevice;
#endif
    const std::string text = cudaRuntime().errorString(expected);
    float* none = nullptr;
    std::uint64_t* noTable = nullptr;
    EXPECT_STATUS(MathEngineLauncher().launchAddConstInplaceKernel(none, 1, 1.0f), "CUDA error", text, expected);
    EXPECT_STATUS(launchMaskKernel(none, 1, 1.0f, 0, none), "CUDA error", text, expected);
    EXPECT_STATUS(PatchEngineLauncher().launchCopyKernel(none, 1, none), "CUDA error", text, expected);
    EXPECT_STATUS(launchInitializeIndexesKernel(noTable, 1, 1), "CUDA error", text, expected);
    EXPECT_STATUS(DeconvolutionEngineLauncher().launchGradTvPriorKernel(none, none, 1, 1.0f), "CUDA error", text,
                  expected);
    // The Gaussian's first runtime call is its allocation; its kernel alone:
    EXPECT_STATUS(launchGaussianKernel(1, 1.0f, none), "CUDA error", text, expected);
#ifdef VELK_HAVE_CUDA
    EXPECT_STATUS(checkCudaStatus(kernelLaunchTable().floats.filter.gaussian(1, 0, 1.0f, none, none)), "CUDA error",
                  text, expected);
#endif
}

}  // namespace
