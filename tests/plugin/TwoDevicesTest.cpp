// Two devices at once, as two hosts make them: each workflow runs on its own
// engine set whatever the other device does meanwhile, on one thread or on two.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "interface/ICalculationWorkflow.h"
#include "plugin/CudaHardware.h"
#include "plugin/RecordingTransmitter.h"
#include "support/FakeCudaRuntime.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {

using Size = GeneralSize<std::size_t>;
// Double samples: the overlap sums of concurrent windows then agree to far
// below one level of 16 bits, so equal results are equal bytes.
using T = double;
using P = unsigned short;
using Workflow = ICalculationWorkflow<T, P>;

struct Job {
    IntImage<P> input;
    std::deque<ImageGrid<T>> kernels;
};

// A crop of a photograph at (x0, y0), three slightly different channels,
// blurred by a small Gaussian, with the matching 2 x 2 kernel grids.
Job lensJob(const char* file, std::size_t x0, std::size_t y0)
{
    const std::size_t width = 96, height = 80;
    const Photo photo = loadPhoto(file);
    Photo sharp{width, height, 3, std::vector<double>(width * height * 3)};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                sharp.at(x, y, c) = photo.at(x + x0, y + y0) * (0.8 + 0.1 * static_cast<double>(c));
    const Kernel lens = gaussianKernel(5, 1.0);
    RawImage<T> kernel(Size{lens.width, lens.height});
    for (std::size_t i = 0; i < lens.values.size(); ++i) kernel.data()[i] = static_cast<T>(lens.values[i]);
    Job job{toIntImage<P>(blurNaive(sharp, lens)), {}};
    for (int c = 0; c < 3; ++c) job.kernels.emplace_back(kernel, Size{2, 2});
    return job;
}

CalculationParameters<T> lensParameters()
{
    CalculationParameters<T> p;
    p.lensDefaults();
    p.logEnabled = false;
    p.bitsPerSample = 16;
    p.psfSize = {5, 5};
    p.deconvolutionMethod = 0;
    return p;
}

// The device a host makes: the plug-in's device object and its workflow.
struct Device {
    RecordingTransmitter transmitter;
    CudaHardware hardware{&transmitter};
    std::unique_ptr<Workflow> workflow;

    Device()
    {
        Status err;
        workflow.reset(static_cast<Workflow*>(hardware.createWorkflow(0, 0, true, 1, err)));
        EXPECT_FALSE(err.isError) << err.title;
    }
    ~Device() { release(); }
    void release()
    {
        workflow.reset();
        hardware.releaseDevice();
    }
    Status deconvolve(const Job& job, IntImage<P>& output) const
    {
        CalculationParameters<T> p = lensParameters();
        return workflow->deconvolveWithPsfs(job.input, job.kernels, p, output);
    }
};

bool sameBytes(const IntImage<P>& a, const IntImage<P>& b)
{
    return a.width == b.width && a.height == b.height && a.channels == b.channels && a.elementCount == b.elementCount &&
           std::memcmp(a.data(), b.data(), a.elementCount * sizeof(P)) == 0;
}

class TwoDevicesTest : public ::testing::Test {
protected:
    // No device: both engine sets run on the CPU engines.
    FakeCudaRuntime runtime;
    const Job first = lensJob("coins.png", 100, 80);
    const Job second = lensJob("coins.png", 20, 30);

    // The output of a job run by a device of its own with no other about.
    IntImage<P> alone(const Job& job)
    {
        Device device;
        IntImage<P> output;
        const Status status = device.deconvolve(job, output);
        EXPECT_FALSE(status.isError) << status.title << ": " << status.message;
        return output;
    }
};

// Other devices made, used and released between two calls of a workflow
// change nothing for it.
TEST_F(TwoDevicesTest, AnotherDeviceComingAndGoingLeavesAWorkflowAsAlone)
{
    const IntImage<P> expected = alone(first);
    ASSERT_GT(expected.elementCount, 0u);

    Device device;
    IntImage<P> before;
    ASSERT_FALSE(device.deconvolve(first, before).isError);
    const Device idle;  // made and left alive
    {
        Device other;
        IntImage<P> output;
        const Status status = other.deconvolve(second, output);
        EXPECT_FALSE(status.isError) << status.title << ": " << status.message;
    }
    IntImage<P> after;
    const Status status = device.deconvolve(first, after);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    EXPECT_TRUE(sameBytes(before, expected));
    EXPECT_TRUE(sameBytes(after, expected));
}

// Two hosts on two threads, each with its own device, deconvolve their own
// images at once; the second releases its device and, while the first runs
// again, makes a new one and runs on it. Every result is the one a device
// alone gives.
TEST_F(TwoDevicesTest, TwoDevicesOnTwoThreadsGiveTheResultsOfOneAlone)
{
    const IntImage<P> expectedFirst = alone(first);
    const IntImage<P> expectedSecond = alone(second);
    ASSERT_FALSE(sameBytes(expectedFirst, expectedSecond));

    std::latch firstMade(1), bothMade(2), secondReleased(1), firstRanAlone(1);
    struct Run {
        Status status;
        IntImage<P> output;
    };
    std::vector<Run> runsFirst(3), runsSecond(2);
    std::thread a([&] {
        Device device;
        firstMade.count_down();
        bothMade.arrive_and_wait();
        runsFirst[0].status = device.deconvolve(first, runsFirst[0].output);
        secondReleased.wait();
        runsFirst[1].status = device.deconvolve(first, runsFirst[1].output);
        firstRanAlone.count_down();
        runsFirst[2].status = device.deconvolve(first, runsFirst[2].output);
    });
    std::thread b([&] {
        firstMade.wait();
        auto device = std::make_unique<Device>();
        bothMade.arrive_and_wait();
        runsSecond[0].status = device->deconvolve(second, runsSecond[0].output);
        device.reset();
        secondReleased.count_down();
        firstRanAlone.wait();
        device = std::make_unique<Device>();
        runsSecond[1].status = device->deconvolve(second, runsSecond[1].output);
    });
    a.join();
    b.join();

    auto expectAlone = [](const std::vector<Run>& runs, const IntImage<P>& expected, const char* host) {
        for (std::size_t run = 0; run < runs.size(); ++run) {
            SCOPED_TRACE(testing::Message() << host << " host, run " << run);
            EXPECT_FALSE(runs[run].status.isError) << runs[run].status.title << ": " << runs[run].status.message;
            EXPECT_TRUE(sameBytes(runs[run].output, expected));
        }
    };
    expectAlone(runsFirst, expectedFirst, "first");
    expectAlone(runsSecond, expectedSecond, "second");
}

}  // namespace
