#pragma once
// The grid of overlapping windows that covers an image for the overlap-add
// operator, with the normalized weight image of every window. Read-only once
// built, so tile workers may query it concurrently.

#include <cstddef>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
class IWindows {
public:
    virtual GeneralSize<std::size_t> imageSize() const = 0;
    virtual GeneralSize<std::size_t> gridSize() const = 0;
    virtual GeneralSize<std::size_t> step() const = 0;
    virtual GeneralSize<std::size_t> fftSize() const = 0;
    virtual GeneralSize<std::size_t> windowSize() const = 0;
    virtual GeneralSize<std::size_t> windowsCount() const = 0;
    virtual int windowFunction() const = 0;
    virtual RawImage<T> windowForTileIndex(std::size_t index) const = 0;
    virtual RawImage<T> windowForTile(const GeneralSize<std::size_t>& position) const = 0;
};

template <typename T>
class Windows : public IWindows<T> {
public:
    using Size = GeneralSize<std::size_t>;

    // The engine set is used only here, for its windows engine.
    Windows(ICalculationStepsDelegate<T>* delegate, const Size& imageSize, const Size& gridSize, const int& windowKind,
            double overlap);
    Windows(const Windows&) = default;
    Windows& operator=(const Windows&) = default;

    Size imageSize() const override { return imageSize_; }
    Size gridSize() const override { return gridSize_; }
    Size step() const override { return step_; }
    Size fftSize() const override { return fftSize_; }
    Size windowSize() const override { return windowSize_; }
    Size windowsCount() const override { return gridSize_; }
    int windowFunction() const override { return windowFunction_; }
    RawImage<T> windowForTileIndex(std::size_t index) const override;
    // With 3 or more windows on both axes the weights are a 3 x 3 layout:
    // first, any inner, last column (and row).
    RawImage<T> windowForTile(const Size& position) const override;

    const ImageGrid<T>& weights() const { return weights_; }

private:
    Size imageSize_;
    Size gridSize_;
    Size step_;
    Size fftSize_;
    Size windowSize_;
    int windowFunction_ = 0;
    ImageGrid<T> weights_;
};

// Window size that lets n windows with the given overlap cover imageSize.
GeneralSize<std::size_t> windowSizeFor(const GeneralSize<std::size_t>& imageSize,
                                       const GeneralSize<std::size_t>& gridSize, double overlap);
GeneralSize<std::size_t> windowStepFor(const GeneralSize<std::size_t>& windowSize, double overlap);

extern template class Windows<float>;
extern template class Windows<double>;
