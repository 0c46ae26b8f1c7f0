/*
 * Computes expected results for filter engine tests with plain loops over pixel buffers, behind
 * the math, patch, resize, image, mask and sort engine interfaces. The elementwise math operations
 * pass a lambda to a few private helpers that do the looping. Overrides outside the supported set
 * call unused, which throws a Status carrying the operation's name, so a new dependency on a
 * sibling shows up as an exception and not as a wrong number. The fakes keep no data between
 * calls. FakeSiblings owns one fake of each kind and stores their addresses in a step delegate.
 */
#pragma once
// Naive stand-ins for the sibling engines the filter engine calls, so its
// tests check the filter's own logic against references written here. Only
// the operations the filter engine uses do anything; the rest throw.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "support/StubStepsDelegate.h"

// The throwing stand-ins keep the interface's parameter names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

[[noreturn]] inline void unused(const char* operation)
{
    // The [[noreturn]] mark lets overrides that must return a value end in this call with no
    // return statement. It holds because the throw is the only way out. The operation name is the
    // second Status argument, so whoever catches it can tell which call was made.
    throw Status("Not used by the filter engine", operation, 0);
}

// Math on real images with one element per pixel: the helpers walk width times height elements, so
// further channels would be left out. Among the working operations, those that take a non-const
// image write their result into it; the others leave their operands unchanged.
template <typename T>
class FakeMathEngine : public IMathEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;

    using Image = RawImage<T>;
    using ComplexImage = RawImage<Complex<T>>;
    using ComplexBatch = BatchImage<Complex<T>>;

    // Adds value to the caller's image itself and then returns an image made from it, so the
    // argument changes too. With value 2, an element 3 becomes 5 in both.
    Image addScalar(Image& image, T value) override
    {
        forEach(image, [&](T& v, std::size_t) { v += value; });
        return image;
    }
    // Adds two equally large windows, one from each image; the bounds checks are in regions. The
    // result is only as large as the window, with its first pixel at (0, 0) whatever the offsets
    // were.
    Image addRegions(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                     const Size& size) override
    {
        return regions(A, offsetA, B, offsetB, size, [](T a, T b) { return a + b; });
    }
    // Takes the B window from the A window, so the order of the images decides the sign: 2 in A
    // and 5 in B give -3.
    Image subtractRegions(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                          const Size& size) override
    {
        return regions(A, offsetA, B, offsetB, size, [](T a, T b) { return a - b; });
    }
    // Leaves both operands alone, since zip writes into a new image, and throws when the sizes
    // differ.
    Image add(const Image& a, const Image& b) override
    {
        return zip(a, b, [](T x, T y) { return x + y; });
    }
    Image multiply(const Image& a, const Image& b) override
    {
        return zip(a, b, [](T x, T y) { return x * y; });
    }
    // The magnitudes are taken before the sum, so opposite signs do not cancel as they would in
    // add: -3 and 4 give 7, not 1.
    Image addAbs(const Image& a, const Image& b) override
    {
        return zip(a, b, [](T x, T y) { return std::abs(x) + std::abs(y); });
    }
    Image magnitude(const Image& a, const Image& b) override
    {
        // The std:: prefix is needed: inside this class a bare sqrt finds the member of that name,
        // which takes an image and throws. The same goes for abs in addAbs.
        return zip(a, b, [](T x, T y) { return std::sqrt(x * x + y * y); });
    }
    // The square of what magnitude returns, with no root taken: 3 and 4 give 25 here and 5 there.
    Image magnitude2(const Image& a, const Image& b) override
    {
        return zip(a, b, [](T x, T y) { return x * x + y * y; });
    }
    // The loop in inplace runs over b and compares no sizes, so a has to hold at least as many
    // elements as b. Elements of a beyond that count keep their values. The same holds for the
    // other operations built on inplace.
    void addInplace(Image& a, const Image& b) override
    {
        inplace(a, b, [](T x, T y) { return x + y; });
    }
    void subInplace(Image& a, const Image& b) override
    {
        inplace(a, b, [](T x, T y) { return x - y; });
    }
    void multiplyInplace(Image& a, const Image& b) override
    {
        inplace(a, b, [](T x, T y) { return x * y; });
    }
    // Overwrites a with the quotient before returning it, so a caller that still needs the
    // dividend must copy it first. A zero in b is not caught; for floating-point T it yields an
    // infinity or NaN.
    Image divideShared(Image& a, const Image& b) override
    {
        inplace(a, b, [](T x, T y) { return x / y; });
        return a;
    }
    void scaleInplace(Image& image, T value) override
    {
        forEach(image, [&](T& v, std::size_t) { v *= value; });
    }
    Image multiplyConst(const Image& a, T value) override
    {
        // a is const and scaleInplace writes into its argument, so the scaling runs on a fresh
        // copy.
        Image result = copyOf(a);
        scaleInplace(result, value);
        return result;
    }
    Image sqr(const Image& a) override
    {
        // Walking a against itself makes the size check in zip pass by construction. The second
        // lambda argument is the same element, so it is ignored.
        return zip(a, a, [](T x, T) { return x * x; });
    }
    T sum(const Image& a) override
    {
        // Adds up in T, from the first element to the last, so a float sum carries the rounding of
        // that type and order. An empty image gives 0.
        T total = 0;
        // forEach takes a non-const image. The cast serves only that signature: this lambda reads
        // v and never assigns to it, and it must stay that way.
        forEach(const_cast<Image&>(a), [&](T& v, std::size_t) { total += v; });
        return total;
    }

    // The overrides from here to the private section only throw. If the filter engine comes to
    // call one of them, a test reaching that call ends in the Status until the override gets a
    // real body.
    ComplexImage addComplex(const ComplexImage& a, const ComplexImage& b) override { unused("addComplex"); }
    Image& addConstInplace(Image& image, T value) override { unused("addConstInplace"); }
    ComplexImage& addComplexConstInplace(ComplexImage& image, Complex<T> value) override
    {
        unused("addComplexConstInplace");
    }
    Image addRegionsInplace(Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                            const Size& size) override
    {
        unused("addRegionsInplace");
    }
    void addInplaceComplex(ComplexImage& a, const ComplexImage& b) override { unused("addInplaceComplex"); }
    void multiplyInplaceComplex(ComplexImage& a, const ComplexImage& b) override { unused("multiplyInplaceComplex"); }
    void multiplyInplaceBatch(ComplexBatch& a, const ComplexBatch& b) override { unused("multiplyInplaceBatch"); }
    ComplexImage multiplyComplex(const ComplexImage& a, const ComplexImage& b) override { unused("multiplyComplex"); }
    ComplexImage multiplyComplexConst(const ComplexImage& a, Complex<T> value) override
    {
        unused("multiplyComplexConst");
    }
    ComplexImage& multiplyComplexConstInplace(ComplexImage& a, Complex<T> value) override
    {
        unused("multiplyComplexConstInplace");
    }
    Image& multiplyConstInplace(Image& a, T value) override { unused("multiplyConstInplace"); }
    Image matrixMultiply(const Image& A, const Image& B) override { unused("matrixMultiply"); }
    Image matrixMultiplyTransposed(const Image& A, const Image& B) override { unused("matrixMultiplyTransposed"); }
    Image& divideInplace(Image& a, const Image& b) override { unused("divideInplace"); }
    ComplexImage& divideInplaceComplex(ComplexImage& a, const ComplexImage& b) override
    {
        unused("divideInplaceComplex");
    }
    Image divideConst(const Image& a, T value) override { unused("divideConst"); }
    Image sqrt(const Image& a) override { unused("sqrt"); }
    Image cos(const Image& a) override { unused("cos"); }
    Image abs(const Image& a) override { unused("abs"); }
    Image absComplex(const ComplexImage& a) override { unused("absComplex"); }
    Image subtract(const Image& a, const Image& b) override { unused("subtract"); }
    void expInplace(Image& a) override { unused("expInplace"); }
    Image ln(const Image& a) override { unused("ln"); }
    Image directionalSum(const Image& a, int direction) override { unused("directionalSum"); }
    void multiplyRegion(Image& dst, const Size& dstOffset, const Image& src, const Size& srcOffset,
                        const Size& size) override
    {
        unused("multiplyRegion");
    }
    Image multiplyConjugatedReal(const Image& a, const Image& b) override { unused("multiplyConjugatedReal"); }
    ComplexImage multiplyConjugated(const ComplexImage& a, const ComplexImage& b) override
    {
        unused("multiplyConjugated");
    }
    void multiplyConjugatedRealInplace(Image& a, const Image& b) override { unused("multiplyConjugatedRealInplace"); }
    void multiplyConjugatedBatch(ComplexBatch& a, const ComplexBatch& b) override { unused("multiplyConjugatedBatch"); }
    void multiplyConjugatedInplace(ComplexImage& a, const ComplexImage& b) override
    {
        unused("multiplyConjugatedInplace");
    }
    Image divide(const Image& a, const Image& b) override { unused("divide"); }
    Image atan2(const Image& a, const Image& b) override { unused("atan2"); }
    Image round(Image& a) override { unused("round"); }
    Image mod(Image& a, int m) override { unused("mod"); }
    Image invert(Image& a) override { unused("invert"); }
    T dot(const Image& a, const Image& b) override { unused("dot"); }
    Image diag(const Image& v) override { unused("diag"); }
    Image transpose(const Image& a) override { unused("transpose"); }
    Image rowStandardDeviation(const Image& a) override { unused("rowStandardDeviation"); }

private:
    // Allocates an image of the same size and copies the elements one by one, so later writes to
    // the result do not reach a.
    static Image copyOf(const Image& a)
    {
        Image result(a.size());
        std::copy(a.data(), a.data() + a.width() * a.height(), result.data());
        return result;
    }
    // Calls f with a reference to each element and its running index, in storage order. The
    // reference is what lets addScalar and scaleInplace change the image. An empty image makes no
    // calls.
    template <typename F>
    static void forEach(Image& a, F f)
    {
        T* v = a.data();
        for (std::size_t i = 0; i < a.width() * a.height(); ++i) f(v[i], i);
    }
    // Combines the elements at equal indices into a new image. The sizes are compared first
    // because the loop takes its count from a alone and would run past the end of a smaller b.
    // Comparing sizes and not areas also refuses a 2 x 3 image paired with a 3 x 2 one.
    template <typename F>
    static Image zip(const Image& a, const Image& b, F f)
    {
        if (a.size() != b.size()) throw Status("Size mismatch", "fake: size of values must be the same", 0);
        Image result(a.size());
        for (std::size_t i = 0; i < a.width() * a.height(); ++i) result.data()[i] = f(a.data()[i], b.data()[i]);
        return result;
    }
    // The second operand sets the loop count. Each element of a is read before it is overwritten,
    // so the same image may be passed as a and b: multiplyInplace then squares it.
    template <typename F>
    static void inplace(Image& a, const Image& b, F f)
    {
        for (std::size_t i = 0; i < b.width() * b.height(); ++i) a.data()[i] = f(a.data()[i], b.data()[i]);
    }
    template <typename F>
    static Image regions(const Image& A, const Size& oa, const Image& B, const Size& ob, const Size& size, F f)
    {
        // A window may touch the far edge but not cross it: offset 2 with size 3 fits a width of 5
        // and is refused for a width of 4. A is checked before B, so its message wins when both
        // windows are too big. Both checks come before the allocation and any pixel access.
        if (oa.width + size.width > A.width() || oa.height + size.height > A.height())
            throw Status("Size mismatch", "fake: first matrix region is too big", 0);
        if (ob.width + size.width > B.width() || ob.height + size.height > B.height())
            throw Status("Size mismatch", "fake: second matrix region is too big", 0);
        Image result(size);
        for (std::size_t y = 0; y < size.height; ++y) {
            for (std::size_t x = 0; x < size.width; ++x)
                *result.pixel({x, y}) =
                    f(*A.pixel({oa.width + x, oa.height + y}), *B.pixel({ob.width + x, ob.height + y}));
        }
        return result;
    }
};

// selectRowRange and insertRow are thin calls to copyRegion, so its two bounds checks guard them
// as well, and its error texts are the ones their callers see.
template <typename T>
class FakePatchEngine : public IPatchEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;

    // Copies a window after checking that it fits in both images; a failed check leaves the
    // destination untouched. The destination must already have its final size, as nothing here
    // resizes it. A zero width or height copies nothing, but its offsets are still checked.
    void copyRegion(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source, const Size& srcOffset,
                    const Size& size) override
    {
        if (dstOffset.width + size.width > destination.width() || dstOffset.height + size.height > destination.height())
            throw Status("Incorrect parameters",
                         "copyRegion: patch must be smaller than destination starting from specified offset", 0);
        if (srcOffset.width + size.width > source.width() || srcOffset.height + size.height > source.height())
            throw Status("Incorrect parameters", "copyRegion: patch is out of source bounds", 0);
        for (std::size_t y = 0; y < size.height; ++y) {
            for (std::size_t x = 0; x < size.width; ++x)
                *destination.pixel({dstOffset.width + x, dstOffset.height + y}) =
                    *source.pixel({srcOffset.width + x, srcOffset.height + y});
        }
    }
    // Builds a new image of count rows at the source's full width: first 2 and count 3 give rows
    // 2, 3 and 4. Both numbers are cast to an unsigned type, so they must not be negative. A range
    // that runs past the last row ends in copyRegion's source error.
    RawImage<T> selectRowRange(const RawImage<T>& image, int first, int count) override
    {
        RawImage<T> rows(Size{image.width(), std::size_t(count)});
        copyRegion(rows, {0, 0}, image, {0, std::size_t(first)}, rows.size());
        return rows;
    }
    // The width comes from image, so rowImage must be at least that wide; any wider part, and any
    // row after its first, is ignored. Pixels outside the target row stay as they are.
    void insertRow(RawImage<T>& image, const RawImage<T>& rowImage, int row) override
    {
        copyRegion(image, {0, std::size_t(row)}, rowImage, {0, 0}, {image.width(), 1});
    }

    void copyRegionChannels(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source,
                            const Size& srcOffset, const Size& size) override
    {
        unused("copyRegionChannels");
    }
    void copyRegionUnchecked(const RawImage<T>& source, const std::uint64_t& x, const std::uint64_t& y,
                             RawImage<T>& destination, const Size& size) override
    {
        unused("copyRegionUnchecked");
    }
    RawImage<T> copyAllChannels(const RawImage<T>& image) override { unused("copyAllChannels"); }
    RawImage<T> copy(const RawImage<T>& image) override { unused("copy"); }
    void addPatchAnchored(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch,
                          const Size& anchor) override
    {
        unused("addPatchAnchored");
    }
    void addPatch(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch) override
    {
        unused("addPatch");
    }
    void addPatchToImage(RawImage<T>& image, const BatchImage<std::uint64_t>& positions, const Size& imageSize,
                         const Size& patchSize, const int& count, const BatchImage<T>& patches) override
    {
        unused("addPatchToImage");
    }
    void cutImagePatchesAndMultiply(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                                    const Size& imageSize, const Size& patchSize, const int& count,
                                    const BatchImage<T>& factors, BatchImage<T>& patches) override
    {
        unused("cutImagePatchesAndMultiply");
    }
    void cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                               const Size& imageSize, const Size& patchSize, const int& count, const Size& offset,
                               BatchImage<T>& patches) override
    {
        unused("cutImagePatchesAndPad");
    }
    void multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& factors,
                                   const BatchImage<std::uint64_t>& positions, const Size& imageSize,
                                   const Size& patchSize, const int& count, RawImage<T>& image) override
    {
        unused("multiplyAddPatchesToImage");
    }
    RawImage<T> selectRows(const RawImage<T>& image, const std::vector<int>& rows) override { unused("selectRows"); }
    RawImage<T> selectColumns(const RawImage<T>& image, const std::vector<int>& columns) override
    {
        unused("selectColumns");
    }
};

template <typename T>
class FakeResizeEngine : public IResizeEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;

    // Places the image at offset in a zero-filled frame. The frame grows beyond size when the
    // offset pushes the image over the edge: a width of 4 at offset 3 in a requested 6 gives 7.
    // Callers must therefore take the size from the result and not from their request.
    RawImage<T> padImage(const RawImage<T>& image, const Size& size, const Size& offset) const override
    {
        if (image.isEmpty()) throw Status("Incorrect parameter", "padImage: Source image cannot be empty", 0);
        // Compares the bare image with size, leaving the offset out; the room for the offset comes
        // from the max below.
        if (size.width < image.width() || size.height < image.height())
            throw Status("Incorrect parameter", "padImage: Destination image is too small to hold source image", 0);
        const Size out{std::max(size.width, image.width() + offset.width),
                       std::max(size.height, image.height() + offset.height)};
        RawImage<T> result(out, T(0));
        for (std::size_t y = 0; y < image.height(); ++y) {
            // The source is read as one packed run from its first pixel, with row y starting at y
            // * width. That holds for one element per pixel and no gap between rows.
            for (std::size_t x = 0; x < image.width(); ++x)
                *result.pixel({offset.width + x, offset.height + y}) = image.pixel({0, 0})[y * image.width() + x];
        }
        return result;
    }

    RawImage<T> padImageReplicate(const RawImage<T>& image, const std::uint64_t& padHeight,
                                  const std::uint64_t& padWidth, const int& shape) const override
    {
        unused("padImageReplicate");
    }
    std::deque<ImageGrid<T>> resizePatchGrids(const std::deque<ImageGrid<T>>& grids, const Size& size,
                                              int mode) const override
    {
        unused("resizePatchGrids");
    }
    ImageGrid<T> resizePatches(const ImageGrid<T>& grid, const Size& size, int mode) const override
    {
        unused("resizePatches");
    }
    std::deque<RawImage<T>> resizeImages(const std::deque<RawImage<T>>& images, const Size& size,
                                         int mode) const override
    {
        unused("resizeImages");
    }
    RawImage<T> resize(const RawImage<T>& image, const Size& size, int mode) const override { unused("resize"); }
    RawImage<T> cutImageChannels(const RawImage<T>& image, const Size& size, const Size& offset) const override
    {
        unused("cutImageChannels");
    }
    RawImage<T> cutVector(const RawImage<T>& vector, const std::uint64_t& count,
                          const std::uint64_t& first) const override
    {
        unused("cutVector");
    }
    RawImage<T> cutImage(const RawImage<T>& image, const Size& size, const Size& offset) const override
    {
        unused("cutImage");
    }
};

// getChannel and setChannel mirror each other on interleaved pixels, where the elements of one
// pixel lie side by side. What one takes out, the other puts back at the same indices.
template <typename T>
class FakeImageEngine : public IImageEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;

    // Gathers one channel into a new image with one element per pixel. Channels count from 0, so
    // the number must be below elementsPerPixel. With 3 elements per pixel, channel 1 of pixel 2
    // is read from index 1 + 2 * 3 = 7.
    RawImage<T> getChannel(const RawImage<T>& image, std::uint64_t channel) override
    {
        if (channel >= image.elementsPerPixel())
            throw Status("Incorrect parameters", "getChannel: Requested color channel was not found", int(channel));
        RawImage<T> result(image.size());
        const std::size_t n = image.width() * image.height();
        for (std::size_t i = 0; i < n; ++i) result.data()[i] = image.data()[channel + i * image.elementsPerPixel()];
        return result;
    }
    // Writes channelImage over one element of each pixel and leaves the other channels unchanged.
    // The loop count comes from image and is not compared with channelImage, which must hold at
    // least as many elements as image has pixels.
    void setChannel(RawImage<T>& image, const RawImage<T>& channelImage, std::uint64_t channel) override
    {
        if (channel >= image.elementsPerPixel())
            throw Status("Incorrect parameters", "setChannel: Requested color channel was not found", int(channel));
        const std::size_t n = image.width() * image.height();
        for (std::size_t i = 0; i < n; ++i)
            image.data()[channel + i * image.elementsPerPixel()] = channelImage.data()[i];
    }

    // The three overloads differ only in the integer type of rgb and hand the same name to unused,
    // so the Status does not tell them apart.
    RawImage<float> RGBToYCbCr(const IntImage<unsigned int>& rgb, float& yMax, float& cMax) override
    {
        unused("RGBToYCbCr");
    }
    RawImage<float> RGBToYCbCr(const IntImage<unsigned short>& rgb, float& yMax, float& cMax) override
    {
        unused("RGBToYCbCr");
    }
    RawImage<float> RGBToYCbCr(const IntImage<unsigned char>& rgb, float& yMax, float& cMax) override
    {
        unused("RGBToYCbCr");
    }
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned int>& rgb) override { unused("YCbCrToRGB"); }
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned short>& rgb) override { unused("YCbCrToRGB"); }
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned char>& rgb) override { unused("YCbCrToRGB"); }
    RawImage<T> toGrayscale(const RawImage<T>& image) override { unused("toGrayscale"); }
    RawImage<T> mergeChannels(const std::deque<RawImage<T>>& images) override { unused("mergeChannels"); }
    RawImage<T> averageChannels(const RawImage<T>& image) override { unused("averageChannels"); }
    RawImage<T> toGrayscaleSaturated(const RawImage<T>& image) override { unused("toGrayscaleSaturated"); }
    RawImage<T> toRGB(const RawImage<T>& image) override { unused("toRGB"); }
    ImageGrid<T> normalizeSumPatches(const ImageGrid<T>& patches) override { unused("normalizeSumPatches"); }
    void normalizeByMax(std::vector<RawImage<T>>& images) override { unused("normalizeByMax"); }
    RawImage<T> normalizeSum(const RawImage<T>& image) override { unused("normalizeSum"); }
    RawImage<float> toFloat(const RawImage<T>& image) override { unused("toFloat"); }
    RawImage<T> fromFloat(const RawImage<float>& image) override { unused("fromFloat"); }
    RawImage<T> dilate(const RawImage<T>& image, const RawImage<unsigned char>& element) override { unused("dilate"); }
    void dilateInplace(RawImage<T>& image, const RawImage<unsigned char>& element) override { unused("dilateInplace"); }
    RawImage<T> gammaCompressGray(const RawImage<T>& image) override { unused("gammaCompressGray"); }
    RawImage<T> gammaCompress(const RawImage<T>& image) override { unused("gammaCompress"); }
    RawImage<T> gammaDecompress(const RawImage<T>& image) override { unused("gammaDecompress"); }
    ImageGrid<T> Fold(const RawImage<T>& image) override { unused("Fold"); }
    RawImage<T> UnFold(const ImageGrid<T>& grid) override { unused("UnFold"); }
    RawImage<T> Cubify(const ImageGrid<T>& grid) override { unused("Cubify"); }
    ImageGrid<T> UnCubify(const RawImage<T>& image, const GeneralSize<std::size_t>& gridSize) override
    {
        unused("UnCubify");
    }
    RawImage<T> maxChannel(const RawImage<T>& image) override { unused("maxChannel"); }
    RawImage<T> mirror(const RawImage<T>& image, int axis) override { unused("mirror"); }
};

template <typename T>
class FakeMaskEngine : public IMaskEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;

    // Copies source while replacing the elements beyond level by value. A side of 1 replaces those
    // below level, and any other side those above it. Both comparisons are strict, so an element
    // equal to level is kept. With level 1, value 9 and side 1, the elements 0, 1, 3 become 9, 1,
    // 3.
    void thresholdToValue(const RawImage<T>& source, RawImage<T>& destination, T level, int side, T value) override
    {
        const std::size_t n = source.width() * source.height();
        for (std::size_t i = 0; i < n; ++i) {
            // Read into a local before the write, so source and destination may be the same image.
            // The destination's size is not looked at; it needs room for the source's element
            // count.
            const T v = source.data()[i];
            destination.data()[i] = (side == 1 ? v < level : v > level) ? value : v;
        }
    }

    RawImage<T> clipNegatives(RawImage<T>& a) override { unused("clipNegatives"); }
    RawImage<T> clipNegativesChannels(RawImage<T>& a) override { unused("clipNegativesChannels"); }
    RawImage<T> compareInplace(RawImage<T>& a, T threshold, int kind) override { unused("compareInplace"); }
    RawImage<T> compare(const RawImage<T>& a, T threshold, int kind) override { unused("compare"); }
    RawImage<T> select(const RawImage<T>& values, const RawImage<T>& mask, T key, std::uint64_t& count) override
    {
        unused("select");
    }
    RawImage<T> stripElements(const RawImage<T>& image, T stripValue) override { unused("stripElements"); }
    ImageGrid<T> thresholdToValuePatches(const ImageGrid<T>& grid, T level, int side, T value) override
    {
        unused("thresholdToValuePatches");
    }
    void thresholdToValuePatchesInplace(ImageGrid<T>& grid, T level, int side, T value) override
    {
        unused("thresholdToValuePatchesInplace");
    }
    void threshold(const RawImage<T>& source, RawImage<T>& destination, T level, int side) override
    {
        unused("threshold");
    }
    bool isNaN(T value) override { unused("isNaN"); }
};

template <typename T>
class FakeSortEngine : public ISortEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;

    // Opposite signs give 0, as does a zero on either side: 2 and 5 give 2, while 2 and -5 give 0.
    // The loop follows a and compares no sizes, so b must hold at least as many elements.
    RawImage<T> minmod(const RawImage<T>& a, const RawImage<T>& b) override
    {
        RawImage<T> result(a.size());
        const std::size_t n = a.width() * a.height();
        for (std::size_t i = 0; i < n; ++i) {
            const T x = a.data()[i];
            const T y = b.data()[i];
            result.data()[i] = x * y < 0 ? T(0) : std::min(std::abs(x), std::abs(y));
        }
        return result;
    }

    void sort(RawImage<T>& image, int order, std::uint64_t n) override { unused("sort"); }
    RawImage<T> unique(const RawImage<T>& image) override { unused("unique"); }
    RawImage<T> diff(const RawImage<T>& vector) override { unused("diff"); }
    T maxOfImages(const std::vector<RawImage<T>>& images) override { unused("maxOfImages"); }
    T maxMagnitudeValue(const RawImage<T>& image) override { unused("maxMagnitudeValue"); }
    T maxAllChannels(const RawImage<T>& image) override { unused("maxAllChannels"); }
    T max(const RawImage<T>& image) override { unused("max"); }
    Size maxPosition(const RawImage<T>& image) override { unused("maxPosition"); }
};

#pragma GCC diagnostic pop

// An engine set holding one fake of each sibling family.
template <typename T>
struct FakeSiblings {
    FakeMathEngine<T> math;
    FakePatchEngine<T> patch;
    FakeResizeEngine<T> resize;
    FakeImageEngine<T> image;
    FakeMaskEngine<T> mask;
    FakeSortEngine<T> sort;
    // Declared after the engines it points to. Members are destroyed in reverse order, so set goes
    // before any of them does.
    StubStepsDelegate<T> set;

    // Wires set to the members of this very object. A copy would carry a set that still points at
    // the original's engines, so create the object in place, do not copy it, and keep it alive as
    // long as set is in use.
    FakeSiblings()
    {
        set.math = &math;
        set.patch = &patch;
        set.resize = &resize;
        set.image = &image;
        set.mask = &mask;
        set.sort = &sort;
    }
};
