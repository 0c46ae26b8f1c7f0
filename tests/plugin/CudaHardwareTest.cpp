/*
 * Checks how CudaHardware picks and describes one device, creates workflows and reports failures,
 * using a fake runtime whose devices and status codes each test sets. devices() searches the list,
 * selects the winner and returns its description, while createWorkflow() builds an engine set and
 * a workflow without selecting a device. Failures come back in the caller's Status, and warnings
 * go to a recording transmitter as numbers. A workflow arrives as a void pointer, so the tests
 * cast it back to the interface matching the precision and pixel type they asked for before
 * deleting it.
 */
#include "plugin/CudaHardware.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "plugin/RecordingTransmitter.h"
#include "support/FakeCudaRuntime.h"

namespace {

const char* const noDeviceTitle = "No CUDA-capable GPU is detected or GPU is running on Compute Mode prohibited";

// capability: major and minor as two digits (75: compute capability 7.5).
FakeCudaRuntime::Device makeDevice(std::string name, int capability, int multiprocessors, int clockKHz,
                                   std::size_t freeMemory, int computeMode = 0)
{
    FakeCudaRuntime::Device device;
    device.properties.name = std::move(name);
    // 75 splits into 7 and 5. The split is by tens, so 99990 gives major 9999 and minor 0.
    device.properties.major = capability / 10;
    device.properties.minor = capability % 10;
    device.properties.computeMode = computeMode;
    device.properties.multiProcessorCount = multiprocessors;
    device.properties.clockRateKHz = clockKHz;
    // Total differs from free memory, so a description that mixed up the two figures would be
    // noticed: 100 free goes with 400 in total.
    device.properties.totalGlobalMemory = 4 * freeMemory;
    device.freeMemory = freeMemory;
    return device;
}

// Having no usable device is an error with a title only: no message, code 0, and not a
// cancellation.
void expectNoDevice(const Status& err)
{
    EXPECT_TRUE(err.isError);
    EXPECT_FALSE(err.isCancelled);
    EXPECT_EQ(err.title, noDeviceTitle);
    EXPECT_EQ(err.message, "");
    EXPECT_EQ(err.code, 0);
}

// A fake whose property or selection calls can be made to fail.
class FailingCudaRuntime : public FakeCudaRuntime {
public:
    // Zero passes the call on to the fake. Another value is returned as the status instead, and
    // the fake's own method is not run, so a failed setDevice makes no device current.
    int failProperties = 0;
    int failSetDevice = 0;
    int getDeviceProperties(CudaDeviceProperties* properties, int device) override
    {
        return failProperties ? failProperties : FakeCudaRuntime::getDeviceProperties(properties, device);
    }
    int setDevice(int device) override { return failSetDevice ? failSetDevice : FakeCudaRuntime::setDevice(device); }
};

// A runtime whose device count throws something that is not a Status.
class ThrowingCudaRuntime : public FakeCudaRuntime {
public:
    int getDeviceCount(int*) override { throw std::runtime_error("driver went away"); }
};

// Member order matters: hardware takes the transmitter's address, and members are destroyed in
// reverse order, so the runtime and the transmitter are still there while hardware is torn down.
class CudaHardwareTest : public ::testing::Test {
protected:
    FailingCudaRuntime runtime;
    RecordingTransmitter transmitter;
    CudaHardware hardware{&transmitter};
};

struct CountCase {
    const char* what;
    int status;
    std::vector<int> warnings;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CountCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CountCase& c, std::ostream* out)
{
    *out << c.what;
}

class DeviceCountTest : public CudaHardwareTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DeviceCountTest, NoDeviceStillCreatesWorkflows)
{
    // The fixture adds no device, so a count status of 0 gives an empty list, which is a case of
    // its own.
    runtime.deviceCountStatus = GetParam().status;
    Status err;
    EXPECT_TRUE(hardware.devices(err).empty());
    expectNoDevice(err);
    EXPECT_EQ(transmitter.warnings, GetParam().warnings);
    // With nothing found, no device may be selected.
    EXPECT_EQ(runtime.setDeviceCalls, 0);

    // err still holds the failure from the search. The call has to succeed and clear it, since a
    // workflow can run on the CPU engines alone.
    void* workflow = hardware.createWorkflow(0, 0, false, 0, err);
    ASSERT_NE(workflow, nullptr);
    EXPECT_FALSE(err.isError);
    EXPECT_EQ(err.title, "");
    EXPECT_TRUE(hardware.hasFloatDelegate());
    delete static_cast<ICalculationWorkflow<float, unsigned char>*>(workflow);
}

// Only two statuses have a warning: 2 for an insufficient driver and 4 for no device. The other
// two cases end in the same error record but send nothing. The last argument turns what into the
// test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(CudaHardware, DeviceCountTest,
                         ::testing::Values(CountCase{"insufficientDriver", cudaStatusInsufficientDriver, {2}},
                                           CountCase{"noDevice", cudaStatusNoDevice, {4}},
                                           CountCase{"emptyList", 0, {}},
                                           CountCase{"otherStatus", cudaStatusMemoryAllocation, {}}),
                         [](const auto& info) { return std::string(info.param.what); });

// A device that must be passed over, with the warnings expected when it is the only one present.
struct SkipCase {
    const char* what;
    int capability;
    int computeMode;
    std::vector<int> warnings;
};

void PrintTo(const SkipCase& c, std::ostream* out)
{
    *out << c.what;
}

class SkippedDeviceTest : public CudaHardwareTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkippedDeviceTest, LoneDeviceIsNotChosen)
{
    // The speed and memory figures are the same in all cases, so only capability and compute mode
    // can decide the outcome.
    runtime.devices = {makeDevice("lone", GetParam().capability, 8, 1000000, 1000, GetParam().computeMode)};
    Status err;
    EXPECT_TRUE(hardware.devices(err).empty());
    expectNoDevice(err);
    EXPECT_EQ(transmitter.warnings, GetParam().warnings);
    EXPECT_EQ(runtime.setDeviceCalls, 0);
}

// Capabilities below 7.5 send warning 1. Compute mode 2 (prohibited) sends none, even for a device
// that is also too old, and neither does the device of major version 9999.
INSTANTIATE_TEST_SUITE_P(CudaHardware, SkippedDeviceTest,
                         ::testing::Values(SkipCase{"computeCapability2", 20, 0, {1}},
                                           SkipCase{"computeCapability3", 35, 0, {1}},
                                           SkipCase{"computeCapability5", 52, 0, {1}},
                                           SkipCase{"computeCapability70", 70, 0, {1}},
                                           SkipCase{"prohibited75", 75, 2, {}}, SkipCase{"prohibited2", 20, 2, {}},
                                           SkipCase{"emulation9999", 99990, 0, {}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CudaHardwareTest, OldestBuiltCapabilityIsChosen)
{
    // 7.5 is the lower limit and is itself accepted; the skipped devices above include 7.0.
    runtime.devices = {makeDevice("lone", 75, 8, 1000000, 1000)};
    Status err;
    ASSERT_EQ(hardware.devices(err).size(), 1u);
    EXPECT_FALSE(err.isError);
    EXPECT_TRUE(transmitter.warnings.empty());
    EXPECT_EQ(runtime.current, 0);
}

TEST_F(CudaHardwareTest, OldDeviceBesideUsableOneSendsNoWarning)
{
    // The old device would win on speed (64 * 2000000 against 2 * 1000000), so index 1 shows that
    // it was ruled out before speeds were compared. The warning about old devices is due only when
    // no usable one is found.
    runtime.devices = {makeDevice("old", 70, 64, 2000000, 1000), makeDevice("new", 86, 2, 1000000, 2000)};
    Status err;
    ASSERT_EQ(hardware.devices(err).size(), 1u);
    EXPECT_TRUE(transmitter.warnings.empty());
    EXPECT_EQ(runtime.current, 1);
}

TEST_F(CudaHardwareTest, ProhibitedFastDeviceIsPassedOver)
{
    // Both devices are new enough and the prohibited one is far faster, so compute mode alone
    // decides.
    runtime.devices = {makeDevice("prohibited", 86, 64, 2000000, 1000, 2), makeDevice("free", 75, 2, 1000000, 2000)};
    Status err;
    auto plugins = hardware.devices(err);
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].vendors[0].devices[0].name, "free");
    EXPECT_TRUE(transmitter.warnings.empty());
}

TEST_F(CudaHardwareTest, DescribesTheFastestDeviceWhole)
{
    // Device 1 is fastest; device 2 is slower but has the most free memory and
    // must not lend any figure to the description.
    runtime.devices = {makeDevice("slow", 75, 4, 1000000, 300), makeDevice("fast", 86, 10, 900000, 100),
                       makeDevice("roomy", 89, 8, 1000000, 900)};
    Status err;
    // A successful search leaves the caller's record as it was, unlike createWorkflow, which
    // clears it.
    err.title = "earlier";
    auto plugins = hardware.devices(err);

    EXPECT_EQ(err.title, "earlier");
    ASSERT_EQ(plugins.size(), 1u);
    const PluginInfo& plugin = plugins[0];
    EXPECT_EQ(plugin.id, 0);
    EXPECT_EQ(plugin.name, "CUDA Plugin");
    EXPECT_EQ(plugin.description, "CUDA Library for Multimedia and Data Processing");
    ASSERT_EQ(plugin.vendors.size(), 1u);
    const VendorInfo& vendor = plugin.vendors[0];
    EXPECT_EQ(vendor.id, 0);
    EXPECT_EQ(vendor.shortName, "NVIDIA");
    EXPECT_EQ(vendor.fullName, "NVIDIA Corporation");
    ASSERT_EQ(vendor.devices.size(), 1u);
    const DeviceInfo& device = vendor.devices[0];
    // The id is a position in the returned description, not the runtime's index: the device is
    // number 1 there, as the check on runtime.current below shows.
    EXPECT_EQ(device.id, 0);
    EXPECT_EQ(device.name, "fast");
    EXPECT_EQ(device.description, "CUDA-enabled device");
    EXPECT_TRUE(device.supportsDouble);
    // 4 * 100 from makeDevice. The roomy device would have given 3600.
    EXPECT_EQ(device.totalMemory, 400u);
    EXPECT_EQ(device.freeMemory, 100u);
    // 128 cores for each of the 10 multiprocessors, 1280 in all.
    EXPECT_EQ(device.cores, 128u * 10);
    // The clock is given in kHz and counted in Hz: 2 * 1280 * 900000000 = 2304000000000.
    EXPECT_EQ(device.singlePrecisionFlops, 2ull * 1280 * 900000000ull);
    // Double precision counts 4 for each multiprocessor where single precision counts its 128
    // cores: 2 * 4 * 10 * 900000000 = 72000000000.
    EXPECT_EQ(device.doublePrecisionFlops, 2ull * 4 * 10 * 900000000ull);
    EXPECT_EQ(runtime.current, 1);
    EXPECT_EQ(runtime.setDeviceCalls, 1);
}

TEST_F(CudaHardwareTest, RatesOfNewerDevicesUseTheirFactors)
{
    // 128 cores per multiprocessor and a double factor of 4.
    runtime.devices = {makeDevice("turing", 75, 16, 1500000, 50)};
    Status err;
    auto plugins = hardware.devices(err);
    ASSERT_EQ(plugins.size(), 1u);
    const DeviceInfo& device = plugins[0].vendors[0].devices[0];
    // 128 * 16 = 2048. The factors are those of the 8.6 device above, so capabilities 7.5 and 8.6
    // share them.
    EXPECT_EQ(device.cores, 2048u);
    EXPECT_EQ(device.singlePrecisionFlops, 2ull * 2048 * 1500000000ull);
    EXPECT_EQ(device.doublePrecisionFlops, 2ull * 4 * 16 * 1500000000ull);
}

TEST_F(CudaHardwareTest, FreeMemoryIsThatOfTheChosenDevice)
{
    // Device 0 is current during the search; the chosen one is device 1.
    runtime.devices = {makeDevice("slow", 75, 2, 1000000, 777), makeDevice("fast", 75, 20, 1000000, 55)};
    Status err;
    auto plugins = hardware.devices(err);
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].vendors[0].devices[0].name, "fast");
    EXPECT_EQ(plugins[0].vendors[0].devices[0].freeMemory, 55u);
}

TEST_F(CudaHardwareTest, FirstDeviceWinsATie)
{
    // Equal speeds, 8 * 1000000 each. The second has far more free memory, which must not break
    // the tie: a later device has to be strictly faster to replace an earlier one.
    runtime.devices = {makeDevice("first", 80, 8, 1000000, 10), makeDevice("second", 80, 8, 1000000, 999)};
    Status err;
    auto plugins = hardware.devices(err);
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].vendors[0].devices[0].name, "first");
    EXPECT_EQ(plugins[0].vendors[0].devices[0].freeMemory, 10u);
    EXPECT_EQ(runtime.current, 0);
}

TEST_F(CudaHardwareTest, CudaFailuresAreHandedBack)
{
    runtime.devices = {makeDevice("one", 75, 8, 1000000, 10)};
    // Fails while the devices are being examined, before one is selected.
    runtime.failProperties = cudaStatusMemoryAllocation;
    Status err;
    EXPECT_TRUE(hardware.devices(err).empty());
    EXPECT_TRUE(err.isError);
    EXPECT_EQ(err.title, "CUDA error");
    // The text comes from the runtime and the code is its status, so the caller can tell which
    // CUDA call result was behind the failure.
    EXPECT_EQ(err.message, runtime.errorString(cudaStatusMemoryAllocation));
    EXPECT_EQ(err.code, cudaStatusMemoryAllocation);

    // Now the search succeeds and selecting the winner fails.
    runtime.failProperties = 0;
    runtime.failSetDevice = cudaStatusNoDevice;
    // Cleared by hand, so that the checks below cannot pass on what the first failure left behind.
    err = Status();
    EXPECT_TRUE(hardware.devices(err).empty());
    EXPECT_EQ(err.title, "CUDA error");
    EXPECT_EQ(err.code, cudaStatusNoDevice);
    // No device became current, so releasing resets nothing.
    hardware.releaseDevice();
    EXPECT_EQ(runtime.resetCalls, 0);
}

TEST_F(CudaHardwareTest, ReleaseResetsOnlyASelectedDevice)
{
    runtime.devices = {makeDevice("one", 75, 8, 1000000, 10)};
    Status err;
    // Creating a workflow selects no device, so the release below drops the engine set without
    // resetting anything.
    void* workflow = hardware.createWorkflow(0, 0, false, 1, err);
    ASSERT_NE(workflow, nullptr);
    delete static_cast<ICalculationWorkflow<float, unsigned short>*>(workflow);
    hardware.releaseDevice();
    EXPECT_FALSE(hardware.hasFloatDelegate());
    EXPECT_EQ(runtime.resetCalls, 0);

    ASSERT_EQ(hardware.devices(err).size(), 1u);
    // The selection is not forgotten by a release: the second call resets the device again, hence
    // the count of 2.
    hardware.releaseDevice();
    hardware.releaseDevice();
    EXPECT_EQ(runtime.resetCalls, 2);
}

TEST_F(CudaHardwareTest, RefusalsLeaveNoEngineSet)
{
    // A request that createWorkflow must refuse, with the error it has to report.
    struct Refusal {
        int vendorId;
        int deviceId;
        bool useDouble;
        int pixelType;
        const char* title;
        const char* message;
    };
    const char* const notInitialized = "CalculationDelegate was not initialized";
    // An unknown vendor, an unknown device, then pixel types outside 0 to 2, on both sides of the
    // range. Both precisions occur, so neither kind of engine set may survive.
    const Refusal refusals[] = {
        {1, 0, false, 0, "Cannot initialize selected device, because it doesn't exists",
         "Device with specified vendor id and device id not found"},
        {0, 2, true, 0, "Cannot initialize selected device, because it doesn't exists",
         "Device with specified vendor id and device id not found"},
        {0, 0, true, 7, notInitialized, notInitialized},
        {0, 0, false, 3, notInitialized, notInitialized},
        {0, 0, false, -1, notInitialized, notInitialized},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.pixelType);
        Status err;
        // A valid workflow first, so that there is an engine set for the refused request to
        // remove. Without it the last two checks would hold from the start.
        void* first = hardware.createWorkflow(0, 0, r.useDouble, 0, err);
        ASSERT_NE(first, nullptr);
        // The precision chosen at creation decides the interface, and a delete through the wrong
        // one would be undefined.
        if (r.useDouble)
            delete static_cast<ICalculationWorkflow<double, unsigned char>*>(first);
        else
            delete static_cast<ICalculationWorkflow<float, unsigned char>*>(first);

        // err was left clear by the successful call, so what is checked below comes from the
        // refusal.
        EXPECT_EQ(hardware.createWorkflow(r.vendorId, r.deviceId, r.useDouble, r.pixelType, err), nullptr);
        EXPECT_TRUE(err.isError);
        EXPECT_FALSE(err.isCancelled);
        EXPECT_EQ(err.title, r.title);
        EXPECT_EQ(err.message, r.message);
        EXPECT_EQ(err.code, 0);
        EXPECT_FALSE(hardware.hasFloatDelegate());
        EXPECT_FALSE(hardware.hasDoubleDelegate());
    }
}

// T and P must agree with useDouble and pixelType: the compiler cannot check the match, because
// the workflow comes back as a void pointer.
template <typename T, typename P>
void expectWorkflowOf(CudaHardware& hardware, bool useDouble, int pixelType)
{
    // Starts with an old failure, so the checks below prove that success clears title, message,
    // code and error flag.
    Status err("stale", "stale", 5);
    void* raw = hardware.createWorkflow(0, 0, useDouble, pixelType, err);
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(err.isError);
    EXPECT_EQ(err.title, "");
    EXPECT_EQ(err.message, "");
    EXPECT_EQ(err.code, 0);
    // Has to be the interface type first; only then can dynamic_cast look for the CPU class behind
    // it.
    auto* workflow = static_cast<ICalculationWorkflow<T, P>*>(raw);
    const bool isCpuWorkflow = dynamic_cast<CPUCalculationWorkflow<T, P>*>(workflow) != nullptr;
    EXPECT_TRUE(isCpuWorkflow);
    // Exactly one engine set exists after each call: asking for one precision removes the set of
    // the other.
    EXPECT_EQ(hardware.hasFloatDelegate(), !useDouble);
    EXPECT_EQ(hardware.hasDoubleDelegate(), useDouble);
    delete workflow;
}

TEST_F(CudaHardwareTest, EachWorkflowReplacesTheEngineSet)
{
    expectWorkflowOf<float, unsigned char>(hardware, false, 0);
    expectWorkflowOf<float, unsigned short>(hardware, false, 1);
    expectWorkflowOf<float, unsigned int>(hardware, false, 2);
    expectWorkflowOf<double, unsigned char>(hardware, true, 0);
    expectWorkflowOf<double, unsigned short>(hardware, true, 1);
    expectWorkflowOf<double, unsigned int>(hardware, true, 2);
    // Back to float after double, so the replacement is checked in both directions.
    expectWorkflowOf<float, unsigned char>(hardware, false, 0);
    // Seven workflows were built without selecting a device, asking for its free memory or
    // resetting it.
    EXPECT_EQ(runtime.setDeviceCalls + runtime.memGetInfoCalls + runtime.resetCalls, 0);
}

// Only the caller's record may carry a failure across the plug-in boundary.
TEST(CudaHardwareBoundaryTest, ExceptionsOtherThanStatusBecomeTheCallersRecord)
{
    ThrowingCudaRuntime runtime;
    RecordingTransmitter transmitter;
    CudaHardware hardware{&transmitter};
    Status err;
    std::vector<PluginInfo> found;
    // The runtime throws while the devices are being counted. The exception must end inside
    // devices() and come back as a record with its text as the message.
    EXPECT_NO_THROW(found = hardware.devices(err));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(err.isError);
    EXPECT_EQ(err.title, "Unknown error occured");
    EXPECT_EQ(err.message, "driver went away");
}

TEST(CudaHardwareBoundaryTest, StatusOfCurrentExceptionNamesEachKind)
{
    // statusOfCurrentException reads the exception being handled, so it is called inside the catch
    // block. A thrower that did not throw would give an empty Status and fail the title checks.
    auto statusOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return statusOfCurrentException();
        }
        return Status();
    };
    // A Status passes through with its own title and code, not wrapped as an unknown error.
    Status s = statusOf([] { throw Status("CUDA error", "text", 2); });
    EXPECT_EQ(s.title, "CUDA error");
    EXPECT_EQ(s.code, 2);
    // Running out of memory has a title of its own, although bad_alloc is a standard exception
    // like the next one.
    s = statusOf([] { throw std::bad_alloc(); });
    EXPECT_EQ(s.title, "Critical error");
    s = statusOf([] { throw std::out_of_range("deque"); });
    EXPECT_EQ(s.title, "Unknown error occured");
    EXPECT_EQ(s.message, "deque");
    // An int has no text to hand on, so only the error flag and the general title are checked.
    s = statusOf([] { throw 7; });
    EXPECT_TRUE(s.isError);
    EXPECT_EQ(s.title, "Unknown error occured");
}

}  // namespace
