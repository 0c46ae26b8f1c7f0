// Every slot of the GPU engines against the same slot of the CPU engines, on
// the emulated device in GPU mode: one table, a row per slot, float and double.
// Device rows also check where the operands end up and how often they went up;
// forwarded rows that the CPU body serves read device-current operands back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cuda/EmulatedGpuSet.h"
#include "interface/ImageGrid.h"
#include "interface/IntImage.h"
#include "interface/Status.h"
#include "support/TestImages.h"
#include "support/Tolerance.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Flat = std::vector<double>;

// A result as plain numbers: sizes first, then every element; a thrown
// Status as its words, so both modes must fail alike.
struct Outcome {
    Flat values;
    // Stays empty when the slot succeeds. The test compares it for both modes, so a slot that
    // throws on one side only shows up here even though neither side then has values to compare.
    std::string failure;
};

// Flattens an image to three sizes followed by its elements in storage order. Putting the sizes in
// the list means two results with equal element counts but different shapes, such as 8 by 6 and 6
// by 8, still differ.
template <typename E>
void append(Flat& out, const RawImage<E>& image)
{
    out.push_back(static_cast<double>(image.width()));
    out.push_back(static_cast<double>(image.height()));
    out.push_back(static_cast<double>(image.elementsPerPixel()));
    // An empty image contributes just its three sizes, so the data pointer is never asked for when
    // there is nothing to read.
    if (image.elementCount() == 0 || image.isEmpty()) return;
    // Elements are read through the host pointer. This is why the readers run only after the copy
    // counters and the device state have been sampled.
    const E* p = image.data();
    for (std::uint64_t i = 0; i < image.elementCount(); ++i) {
        // A complex element becomes two numbers, so the real and imaginary parts are each held to
        // the tolerance. An 8 by 6 complex image adds 96 numbers after its sizes.
        if constexpr (std::is_same_v<E, Complex<float>> || std::is_same_v<E, Complex<double>>) {
            out.push_back(p[i].re);
            out.push_back(p[i].im);
        } else {
            out.push_back(static_cast<double>(p[i]));
        }
    }
}
// Writes the grid's shape and index, then each kernel through the image overload, sizes included.
// The 2 by 2 grid of 3 by 3 patches used here gives 3 + 4 * (3 + 9) = 51 numbers.
template <typename E>
void append(Flat& out, const ImageGrid<E>& grid)
{
    out.push_back(static_cast<double>(grid.gridSize.width));
    out.push_back(static_cast<double>(grid.gridSize.height));
    out.push_back(static_cast<double>(grid.index));
    for (const auto& image : grid.kernels) append(out, image);
}
// Writes the samples alone, without the sizes the other image overload adds. Two integer images of
// different shape but equal element count therefore look alike in the list.
template <typename P>
void append(Flat& out, const IntImage<P>& image)
{
    const std::size_t n = image.elementCount;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<double>(image.data()[i]));
}
// The number of images is not written. A missing or extra image shows through the total length,
// since each image brings at least its own sizes.
template <typename C>
void appendAll(Flat& out, const C& images)
{
    for (const auto& image : images) append(out, image);
}
// Must stay declared before the pair overload. That template passes plain doubles, so its calls do
// not depend on a template parameter and are looked up where it is defined, not where it is used.
void append(Flat& out, double value)
{
    out.push_back(value);
}
void append(Flat& out, const Size& size)
{
    out.push_back(static_cast<double>(size.width));
    out.push_back(static_cast<double>(size.height));
}
template <typename A, typename B>
void append(Flat& out, const std::pair<A, B>& pair)
{
    append(out, static_cast<double>(pair.first));
    append(out, static_cast<double>(pair.second));
}

// The operands of one run, made host-current with the GPU mode off.
template <typename T>
struct Operands {
    // 48 pixels, with width and height unequal so that swapped axes change a result. The
    // positions, regions and row numbers in the table are picked for this size, so changing it
    // means going through the rows again.
    Size size{8, 6};
    RawImage<T> a;    // signed values
    RawImage<T> b;    // signed values, other pattern
    RawImage<T> p;    // positive values
    RawImage<T> rgb;  // three channels in [0, 1]
    RawImage<T> row;
    RawImage<T> column;
    // Has no letter for the rows to name, because the lists of named operands hold pointers to T
    // or to complex images. Its upload is still part of the counts the dilate rows expect.
    RawImage<unsigned char> element;
    ImageGrid<T> grid;
    RawImage<Complex<T>> ca;
    RawImage<Complex<T>> cb;

    // Fills every operand from fixed formulas with no random source. Two separately built objects
    // therefore hold equal values, which is what lets the CPU run and the GPU run work on
    // different instances.
    Operands()
    {
        std::vector<double> av, bv, pv;
        for (std::size_t i = 0; i < size.area(); ++i) {
            // Ranges over about -1.7 to 1.3 and takes both signs: pixel 0 is -0.2, pixel 2 about
            // 1.28 and pixel 7 about -1.67. Rows for clipping, comparing and rounding depend on
            // that mix.
            av.push_back(std::sin(0.7 * double(i)) * 1.5 - 0.2);
            bv.push_back(std::cos(0.45 * double(i)) - 0.1 * double(i % 3));
            // Runs from 0.25 to 1.25 in steps of 0.1. Since 7 and 11 share no factor, the
            // remainders visit all eleven steps; pixel 1 gives 0.25 + 0.7 = 0.95. Never reaching
            // zero keeps logarithms and divisions by this image finite.
            pv.push_back(0.25 + 0.1 * double((i * 7) % 11));
        }
        a = imageOf<T>(size, av);
        b = imageOf<T>(size, bv);
        p = imageOf<T>(size, pv);
        rgb = RawImage<T>(size, 3, false);
        // Values run from 0.05 to 0.95, so they stay strictly inside [0, 1]. Element 1 has
        // remainder 5 and becomes 0.05 + 0.9 * 5 / 16 = 0.33125.
        for (std::uint64_t i = 0; i < rgb.elementCount(); ++i)
            rgb.data()[i] = T(0.05 + 0.9 * double((i * 5) % 17) / 16);
        // The three weights differ, so a filter that applies them in reverse order gives a
        // different result.
        row = rowOf<T>({0.25, 0.5, -0.125});
        // The length is even, so there is no middle weight and both engines have to agree on which
        // one sits over the pixel.
        column = imageOf<T>(Size{1, 4}, {0.5, -0.25, 1.0, 0.125});
        const unsigned char cross[] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
        element = RawImage<unsigned char>(cross, Size{3, 3}, 1);
        std::vector<RawImage<T>> patches;
        // Each patch takes the next nine samples of one sine: patch 0 uses arguments 0 to 8, patch
        // 1 uses 9 to 17. Different contents make patches that were swapped or processed twice
        // visible.
        for (int k = 0; k < 4; ++k) {
            std::vector<double> v;
            for (int i = 0; i < 9; ++i) v.push_back(std::sin(double(k * 9 + i)) + 0.1);
            patches.push_back(imageOf<T>(Size{3, 3}, v));
        }
        grid = ImageGrid<T>(patches, Size{2, 2});
        ca = RawImage<Complex<T>>(size);
        cb = RawImage<Complex<T>>(size);
        // The second image reuses the positive values as its real part, so its modulus is at least
        // 0.25 and complex division by it is defined. At pixel 0 the pair is (-0.2, 1) and (0.25,
        // 0.1).
        for (std::size_t i = 0; i < size.area(); ++i) {
            ca.data()[i] = Complex<T>{T(av[i]), T(bv[i])};
            cb.data()[i] = Complex<T>{T(pv[i]), T(-av[i] * 0.5)};
        }
    }

    // The T operands a row names by letter.
    // The complex operands a row names: x for ca, y for cb.
    std::vector<RawImage<Complex<T>>*> namedComplex(const std::string& letters)
    {
        // The pointers lead into this object, so the caller has to keep the operands alive and in
        // place while it uses the list.
        std::vector<RawImage<Complex<T>>*> out;
        // Other letters are passed over on purpose. The test hands the same string to this method
        // and to named, and each one picks out the letters of its own element type.
        for (char c : letters) {
            if (c == 'x') out.push_back(&ca);
            if (c == 'y') out.push_back(&cb);
        }
        return out;
    }

    std::vector<RawImage<T>*> named(const std::string& letters)
    {
        std::vector<RawImage<T>*> out;
        for (char c : letters) {
            switch (c) {
            case 'a': out.push_back(&a); break;
            case 'b': out.push_back(&b); break;
            case 'p': out.push_back(&p); break;
            case 'r': out.push_back(&rgb); break;
            case 'k': out.push_back(&row); break;
            case 'c': out.push_back(&column); break;
            case 'g':
                // One letter stands for several images here: "g" yields four pointers, one per
                // patch, so each patch is pushed and checked separately.
                for (auto& patch : grid.kernels) out.push_back(&patch);
                break;
            // Reached by x and y, which namedComplex handles. A mistyped letter lands here as well
            // and silently drops that operand from the checks.
            default: break;
            }
        }
        return out;
    }
};

// What a row hands back to be read after the device checks: copies of the
// results, which share their blocks.
using Reader = std::function<void(Flat&)>;
// The lambda captures the results by value, because the locals of a row are gone when the reader
// runs. The comma fold appends them from left to right, so both modes list them in the same order.
template <typename... X>
Reader read(const X&... x)
{
    return [=](Flat& f) { (append(f, x), ...); };
}
// Takes a container of images and copies it whole, for rows whose result is a vector or a deque.
template <typename C>
Reader readAll(const C& images)
{
    return [=](Flat& f) { appendAll(f, images); };
}

// The table fills this by position in braces, so the order of the fields matters and a new one
// belongs at the end with a default. A row ending in "1, 1" expects one upload and one download.
template <typename T>
struct Row {
    // Goes into the trace of each failure, the only thing there that tells which row of the table
    // was running.
    const char* slot;
    // Device slot: its operands end device-current.
    bool device;
    // Operands used, by letter (see Operands::named).
    const char* uses;
    // Selects the wider of two named tolerances, for results built by adding up many terms, where
    // a different order of summation rounds differently.
    bool accumulated;
    // Performs the slot but returns a reader in place of numbers, which leaves time to look at the
    // counters between the work and the reading. The same function serves both sets of engines.
    std::function<Reader(ICalculationStepsDelegate<T>&, Operands<T>&)> run;
    // Host-to-device copies a device row makes (-1: not counted).
    int uploads = -1;
    // Device-to-host copies: values a device slot returns on the host.
    int downloads = 0;
};

// Runs a row in three steps: the slot, the optional hook, then the reader. The order matters,
// because reading results on the host can itself copy data down and would spoil what the hook
// measures.
template <typename T>
Outcome runRow(const Row<T>& row, ICalculationStepsDelegate<T>& engines, Operands<T>& operands,
               const std::function<void()>& afterSlot = {})
{
    Outcome outcome;
    // Only a Status becomes part of the outcome. Another type of exception leaves this function
    // and ends the test body.
    try {
        Reader reader = row.run(engines, operands);
        // The CPU run passes no hook. An empty std::function tests false, and calling it would
        // throw.
        if (afterSlot) afterSlot();
        reader(outcome.values);
    } catch (const Status& status) {
        // The reader may have appended part of the results before it threw. Clearing them makes a
        // failed run compare by its words alone.
        outcome.values.clear();
        outcome.failure = status.title + " / " + status.message;
    }
    return outcome;
}

// Builds three-channel integer samples from a fixed formula. The bit count must be 1 to 31: it is
// a shift of a 32-bit one, and zero would make the divisor zero.
template <typename P>
IntImage<P> rgbSamples(const Size& size, unsigned bits)
{
    std::vector<P> samples(size.area() * 3);
    // The remainder keeps samples below the largest value of the bit depth. With 8 bits sample 7
    // is 270 % 255 = 15. With 16 or 20 bits the last of 144 samples is 143 * 37 + 11 = 5302, so
    // those just climb by 37.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<P>((i * 37 + 11) % ((1u << bits) - 1));
    return IntImage<P>(samples.data(), size, 3, bits);
}

// Lists the calls of each slot once, so both modes run exactly the same code. A row may change its
// operands freely, since each run gets a fresh set. A forwarded row with an empty operand string
// gets no check on copies.
template <typename T>
std::vector<Row<T>> slotRows()
{
    using E = ICalculationStepsDelegate<T>;
    using O = Operands<T>;
    // A few conversion and dilation rows behave differently per precision, so their device flag,
    // operand letters or upload count are chosen with this at compile time.
    constexpr bool isDouble = std::is_same_v<T, double>;
    std::vector<Row<T>> rows = {
        // ---- math
        {"math.addScalar", false, "a", false, [](E& e, O& o) { return read(e.mathEngine()->addScalar(o.a, T(0.5))); }},
        {"math.addRegions", false, "ab", false,
         [](E& e, O& o) { return read(e.mathEngine()->addRegions(o.a, Size{1, 2}, o.b, Size{3, 0}, Size{4, 3})); }},
        {"math.addComplex", false, "xy", false, [](E& e, O& o) { return read(e.mathEngine()->addComplex(o.ca, o.cb)); }},
        {"math.add", true, "ab", false, [](E& e, O& o) { return read(e.mathEngine()->add(o.a, o.b)); }, 2},
        {"math.addConstInplace", true, "a", false,
         [](E& e, O& o) { return read(e.mathEngine()->addConstInplace(o.a, T(-0.75))); }, 1},
        {"math.addComplexConstInplace", false, "x", false,
         [](E& e, O& o) { return read(e.mathEngine()->addComplexConstInplace(o.ca, Complex<T>{T(1), T(-2)})); }},
        {"math.addRegionsInplace", true, "ab", false,
         [](E& e, O& o) {
             // The returned image and the operand are both read, so the row also fails when only
             // one of them holds the expected sum.
             RawImage<T> shared = e.mathEngine()->addRegionsInplace(o.a, Size{1, 2}, o.b, Size{3, 0}, Size{4, 3});
             return read(shared, o.a);
         },
         2},
        {"math.addInplaceComplex", false, "xy", false,
         [](E& e, O& o) {
             // The slot returns nothing, so the changed operand is the result that gets compared.
             // The other in-place rows of this shape work the same way.
             e.mathEngine()->addInplaceComplex(o.ca, o.cb);
             return read(o.ca);
         }},
        {"math.addInplace", true, "ab", false,
         [](E& e, O& o) {
             e.mathEngine()->addInplace(o.a, o.b);
             return read(o.a);
         },
         2},
        {"math.subInplace", true, "ab", false,
         [](E& e, O& o) {
             e.mathEngine()->subInplace(o.a, o.b);
             return read(o.a);
         },
         2},
        {"math.scaleInplace", false, "a", false,
         [](E& e, O& o) {
             e.mathEngine()->scaleInplace(o.a, T(3));
             return read(o.a);
         }},
        {"math.multiplyInplace", true, "ab", false,
         [](E& e, O& o) {
             e.mathEngine()->multiplyInplace(o.a, o.b);
             return read(o.a);
         },
         2},
        {"math.multiplyInplaceComplex", true, "xy", false,
         [](E& e, O& o) {
             e.mathEngine()->multiplyInplaceComplex(o.ca, o.cb);
             return read(o.ca);
         },
         2},
        {"math.multiplyComplex", false, "xy", false,
         [](E& e, O& o) { return read(e.mathEngine()->multiplyComplex(o.ca, o.cb)); }},
        {"math.multiply", true, "ab", false, [](E& e, O& o) { return read(e.mathEngine()->multiply(o.a, o.b)); }, 2},
        {"math.multiplyComplexConst", false, "x", false,
         [](E& e, O& o) { return read(e.mathEngine()->multiplyComplexConst(o.ca, Complex<T>{T(0.5), T(2)})); }},
        {"math.multiplyConst", false, "a", false, [](E& e, O& o) { return read(e.mathEngine()->multiplyConst(o.a, T(-2))); }},
        {"math.multiplyComplexConstInplace", false, "x", false,
         [](E& e, O& o) { return read(e.mathEngine()->multiplyComplexConstInplace(o.ca, Complex<T>{T(0), T(1)})); }},
        {"math.multiplyConstInplace", true, "a", false,
         [](E& e, O& o) { return read(e.mathEngine()->multiplyConstInplace(o.a, T(1.5))); }, 1},
        {"math.matrixMultiply", false, "ab", true,
         [](E& e, O& o) {
             // Two images 8 wide and 6 high cannot be multiplied as they stand. Transposing the
             // second makes it 6 wide and 8 high, so the eight columns of the first meet eight
             // rows.
             RawImage<T> bt = e.mathEngine()->transpose(o.b);
             return read(e.mathEngine()->matrixMultiply(o.a, bt));
         }},
        {"math.matrixMultiplyTransposed", false, "ab", true,
         [](E& e, O& o) { return read(e.mathEngine()->matrixMultiplyTransposed(o.a, o.b)); }},
        {"math.divideInplace", true, "ap", false,
         [](E& e, O& o) { return read(e.mathEngine()->divideInplace(o.a, o.p)); }, 2},
        {"math.divideInplaceComplex", false, "xy", false,
         [](E& e, O& o) { return read(e.mathEngine()->divideInplaceComplex(o.ca, o.cb)); }},
        {"math.divideConst", false, "a", false, [](E& e, O& o) { return read(e.mathEngine()->divideConst(o.a, T(4))); }},
        {"math.sqr", false, "a", false, [](E& e, O& o) { return read(e.mathEngine()->sqr(o.a)); }},
        {"math.sqrt", false, "p", false, [](E& e, O& o) { return read(e.mathEngine()->sqrt(o.p)); }},
        {"math.cos", false, "a", false, [](E& e, O& o) { return read(e.mathEngine()->cos(o.a)); }},
        {"math.abs", false, "a", false, [](E& e, O& o) { return read(e.mathEngine()->abs(o.a)); }},
        {"math.absComplex", false, "x", false, [](E& e, O& o) { return read(e.mathEngine()->absComplex(o.ca)); }},
        {"math.addAbs", false, "ab", false, [](E& e, O& o) { return read(e.mathEngine()->addAbs(o.a, o.b)); }},
        {"math.subtractRegions", false, "ab", false,
         [](E& e, O& o) {
             return read(e.mathEngine()->subtractRegions(o.a, Size{0, 1}, o.b, Size{2, 2}, Size{5, 4}));
         }},
        {"math.subtract", false, "ab", false, [](E& e, O& o) { return read(e.mathEngine()->subtract(o.a, o.b)); }},
        {"math.expInplace", true, "a", false,
         [](E& e, O& o) {
             e.mathEngine()->expInplace(o.a);
             return read(o.a);
         },
         1},
        {"math.ln", true, "p", false, [](E& e, O& o) { return read(e.mathEngine()->ln(o.p)); }, 1},
        {"math.sum", false, "a", true, [](E& e, O& o) { return read(double(e.mathEngine()->sum(o.a))); }},
        {"math.directionalSum", false, "a", true,
         [](E& e, O& o) {
             // One row covers both directions. Their results follow each other in one list, and
             // the sizes written before each keep them apart.
             return read(e.mathEngine()->directionalSum(o.a, 0), e.mathEngine()->directionalSum(o.a, 1));
         }},
        {"math.multiplyRegion", false, "ab", false,
         [](E& e, O& o) {
             e.mathEngine()->multiplyRegion(o.a, Size{2, 1}, o.b, Size{0, 0}, Size{3, 3});
             return read(o.a);
         }},
        {"math.multiplyConjugatedReal", false, "", false,
         [](E& e, O& o) { return read(e.mathEngine()->multiplyConjugatedReal(o.a, o.b)); }},
        {"math.multiplyConjugated", false, "xy", false,
         [](E& e, O& o) { return read(e.mathEngine()->multiplyConjugated(o.ca, o.cb)); }},
        {"math.multiplyConjugatedRealInplace", false, "", false,
         [](E& e, O& o) {
             e.mathEngine()->multiplyConjugatedRealInplace(o.a, o.b);
             return read(o.a);
         }},
        {"math.multiplyConjugatedInplace", true, "xy", false,
         [](E& e, O& o) {
             e.mathEngine()->multiplyConjugatedInplace(o.ca, o.cb);
             return read(o.ca);
         },
         2},
        {"math.divideShared", false, "ap", false,
         [](E& e, O& o) {
             RawImage<T> shared = e.mathEngine()->divideShared(o.a, o.p);
             return read(shared, o.a);
         }},
        {"math.divide", false, "ap", false, [](E& e, O& o) { return read(e.mathEngine()->divide(o.a, o.p)); }},
        {"math.magnitude", false, "ab", false, [](E& e, O& o) { return read(e.mathEngine()->magnitude(o.a, o.b)); }},
        {"math.magnitude2", false, "ab", false, [](E& e, O& o) { return read(e.mathEngine()->magnitude2(o.a, o.b)); }},
        {"math.atan2", false, "ab", false, [](E& e, O& o) { return read(e.mathEngine()->atan2(o.a, o.b)); }},
        {"math.round", false, "a", false,
         [](E& e, O& o) {
             // Unscaled, the values would round to just -2, -1, 0 and 1. Ten times larger they
             // spread over about -17 to 13, which gives rounding in both signs more to show.
             RawImage<T> scaled = e.mathEngine()->multiplyConst(o.a, T(10));
             return read(e.mathEngine()->round(scaled));
         }},
        {"math.mod", false, "a", false,
         [](E& e, O& o) {
             RawImage<T> scaled = e.mathEngine()->multiplyConst(o.a, T(10));
             // Rounding first makes the input whole numbers of both signs, so the two engines must
             // also agree on the remainder of a negative value. Pixel 0 arrives as -0.2 * 10 = -2.
             RawImage<T> rounded = e.mathEngine()->round(scaled);
             return read(e.mathEngine()->mod(rounded, 3));
         }},
        {"math.invert", true, "p", false,
         [](E& e, O& o) {
             RawImage<T> shared = e.mathEngine()->invert(o.p);
             return read(shared, o.p);
         },
         1},
        {"math.dot", true, "ab", true, [](E& e, O& o) { return read(double(e.mathEngine()->dot(o.a, o.b))); }, 2},
        {"math.diag", false, "k", false, [](E& e, O& o) { return read(e.mathEngine()->diag(o.row)); }},
        {"math.transpose", false, "a", false, [](E& e, O& o) { return read(e.mathEngine()->transpose(o.a)); }},
        {"math.rowStandardDeviation", false, "a", true,
         [](E& e, O& o) { return read(e.mathEngine()->rowStandardDeviation(o.a)); }},
        // ---- resize
        {"resize.padImage", true, "a", false,
         [](E& e, O& o) { return read(e.resizeEngine()->padImage(o.a, Size{11, 9}, Size{2, 1})); }, 1},
        {"resize.padImageReplicate", false, "a", false,
         [](E& e, O& o) {
             return read(e.resizeEngine()->padImageReplicate(o.a, 2, 3, 0), e.resizeEngine()->padImageReplicate(o.a, 1, 1, 1));
         }},
        {"resize.resizePatchGrids", false, "g", true,
         [](E& e, O& o) { return readAll(e.resizeEngine()->resizePatchGrids({o.grid, o.grid}, Size{5, 4}, 1)); }},
        {"resize.resizePatches", false, "g", true,
         [](E& e, O& o) {
             // The patches are 3 by 3, so the first call enlarges them and the second shrinks
             // them, each with a different last argument.
             return read(e.resizeEngine()->resizePatches(o.grid, Size{5, 4}, 0), e.resizeEngine()->resizePatches(o.grid, Size{2, 2}, 1));
         }},
        {"resize.resizeImages", false, "ab", true,
         [](E& e, O& o) { return readAll(e.resizeEngine()->resizeImages({o.a, o.b}, Size{5, 9}, 1)); }},
        {"resize.resize", false, "a", true,
         [](E& e, O& o) {
             // Each call stretches one axis and shrinks the other: 8 by 6 becomes 13 by 4, then 3
             // by 10. A mix-up of the two scale factors cannot cancel out.
             return read(e.resizeEngine()->resize(o.a, Size{13, 4}, 0), e.resizeEngine()->resize(o.a, Size{3, 10}, 1));
         }},
        {"resize.cutImageChannels", false, "r", false,
         [](E& e, O& o) { return read(e.resizeEngine()->cutImageChannels(o.rgb, Size{3, 2}, Size{4, 3})); }},
        {"resize.cutVector", false, "k", false, [](E& e, O& o) { return read(e.resizeEngine()->cutVector(o.row, 2, 1)); }},
        {"resize.cutImage", true, "a", false,
         [](E& e, O& o) { return read(e.resizeEngine()->cutImage(o.a, Size{4, 4}, Size{2, 1})); }, 1},
        // ---- patch
        {"patch.copyRegionChannels", false, "rb", false,
         [](E& e, O& o) {
             // The target starts as a full copy of the source, so pixels outside the copied region
             // have known values and a write beyond it is noticed.
             RawImage<T> target = e.patchEngine()->copyAllChannels(o.rgb);
             e.patchEngine()->copyRegionChannels(target, Size{1, 1}, o.rgb, Size{2, 0}, Size{3, 3});
             return read(target);
         }},
        {"patch.copyRegion", false, "ab", false,
         [](E& e, O& o) {
             e.patchEngine()->copyRegion(o.a, Size{1, 2}, o.b, Size{3, 1}, Size{4, 3});
             return read(o.a);
         }},
        {"patch.copyRegionUnchecked", true, "ab", false,
         [](E& e, O& o) {
             e.patchEngine()->copyRegionUnchecked(o.a, 3, 2, o.b, Size{5, 4});
             // The result is read from the second image here, whereas the copyRegion row above
             // reads its first. Reading the wrong one would compare an unchanged operand.
             return read(o.b);
         },
         2},
        {"patch.copyAllChannels", true, "r", false,
         [](E& e, O& o) { return read(e.patchEngine()->copyAllChannels(o.rgb)); }, 1},
        {"patch.copy", true, "r", false, [](E& e, O& o) { return read(e.patchEngine()->copy(o.rgb)); }, 1},
        {"patch.addPatchAnchored", true, "ak", false,
         [](E& e, O& o) {
             e.patchEngine()->addPatchAnchored(o.a, 0, 0, o.row, Size{1, 0});
             // At the last pixel, a three-wide row anchored at its first element would cover
             // columns 7 to 9, and only column 7 exists. This exercises the edge handling.
             e.patchEngine()->addPatchAnchored(o.a, 7, 5, o.row, Size{0, 0});
             // The patch is the third image in this row and accounts for the third expected
             // upload. The first two went up in the calls above and are not sent again. It is not
             // among the row's letters, so only its copy is counted.
             e.patchEngine()->addPatchAnchored(o.a, 4, 3, o.grid.kernels[0], Size{2, 2});
             return read(o.a);
         },
         3},
        {"patch.addPatch", true, "ak", false,
         [](E& e, O& o) {
             e.patchEngine()->addPatch(o.a, 6, 1, o.row);
             e.patchEngine()->addPatch(o.a, 0, 5, o.row);
             return read(o.a);
         },
         2},
        {"patch.selectRows", false, "a", false,
         [](E& e, O& o) { return read(e.patchEngine()->selectRows(o.a, {4, 0, 2})); }},
        {"patch.selectRowRange", false, "a", false,
         [](E& e, O& o) { return read(e.patchEngine()->selectRowRange(o.a, 1, 3)); }},
        {"patch.selectColumns", false, "a", false,
         [](E& e, O& o) { return read(e.patchEngine()->selectColumns(o.a, {7, 1})); }},
        {"patch.insertRow", false, "ak", false,
         [](E& e, O& o) {
             // The row to insert comes from the other signed image, so its values can be told
             // apart from those already in the target.
             RawImage<T> row = e.patchEngine()->selectRowRange(o.b, 0, 1);
             e.patchEngine()->insertRow(o.a, row, 3);
             return read(o.a);
         }},
        // ---- parallel
        // Host slots: the cut is a device copy in GPU mode, nothing is read back.
        {"parallel.runTilesParallel", false, "", false,
         [](E& e, O& o) {
             // In index order: the CPU runner's consumers may come in any order.
             std::vector<RawImage<T>> tiles(6);
             // The six elements exist beforehand and each consumer call assigns its own one, so
             // nothing grows while calls overlap. In the 3 by 2 grid, index (2, 1) goes to 2 + 3 *
             // 1 = 5.
             e.parallelEngine()->runTilesParallel(
                 [&](const Size&, typename IParallelEngine<T>::TileCutter cut) { return cut(o.a); },
                 [&](const RawImage<T>& tile, const Size& index) { tiles[index.width + 3 * index.height] = tile; },
                 Size{3, 2}, Size{4, 4},
                 Size{3, 3});
             // Valid only because the runner has finished its consumers when it returns; they
             // write to this local vector by reference.
             return readAll(tiles);
         }},
        {"parallel.runTiles", false, "", false,
         [](E& e, O& o) {
             std::vector<RawImage<T>> tiles;
             // Tile sizes follow the index: (0, 0) gives 1 by 1 and (1, 1) gives 2 by 2. Results
             // are appended as they arrive, so this row also requires one consumer call at a time
             // and the same order in both modes.
             e.parallelEngine()->runTiles([&](const Size& index) { return e.miscEngine()->createFilled(Size{index.width + 1, index.height + 1}, T(index.width)); },
                                          [&](const RawImage<T>& tile, const Size&) { tiles.push_back(tile); },
                                          Size{2, 2});
             return readAll(tiles);
         }},
        {"parallel.runTilesExtracting", false, "a", false,
         [](E& e, O& o) {
             std::vector<RawImage<T>> tiles(6);
             // Takes the same cutter and tile layout as the parallel row, but lists its image as
             // an operand. The test therefore puts the image on the device first and expects it to
             // be read back.
             e.parallelEngine()->runTilesExtracting(
                 [&](const Size&, typename IParallelEngine<T>::TileCutter cut) { return cut(o.a); },
                 [&](const RawImage<T>& tile, const Size& index) { tiles[index.width + 3 * index.height] = tile; },
                 Size{3, 2}, Size{4, 4},
                 Size{3, 3});
             return readAll(tiles);
         }},
        {"parallel.extractTile", false, "", false,
         [](E& e, O& o) {
             // Zeros give the buffer a defined content, so pixels the slot leaves alone compare
             // equal in both modes.
             RawImage<T> buffer(Size{4, 4}, T(0));
             return read(e.parallelEngine()->extractTile(o.a, buffer, Size{1, 1}, Size{4, 4}, Size{5, 3}));
         }},
        // ---- mask
        {"mask.clipNegatives", false, "a", false, [](E& e, O& o) { return read(e.maskEngine()->clipNegatives(o.a)); }},
        {"mask.clipNegativesChannels", false, "r", false,
         [](E& e, O& o) {
             // The channels lie in 0.05 to 0.95, so without the shift there would be nothing
             // negative to clip. Afterwards they range from -0.45 to 0.45.
             RawImage<T> shifted = e.mathEngine()->addScalar(o.rgb, T(-0.5));
             return read(e.maskEngine()->clipNegativesChannels(shifted));
         }},
        {"mask.compareInplace", false, "a", false,
         [](E& e, O& o) { return read(e.maskEngine()->compareInplace(o.a, T(0.1), 4)); }},
        {"mask.compare", true, "a", false,
         [](E& e, O& o) {
             std::vector<RawImage<T>> masks;
             // Six comparisons use one source, yet the row expects a single upload: after the
             // first call the image is current on the device and must not be sent again.
             for (int kind = 0; kind < 6; ++kind) masks.push_back(e.maskEngine()->compare(o.a, T(0.1), kind));
             return readAll(masks);
         },
         1},
        {"mask.select", false, "ab", false,
         [](E& e, O& o) {
             std::uint64_t count = 0;
             RawImage<T> mask = e.maskEngine()->compare(o.b, T(0), 4);
             // Kept apart from the read call because the slot sets the count through a reference.
             // Arguments of one call are evaluated in no fixed order, so the count could otherwise
             // be taken while still zero.
             RawImage<T> selected = e.maskEngine()->select(o.a, mask, T(1), count);
             return read(selected, double(count));
         }},
        {"mask.stripElements", false, "a", false,
         [](E& e, O& o) {
             // All ones: every row keeps the same count.
             RawImage<T> image = e.maskEngine()->compare(o.a, T(100), 0);
             return read(e.maskEngine()->stripElements(image, T(0)));
         }},
        {"mask.thresholdToValuePatches", true, "g", false,
         [](E& e, O& o) { return read(e.maskEngine()->thresholdToValuePatches(o.grid, T(0.3), 1, T(-4)), o.grid); },
         4},
        {"mask.thresholdToValuePatchesInplace", true, "g", false,
         [](E& e, O& o) {
             // Changes the grid itself. The expected count of four uploads is one for each patch.
             e.maskEngine()->thresholdToValuePatchesInplace(o.grid, T(0.3), 0, T(9));
             return read(o.grid);
         },
         4},
        {"mask.thresholdToValue", true, "ab", false,
         [](E& e, O& o) {
             e.maskEngine()->thresholdToValue(o.a, o.b, T(0.2), 1, T(7));
             // Source and target are the same image here, which covers work in place. It has to
             // come second, because the first call needs the original values to fill the other
             // image.
             e.maskEngine()->thresholdToValue(o.a, o.a, T(0.2), 2, T(-7));
             return read(o.b, o.a);
         },
         2},
        {"mask.threshold", true, "ab", false,
         [](E& e, O& o) {
             e.maskEngine()->threshold(o.a, o.b, T(0.2), 1);
             // Again in place and again last, so that the call above sees unchanged input. Both
             // images are read, the one written from a separate source and the one written over
             // itself.
             e.maskEngine()->threshold(o.a, o.a, T(-0.4), -1);
             return read(o.b, o.a);
         },
         2},
        {"mask.isNaN", false, "", false,
         [](E& e, O&) {
             // The slot takes a bare value, so no image is involved and there are no copies to
             // check. The two answers are turned into 1 and 0 to fit the list of numbers.
             return read(e.maskEngine()->isNaN(T(NAN)) ? 1.0 : 0.0, e.maskEngine()->isNaN(T(1)) ? 1.0 : 0.0);
         }},
        // ---- filter
        {"filter.rowFilter", true, "ak", true, [](E& e, O& o) { return read(e.filterEngine()->rowFilter(o.a, o.row)); },
         2},
        {"filter.columnFilter", true, "ac", true,
         [](E& e, O& o) { return read(e.filterEngine()->columnFilter(o.a, o.column)); },
         2},
        {"filter.lowpassFilter", false, "a", true,
         [](E& e, O& o) { return read(e.filterEngine()->lowpassFilter(o.a, Size{3, 3})); }},
        {"filter.edgeMask", false, "a", true, [](E& e, O& o) { return read(e.filterEngine()->edgeMask(o.a, T(0.2))); }},
        {"filter.gaussianBlur", false, "a", true,
         [](E& e, O& o) { return read(e.filterEngine()->gaussianBlur(o.a, 3, T(0.8))); }},
        {"filter.gaussianBlurShared", true, "a", true,
         [](E& e, O& o) {
             // The row allows one download as well as one upload, unlike most device rows in this
             // table, which expect to copy nothing back.
             RawImage<T> shared = e.filterEngine()->gaussianBlurShared(o.a, 5, T(1.1));
             return read(shared, o.a);
         },
         1, 1},
        {"filter.derivativeFilter", false, "a", true,
         [](E& e, O& o) {
             return read(e.filterEngine()->derivativeFilter(o.a, 0), e.filterEngine()->derivativeFilter(o.a, 3));
         }},
        {"filter.bilateralFilter", false, "p", true,
         [](E& e, O& o) { return read(e.filterEngine()->bilateralFilter(o.p, 1, T(1), T(0.5))); }},
        {"filter.shock", false, "p", true,
         [](E& e, O& o) { return read(e.filterEngine()->shock(o.p, 1, 0.1, 1, 0, Size{4, 4})); }},
        {"filter.shockImages", false, "pa", true,
         [](E& e, O& o) {
             // The deque holds copies that share their blocks with the operands. Pushing the
             // operands to the device beforehand therefore affects these images too.
             std::deque<RawImage<T>> images{o.p, o.a};
             return readAll(e.filterEngine()->shockImages(images, 1, 0.1, 1, 0, Size{4, 4}));
         }},
        {"filter.shockChannels", false, "r", true,
         [](E& e, O& o) { return read(e.filterEngine()->shockChannels(o.rgb, 1, 0.1, 1, 0, Size{4, 4})); }},
        {"filter.denoising", false, "", true,
         [](E& e, O& o) {
             // The slot works in float for both precisions, so the input is converted element by
             // element. The image is made inside the row on the host, which is why the row names
             // no operands.
             RawImage<float> image(o.size, 3, false);
             for (std::uint64_t i = 0; i < image.elementCount(); ++i) image.data()[i] = float(o.rgb.data()[i]);
             return read(e.filterEngine()->denoising(image, 1, 0.5f, 0.5f, 1.0f, 0.5f, 1.0f));
         }},
        // ---- image
        {"image.getChannel", false, "r", false, [](E& e, O& o) { return read(e.imageEngine()->getChannel(o.rgb, 1)); }},
        {"image.setChannel", false, "ra", false,
         [](E& e, O& o) {
             e.imageEngine()->setChannel(o.rgb, o.a, 2);
             return read(o.rgb);
         }},
        {"image.RGBToYCbCr32", false, "", false,
         [](E& e, O& o) {
             float yMax = 0, cMax = 0;
             // The two maxima are output arguments, so the conversion is a statement of its own
             // and finishes before they are read. The 16-bit and 8-bit rows follow the same
             // pattern.
             RawImage<float> out = e.imageEngine()->RGBToYCbCr(rgbSamples<unsigned int>(o.size, 20), yMax, cMax);
             return read(out, double(yMax), double(cMax));
         }},
        {"image.RGBToYCbCr16", false, "", false,
         [](E& e, O& o) {
             float yMax = 0, cMax = 0;
             RawImage<float> out = e.imageEngine()->RGBToYCbCr(rgbSamples<unsigned short>(o.size, 16), yMax, cMax);
             return read(out, double(yMax), double(cMax));
         }},
        {"image.RGBToYCbCr8", false, "", false,
         [](E& e, O& o) {
             float yMax = 0, cMax = 0;
             RawImage<float> out = e.imageEngine()->RGBToYCbCr(rgbSamples<unsigned char>(o.size, 8), yMax, cMax);
             return read(out, double(yMax), double(cMax));
         }},
        {"image.YCbCrToRGB32", false, "", false,
         [](E& e, O& o) {
             float yMax = 0, cMax = 0;
             // The input for the way back comes from the same engine's forward conversion, so a
             // difference in either direction shows up in the integers compared at the end.
             RawImage<float> ycc = e.imageEngine()->RGBToYCbCr(rgbSamples<unsigned int>(o.size, 20), yMax, cMax);
             // The caller provides the output with its size, channels and bit depth already set,
             // and the slot fills it.
             IntImage<unsigned int> out(o.size, 3, 20, true);
             e.imageEngine()->YCbCrToRGB(ycc, out);
             return read(out);
         }},
        {"image.YCbCrToRGB16", false, "", false,
         [](E& e, O& o) {
             float yMax = 0, cMax = 0;
             RawImage<float> ycc = e.imageEngine()->RGBToYCbCr(rgbSamples<unsigned short>(o.size, 16), yMax, cMax);
             IntImage<unsigned short> out(o.size, 3, 16, true);
             e.imageEngine()->YCbCrToRGB(ycc, out);
             return read(out);
         }},
        {"image.YCbCrToRGB8", false, "", false,
         [](E& e, O& o) {
             float yMax = 0, cMax = 0;
             RawImage<float> ycc = e.imageEngine()->RGBToYCbCr(rgbSamples<unsigned char>(o.size, 8), yMax, cMax);
             IntImage<unsigned char> out(o.size, 3, 8, true);
             e.imageEngine()->YCbCrToRGB(ycc, out);
             return read(out);
         }},
        {"image.toGrayscale", false, "r", false, [](E& e, O& o) { return read(e.imageEngine()->toGrayscale(o.rgb)); }},
        {"image.mergeChannels", false, "abp", false,
         [](E& e, O& o) { return read(e.imageEngine()->mergeChannels({o.a, o.b, o.p})); }},
        {"image.averageChannels", false, "r", false,
         [](E& e, O& o) { return read(e.imageEngine()->averageChannels(o.rgb)); }},
        {"image.toGrayscaleSaturated", false, "r", false,
         [](E& e, O& o) { return read(e.imageEngine()->toGrayscaleSaturated(o.rgb)); }},
        {"image.toRGB", false, "p", false, [](E& e, O& o) { return read(e.imageEngine()->toRGB(o.p)); }},
        {"image.normalizeSumPatches", false, "g", true,
         [](E& e, O& o) { return read(e.imageEngine()->normalizeSumPatches(o.grid)); }},
        {"image.normalizeByMax", false, "pa", false,
         [](E& e, O& o) {
             // The slot alters the images in this vector, so the vector is what gets read, in the
             // order it was filled.
             std::vector<RawImage<T>> images{o.p, o.a};
             e.imageEngine()->normalizeByMax(images);
             return readAll(images);
         }},
        {"image.normalizeSum", false, "p", true, [](E& e, O& o) { return read(e.imageEngine()->normalizeSum(o.p)); }},
        // The float engine's conversions share their argument: forwarded.
        {"image.toFloat", isDouble, isDouble ? "r" : "", false, [](E& e, O& o) { return read(e.imageEngine()->toFloat(o.rgb)); },
         isDouble ? 2 : -1},
        {"image.fromFloat", isDouble, "", false,
         [](E& e, O& o) {
             // The float input is built on the host within the row, so it has no letter. The row
             // leaves the upload count at -1, and only the downloads are checked.
             RawImage<float> image(o.size);
             for (std::size_t i = 0; i < o.size.area(); ++i) image.data()[i] = float(o.a.data()[i]);
             return read(e.imageEngine()->fromFloat(image));
         }},
        // The image and the mask go up; the double engine's float images, made
        // outside GPU mode, go up once each too.
        {"image.dilate", true, "a", false, [](E& e, O& o) { return read(e.imageEngine()->dilate(o.a, o.element)); },
         isDouble ? 4 : 2},
        {"image.dilateInplace", true, "a", false,
         [](E& e, O& o) {
             e.imageEngine()->dilateInplace(o.a, o.element);
             return read(o.a);
         },
         isDouble ? 4 : 2},
        {"image.gammaCompressGray", false, "p", false,
         [](E& e, O& o) { return read(e.imageEngine()->gammaCompressGray(o.p)); }},
        {"image.gammaCompress", false, "r", false, [](E& e, O& o) { return read(e.imageEngine()->gammaCompress(o.rgb)); }},
        {"image.gammaDecompress", false, "r", false,
         [](E& e, O& o) { return read(e.imageEngine()->gammaDecompress(o.rgb)); }},
        {"image.Fold", false, "a", false, [](E& e, O& o) { return read(e.imageEngine()->Fold(o.a)); }},
        {"image.UnFold", false, "g", false, [](E& e, O& o) { return read(e.imageEngine()->UnFold(o.grid)); }},
        {"image.Cubify", false, "g", false, [](E& e, O& o) { return read(e.imageEngine()->Cubify(o.grid)); }},
        {"image.UnCubify", false, "r", false,
         [](E& e, O& o) { return read(e.imageEngine()->UnCubify(o.rgb, Size{3, 1})); }},
        {"image.maxChannel", false, "r", false, [](E& e, O& o) { return read(e.imageEngine()->maxChannel(o.rgb)); }},
        {"image.mirror", false, "a", false,
         [](E& e, O& o) {
             return read(e.imageEngine()->mirror(o.a, 0), e.imageEngine()->mirror(o.a, 1),
                         e.imageEngine()->mirror(o.a, 2));
         }},
        // ---- misc
        {"misc.centerOfMass", false, "p", false,
         [](E& e, O& o) {
             // All weights are positive, so their sum cannot be zero and the division by it is
             // defined for both settings of the flag.
             return read(e.miscEngine()->centerOfMass(o.p, false), e.miscEngine()->centerOfMass(o.p, true));
         }},
        {"misc.circularShiftPatches", false, "g", false,
         [](E& e, O& o) {
             // Shifts are signed, unlike the sizes elsewhere, so that one axis can move forward
             // while the other moves back.
             return read(e.miscEngine()->circularShiftPatches(o.grid, GeneralSize<std::int32_t>{1, -1}));
         }},
        {"misc.circularShift", false, "a", false,
         [](E& e, O& o) { return read(e.miscEngine()->circularShift(o.a, GeneralSize<std::int32_t>{-2, 3})); }},
        {"misc.toComplex", false, "a", false, [](E& e, O& o) { return read(e.miscEngine()->toComplex(o.a)); }},
        {"misc.fill", false, "", false,
         [](E& e, O&) {
             // Five elements are made but only four are filled. The last one must stay zero, which
             // shows that the slot stops at the given count.
             std::vector<T> values(5, T(0));
             e.miscEngine()->fill(values.data(), 4, T(2.5));
             // A plain vector has no append overload, so this row writes its own reader. It
             // captures the vector by value because the local is gone when the reader runs.
             return [values](Flat& f) {
                 for (T v : values) append(f, double(v));
             };
         }},
        {"misc.createFilled", true, "", false,
         [](E& e, O&) {
             // The expected upload count is an explicit 0, which is checked, while the default of
             // -1 would skip the check. Both images must come about without a copy from the host.
             return read(e.miscEngine()->createFilled(Size{3, 2}, T(0)), e.miscEngine()->createFilled(Size{3, 2}, T(2.5)));
         },
         0},
        {"misc.rowMedians", false, "a", false, [](E& e, O& o) { return read(e.miscEngine()->rowMedians(o.a)); }},
        // ---- sort
        {"sort.sort", false, "a", false,
         [](E& e, O& o) {
             // The arguments cover only part of the 48 elements, and the whole image is compared,
             // so elements moved outside that part are noticed.
             e.sortEngine()->sort(o.a, 0, 20);
             return read(o.a);
         }},
        {"sort.unique", false, "a", false,
         [](E& e, O& o) {
             // Rounding leaves at most the four values -2, -1, 0 and 1 among 48 pixels, so there
             // are plenty of duplicates to remove.
             RawImage<T> rounded = e.mathEngine()->round(o.a);
             return read(e.sortEngine()->unique(rounded));
         }},
        {"sort.diff", false, "k", false, [](E& e, O& o) { return read(e.sortEngine()->diff(o.row)); }},
        {"sort.maxOfImages", false, "ab", false,
         [](E& e, O& o) { return read(double(e.sortEngine()->maxOfImages({o.a, o.b}))); }},
        {"sort.maxMagnitudeValue", false, "a", false,
         [](E& e, O& o) { return read(double(e.sortEngine()->maxMagnitudeValue(o.a))); }},
        {"sort.maxAllChannels", false, "r", false,
         [](E& e, O& o) { return read(double(e.sortEngine()->maxAllChannels(o.rgb))); }},
        {"sort.max", true, "a", false, [](E& e, O& o) { return read(double(e.sortEngine()->max(o.a))); }, 1, 1},
        {"sort.maxPosition", false, "a", false, [](E& e, O& o) { return read(e.sortEngine()->maxPosition(o.a)); }},
        {"sort.minmod", false, "ab", false, [](E& e, O& o) { return read(e.sortEngine()->minmod(o.a, o.b)); }},
    };
    return rows;
}

// Holds the engines and the emulated runtime for one precision. They live for the whole test, so
// copy counters keep growing from row to row and are only meaningful as differences.
template <typename T>
class GpuEngineSlotsTest : public ::testing::Test {
protected:
    // Runs a row on the CPU engines with the GPU mode off.
    Outcome onCpu(const Row<T>& row)
    {
        // Builds its own operands, because many rows overwrite theirs and the GPU run must start
        // from the original values.
        Operands<T> operands;
        return runRow(row, set.cpu.delegate, operands);
    }

    EmulatedGpuSet<T> set;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GpuEngineSlotsTest, Precisions);

// For each row, takes the CPU result first, then runs the same row in GPU mode with fresh
// operands, samples copies and placement before anything is read, and finally compares the
// numbers. The mode must be off again before the next row builds its operands.
TYPED_TEST(GpuEngineSlotsTest, EverySlotGivesTheCpuResult)
{
    using T = TypeParam;
    for (const Row<T>& row : slotRows<T>()) {
        SCOPED_TRACE(row.slot);
        const Outcome expected = this->onCpu(row);

        Operands<T> operands;
        std::vector<RawImage<T>*> used = operands.named(row.uses);
        std::vector<RawImage<Complex<T>>*> usedComplex = operands.namedComplex(row.uses);
        // Makes the operands current on the device, so that a CPU body has to fetch them back.
        // Device rows skip this, because their operands must start on the host for the uploads to
        // be counted.
        if (!row.device) {
            for (RawImage<T>* image : used) image->deviceData();
            for (RawImage<Complex<T>>* image : usedComplex) image->deviceData();
        }
        // Taken after the operands were pushed, so those preparatory copies are not charged to the
        // slot.
        const int upBefore = this->set.runtime.hostToDevice;
        const int downBefore = this->set.runtime.deviceToHost;
        // A count is never negative, so -1 marks that the hook below has not run.
        int up = -1;
        int down = -1;
        this->set.gpu.setUseGpu(true);
        Outcome actual = runRow(row, static_cast<ICalculationStepsDelegate<T>&>(this->set.gpu), operands, [&] {
            // Sampled between the slot and the reader, so that downloads caused by reading the
            // results are left out.
            up = this->set.runtime.hostToDevice - upBefore;
            down = this->set.runtime.deviceToHost - downBefore;
            if (row.device) {
                // Placement is checked at this point as well, since reading an in-place result on
                // the host later may change where the operand is current.
                for (RawImage<T>* image : used) EXPECT_TRUE(image->isDeviceCurrent()) << "operand left on the host";
                for (RawImage<Complex<T>>* image : usedComplex)
                    EXPECT_TRUE(image->isDeviceCurrent()) << "operand left on the host";
            }
        });
        // Also reached when the slot throws a Status, because runRow has turned it into an outcome
        // by then.
        this->set.gpu.setUseGpu(false);
        if (up < 0) {
            // The slot threw before the checks ran.
            up = this->set.runtime.hostToDevice - upBefore;
            down = this->set.runtime.deviceToHost - downBefore;
        }

        // Two successful runs both have empty text here, and two failed ones must carry the same
        // title and message.
        EXPECT_EQ(actual.failure, expected.failure);
        // An assertion, not an expectation, because the loop below indexes both lists with one
        // counter. A mismatch ends the test for this precision, so later rows do not run.
        ASSERT_EQ(actual.values.size(), expected.values.size());
        const double tolerance = row.accumulated ? Tolerance<T>::accumulated : Tolerance<T>::value;
        for (std::size_t i = 0; i < expected.values.size(); ++i) {
            // NaN is never near anything, itself included, so an expected NaN needs its own check.
            // A NaN on the GPU side alone still fails in the comparison below.
            if (std::isnan(expected.values[i])) {
                EXPECT_TRUE(std::isnan(actual.values[i])) << "at " << i;
                continue;
            }
            // The margin is absolute up to magnitude 1 and relative above it. An expected 0.01 is
            // allowed the plain tolerance, an expected 200 is allowed 200 times as much.
            EXPECT_NEAR(actual.values[i], expected.values[i], tolerance * std::max(1.0, std::abs(expected.values[i])))
                << "at " << i;
        }
        if (row.device) {
            if (row.uploads >= 0) EXPECT_EQ(up, row.uploads) << "host inputs go up once each";
            // Exact for device rows, so an unplanned trip through the host fails even when the
            // numbers are right.
            EXPECT_EQ(down, row.downloads) << "a device slot copies nothing back";
        } else if (!used.empty() || !usedComplex.empty()) {
            // Only a lower bound, since the number of copies depends on how many operands and
            // intermediate results a CPU body reads.
            EXPECT_GE(down, 1) << "a forwarded slot reads device-current operands back";
        }
    }
}

}  // namespace
