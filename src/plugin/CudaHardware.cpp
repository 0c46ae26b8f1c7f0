/*
 * Finds the fastest usable CUDA device, describes it to the host and builds calculation workflows
 * on a newly made engine set. devices() makes the chosen device current and notes this for
 * releaseDevice. createWorkflow first drops the previous engine sets, so at most one of the two
 * delegate slots is filled afterwards. Exceptions caught at the public calls become a Status
 * through statusOfCurrentException, except during release, which has no record to fill.
 */
#include "plugin/CudaHardware.h"

#include <exception>
#include <new>

#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "interface/GpuCalls.h"
#include "interface/ITransmitter.h"
#include "platform/CudaRuntime.h"
#include "plugin/CudaCalculationDelegate.h"

namespace {

const char* const noDeviceTitle = "No CUDA-capable GPU is detected or GPU is running on Compute Mode prohibited";
const int computeModeProhibited = 2;

}  // namespace

Status statusOfCurrentException()
{
    // Rethrowing lets typed handlers sort the exception. The bad_alloc handler must precede the
    // one for std::exception, its base class, or it would never be reached. With no exception
    // being handled, the bare throw would end the program.
    try {
        throw;
    } catch (const Status& status) {
        return status;
    } catch (const std::bad_alloc&) {
        return Status("Critical error", "Not enough memory to allocate image object", 0);
    } catch (const std::exception& e) {
        return Status("Unknown error occured", e.what(), 0);
    } catch (...) {
        return Status(Status::Failure);
    }
}

CudaHardware::CudaHardware(ITransmitter* transmitter) : transmitter(transmitter) {}

CudaHardware::~CudaHardware()
{
    deleteDelegates();
}

void CudaHardware::deleteDelegates()
{
    // Clearing each pointer lets createWorkflow, releaseDevice and the destructor call this in any
    // sequence, since deleting null does nothing. The workflow from createWorkflowOf was built on
    // one of these sets, so finish with it before coming here.
    delete floatDelegate;
    floatDelegate = nullptr;
    delete doubleDelegate;
    doubleDelegate = nullptr;
}

// Picks the candidate with the highest single-precision rate (the first one
// wins a tie). Every recorded figure belongs to that one device.
CudaHardware::BestDevice CudaHardware::findBestDevice()
{
    BestDevice best;
    int count = 0;
    int status = cudaRuntime().getDeviceCount(&count);
    // With either status the count becomes 0, the loop is skipped and the index stays -1, which
    // devices() reports as an error.
    if (status == cudaStatusInsufficientDriver) {
        transmitter->gpuWarning(2);
        count = 0;
    } else if (status == cudaStatusNoDevice) {
        transmitter->gpuWarning(4);
        count = 0;
    }

    bool oldDeviceSeen = false;
    for (int i = 0; i < count; ++i) {
        CudaDeviceProperties properties;
        checkCudaStatus(cudaRuntime().getDeviceProperties(&properties, i));
        if (properties.computeMode == computeModeProhibited || properties.major >= 9999) continue;
        // The device code is built for compute capability 7.5 and newer.
        if (properties.major < 7 || (properties.major == 7 && properties.minor < 5)) {
            // Only remembered here: warning 1 is sent after the loop, and only if no other device
            // qualified.
            oldDeviceSeen = true;
            continue;
        }
        const std::uint64_t coresPerMultiprocessor = 128;
        const std::uint64_t doubleFactor = 4;
        const std::uint64_t multiprocessors = static_cast<std::uint64_t>(properties.multiProcessorCount);
        // Widened before multiplying: 2,200,000 kHz times 1000 would overflow a 32-bit int.
        const std::uint64_t hertz = static_cast<std::uint64_t>(properties.clockRateKHz) * 1000;
        const std::uint64_t cores = coresPerMultiprocessor * multiprocessors;
        // With 10 multiprocessors at 1,500,000 kHz: 1280 cores, a single rate of 2 * 1280 * 1.5e9
        // = 3.84e12 and a double rate of 2 * 4 * 10 * 1.5e9 = 1.2e11, a 32nd of it.
        const std::uint64_t singleRate = 2 * cores * hertz;
        // The best rate starts at 0, so a device whose computed rate is 0 is never picked.
        if (singleRate > best.singlePrecisionFlops) {
            best.index = i;
            best.singlePrecisionFlops = singleRate;
            best.doublePrecisionFlops = 2 * doubleFactor * multiprocessors * hertz;
            best.cores = cores;
        }
    }
    if (best.index < 0 && oldDeviceSeen) transmitter->gpuWarning(1);
    return best;
}

std::vector<PluginInfo> CudaHardware::devices(Status& err)
{
    try {
        const BestDevice best = findBestDevice();
        // Caught below, so the host gets this title in err and an empty list.
        if (best.index < 0) throw Status(noDeviceTitle, "", 0);

        CudaDeviceProperties properties;
        checkCudaStatus(cudaRuntime().getDeviceProperties(&properties, best.index));

        DeviceInfo device;
        // The host sees id 0 whatever the CUDA index is: a device at index 1 is still reported as
        // 0. createWorkflowChecked accepts only vendor 0 and device 0; the real index lives on
        // solely through setDevice.
        device.id = 0;
        device.name = properties.name.c_str();  // up to its terminating zero
        device.description = "CUDA-enabled device";
        device.supportsDouble = true;
        device.totalMemory = properties.totalGlobalMemory;
        device.cores = best.cores;
        device.singlePrecisionFlops = best.singlePrecisionFlops;
        device.doublePrecisionFlops = best.doublePrecisionFlops;

        checkCudaStatus(cudaRuntime().setDevice(best.index));
        // Set before free memory is queried, so that releaseDevice still resets the device if that
        // query throws.
        deviceSelected = true;
        // Free memory is a figure of the current device, so it is read only
        // once the chosen device is current.
        device.freeMemory = gpuFreeMemory();

        VendorInfo vendor{0, "NVIDIA", "NVIDIA Corporation", {device}};
        PluginInfo plugin{0, "CUDA Plugin", "CUDA Library for Multimedia and Data Processing", {vendor}};
        return {plugin};
    } catch (...) {
        // Nothing may cross the plug-in boundary but the caller's record.
        err = statusOfCurrentException();
        return {};
    }
}

template <typename T>
void* CudaHardware::createWorkflowOf(CudaCalculationDelegate<T>*& slot, int pixelType)
{
    // The slot is filled before the workflow is built: if the workflow's constructor throws,
    // createWorkflow's handler finds the engine set there and deletes it.
    slot = new CudaCalculationDelegate<T>(transmitter);
    // Each result is converted to its interface before it becomes void*, so the caller must cast
    // back to exactly ICalculationWorkflow with the same T and pixel type. The default branch
    // means 2, as createWorkflowChecked has refused the rest.
    switch (pixelType) {
    case 0:
        return static_cast<ICalculationWorkflow<T, unsigned char>*>(
            new CPUCalculationWorkflow<T, unsigned char>(slot, transmitter));
    case 1:
        return static_cast<ICalculationWorkflow<T, unsigned short>*>(
            new CPUCalculationWorkflow<T, unsigned short>(slot, transmitter));
    default:
        return static_cast<ICalculationWorkflow<T, unsigned int>*>(
            new CPUCalculationWorkflow<T, unsigned int>(slot, transmitter));
    }
}

void* CudaHardware::createWorkflow(int vendorId, int deviceId, bool useDouble, int pixelType, Status& err)
{
    try {
        return createWorkflowChecked(vendorId, deviceId, useDouble, pixelType, err);
    } catch (...) {
        // Nothing may cross the plug-in boundary but the caller's record.
        deleteDelegates();
        err = statusOfCurrentException();
        return nullptr;
    }
}

void* CudaHardware::createWorkflowChecked(int vendorId, int deviceId, bool useDouble, int pixelType, Status& err)
{
    err = Status();
    // The old sets go before the arguments are checked, so a refused request also leaves no engine
    // set behind.
    deleteDelegates();
    if (vendorId != 0 || deviceId != 0) {
        err.isError = true;
        err.title = "Cannot initialize selected device, because it doesn't exists";
        err.message = "Device with specified vendor id and device id not found";
        return nullptr;
    }
    if (pixelType < 0 || pixelType > 2) {
        err.isError = true;
        err.title = "CalculationDelegate was not initialized";
        err.message = "CalculationDelegate was not initialized";
        return nullptr;
    }
    if (useDouble) return createWorkflowOf(doubleDelegate, pixelType);
    return createWorkflowOf(floatDelegate, pixelType);
}

void CudaHardware::releaseDevice()
{
    // Engines go first, while the device state they may rely on still exists; a CUDA device reset
    // destroys the process's allocations on that device.
    deleteDelegates();
    if (deviceSelected) {
        try {
            cudaRuntime().deviceReset();  // its status is of no use here
        } catch (...) {
            // Nothing may cross the plug-in boundary, and there is no record to fill.
        }
    }
}
