/*
 * Checks an engine set that can switch between CPU and GPU engines, for float and double, against
 * a fake CUDA runtime. The helpers compare the exact type of the engines, the static GPU flags of
 * RawImage and the engines that SmartImage sees through a binding; the tests then switch the set
 * by hand or let it choose by free device memory. The sets receive only the transmitter, so the
 * fake runtime is reached without being passed in. SmartImage needs a live binding on the current
 * thread, which is why tests create the binding before they use it.
 */
#include "plugin/CudaCalculationDelegate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "calculation/engines/EngineSetBinding.h"
#include "calculation/olamat/SmartImage.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "plugin/CudaHardware.h"
#include "plugin/RecordingTransmitter.h"
#include "support/FakeCudaRuntime.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

// One of the two type checks must hold and the other fail, so an engine of some third class fails
// in either mode. The fatal assertion leaves only this helper, so the caller goes on to the next
// family.
template <typename Gpu, typename Cpu, typename Engine>
void expectEngineOfMode(Engine* engine, bool gpu, const char* family)
{
    ASSERT_NE(engine, nullptr) << family;
    // Exact types: a GPU engine is also an instance of its CPU class.
    EXPECT_EQ(typeid(*engine) == typeid(Gpu), gpu) << family;
    EXPECT_EQ(typeid(*engine) == typeid(Cpu), !gpu) << family;
}

// Checks a whole mode at once: a switch that missed one family or one flag would leave engines and
// images disagreeing about where the data is.
template <typename T>
void expectMode(CudaCalculationDelegate<T>& set, bool gpu)
{
    expectEngineOfMode<CudaFilterEngine<T>, IPPFilterEngine<T>>(set.filterEngine(), gpu, "filter");
    expectEngineOfMode<CudaMathEngine<T>, IPPMathEngine<T>>(set.mathEngine(), gpu, "math");
    expectEngineOfMode<CudaParallelEngine<T>, IPPParallelEngine<T>>(set.parallelEngine(), gpu, "parallel");
    expectEngineOfMode<CudaImageEngine<T>, IPPImageEngine<T>>(set.imageEngine(), gpu, "image");
    expectEngineOfMode<CudaFourierEngine<T>, IPPFourierEngine<T>>(set.fourierEngine(), gpu, "fourier");
    expectEngineOfMode<CudaResizeEngine<T>, IPPResizeEngine<T>>(set.resizeEngine(), gpu, "resize");
    expectEngineOfMode<CudaPatchEngine<T>, IPPPatchEngine<T>>(set.patchEngine(), gpu, "patch");
    expectEngineOfMode<CudaMaskEngine<T>, IPPMaskEngine<T>>(set.maskEngine(), gpu, "mask");
    expectEngineOfMode<CudaSortEngine<T>, IPPSortEngine<T>>(set.sortEngine(), gpu, "sort");
    expectEngineOfMode<CudaMiscEngine<T>, IPPMiscEngine<T>>(set.miscEngine(), gpu, "misc");
    expectEngineOfMode<GpuOlamatEngine<T>, IPPOlamatEngine<T>>(set.olamatEngine(), gpu, "olamat");
    expectEngineOfMode<CudaDeconvolutionEngine<T>, IPPDeconvolutionEngine<T>>(set.deconvolutionEngine(), gpu,
                                                                              "deconvolution");
    // These families have no GPU engine.
    EXPECT_NE(dynamic_cast<IPPCacheEngine<T>*>(set.cacheEngine()), nullptr);
    EXPECT_NE(dynamic_cast<IPPSolveEngine<T>*>(set.solveEngine()), nullptr);
    EXPECT_NE(dynamic_cast<IPPWindowsEngine<T>*>(set.windowsEngine()), nullptr);
    // The flags are static, one for each element type, so the real and the complex one must both
    // follow the set.
    EXPECT_EQ(RawImage<T>::useGpu.load(), gpu ? 1 : 0);
    EXPECT_EQ(RawImage<Complex<T>>::useGpu.load(), gpu ? 1 : 0);
}

// SmartImage of element type E runs on the set's current engines.
template <typename E, typename T>
void expectSmartImageOn(CudaCalculationDelegate<T>& set)
{
    // The engines are fetched anew at each call, so calling this again after a switch shows
    // whether SmartImage followed it. The calling thread must have the set bound.
    const SmartImageEngines<T> e = SmartImage<E>::engines();
    EXPECT_EQ(e.delegate, &set);
    EXPECT_EQ(e.math, set.mathEngine());
    EXPECT_EQ(e.fourier, set.fourierEngine());
    EXPECT_EQ(e.resize, set.resizeEngine());
    EXPECT_EQ(e.patch, set.patchEngine());
    EXPECT_EQ(e.mask, set.maskEngine());
    EXPECT_EQ(e.misc, set.miscEngine());
    EXPECT_EQ(e.sort, set.sortEngine());
    EXPECT_EQ(e.image, set.imageEngine());
    EXPECT_EQ(e.filter, set.filterEngine());
}

// What SmartImage reports when it is used on a thread with no engine set bound.
const char* const noSetTitle = "Calculation error occurred";
const char* const noSetMessage = "Calculation delegate was not set for SmartImage";

// Whether a cache of this element type stores an image now.
template <typename T>
bool cacheStores(ICacheEngine<T>* cache, std::int64_t key)
{
    // Callers pass a different key each time, so an image stored earlier cannot answer for a later
    // attempt. A false result can also mean that the machine is short of free memory, which the
    // callers allow for by skipping.
    const Size size{2, 2};
    cache->storeImage(RawImage<T>(size, T(1)), size, key);
    return cache->containsImage(size, key);
}

// The free memory that the tests expect a job of size n to need is 11 * n + fixedNeed, plus
// smallJobExtra when n is below smallJobBound. The need therefore falls at the bound: 1159725045
// for one below it, 1002438656 at it.
const std::uint64_t fixedNeed = 125829120;
const std::uint64_t smallJobExtra = 157286400;
const std::uint64_t smallJobBound = 79691776;

template <typename T>
class CudaCalculationDelegateTest : public ::testing::Test {
protected:
    // One device of compute capability 7.5. Its free memory is left to the tests that depend on
    // it.
    void SetUp() override
    {
        FakeCudaRuntime::Device device;
        device.properties.name = "fake";
        device.properties.major = 7;
        device.properties.minor = 5;
        runtime.devices = {device};
    }
    // The flags are static and outlive the fixture, so a test that ends in GPU mode would
    // otherwise pass that mode on to the next one.
    void TearDown() override
    {
        RawImage<T>::setUseGpu(false);
        RawImage<Complex<T>>::setUseGpu(false);
    }

    FakeCudaRuntime runtime;
    RecordingTransmitter transmitter;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CudaCalculationDelegateTest, Precisions);

TYPED_TEST(CudaCalculationDelegateTest, StartsOnTheCpuAndSmartImageRunsOnItWhereBound)
{
    using T = TypeParam;
    // Raised beforehand, so the check below proves that building a set lowers the flag, not merely
    // that it was low already.
    RawImage<T>::setUseGpu(true);
    CudaCalculationDelegate<T> set(&this->transmitter);
    expectMode(set, false);
    EXPECT_FALSE(set.isGpuAllowed());
    const EngineSetBinding<T> bound(&set);
    expectSmartImageOn<T>(set);
    expectSmartImageOn<Complex<T>>(set);
    // Kept last, so that the checks above have run even where memory is short and the test is
    // skipped.
    if (!cacheStores(set.cacheEngine(), 1)) GTEST_SKIP() << "needs more than 1 GiB of free memory";
}

TYPED_TEST(CudaCalculationDelegateTest, SwitchesEveryEngineAndFlagTogether)
{
    using T = TypeParam;
    using Other = std::conditional_t<std::is_same_v<T, float>, double, float>;
    CudaCalculationDelegate<T> set(&this->transmitter);
    // These three have no GPU engine. The pointers are kept to show that a switch leaves the same
    // objects in place, not new ones of the same type.
    ICacheEngine<T>* cache = set.cacheEngine();
    ISolveEngine<T>* solve = set.solveEngine();
    IWindowsEngine<T>* windows = set.windowsEngine();
    // A cache of the other precision serves as a memory probe: the set's own cache refuses images
    // in GPU mode, so it cannot tell a refusal by mode from a lack of memory.
    IPPCacheEngine<Other> otherCache;
    IPPCacheEngine<Other>::setCaching(true, IPPCacheEngine<Other>::defaultMemoryThreshold);
    const EngineSetBinding<T> bound(&set);

    set.setUseGpu(true);
    expectMode(set, true);
    EXPECT_EQ(set.cacheEngine(), cache);
    EXPECT_EQ(set.solveEngine(), solve);
    EXPECT_EQ(set.windowsEngine(), windows);
    expectSmartImageOn<T>(set);
    expectSmartImageOn<Complex<T>>(set);
    // In GPU mode the cache must turn the image down, however much memory is free.
    EXPECT_FALSE(cacheStores(cache, 2));
    // Taken while the set is still in GPU mode, so a true result also shows that the switch did
    // not stop the caching of the other precision.
    const bool memoryToCache = cacheStores(&otherCache, 3);

    set.setUseGpu(false);
    expectMode(set, false);
    expectSmartImageOn<T>(set);
    expectSmartImageOn<Complex<T>>(set);
    // Without enough memory the last check would fail for a reason unrelated to the switch.
    if (!memoryToCache) GTEST_SKIP() << "needs more than 1 GiB of free memory";
    EXPECT_TRUE(cacheStores(cache, 4));
}

template <typename T>
RawImage<T> ramp(const Size& size)
{
    RawImage<T> image(size);
    // Values repeat from -2.5 to 3.5 in steps of 1, so the images hold negative values for
    // clipNegatives to act on and neighbours that differ for the blur and the shift.
    for (std::size_t i = 0; i < size.width * size.height; ++i) image.data()[i] = T(int(i % 7)) - T(2.5);
    return image;
}

// An absolute bound, suited to the small values of the ramp.
template <typename T>
T tolerance()
{
    return std::is_same_v<T, float> ? T(1e-5) : T(1e-12);
}

template <typename T>
void expectSameImage(const RawImage<T>& gpu, const RawImage<T>& cpu)
{
    // Fatal, because the loop below takes its bounds from the CPU image and would read past a
    // smaller GPU one.
    ASSERT_EQ(gpu.size(), cpu.size());
    for (std::size_t i = 0; i < cpu.width() * cpu.height(); ++i)
        EXPECT_NEAR(gpu.data()[i], cpu.data()[i], tolerance<T>());
}

// Complex images are compared part by part, since EXPECT_NEAR takes plain numbers. This overload
// is the more specialised one and wins for Complex elements.
template <typename T>
void expectSameImage(const RawImage<Complex<T>>& gpu, const RawImage<Complex<T>>& cpu)
{
    ASSERT_EQ(gpu.size(), cpu.size());
    for (std::size_t i = 0; i < cpu.width() * cpu.height(); ++i) {
        EXPECT_NEAR(gpu.data()[i].re, cpu.data()[i].re, tolerance<T>());
        EXPECT_NEAR(gpu.data()[i].im, cpu.data()[i].im, tolerance<T>());
    }
}

// The GPU engines run nothing on the device yet: in GPU mode every family
// must give what its CPU engine gives, on images that live on the device.
TYPED_TEST(CudaCalculationDelegateTest, GpuEnginesGiveTheCpuResults)
{
    using T = TypeParam;
    CudaCalculationDelegate<T> set(&this->transmitter);
    // Runs the operation in CPU mode, then in GPU mode. The operation has to fetch its engine from
    // the set and build its images itself: an engine pointer or image made outside would belong to
    // one mode for both runs. The set is left in GPU mode.
    auto inBothModes = [&](const char* family, auto operation) {
        SCOPED_TRACE(family);
        set.setUseGpu(false);
        const auto cpu = operation();
        set.setUseGpu(true);
        const auto gpu = operation();
        expectSameImage(gpu, cpu);
    };
    const Size size{6, 4};
    inBothModes("filter", [&] { return set.filterEngine()->gaussianBlur(ramp<T>(size), 3, T(1)); });
    inBothModes("math", [&] { return set.mathEngine()->add(ramp<T>(size), ramp<T>(size)); });
    inBothModes("image", [&] { return set.imageEngine()->getChannel(ramp<T>(size), 0); });
    inBothModes("fourier", [&] { return set.fourierEngine()->forwardFFT(ramp<T>(size), size); });
    inBothModes("resize", [&] { return set.resizeEngine()->padImage(ramp<T>(size), Size{8, 7}, Size{1, 2}); });
    inBothModes("patch", [&] { return set.patchEngine()->copy(ramp<T>(size)); });
    inBothModes("mask", [&] {
        RawImage<T> image = ramp<T>(size);
        return set.maskEngine()->clipNegatives(image);
    });
    // The maximum is a single number, so it is wrapped in a 1 x 1 image to fit the common
    // comparison.
    inBothModes("sort", [&] { return RawImage<T>(Size{1, 1}, set.sortEngine()->max(ramp<T>(size))); });
    inBothModes("misc", [&] {
        return set.miscEngine()->circularShift(ramp<T>(size), GeneralSize<std::int32_t>{1, -1});
    });
    // The prior is worked out through its arguments, not taken from a return value. Adding the two
    // images afterwards brings the content of both into the comparison.
    inBothModes("deconvolution", [&] {
        RawImage<T> prior = ramp<T>(size);
        RawImage<T> image = ramp<T>(size);
        set.deconvolutionEngine()->gradTvPrior(prior, image, T(0.25));
        return set.mathEngine()->add(prior, image);
    });

    // The set is still in GPU mode here. A 3 x 2 grid must hand 3 * 2 = 6 tiles to the second
    // callback.
    int tiles = 0;
    set.parallelEngine()->runTiles(
        [&](const Size&) {
            return ramp<T>(Size{2, 2});
        },
        [&](const RawImage<T>&, const Size&) { ++tiles; }, Size{3, 2});
    EXPECT_EQ(tiles, 6);
    // The images of GPU mode did live on the (fake) device.
    EXPECT_GT(this->runtime.hostToDevice + this->runtime.deviceToHost, 0);
}

TYPED_TEST(CudaCalculationDelegateTest, ChoosesTheDeviceByFreeMemory)
{
    using T = TypeParam;
    struct Case {
        std::uint64_t n;
        std::uint64_t need;
    };
    // The cases sit on both sides of the bound, where the extra amount starts to apply, and at
    // size 0, where only the constant parts remain: 125829120 + 157286400 = 283115520.
    const Case cases[] = {
        {smallJobBound, 11 * smallJobBound + fixedNeed},
        {smallJobBound - 1, 11 * (smallJobBound - 1) + fixedNeed + smallJobExtra},
        {0, fixedNeed + smallJobExtra},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        CudaCalculationDelegate<T> set(&this->transmitter);
        const EngineSetBinding<T> bound(&set);
        set.setGpuAllowed(true);
        // The transmitter belongs to the fixture and is shared by the cases, so warnings of the
        // previous case must go first.
        this->transmitter.warnings.clear();

        // Free memory equal to the need is not enough; the device is taken from one byte more.
        this->runtime.devices[0].freeMemory = c.need;
        set.chooseDeviceForSize(c.n);
        expectMode(set, false);
        EXPECT_EQ(this->transmitter.warnings, std::vector<int>{3});

        this->runtime.devices[0].freeMemory = c.need + 1;
        set.chooseDeviceForSize(c.n);
        expectMode(set, true);
        expectSmartImageOn<T>(set);
        // Still the one warning from the refusal above: choosing the GPU adds none.
        EXPECT_EQ(this->transmitter.warnings, std::vector<int>{3});

        // Not enough memory again: back to the CPU.
        this->runtime.devices[0].freeMemory = c.need;
        set.chooseDeviceForSize(c.n);
        expectMode(set, false);
    }
}

TYPED_TEST(CudaCalculationDelegateTest, DisallowedGpuNeverAsksTheDevice)
{
    using T = TypeParam;
    CudaCalculationDelegate<T> set(&this->transmitter);
    // Ample memory (2^40 bytes), so only the missing permission can keep the set on the CPU.
    this->runtime.devices[0].freeMemory = std::size_t(1) << 40;
    // Starting in GPU mode makes chooseDeviceForSize switch back, where a call that simply did
    // nothing would fail the check.
    set.setUseGpu(true);
    set.chooseDeviceForSize(1000);
    expectMode(set, false);
    EXPECT_EQ(this->runtime.memGetInfoCalls, 0);
    EXPECT_TRUE(this->transmitter.warnings.empty());
}

// A machine with the runtime but no device: the free-memory query fails. That
// means no GPU, never a failed job.
TYPED_TEST(CudaCalculationDelegateTest, FailingDeviceQueryKeepsTheCpuEnginesAndWarnsOnce)
{
    using T = TypeParam;
    // The set starts on the GPU with permission given, so the failed query itself has to bring it
    // back to the CPU.
    CudaCalculationDelegate<T> set(&this->transmitter);
    set.setUseGpu(true);
    set.setGpuAllowed(true);
    this->runtime.devices.clear();
    EXPECT_NO_THROW(set.chooseDeviceForSize(1000));
    expectMode(set, false);
    // A second failure with another size keeps the CPU engines but must not repeat warning 4.
    EXPECT_NO_THROW(set.chooseDeviceForSize(1u << 30));
    expectMode(set, false);
    EXPECT_EQ(this->transmitter.warnings, std::vector<int>{4});
}

// Other engine sets, of either precision, built, switched and deleted while
// one is bound, change nothing for it.
TYPED_TEST(CudaCalculationDelegateTest, OtherEngineSetsNeverReachABoundOne)
{
    using T = TypeParam;
    using Other = std::conditional_t<std::is_same_v<T, float>, double, float>;
    CudaCalculationDelegate<T> first(&this->transmitter);
    const EngineSetBinding<T> bound(&first);
    // Made after the binding, because constructing a SmartImage already needs a bound set.
    const SmartImage<T> a(RawImage<T>(Size{2, 2}, T(1)));
    {
        // The block ends the life of the other precision's set before the checks, so its
        // destruction is covered as well as its construction.
        CudaCalculationDelegate<Other> other(&this->transmitter);
        auto* second = new CudaCalculationDelegate<T>(&this->transmitter);
        second->setUseGpu(false);
        delete second;
    }
    expectSmartImageOn<T>(first);
    expectSmartImageOn<Complex<T>>(first);
    EXPECT_EQ((a + a).image().data()[0], T(2));

    // Nothing is bound for the other precision here, nor for this one on another thread.
    EXPECT_STATUS(SmartImage<Other>(RawImage<Other>(Size{1, 1}, Other(1))), noSetTitle, noSetMessage, 0);
    // The image was made on a thread with a binding, yet adding it elsewhere fails: the binding
    // belongs to the thread, not to the image. Joining before the test ends keeps the captured
    // image alive for the thread.
    std::thread elsewhere([&] { EXPECT_STATUS(a + a, noSetTitle, noSetMessage, 0); });
    elsewhere.join();
}

// Building a device's engine set binds nothing: SmartImage runs only inside a
// workflow operation (or another binding), so a released device's engines
// can never be reached.
TYPED_TEST(CudaCalculationDelegateTest, SmartImageRunsOnlyWhereASetIsBound)
{
    using T = TypeParam;
    CudaHardware hardware(&this->transmitter);
    Status err;
    void* workflow = hardware.createWorkflow(0, 0, std::is_same_v<T, double>, 0, err);
    ASSERT_NE(workflow, nullptr);
    const RawImage<T> pixels(Size{2, 2}, T(1));
    // The engine set built for the workflow exists at this point, so the refusal shows that
    // existing is not the same as being bound.
    EXPECT_STATUS(SmartImage<T>{pixels}, noSetTitle, noSetMessage, 0);
    EXPECT_STATUS(SmartImage<Complex<T>>(RawImage<Complex<T>>(Size{2, 2})), noSetTitle, noSetMessage, 0);

    // The void pointer must go back to the interface of the requested precision and pixel type (0
    // is unsigned char) to be deleted properly. The workflow goes before the device whose engines
    // it was built with.
    delete static_cast<ICalculationWorkflow<T, unsigned char>*>(workflow);
    hardware.releaseDevice();
    EXPECT_STATUS(SmartImage<T>{pixels}, noSetTitle, noSetMessage, 0);
}

}  // namespace
