#pragma once
// The plug-in's device object: describes the fastest usable CUDA device,
// creates one workflow at a time on a fresh engine set, and releases it.
// Called from the host's processing thread only; takes no lock.

#include <cstdint>
#include <vector>

#include "interface/IHardware.h"
#include "interface/Status.h"

// The Status that reports the exception being handled: a Status as it is,
// anything else as a failure that names it. Call only inside a catch block.
Status statusOfCurrentException();

class ITransmitter;
template <typename T>
class CudaCalculationDelegate;

class CudaHardware final : public IHardware {
public:
    explicit CudaHardware(ITransmitter* transmitter);
    ~CudaHardware() override;
    CudaHardware(const CudaHardware&) = delete;
    CudaHardware& operator=(const CudaHardware&) = delete;

    std::vector<PluginInfo> devices(Status& err) override;
    void* createWorkflow(int vendorId, int deviceId, bool useDouble, int pixelType, Status& err) override;
    void releaseDevice() override;

    // For tests: the engine sets that exist now.
    bool hasFloatDelegate() const { return floatDelegate != nullptr; }
    bool hasDoubleDelegate() const { return doubleDelegate != nullptr; }

private:
    struct BestDevice {
        int index = -1;
        std::uint64_t singlePrecisionFlops = 0;
        std::uint64_t doublePrecisionFlops = 0;
        std::uint64_t cores = 0;
    };

    BestDevice findBestDevice();
    void deleteDelegates();
    template <typename T>
    void* createWorkflowOf(CudaCalculationDelegate<T>*& slot, int pixelType);
    void* createWorkflowChecked(int vendorId, int deviceId, bool useDouble, int pixelType, Status& err);

    // Not owned; called without a null check.
    ITransmitter* transmitter;
    CudaCalculationDelegate<float>* floatDelegate = nullptr;
    CudaCalculationDelegate<double>* doubleDelegate = nullptr;
    // Set once devices() made a device current; from then on every
    // releaseDevice resets it.
    bool deviceSelected = false;
};
