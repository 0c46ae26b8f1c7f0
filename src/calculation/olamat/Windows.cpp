/*
 * Lays a grid of overlapping windows over an image. The constructor derives the window size first,
 * the step from that size, and then obtains weights for both; later lookups only read what it
 * stored.
 */
#include "calculation/olamat/Windows.h"

#include "calculation/engines/IWindowsEngine.h"

GeneralSize<std::size_t> windowSizeFor(const GeneralSize<std::size_t>& imageSize,
                                       const GeneralSize<std::size_t>& gridSize, double overlap)
{
    // A width of 1000 with 4 windows at overlap 0.5 gives 4 * 0.5 + 0.5 = 2.5, hence windows of
    // 400. With a step of 200 the last one spans 600 to 1000.
    GeneralSize<double> denominator = (gridSize.toDouble() * (1.0 - overlap)) + overlap;
    return imageSize.toDouble().elementwiseQuotient(denominator).ceilToSize();
}

GeneralSize<std::size_t> windowStepFor(const GeneralSize<std::size_t>& windowSize, double overlap)
{
    // Flooring the shared part rounds the step up: size 401 at overlap 0.5 steps by 201.
    return windowSize - (windowSize * overlap).floorToSize();
}

namespace {
// Smallest power of two not below the side, counted by halving as a double.
std::size_t powerOfTwoAtLeast(std::size_t side)
{
    // A side of 400 takes 9 halvings and yields 512; sides 0 and 1 yield 1.
    double x = static_cast<double>(side);
    int count = 0;
    while (x > 1) {
        x *= 0.5;
        ++count;
    }
    return static_cast<std::size_t>(1) << count;
}
}  // namespace

template <typename T>
Windows<T>::Windows(ICalculationStepsDelegate<T>* delegate, const Size& imageSize, const Size& gridSize,
                    const int& windowKind, double overlap)
    : imageSize_(imageSize),
      gridSize_(gridSize),
      windowFunction_(windowKind)
{
    windowSize_ = windowSizeFor(imageSize, gridSize, overlap);
    step_ = windowStepFor(windowSize_, overlap);
    weights_ = delegate->windowsEngine()->normalizedWindows(windowKind, gridSize, windowSize_, step_);
    fftSize_ = {powerOfTwoAtLeast(windowSize_.width), powerOfTwoAtLeast(windowSize_.height)};
}

template <typename T>
RawImage<T> Windows<T>::windowForTileIndex(std::size_t index) const
{
    // Row by row: in a grid 4 wide, index 6 is column 2, row 1.
    return windowForTile({index % gridSize_.width, index / gridSize_.width});
}

template <typename T>
RawImage<T> Windows<T>::windowForTile(const Size& position) const
{
    // The weights hold either every window or the 3 x 3 representatives.
    if (weights_.gridSize == gridSize_) return weights_.kernelAt(position);
    // With 5 windows on an axis, index 0 maps to 0, indices 1 to 3 to 1, and index 4 to 2.
    auto reduce = [](std::size_t i, std::size_t count) -> std::size_t {
        if (i == 0) return 0;
        return i + 1 == count ? 2 : 1;
    };
    return weights_.kernelAt(reduce(position.width, gridSize_.width), reduce(position.height, gridSize_.height));
}

template class Windows<float>;
template class Windows<double>;
