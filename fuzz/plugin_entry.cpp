// The compute plug-in as a host drives it: the input chooses a small image, a
// kernel list and a parameter record (sound or not), which go through
// initializePlugin and createWorkflow to deconvolveWithPsfs, estimateMotionPsf
// and estimateLensPsfs. Each answer must be a Status with the placeholder
// output, or a well-formed result with finite kernels.
//
// Counts that only make a call longer stay small (iterations at most 6, at
// most 2 per scale, scale factors of 1.41 and up unless refused, PSF sides
// below 12, kernel sides below 10, window grids up to 4 x 4; the lens
// estimation runs one scale of one iteration), so that one input runs in
// about a second at most under the sanitizers. The deconvolution method is the
// regularised one unless an edit picks another.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "PluginEntryLayout.h"
#include "interface/CalculationParameters.h"
#include "interface/ICalculationWorkflow.h"
#include "interface/IHardware.h"
#include "interface/ILogDelegate.h"
#include "interface/ITransmitter.h"

// Turns one input into an image, kernel grids and a parameter record, then aborts on any answer
// that breaks the rules. The config byte picks the template instance of run, which reads the
// remaining bytes in a fixed order: image, grid count, cells, kernel size, shape, faults, grids,
// then edits until the bytes run out. That order is the input format, so moving a read changes
// what saved inputs mean. host and hardware are set once by LLVMFuzzerInitialize and shared by all
// inputs, so run resets the cancel point and the poll count itself.
extern "C" IHardware* initializePlugin(ITransmitter* transmitter, ILogDelegate* messageLog, ILogDelegate* errorLog);

namespace {

using namespace plugin_entry;
using Size = GeneralSize<std::size_t>;

// Aborts rather than asserts, so the checks hold with NDEBUG too and the fuzzer records the input
// as a crash.
void check(bool condition)
{
    if (!condition) std::abort();
}

// Reads the input front to back; past its end every byte is 0.
class Bytes {
public:
    // Keeps the pointer without copying, so the input must outlive the reader.
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    std::uint8_t next() { return position < size ? data[position++] : 0; }
    // Takes one byte modulo bound: byte 50 with bound 48 gives 2. The bound must not be 0, and
    // results stop at 255 however large it is.
    std::size_t below(std::size_t bound) { return next() % bound; }
    bool empty() const { return position >= size; }
    template <typename V, std::size_t N>
    V pick(const V (&table)[N])
    {
        // An exhausted input picks entry 0, so the first entry of a table is its fallback value.
        return table[below(N)];
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The finite values, 1e30 included, lie within float's range, so the casts to T stay defined.
constexpr double reals[] = {0, 0.001, 0.01, 0.1, 0.5, 1, 2, 10, -0.5, -2, -1e30, 1e30, nan, inf, -inf, 1e-30};
constexpr double overlaps[] = {0, 0.25, 0.5, 0.75, 0.9, 0.999, 1, -0.25, nan, inf, 1.5, -0.0};
constexpr double factors[] = {1.4142135, 1.6, 1.5, 2, 3, 1, 0.5, 0, -1, nan, inf, 1.0001};
constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
// Image sides reach 48 at most, so 47, 48 and 49 straddle the largest edge. The two huge values
// let a position plus a size wrap around: huge + 1 is 0.
constexpr std::size_t sizes[] = {0, 1, 2, 5, 9, 16, 24, 40, 47, 48, 49, 100, huge, huge / 2};
// Signed counterpart of sizes: adds negative positions and both ends of the 64-bit range, where
// one more step would overflow.
constexpr std::int64_t offsets[] = {0,
                                    1,
                                    4,
                                    8,
                                    20,
                                    40,
                                    47,
                                    48,
                                    49,
                                    -1,
                                    -48,
                                    std::numeric_limits<std::int64_t>::max(),
                                    std::numeric_limits<std::int64_t>::min()};
// image() indexes this with value % 8, so the table must keep at least eight entries.
constexpr std::uint32_t bitDepths[] = {8, 16, 32, 0, 1, 12, 64, 0xffffffffu};

class SilentLog : public ILogDelegate {
public:
    bool write(const char*, int) override { return true; }
};

// The host's channel; cancels at the chosen poll.
class Host : public ITransmitter {
public:
    // 0 means never cancel; otherwise the number of the first poll answered with a cancel, counted
    // from 1.
    unsigned cancelAt = 0;
    unsigned polls = 0;
    void progress(int, int, bool* cancelled) override { answer(cancelled); }
    void iterationProgress(int, int, int, int, bool* cancelled) override { answer(cancelled); }
    void gpuWarning(int) override {}

private:
    void answer(bool* cancelled)
    {
        // Counted even when the caller passes no flag. With cancelAt 3, polls 1 and 2 answer
        // false, and the third and all later ones answer true, so a cancel is not taken back
        // within a call.
        ++polls;
        if (cancelled) *cancelled = cancelAt != 0 && polls >= cancelAt;
    }
};

// Points at a static object in LLVMFuzzerInitialize. edit writes its cancelAt, and run resets it
// for each input.
Host* host = nullptr;
IHardware* hardware = nullptr;

template <typename T>
RawImage<T> kernel(Bytes& in, const Size& size, KernelShape shape)
{
    // The size must not be empty: Delta writes a sample without looking at the count.
    RawImage<T> image(size, T(0));
    T* v = image.data();
    const std::size_t count = size.area();
    switch (shape) {
    // The centre when both sides are odd: 3 x 3 gives index 4. With an even height it falls at the
    // start of a row: 4 x 4 gives index 8, row 2, column 0.
    case Delta: v[count / 2] = T(1); break;
    // Box and Line both spread a total of 1 over their samples, up to rounding.
    case Box: std::fill(v, v + count, T(1) / T(count)); break;
    case Line:
        for (std::size_t x = 0; x < size.width; ++x) v[(size.height / 2) * size.width + x] = T(1) / T(size.width);
        break;
    case FromInput:
        // Bytes count as signed, giving -2 to just under 2: 0x40 becomes 1 and 0xff becomes -1/64.
        // The sum is left as it falls, and an exhausted input gives an all-zero kernel.
        for (std::size_t i = 0; i < count; ++i) v[i] = T(static_cast<std::int8_t>(in.next())) / T(64);
        break;
    }
    return image;
}

// A grid of kernels with the faults the bits ask for.
template <typename T>
ImageGrid<T> grid(Bytes& in, const Size& cells, const Size& size, KernelShape shape, std::uint8_t faults)
{
    std::vector<RawImage<T>> kernels;
    for (std::size_t i = 0; i < cells.area(); ++i) kernels.push_back(kernel<T>(in, size, shape));
    // A grid without cells has no front or back kernel to damage.
    if (!kernels.empty()) {
        RawImage<T>& last = kernels.back();
        if (faults & OddKernelSize) last = kernel<T>(in, Size{size.width + 1, size.height}, shape);
        // The NaN and infinity writes must come before EmptyKernel, or in a one-kernel grid they
        // would write into an image without samples. There both also hit the same sample, and the
        // infinity stays.
        if (faults & NaNValue) last.data()[0] = T(nan);
        if (faults & InfValue) kernels.front().data()[0] = T(-inf);
        if (faults & EmptyKernel) kernels.front() = RawImage<T>();
        if (faults & TwoChannelKernel) last = RawImage<T>(size, 2, true);
        // Comes last in this block because it ends the life of the reference last.
        if (faults & MissingKernel) kernels.pop_back();
    }
    // Outside the block above, so a grid without cells can still carry a kernel. Together with
    // MissingKernel the count comes out right again, with a delta in the last place.
    if (faults & ExtraKernel) kernels.push_back(kernel<T>(in, size, Delta));
    // cells is passed on unchanged, so a missing or extra kernel shows up as a count that
    // disagrees with the grid.
    return ImageGrid<T>(kernels, cells);
}

template <typename P>
IntImage<P> image(Bytes& in, std::uint8_t config)
{
    // Braces evaluate left to right, so width is read before height; constructor parentheses would
    // leave the order open.
    const Size size{1 + in.below(48), 1 + in.below(48)};
    const std::uint64_t channels = in.pick(channelChoices);
    const auto fill = static_cast<Fill>(in.below(4));
    const double full = static_cast<double>(std::numeric_limits<P>::max());
    IntImage<P> result(size, channels, sizeof(P) * 8, true);
    P* v = result.data();
    // A fixed seed makes the noise depend on nothing but the sample index, so an input replays
    // identically.
    std::uint32_t state = 12345;
    for (std::uint64_t i = 0; i < result.elementCount; ++i) {
        // Channels are interleaved: with 3 channels, sample 7 belongs to pixel 2. The max keeps a
        // channel count of 0 from dividing by zero.
        const std::uint64_t pixel = i / std::max<std::uint64_t>(channels, 1);
        const std::size_t x = pixel % size.width, y = pixel / size.width;
        double value = 0;
        switch (fill) {
        // A checkerboard of 6 x 5 pixel blocks plus a ramp from left to right. At width 12, x = 6,
        // y = 0 gives 0.7 + 0.1 = 0.8; the value stays below 0.9, clear of saturation.
        case Pattern: value = ((x / 6 + y / 5) % 2 ? 0.7 : 0.2) + 0.2 * double(x) / double(size.width); break;
        case Noise:
            state = state * 1664525u + 1013904223u;
            // Drops the low 8 bits, the weakest of such a generator, and scales the other 24 to a
            // value from 0 up to but not including 1.
            value = double(state >> 8) / double(1u << 24);
            break;
        // Full scale except on the diagonals where x + y is a multiple of 3.
        case Saturated: value = (x + y) % 3 ? 1.0 : 0.4; break;
        case Flat: value = 0.5; break;
        }
        // Each fill stays within 0 to 1, so the product fits P; a larger value would make the cast
        // undefined.
        v[i] = static_cast<P>(value * full);
    }
    // Samples from the input over the start of the pattern.
    const std::size_t given = in.next();
    // Stops at the image's end as well, so a small image leaves the unread bytes to the steps that
    // follow.
    for (std::size_t i = 0; i < given && i < result.elementCount; ++i)
        v[i] = static_cast<P>(double(in.next()) / 255.0 * full);
    // Must come after the fills above, which rely on the true element count.
    if (config & EditImage) {
        // Fields that disagree with the block; the block keeps byteSize bytes.
        const std::uint8_t field = in.next(), value = in.next();
        switch (field % 5) {
        case 0: result.bitsPerSample = bitDepths[value % 8]; break;
        case 1: result.channels = value % 6; break;
        case 2: result.width = value % 50; break;
        case 3: result.elementCount = value; break;
        // Only ever lowered: a larger value would claim memory the block does not have.
        case 4: result.byteSize = std::min<std::uint64_t>(result.byteSize, value); break;
        }
    }
    return result;
}

template <typename T>
T real(Bytes& in)
{
    return static_cast<T>(in.pick(reals));
}

template <typename T>
void edit(Bytes& in, CalculationParameters<T>& p, const Size& imageSize)
{
    // The byte is reduced modulo editCount, so the order of the Edit enumerators is part of the
    // input format. Later edits of the same field replace earlier ones.
    switch (static_cast<Edit>(in.below(editCount))) {
    case WindowOverlap: p.windowOverlap = in.pick(overlaps); break;
    case WindowGrid: p.windowGrid = {in.below(5), in.below(5)}; break;
    case PsfSize: p.psfSize = {in.below(12), in.below(12)}; break;
    case Sharpness: p.sharpness = real<T>(in); break;
    case Weights: {
        // The bound must match the number of entries in fields below.
        const std::size_t field = in.below(6);
        const T value = real<T>(in);
        T* fields[] = {&p.latentWeight1,        &p.latentWeight2, &p.regularizedWeight2,
                       &p.kernelRegularization, &p.kernelDamping, &p.estimation.weightDecay};
        *fields[field] = value;
        break;
    }
    // Gives -2 to 5. The other signed choices here are shifted below zero in the same way, to
    // reach values under the range.
    case ChannelMode: p.estimationChannels = static_cast<std::int32_t>(in.below(8)) - 2; break;
    case Region:
        p.regionMode = static_cast<std::int32_t>(in.below(6)) - 1;
        p.regionPosition = {in.pick(sizes), in.pick(sizes)};
        p.regionSize = {in.pick(sizes), in.pick(sizes)};
        p.regionCenter = {in.pick(sizes), in.pick(sizes)};
        break;
    case ScaleFactor: p.estimation.scaleFactor = static_cast<T>(in.pick(factors)); break;
    case Schedule: {
        p.weightSchedule.enabled = in.next() & 1;
        // The two lengths are drawn separately, so the lists can differ in length or be empty.
        const std::size_t first = in.below(6), second = in.below(6);
        p.weightSchedule.first.clear();
        p.weightSchedule.second.clear();
        for (std::size_t i = 0; i < first; ++i) p.weightSchedule.first.push_back(real<T>(in));
        for (std::size_t i = 0; i < second; ++i) p.weightSchedule.second.push_back(real<T>(in));
        break;
    }
    case WindowSelection: {
        const Size size{in.below(7), in.below(7)};
        const T value = real<T>(in);
        const std::size_t zero = in.next();
        p.windowSelection = size.isEmpty() ? RawImage<T>() : RawImage<T>(size, value);
        // Puts a zero in one cell, wrapped into the grid: byte 7 in a 3 x 2 selection clears cell
        // 1. An empty size has no cell to clear and would divide by zero.
        if (!size.isEmpty()) p.windowSelection.data()[zero % size.area()] = T(0);
        break;
    }
    case InitialKernels: {
        const Size cells{in.below(5), in.below(5)};
        const Size size{1 + in.below(9), 1 + in.below(9)};
        const std::uint8_t faults = in.next();
        // Cells can be 0 in either direction, which leaves a grid with no kernels unless the
        // faults add one.
        p.estimation.initialKernels = grid<T>(in, cells, size, Box, faults);
        break;
    }
    case InitialImage: {
        // Sides go up to 63, so the start image can be larger than the input image as well as
        // smaller or empty.
        const Size size{in.below(64), in.below(64)};
        p.estimation.initialImage = size.isEmpty() ? RawImage<T>() : RawImage<T>(size, T(0.5));
        break;
    }
    case BitsPerSample: p.bitsPerSample = in.pick(bitDepths); break;
    case Iterations:
        p.iterations = in.below(7);
        p.estimation.iterationsPerScale = static_cast<std::int32_t>(in.below(4)) - 1;
        break;
    case InitialKernelSize: p.estimation.initialKernelSize = {in.below(10), in.below(10)}; break;
    case Prediction:
        p.prediction.denoiseKind = static_cast<std::int32_t>(in.below(4));
        p.prediction.gaussianSize = static_cast<std::int64_t>(in.below(11)) - 1;
        p.prediction.gaussianSigma = real<T>(in);
        p.prediction.bilateralSize = in.below(5);
        p.prediction.bilateralSigma1 = real<T>(in);
        p.prediction.bilateralSigma2 = real<T>(in);
        p.prediction.shockIterations = static_cast<std::int32_t>(in.below(4)) - 1;
        p.prediction.shockStep = real<T>(in);
        p.prediction.shockTile = {in.below(66), in.below(66)};
        break;
    case Method: p.deconvolutionMethod = static_cast<std::int32_t>(in.below(5)) - 1; break;
    case Correction:
        p.correctionPosition = {in.pick(offsets), in.pick(offsets)};
        p.correctionSize = {in.pick(offsets), in.pick(offsets)};
        break;
    case Flags: {
        // Two bytes set thirteen switches, one bit each; the top three bits of b are ignored.
        const std::uint8_t a = in.next(), b = in.next();
        p.linearizeInput = a & 1;
        p.blendSaturated = a & 2;
        p.denoise = a & 4;
        p.spatiallyVarying = a & 8;
        p.tiledPrediction = a & 16;
        p.centerKernels = a & 32;
        p.taperEdges = a & 64;
        p.useEdgeSelection = a & 128;
        p.weightFromSharpness = b & 1;
        p.latentFlag = b & 2;
        p.reportProgress = b & 4;
        p.gpuAllowed = b & 8;
        p.logEnabled = b & 16;
        break;
    }
    case Levels: {
        const std::size_t field = in.below(4);
        const double value = in.pick(reals);
        if (field == 0) p.saturationLevel = value;
        if (field == 1) p.denoiseStrength = static_cast<T>(value);
        if (field == 2) p.fastDeconvolutionLimit = static_cast<T>(value);
        if (field == 3) p.kernelDamping = static_cast<T>(value);
        break;
    }
    case Shapes:
        p.windowFunction = static_cast<std::int32_t>(in.below(6)) - 1;
        p.convolutionShape = static_cast<std::int32_t>(in.below(4)) - 1;
        break;
    // Applies to each operation run for this input, since the poll count starts again before every
    // call.
    case Cancel: host->cancelAt = in.next(); break;
    // Not reachable, as below(editCount) stays under it; listed so that the switch names every
    // enumerator.
    case editCount: break;
    }
    (void)imageSize;
}

template <typename T>
void checkGrid(const ImageGrid<T>& grid, bool finite)
{
    // One kernel per cell, which also lets a grid of no cells and no kernels through; callers that
    // need a result check the grid size first.
    check(grid.kernels.size() == grid.gridSize.area());
    for (const RawImage<T>& k : grid.kernels) {
        check(!k.isEmpty() && k.elementCount() == k.size().area() * k.elementsPerPixel());
        // With finite false the samples are not read at all.
        for (std::uint64_t i = 0; i < k.elementCount(); ++i) check(!finite || std::isfinite(k.data()[i]));
    }
}

// A failure leaves 1 x 1 start kernels.
template <typename T>
void checkPlaceholder(const ImageGrid<T>& grid)
{
    checkGrid(grid, false);
    for (const RawImage<T>& k : grid.kernels) check(k.size() == Size(1, 1));
}

// A cancelled call counts as failed, so it owes the same placeholder output as an error, but not a
// title.
bool failed(const Status& status)
{
    // PLUGIN_ENTRY_VERBOSE=1 shows what each call answered, to check the seeds.
    static const bool verbose = std::getenv("PLUGIN_ENTRY_VERBOSE") != nullptr;
    if (verbose)
        std::printf("  %s%s %s\n", status.isCancelled ? "cancelled " : "", status.title.c_str(),
                    status.message.c_str());
    // An error always says what went wrong.
    if (status.isError) check(!status.title.empty());
    return status.isError || status.isCancelled;
}

template <typename T, typename P>
void run(Bytes& in, std::uint8_t config, int pixelType)
{
    const IntImage<P> input = image<P>(in, config);

    const std::size_t gridCount = in.pick(gridCounts);
    // Gives 0 for the top 16 byte values and 1 to 4 otherwise: 0x07 gives 4, 0xf3 gives 0. Empty
    // grids thus stay possible but rare.
    auto side = [&] {
        const std::uint8_t b = in.next();
        return b >= 0xf0 ? std::size_t(0) : 1 + b % 4;
    };
    const Size cells{side(), side()};
    const Size kernelSize{1 + in.below(9), 1 + in.below(9)};
    const auto shape = static_cast<KernelShape>(in.below(4));
    const std::uint8_t faults = in.next();
    KernelList<T> kernels;
    for (std::size_t g = 0; g < gridCount; ++g) {
        // Odd grid sizes: the second grid one column wider.
        const Size gridCells = g == 1 && (faults & OddGridSize) ? Size{cells.width + 1, cells.height} : cells;
        // Only the last grid carries the per-kernel faults, so the grids before it have to be
        // accepted before the damage is met. With gridCount 0 the loop, and so the subtraction,
        // never runs.
        kernels.push_back(grid<T>(in, gridCells, kernelSize, shape, g == gridCount - 1 ? faults : 0));
    }

    CalculationParameters<T> p;
    // Starts from a default record, so an input with few edits differs from it in few places.
    if (config & LensDefaults)
        p.lensDefaults();
    else
        p.motionDefaults();
    p.bitsPerSample = sizeof(P) * 8;
    p.logEnabled = false;
    // Rounds even sides up to odd: 4 becomes 5 and 9 stays 9. The kernels in the list keep their
    // own size.
    p.psfSize = {kernelSize.width | 1, kernelSize.height | 1};
    // An empty grid goes into the kernel list only; the parameters then ask for one window.
    p.windowGrid = cells.isEmpty() ? Size{1, 1} : cells;
    p.iterations = 3;
    p.estimation.iterationsPerScale = 2;
    p.estimation.initialKernelSize = {3, 3};
    p.prediction.shockTile = {32, 32};
    // The fast method builds a large solve table per call: chosen only by an edit.
    p.deconvolutionMethod = 0;
    // host outlives the input, so a cancel point from the previous one must be cleared, and before
    // the edits, which may set a new one.
    host->cancelAt = 0;
    // An edit that starts on the last bytes is completed with zeros, and then the loop ends.
    for (int edits = 0; edits < 48 && !in.empty(); ++edits) edit(in, p, Size{input.width, input.height});

    Status err;
    // The result is an untyped pointer, so the precision flag and pixelType must describe the same
    // T and P as the cast below.
    void* made = hardware->createWorkflow(0, 0, sizeof(T) == sizeof(double), pixelType, err);
    check(made && !err.isError);
    std::unique_ptr<ICalculationWorkflow<T, P>> workflow(static_cast<ICalculationWorkflow<T, P>*>(made));

    // Bits 3 to 5 choose the calls: 1 deconvolution, 2 motion, 4 lens. A config of 0x10 gives 2,
    // motion alone; none set means all three.
    std::uint8_t operations = (config >> 3) & 7;
    if (operations == 0) operations = 7;
    if (operations & 1) {
        // Each call gets its own copy, so a change made to q cannot carry over to the next
        // operation.
        CalculationParameters<T> q = p;
        host->polls = 0;
        IntImage<P> output;
        const Status status = workflow->deconvolveWithPsfs(input, kernels, q, output);
        if (failed(status)) {
            check(output.width == 1 && output.height == 1 && output.data());
        } else {
            check(output.width == input.width && output.height == input.height && output.channels == input.channels);
            check(output.bitsPerSample == sizeof(P) * 8 && output.elementCount == input.elementCount);
            check(output.byteSize == output.elementCount * sizeof(P) && output.data());
            // volatile keeps the compiler from dropping the reads, which are there for the
            // sanitizer to see.
            volatile std::uint64_t sum = 0;  // every sample is readable
            for (std::uint64_t i = 0; i < output.elementCount; ++i) sum = sum + output.data()[i];
        }
    }
    if (operations & 2) {
        CalculationParameters<T> q = p;
        host->polls = 0;
        ImageGrid<T> estimated;
        const Status status = workflow->estimateMotionPsf(input, q, estimated);
        if (failed(status)) {
            checkPlaceholder(estimated);
        } else {
            check(!estimated.gridSize.isEmpty());
            checkGrid(estimated, true);
        }
    }
    if (operations & 4) {
        CalculationParameters<T> q = p;
        // A lens iteration costs seconds under the sanitizers even on these
        // images: one scale (the smallest size is the PSF size) and one
        // iteration. Refused values pass unchanged.
        const Size psf = q.psfSize, smallest = q.estimation.initialKernelSize;
        // A 3 x 3 start with a 7 x 7 PSF becomes 7 x 7. A 9 x 3 start is wider than that PSF and
        // stays, so the plug-in still has to deal with it.
        if (!psf.isEmpty() && !smallest.isEmpty() && smallest.width <= psf.width && smallest.height <= psf.height)
            q.estimation.initialKernelSize = psf;
        // min leaves 0 and -1 as they are, so those values still reach the call.
        q.estimation.iterationsPerScale = std::min(q.estimation.iterationsPerScale, 1);
        host->polls = 0;
        KernelList<T> estimated;
        const Status status = workflow->estimateLensPsfs(input, q, estimated);
        if (failed(status)) {
            // A failed lens estimation still owes three grids, while a successful one may return a
            // single grid.
            check(estimated.size() == 3);
            for (const ImageGrid<T>& g : estimated) checkPlaceholder(g);
        } else {
            check(estimated.size() == 1 || estimated.size() == 3);
            for (const ImageGrid<T>& g : estimated) {
                check(!g.gridSize.isEmpty());
                checkGrid(g, true);
            }
        }
    }
    // Destroyed before the device is released; left to the end of the scope, it would go after it.
    workflow.reset();
    hardware->releaseDevice();
}

}  // namespace

// Every tile run starts its own threads, and a fake stack per thread makes
// that the bulk of an input's time; use after return is left to the tests.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    // Other work shares the machine; the answers do not depend on the count.
    ::setenv("OMP_NUM_THREADS", "2", 0);
    ::setenv("OMP_WAIT_POLICY", "passive", 0);
    // Static because the plug-in is handed their addresses and goes on being used after this
    // function returns.
    static SilentLog messages, errors;
    static Host transmitter;
    host = &transmitter;
    hardware = initializePlugin(host, &messages, &errors);
    check(hardware != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    const std::uint8_t config = in.next();
    // Two bits give 0 to 3, and 3 is folded onto 2, the widest sample type.
    const int pixelType = std::min((config >> PixelShift) & 3, 2);
    const bool useDouble = config & UseDouble;
    if (useDouble) {
        // The last argument must name the same sample type as P, since run passes it to
        // createWorkflow and then casts by P.
        if (pixelType == 0) run<double, unsigned char>(in, config, 0);
        if (pixelType == 1) run<double, unsigned short>(in, config, 1);
        if (pixelType == 2) run<double, unsigned int>(in, config, 2);
    } else {
        if (pixelType == 0) run<float, unsigned char>(in, config, 0);
        if (pixelType == 1) run<float, unsigned short>(in, config, 1);
        if (pixelType == 2) run<float, unsigned int>(in, config, 2);
    }
    return 0;
}
