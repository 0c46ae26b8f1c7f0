// One fake compute plug-in, built once per behaviour (FAKE_KIND) under the
// name the tests give it. It uses the interface folder only. Every kind's
// workflows behave as FakePluginState describes; the back-end adapter tests
// load FakeWorkflowWrapper.

#include "FakePlugin.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "interface/ICalculationWorkflow.h"
#include "interface/IHardware.h"
#include "interface/ITransmitter.h"

// Stands in for a compute device without calculating anything: the host calls initializePlugin,
// asks the returned hardware for its devices and has it create workflows. These objects write what
// they are called with into one module-wide state and read from it how to behave, so a test steers
// and checks them through fakePluginState. An operation notes its arguments, lets outcome handle
// progress, cancel and failure, and fills its result only if that succeeds. FAKE_KIND changes the
// start-up and the device list, not the workflows.
#define FAKE_DEVICE 0
#define FAKE_FAILING 1
#define FAKE_NO_EXPORT 2
#define FAKE_NULL_HARDWARE 3
#define FAKE_TWO_PLUGINS 4
// No #if below tests this value or FAKE_DEVICE, so both take the #else paths.
#define FAKE_WORKFLOW 5

// extern "C" keeps the plain symbol name for a lookup by name, and default visibility exports it
// even from a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakePluginState makeState()
{
    FakePluginState initial;
    initial.singlePrecisionFlops = FAKE_SINGLE_FLOPS;
    return initial;
}

// Filled in while the module loads, so the build's speed figure is there before a test can fetch
// the record and overwrite it.
FakePluginState state = makeState();

template <typename T, typename P>
class FakeWorkflow final : public ICalculationWorkflow<T, P> {
public:
    // The transmitter is borrowed and used without a null check, so it has to outlive the
    // workflow.
    explicit FakeWorkflow(ITransmitter* transmitter) : transmitter(transmitter) {}
    ~FakeWorkflow() override { ++state.workflowsDeleted; }

    Status deblur(const IntImage<P>& input, CalculationParameters<T>& parameters, IntImage<P>& output) override
    {
        // Recorded before the outcome is known, so failed and cancelled calls are counted too.
        record(state.deblur, input, parameters);
        if (Status status = outcome(false); status.isError || status.isCancelled) return status;
        // With false the correction rectangle is ignored and the whole image gets the mark.
        output = marked(input, parameters, false);
        return Status();
    }
    Status estimateMotionPsf(const IntImage<P>& input, CalculationParameters<T>& parameters,
                             ImageGrid<T>& kernels) override
    {
        record(state.motionEstimation, input, parameters);
        if (Status status = outcome(true); status.isError || status.isCancelled) return status;
        kernels = markedGrid(parameters, 1);
        return Status();
    }
    Status estimateLensPsfs(const IntImage<P>& input, CalculationParameters<T>& parameters,
                            std::deque<ImageGrid<T>>& kernels) override
    {
        record(state.lensEstimation, input, parameters);
        if (Status status = outcome(true); status.isError || status.isCancelled) return status;
        // The grids are appended, so any that the caller left in the deque stay in front of these
        // three.
        for (int channel = 0; channel < 3; ++channel) kernels.push_back(markedGrid(parameters, 3));
        return Status();
    }
    Status deconvolveWithPsfs(const IntImage<P>& input, const std::deque<ImageGrid<T>>& kernels,
                              CalculationParameters<T>& parameters, IntImage<P>& output) override
    {
        record(state.deconvolution, input, parameters);
        state.deconvolution.gridCount = kernels.size();
        // Each test guards the next one, so an empty deque, an empty grid or a kernel without
        // samples gives mark 0 instead of a bad read. Kernels from the motion estimation give 1,
        // from the lens estimation 3, which shows where they came from.
        const bool hasSample =
            !kernels.empty() && !kernels.front().kernels.empty() && kernels.front().kernels.front().elementCount() > 0;
        state.deconvolution.kernelMark = hasSample ? float(kernels.front().kernels.front().data()[0]) : 0.0f;
        if (Status status = outcome(false); status.isError || status.isCancelled) return status;
        output = marked(input, parameters, true);
        return Status();
    }

private:
    // Only the count adds up; the other fields are overwritten and describe the latest call.
    static void record(FakeCall& call, const IntImage<P>& input, const CalculationParameters<T>& p)
    {
        ++call.count;
        // Taken from the sample type, not the parameters: unsigned short gives 2 * 8 = 16, which a
        // test can hold against bitsPerSample.
        call.sampleBits = int(sizeof(P) * 8);
        call.bitsPerSample = p.bitsPerSample;
        call.regionMode = p.regionMode;
        call.regionCenterX = p.regionCenter.width;
        call.regionCenterY = p.regionCenter.height;
        call.correctionX = p.correctionPosition.width;
        call.correctionY = p.correctionPosition.height;
        call.correctionWidth = p.correctionSize.width;
        call.correctionHeight = p.correctionSize.height;
        // Only the width is kept; a kernel that is not square would not show here.
        call.psfSide = p.psfSize.width;
        call.inputWidth = input.width;
        call.inputHeight = input.height;
    }

    // Progress and the cancel poll, as a workflow reports them, then the
    // outcome the test asked for at this call.
    Status outcome(bool estimation)
    {
        // Numbers start at 1 and run across all workflows of the module, so 0 in failAtCall or
        // cancelAtCall matches no call. After 7 operations, failAtCall = 8 makes the next one
        // fail.
        const int call = ++state.operationCalls;
        if (estimation && state.gpuWarningCode != 0) transmitter->gpuWarning(state.gpuWarningCode);
        bool cancelled = false;
        transmitter->progress(0, 2, &cancelled);
        if (estimation && state.estimationWaitsForCancel) {
            // The limit turns a cancel that never comes into a failed Status instead of a hanging
            // test; the steady clock keeps it independent of changes to the system time.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!cancelled && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                transmitter->progress(1, 2, &cancelled);
            }
            if (!cancelled) return Status("Fake failure", "No cancel came", 0);
        }
        // Cancel is tested first, so it wins when both numbers name the same call.
        if (cancelled || call == state.cancelAtCall) return Status(Status::Cancelled);
        if (call == state.failAtCall) return Status("Fake failure", "Failed as asked", 0);
        transmitter->progress(1, 2, &cancelled);
        return Status();
    }

    static ImageGrid<T> markedGrid(const CalculationParameters<T>& p, int mark)
    {
        const GeneralSize<std::size_t> side{p.psfSize.width, p.psfSize.height};
        return ImageGrid<T>(RawImage<T>(side, T(mark)), GeneralSize<std::size_t>{1, 1});
    }

    static IntImage<P> marked(const IntImage<P>& input, const CalculationParameters<T>& p, bool honourRectangle)
    {
        IntImage<P> output(input.data(), GeneralSize<std::size_t>{input.width, input.height}, input.channels,
                           input.bitsPerSample);
        // Leaves before the marking loop, so its cost does not enter a timing.
        if (state.deconvolutionReturnsInput) return output;
        // Half-open bounds that start as the whole image; they stay so unless the rectangle passes
        // every test below.
        std::int64_t x0 = 0, y0 = 0, x1 = std::int64_t(input.width), y1 = std::int64_t(input.height);
        const auto& at = p.correctionPosition;
        const auto& size = p.correctionSize;
        // In an image 100 wide, x 50 with width 50 ends at 100 and is used; x 60 with width 50
        // ends at 110, so the whole image is marked.
        if (honourRectangle && p.spatiallyVarying && size.width > 0 && size.height > 0 && at.width >= 0 &&
            at.height >= 0 && at.width + size.width <= x1 && at.height + size.height <= y1) {
            x0 = at.width;
            y0 = at.height;
            x1 = at.width + size.width;
            y1 = at.height + size.height;
        }
        // Channels are interleaved: at width 10 with 3 channels, x 2, y 1 starts at sample (1 * 10
        // + 2) * 3 = 36.
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x)
                for (std::uint64_t c = 0; c < input.channels; ++c)
                    output.data()[(std::uint64_t(y) * input.width + std::uint64_t(x)) * input.channels + c] =
                        P(FakePluginState::kDeconvolvedMark);
        return output;
    }

    ITransmitter* transmitter;
};

template <typename T>
void* workflowOf(int pixelType, ITransmitter* transmitter)
{
    switch (pixelType) {
    case 0:
        // Cast to the interface before the pointer becomes void*, because a void* can only be cast
        // back correctly to the type it was made from. The receiver must use the same T and pixel
        // type.
        return static_cast<ICalculationWorkflow<T, unsigned char>*>(new FakeWorkflow<T, unsigned char>(transmitter));
    case 1:
        return static_cast<ICalculationWorkflow<T, unsigned short>*>(new FakeWorkflow<T, unsigned short>(transmitter));
    default: return static_cast<ICalculationWorkflow<T, unsigned int>*>(new FakeWorkflow<T, unsigned int>(transmitter));
    }
}

// The failing kind never calls this, hence maybe_unused. The figures are read at each call, so a
// test may change them until the devices are asked for.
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
        // This kind reports its failure three ways: a warning, an error Status and an empty list.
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
        // Noted before the check, so refused requests leave their arguments behind as well.
        ++state.createCalls;
        state.vendorId = vendorId;
        state.deviceId = deviceId;
        state.useDouble = useDouble;
        state.pixelType = pixelType;
        // Also keeps workflowOf's default branch to pixel type 2.
        if (vendorId != 0 || deviceId != 0 || pixelType < 0 || pixelType > 2) {
            err = Status("Refused", "The fake has no such device", 0);
            return nullptr;
        }
        return useDouble ? workflowOf<double>(pixelType, transmitter) : workflowOf<float>(pixelType, transmitter);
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
// Left out of the FAKE_NO_EXPORT build, which still exports fakePluginState, so that module loads
// but has no entry point.
FAKE_EXPORT IHardware* initializePlugin(ITransmitter* transmitter, ILogDelegate* messageLog, ILogDelegate* errorLog)
{
    // Noted ahead of the kind's branch, so the call counts even when no hardware is returned.
    ++state.initializeCalls;
    state.transmitter = transmitter;
    state.messageLog = messageLog;
    state.errorLog = errorLog;
#if FAKE_KIND == FAKE_NULL_HARDWARE
    return nullptr;
#else
    // Nothing here keeps the pointer: the caller owns the object, and its deletion shows in
    // hardwareDeleted.
    return new FakeHardware(transmitter);
#endif
}
#endif
