#pragma once
// A window set reduced to its geometry, for steps that read only where the
// windows lie (no window functions, no FFT size).

#include "calculation/olamat/Windows.h"

template <typename T>
class GeometryWindows : public IWindows<T> {
public:
    using Size = GeneralSize<std::size_t>;
    GeometryWindows(Size image, Size grid, Size step, Size window)
        : image(image),
          grid(grid),
          step_(step),
          window(window)
    {
    }
    Size imageSize() const override { return image; }
    Size gridSize() const override { return grid; }
    Size step() const override { return step_; }
    Size fftSize() const override { return {}; }
    Size windowSize() const override { return window; }
    Size windowsCount() const override { return grid; }
    int windowFunction() const override { return 0; }
    RawImage<T> windowForTileIndex(std::size_t) const override { return {}; }
    RawImage<T> windowForTile(const Size&) const override { return {}; }

private:
    Size image, grid, step_, window;
};
