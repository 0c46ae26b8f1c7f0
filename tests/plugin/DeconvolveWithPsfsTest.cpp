// The deconvolution with given kernels end to end, through the workflow the
// device object creates, on real CPU engines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "PluginSession.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "interface/Complex.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "interface/MemoryPool.h"
#include "plugin/CudaHardware.h"
#include "plugin/RecordingTransmitter.h"
#include "support/CancellingTransmitter.h"
#include "support/FakeCudaRuntime.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {

using Size = GeneralSize<std::size_t>;

// A crop of the gray coins photograph as three slightly different channels.
Photo colourCrop(std::size_t width, std::size_t height, const char* file = "coins.png")
{
    // The crop starts at (100, 80) and slides back when it would run past the edge: for a photo
    // 300 wide and a crop 256 wide, x0 is min(100, 44) = 44. The subtraction is unsigned, so this
    // holds only for a crop no larger than the photo.
    const Photo coins = loadPhoto(file);
    const std::size_t x0 = std::min<std::size_t>(100, coins.width - width);
    const std::size_t y0 = std::min<std::size_t>(80, coins.height - height);
    Photo photo;
    photo.width = width;
    photo.height = height;
    photo.channels = 3;
    photo.values.resize(width * height * 3);
    // The factors are 0.8, 0.9 and 1.0, so the channels share their structure but differ in level,
    // and a mix-up of channels shows in a comparison. None exceeds 1, so no value rises above its
    // source.
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                photo.at(x, y, c) = coins.at(x + x0, y + y0) * (0.8 + 0.1 * static_cast<double>(c));
    return photo;
}

// Copies in linear order and narrows from double to T. This relies on kernel and image both being
// stored row by row without gaps, and on the kernel holding width times height values.
template <typename T>
RawImage<T> kernelImage(const Kernel& kernel)
{
    RawImage<T> image(Size{kernel.width, kernel.height}, T(0));
    for (std::size_t i = 0; i < kernel.values.size(); ++i) image.data()[i] = static_cast<T>(kernel.values[i]);
    return image;
}

// A unit-sum defocus disc of the given radius in an odd square.
Kernel disc(std::size_t size, double radius)
{
    // For an odd size the integer division lands on the middle pixel, 15 / 2 = 7. The centre is
    // held as double so that x - c can go negative, which it could not in std::size_t.
    Kernel k{size, size, std::vector<double>(size * size, 0.0)};
    const double c = double(size / 2);
    double sum = 0;
    for (std::size_t y = 0; y < size; ++y)
        for (std::size_t x = 0; x < size; ++x)
            if ((x - c) * (x - c) + (y - c) * (y - c) <= radius * radius) sum += k.values[y * size + x] = 1.0;
    // The loop added 1 to the sum for each pixel it set, so the division gives equal weights. With
    // radius 3 inside a 15 square, 29 pixels are set and each ends at 1/29. The middle pixel
    // always counts, which keeps the sum above zero.
    for (double& v : k.values) v /= sum;
    return k;
}

Kernel delta(std::size_t size)
{
    Kernel k{size, size, std::vector<double>(size * size, 0.0)};
    // The linear index size * size / 2 is the centre for odd sizes only: 5 gives 12, which is row
    // 2, column 2, and 3 gives 4, row 1, column 1. Size 4 would give 8, the start of row 2, and
    // the kernel would shift the image.
    k.values[size * size / 2] = 1.0;
    return k;
}

template <typename I>
class DeconvolveWithPsfsTest : public ::testing::Test {
};
TYPED_TEST_SUITE(DeconvolveWithPsfsTest, PluginInstances);

// With an identity kernel and no regularisation the division by the kernel's
// spectrum gives the input back; white must survive the 32-bit quantisation.
TYPED_TEST(DeconvolveWithPsfsTest, IdentityKernelReturnsTheInput)
{
    using T = typename TypeParam::T;
    using P = typename TypeParam::P;
    // Declared before the session, which is given its address, so that it is destroyed after it.
    // The other tests keep the same order.
    RecordingTransmitter transmitter;
    Session<TypeParam> session(&transmitter);
    Photo photo = colourCrop(40, 32);
    // One pixel at full scale in all channels, looked up again at the end of the test to see what
    // quantisation does to white.
    for (std::size_t c = 0; c < 3; ++c) photo.at(5, 5, c) = 1.0;
    const IntImage<P> input = toIntImage<P>(photo);

    CalculationParameters<T> p;
    p.motionDefaults();
    p.bitsPerSample = TypeParam::bits;
    p.psfSize = {5, 5};
    p.deconvolutionMethod = 0;
    // With weightFromSharpness off, sharpness is used directly as the weight, so the two zeros
    // below leave no regularisation. A nonzero weight would pull the result away from the input
    // and break the comparison.
    p.weightFromSharpness = false;
    p.sharpness = 0;
    p.regularizedWeight2 = 0;
    const std::deque<ImageGrid<T>> kernels{ImageGrid<T>(kernelImage<T>(delta(5)), Size{1, 1})};
    IntImage<P> output;
    const Status status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    EXPECT_TRUE(status.title.empty());
    ASSERT_EQ(output.width, input.width);
    ASSERT_EQ(output.height, input.height);
    ASSERT_EQ(output.channels, 3u);
    EXPECT_EQ(output.bitsPerSample, TypeParam::bits);
    // Types narrower than 32 bits may be off by one level. For 32 bits the bound is relative,
    // about 4295 levels for an unsigned type, because a float carries only 24 significant bits and
    // cannot hold each level exactly.
    for (std::uint64_t i = 0; i < input.elementCount; ++i) {
        const double want = input.data()[i];
        const double got = output.data()[i];
        if constexpr (sizeof(P) < 4)
            ASSERT_NEAR(got, want, 1.0) << i;
        else
            ASSERT_NEAR(got, want, 1e-6 * std::numeric_limits<P>::max()) << i;
    }
    // Quantising truncates, so only 32-bit white is pinned: there the clamp holds it.
    if constexpr (sizeof(P) == 4) EXPECT_EQ(output.pixel(Size{5, 5})[0], std::numeric_limits<P>::max());
}

// A refusal is an error Status with the 1 x 1 placeholder, and the pools of
// the workflow's precision are purged.
TYPED_TEST(DeconvolveWithPsfsTest, RefusalsAreStatusesAndPurge)
{
    using T = typename TypeParam::T;
    using P = typename TypeParam::P;
    RecordingTransmitter transmitter;
    Session<TypeParam> session(&transmitter);
    // A record that passes the checks. Each case below copies it and spoils one aspect, so that
    // the refusal can be traced to that aspect.
    CalculationParameters<T> good;
    good.motionDefaults();
    good.bitsPerSample = TypeParam::bits;
    good.psfSize = {3, 3};
    const Photo photo = colourCrop(12, 10);
    const IntImage<P> rgb = toIntImage<P>(photo);
    const std::deque<ImageGrid<T>> kernels{ImageGrid<T>(kernelImage<T>(delta(3)), Size{1, 1})};

    // A case holds its own image, kernels and parameters, so one case can be spoiled without
    // changing what the others pass in.
    struct Case {
        const char* what;
        IntImage<P> input;
        std::deque<ImageGrid<T>> kernels;
        CalculationParameters<T> parameters;
        const char* title;
    };
    std::vector<Case> cases;
    cases.push_back({"one channel", toIntImage<P>(channelOf(photo, 0)), kernels, good, "Incorrect parameters"});
    {
        Photo four = photo;
        four.channels = 4;
        // The photo grows from 360 to 480 values, the new ones at 0.5. The old values are not
        // rearranged for four channels, which does not matter because the call is expected to
        // refuse the image.
        four.values.resize(12 * 10 * 4, 0.5);
        cases.push_back({"four channels", toIntImage<P>(four), kernels, good, "Incorrect parameters"});
    }
    {
        IntImage<P> lying = rgb;
        // Only the height is changed: the image now claims 12 x 11 x 3 = 396 elements while its
        // element count still says 360.
        lying.height = 11;
        cases.push_back({"element count", lying, kernels, good, "Incorrect parameters"});
    }
    cases.push_back({"no kernels", rgb, {}, good, "Incorrect parameters"});
    {
        auto nan = kernels;
        // The grid is built anew before the NaN goes in, so the write lands in pixels of its own
        // and the good kernels of the other cases stay good, whether or not copying a grid copies
        // its pixels.
        nan[0] = ImageGrid<T>(kernelImage<T>(delta(3)), Size{1, 1});
        nan[0].kernels[0].data()[0] = std::numeric_limits<T>::quiet_NaN();
        cases.push_back({"NaN kernel", rgb, nan, good, "Incorrect parameters"});
    }
    {
        auto p = good;
        // Picks a depth that differs from the instance's own: 16 for the 8-bit instance, 8 for the
        // others. This case and the next expect the title for configuration parameters, not the
        // one for bad inputs.
        p.bitsPerSample = TypeParam::bits == 8 ? 16 : 8;
        cases.push_back({"bits", rgb, kernels, p, "Incorrect configuration parameters"});
    }
    {
        auto p = good;
        // Every ordered comparison with NaN is false, so a check that only looks for values below
        // or above a limit would let it through.
        p.windowOverlap = std::numeric_limits<double>::quiet_NaN();
        cases.push_back({"overlap", rgb, kernels, p, "Incorrect configuration parameters"});
    }
    {
        auto p = good;
        // No such method exists, but the rest of the record is valid. The message checked at the
        // end of the loop shows that this refusal comes from finalDeconvolution.
        p.deconvolutionMethod = 3;
        p.blendSaturated = false;
        cases.push_back({"method", rgb, kernels, p, "Incorrect parameters"});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pool is shared by all users of the same T. The size is registered first, then an
        // image of that size is created and dropped in its own scope, which leaves one free buffer
        // for the refusal to purge.
        MemoryPool<T>::registerSize(Size{2, 2});
        {
            RawImage<T> pooled(Size{2, 2}, T(0));
        }
        // Exactly one free buffer proves both that the setup worked and that the previous case
        // left nothing behind. Without this check the zero expected after the call could hold
        // trivially.
        ASSERT_EQ(MemoryPool<T>::freeCount(), 1u);
        // The output starts as a full 12 x 10 image, so the 1 x 1 size checked below can only come
        // from the call.
        IntImage<P> output = rgb;
        const Status status = session.workflow->deconvolveWithPsfs(c.input, c.kernels, c.parameters, output);
        EXPECT_TRUE(status.isError);
        EXPECT_FALSE(status.isCancelled);
        EXPECT_EQ(status.title, c.title);
        EXPECT_EQ(output.width, 1u);
        EXPECT_EQ(output.height, 1u);
        EXPECT_EQ(MemoryPool<T>::freeCount(), 0u);
        EXPECT_EQ(MemoryPool<Complex<T>>::freeCount(), 0u);
        // Undoes the registration, so that neither the next case nor a later test inherits it
        // through the shared pool.
        MemoryPool<T>::unregisterSize(Size{2, 2});
        // Compared as std::string, since == on two char pointers would compare addresses. Only
        // this case pins the message and the code; the others pin the title.
        if (std::string(c.what) == "method") {
            EXPECT_EQ(status.message, "finalDeconvolution: Unknown deconvolution method");
            EXPECT_EQ(status.code, 3);
        }
    }
}

// One instance is enough for the paths below: they do not depend on P.
class DeconvolveWithPsfsHostTest : public ::testing::Test {
protected:
    using I = Instance<float, unsigned char, 0>;
};

TEST_F(DeconvolveWithPsfsHostTest, CancelAtTheSecondPollGivesThePlaceholder)
{
    CancellingTransmitter transmitter(2);
    Session<I> session(&transmitter);
    CalculationParameters<float> p;
    p.motionDefaults();
    // This test and the next one act through the transmitter while the workflow runs, so progress
    // reporting is switched on in both.
    p.reportProgress = true;
    p.psfSize = {3, 3};
    const IntImage<unsigned char> input = toIntImage<unsigned char>(colourCrop(16, 12));
    const std::deque<ImageGrid<float>> kernels{ImageGrid<float>(kernelImage<float>(delta(3)), Size{1, 1})};
    // Filled with the input beforehand, so the placeholder checks below fail if a cancelled run
    // leaves the output alone.
    IntImage<unsigned char> output = input;
    const Status status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
    // Cancelling is reported apart from failure: isCancelled is set while isError stays false, and
    // the message is empty with code 0.
    EXPECT_TRUE(status.isCancelled);
    EXPECT_FALSE(status.isError);
    EXPECT_EQ(status.title, "Processing was cancelled by user");
    EXPECT_EQ(status.message, "");
    EXPECT_EQ(status.code, 0);
    // Exactly two polls: the workflow must not ask again once it has been told to stop.
    EXPECT_EQ(transmitter.polls, 2);
    EXPECT_EQ(output.width, 1u);
    EXPECT_EQ(output.height, 1u);
    EXPECT_EQ(output.bitsPerSample, 1u);
}

// A transmitter that fails like a host library would: not with a Status.
class ThrowingTransmitter : public RecordingTransmitter {
public:
    // Throws on the first progress call, from inside the running workflow, so the exception has to
    // pass through the workflow's own code before it can become a Status.
    void progress(int, int, bool*) override { throw std::runtime_error("host failure"); }
};

TEST_F(DeconvolveWithPsfsHostTest, OtherExceptionsBecomeUnknownError)
{
    ThrowingTransmitter transmitter;
    Session<I> session(&transmitter);
    CalculationParameters<float> p;
    p.motionDefaults();
    p.reportProgress = true;
    p.psfSize = {3, 3};
    const IntImage<unsigned char> input = toIntImage<unsigned char>(colourCrop(16, 12));
    const std::deque<ImageGrid<float>> kernels{ImageGrid<float>(kernelImage<float>(delta(3)), Size{1, 1})};
    IntImage<unsigned char> output;
    const Status status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
    // The exception must not leave the call. Its text "host failure" is not passed on either:
    // title and message are both the fixed wording, and the output is the placeholder again.
    EXPECT_TRUE(status.isError);
    EXPECT_FALSE(status.isCancelled);
    EXPECT_EQ(status.title, "Unknown error occurred");
    EXPECT_EQ(status.message, "Unknown error occurred");
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(output.width, 1u);
}

// What the host derives from its default user settings on top of the record's
// defaults: sharpness -0.95, quality 0 (the regularized method).
void hostDefaults(CalculationParameters<float>& p)
{
    // Overwrites fields of the record, so it has to be called after motionDefaults or
    // lensDefaults; the other way round those could replace these values.
    p.sharpness = -0.95f;
    p.deconvolutionMethod = 0;
    p.reportProgress = true;
}

// Collects the message-log lines of one test.
class CapturedLog : public ILogDelegate {
public:
    // Registers itself on construction and clears the delegate on destruction. It does not restore
    // an earlier delegate, so two instances must not overlap; the test below gives each its own
    // scope.
    std::vector<std::string> lines;
    CapturedLog() { setMessageLogDelegate(this); }
    ~CapturedLog() override { setMessageLogDelegate(nullptr); }
    bool write(const char* text, int) override
    {
        // The stamp takes 10 characters of date, a space, 8 of time and a space, 20 in all. A line
        // no longer than that is kept whole.
        std::string line(text);
        // Drop the time stamp ("%Y-%m-%d %X ") and the line end.
        if (line.size() > 20) line = line.substr(20);
        // Only the line feed goes. A blank before it stays, which is why the expected lines end in
        // a space, and has() compares whole lines.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
        return true;
    }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

TEST_F(DeconvolveWithPsfsHostTest, LogLinesAndDenoising)
{
    RecordingTransmitter transmitter;
    Session<I> session(&transmitter);
    const IntImage<unsigned char> input = toIntImage<unsigned char>(colourCrop(24, 16));
    const std::deque<ImageGrid<float>> kernels{ImageGrid<float>(kernelImage<float>(delta(3)), Size{1, 1})};
    CalculationParameters<float> p;
    p.motionDefaults();
    p.psfSize = {3, 3};
    p.denoise = true;
    p.denoiseStrength = 10;
    IntImage<unsigned char> output;
    {
        CapturedLog log;
        const Status status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
        ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
        EXPECT_TRUE(log.has("Final non-blind image deconvolution ")) << ::testing::PrintToString(log.lines);
        EXPECT_TRUE(log.has("Denoising started with intensity = 10 ")) << ::testing::PrintToString(log.lines);
        EXPECT_TRUE(log.has("Denoising finished "));
        EXPECT_TRUE(log.has("Done "));
        EXPECT_EQ(output.width, 24u);
    }
    {
        // With logEnabled off the opening line is still expected. The unknown method then ends the
        // run with code 3, so "Done " must not appear.
        CapturedLog log;
        p.logEnabled = false;
        p.denoise = false;
        p.deconvolutionMethod = 3;
        p.blendSaturated = false;
        const Status status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
        EXPECT_EQ(status.code, 3);
        EXPECT_TRUE(log.has("Final non-blind image deconvolution "));
        EXPECT_FALSE(log.has("Denoising finished "));
        EXPECT_FALSE(log.has("Done "));
    }
}

// The gain in dB over the blurred photo, positive when the output is nearer to the sharp one. Both
// terms use the same reference and margin. A gain of 2 dB means the mean squared error fell to
// about 63 percent, since 10^-0.2 is 0.63.
double gainOf(const Photo& sharp, const Photo& blurred, const IntImage<unsigned char>& output, std::size_t margin)
{
    return psnr(sharp, toPhoto(output), margin) - psnr(sharp, blurred, margin);
}

// A blurred, noisy photograph comes back sharper, with the record's motion
// defaults (the fast method) and with what the host derives from them.
TEST_F(DeconvolveWithPsfsHostTest, MotionBlurWithOneGridIsCorrected)
{
    RecordingTransmitter transmitter;
    Session<I> session(&transmitter);
    const Photo sharp = colourCrop(160, 128);
    const Kernel shake = shakeKernel(31);
    Photo blurred = blurNaive(sharp, shake);
    addNoise(blurred, 0.01);
    const IntImage<unsigned char> input = toIntImage<unsigned char>(blurred);
    const std::deque<ImageGrid<float>> kernels{ImageGrid<float>(kernelImage<float>(shake), Size{1, 1})};
    for (bool host : {false, true}) {
        SCOPED_TRACE(host ? "host" : "record");
        // A fresh record in each round, so nothing from the first run or from the host's values
        // reaches the other.
        CalculationParameters<float> p;
        p.motionDefaults();
        if (host) hostDefaults(p);
        IntImage<unsigned char> output;
        const Status status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
        ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
        EXPECT_EQ(p.windowGrid, (Size{1, 1}));
        EXPECT_GE(gainOf(sharp, blurred, output, 16), 2.0);
    }
}

// Three one-kernel grids on an image wide enough for two windows: every
// window must use its channel's one kernel, exactly as the one-grid list does.
TEST_F(DeconvolveWithPsfsHostTest, OneKernelPerChannelServesEveryWindow)
{
    RecordingTransmitter transmitter;
    Session<I> session(&transmitter);
    const Photo sharp = colourCrop(1100, 24);
    const Kernel shake = shakeKernel(15);
    const Photo blurred = blurNaive(sharp, shake);
    const IntImage<unsigned char> input = toIntImage<unsigned char>(blurred);
    const ImageGrid<float> one(kernelImage<float>(shake), Size{1, 1});
    const std::deque<ImageGrid<float>> oneGrid{one};
    const std::deque<ImageGrid<float>> threeGrids{one, one, one};
    CalculationParameters<float> p;
    p.motionDefaults();
    p.deconvolutionMethod = 0;
    // Copied before the first call, because the call may write to the record it is given. Both
    // runs thus start from equal parameters and differ only in the kernel list.
    CalculationParameters<float> q = p;
    IntImage<unsigned char> fromOne;
    IntImage<unsigned char> fromThree;
    Status status = session.workflow->deconvolveWithPsfs(input, oneGrid, p, fromOne);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    status = session.workflow->deconvolveWithPsfs(input, threeGrids, q, fromThree);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    ASSERT_EQ(fromThree.elementCount, fromOne.elementCount);
    for (std::uint64_t i = 0; i < fromOne.elementCount; ++i)
        ASSERT_NEAR(int(fromThree.data()[i]), int(fromOne.data()[i]), 1) << "at byte " << i;
}

TEST_F(DeconvolveWithPsfsHostTest, LensBlurWithThreeGridsIsCorrected)
{
    RecordingTransmitter transmitter;
    Session<I> session(&transmitter);
    const Photo sharp = colourCrop(256, 192, "brick.png");
    // The disc is 7 pixels across at its widest, which leaves 4 empty pixels on each side of the
    // 15 square.
    const Kernel lens = disc(15, 3.0);
    Photo blurred = blurNaive(sharp, lens);
    addNoise(blurred, 0.01);
    CalculationParameters<float> p;
    p.lensDefaults();
    hostDefaults(p);
    std::deque<ImageGrid<float>> kernels;
    // The blur is the same everywhere, so each channel's 12 x 8 grid is built from the one lens
    // kernel.
    for (int c = 0; c < 3; ++c) kernels.emplace_back(kernelImage<float>(lens), Size{12, 8});
    IntImage<unsigned char> output;
    const Status status = session.workflow->deconvolveWithPsfs(toIntImage<unsigned char>(blurred), kernels, p, output);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    // The test sets neither windowGrid nor psfSize by hand; after the call the record has to agree
    // with the kernels' grid and size.
    EXPECT_EQ(p.windowGrid, (Size{12, 8}));
    EXPECT_EQ(p.psfSize, (Size{15, 15}));
    // The margin of 8 is one more than the 15-wide kernel's half width of 7, just as 16 is one
    // more than 15 for the 31-wide motion kernel.
    EXPECT_GE(gainOf(sharp, blurred, output, 8), 2.0);
}

// Only the block of whole windows around the region is deconvolved; the
// rest of the output is the input.
TEST_F(DeconvolveWithPsfsHostTest, RegionWritesOnlyTheBlock)
{
    RecordingTransmitter transmitter;
    Session<I> session(&transmitter);
    const Photo sharp = colourCrop(200, 160);
    const Kernel lens = gaussianKernel(5, 1.0);
    const Photo blurred = blurNaive(sharp, lens);
    const IntImage<unsigned char> input = toIntImage<unsigned char>(blurred);
    CalculationParameters<float> p;
    p.lensDefaults();
    p.psfSize = {5, 5};
    std::deque<ImageGrid<float>> kernels;
    for (int c = 0; c < 3; ++c) kernels.emplace_back(kernelImage<float>(lens), Size{4, 4});
    // Window 80 x 64, step 40 x 32: the block is windows 0..1 by 0..2.
    p.correctionPosition = {60, 60};
    p.correctionSize = {20, 20};
    IntImage<unsigned char> output;
    const Status status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    ASSERT_EQ(output.width, 200u);
    std::size_t changedInside = 0;
    for (std::size_t y = 0; y < 160; ++y)
        for (std::size_t x = 0; x < 200; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                // Two steps of 40 across and three steps of 32 down make the block 80 x 96.
                // Outside it the samples must be equal, not merely close.
                const bool inside = x < 80 && y < 96;
                const auto got = output.pixel(Size{x, y})[c];
                const auto was = input.pixel(Size{x, y})[c];
                if (!inside)
                    ASSERT_EQ(got, was) << x << "," << y;
                else if (got != was)
                    ++changedInside;
            }
    // Returning the input untouched would pass the check outside the block, so this one demands
    // real work inside. It counts samples, not pixels: more than 7680 of the 23040 must differ.
    EXPECT_GT(changedInside, 80u * 96u);
}

}  // namespace
