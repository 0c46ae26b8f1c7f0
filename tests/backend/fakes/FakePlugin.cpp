// One fake compute plug-in, built once per behaviour (FAKE_KIND) under the
// name the tests give it. It uses the interface headers only.

#include "FakePlugin.h"

#include <string>
#include <vector>

#include "interface/ICalculationWorkflow.h"
#include "interface/IHardware.h"
#include "interface/ITransmitter.h"

#define FAKE_DEVICE 0
#define FAKE_FAILING 1
#define FAKE_NO_EXPORT 2
#define FAKE_NULL_HARDWARE 3
#define FAKE_TWO_PLUGINS 4

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakePluginState state{FAKE_SINGLE_FLOPS, 0, false};

template <typename T, typename P>
class FakeWorkflow final : public ICalculationWorkflow<T, P> {
public:
    Status deblur(const IntImage<P>&, CalculationParameters<T>&, IntImage<P>&) override { return Status(); }
    Status estimateMotionPsf(const IntImage<P>&, CalculationParameters<T>&, ImageGrid<T>&) override { return Status(); }
    Status estimateLensPsfs(const IntImage<P>&, CalculationParameters<T>&, std::deque<ImageGrid<T>>&) override
    {
        return Status();
    }
    Status deconvolveWithPsfs(const IntImage<P>&, const std::deque<ImageGrid<T>>&, CalculationParameters<T>&,
                              IntImage<P>&) override
    {
        return Status();
    }
};

template <typename T>
void* workflowOf(int pixelType)
{
    switch (pixelType) {
    case 0: return static_cast<ICalculationWorkflow<T, unsigned char>*>(new FakeWorkflow<T, unsigned char>);
    case 1: return static_cast<ICalculationWorkflow<T, unsigned short>*>(new FakeWorkflow<T, unsigned short>);
    default: return static_cast<ICalculationWorkflow<T, unsigned int>*>(new FakeWorkflow<T, unsigned int>);
    }
}

[[maybe_unused]] PluginInfo describe()
{
    DeviceInfo device;
    device.name = FAKE_NAME;
    device.supportsDouble = state.supportsDouble;
    device.singlePrecisionFlops = state.singlePrecisionFlops;
    device.doublePrecisionFlops = state.doublePrecisionFlops;
    VendorInfo vendor{0, "Fake", "Fake devices", {device}};
    return PluginInfo{0, FAKE_NAME, "Fake plug-in", {vendor}};
}

class FakeHardware final : public IHardware {
public:
    explicit FakeHardware(ITransmitter* transmitter) : transmitter(transmitter) {}
    ~FakeHardware() override { ++state.hardwareDeleted; }

    std::vector<PluginInfo> devices(Status& err) override
    {
        ++state.devicesCalls;
#if FAKE_KIND == FAKE_FAILING
        transmitter->gpuWarning(4);
        err = Status("No device", "The fake has no device", 0);
        return {};
#elif FAKE_KIND == FAKE_TWO_PLUGINS
        (void)err;
        return {describe(), describe()};
#else
        (void)err;
        return {describe()};
#endif
    }

    void* createWorkflow(int vendorId, int deviceId, bool useDouble, int pixelType, Status& err) override
    {
        ++state.createCalls;
        state.vendorId = vendorId;
        state.deviceId = deviceId;
        state.useDouble = useDouble;
        state.pixelType = pixelType;
        if (vendorId != 0 || deviceId != 0 || pixelType < 0 || pixelType > 2) {
            err = Status("Refused", "The fake has no such device", 0);
            return nullptr;
        }
        return useDouble ? workflowOf<double>(pixelType) : workflowOf<float>(pixelType);
    }

    void releaseDevice() override
    {
        ++state.releaseCalls;
    }

private:
    ITransmitter* transmitter;
};

}  // namespace

FAKE_EXPORT FakePluginState* fakePluginState()
{
    return &state;
}

#if FAKE_KIND != FAKE_NO_EXPORT
FAKE_EXPORT IHardware* initializePlugin(ITransmitter* transmitter, ILogDelegate* messageLog, ILogDelegate* errorLog)
{
    ++state.initializeCalls;
    state.transmitter = transmitter;
    state.messageLog = messageLog;
    state.errorLog = errorLog;
#if FAKE_KIND == FAKE_NULL_HARDWARE
    return nullptr;
#else
    return new FakeHardware(transmitter);
#endif
}
#endif
