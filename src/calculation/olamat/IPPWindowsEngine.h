#pragma once
// CPU windows engine: patch grids, window functions and the per-window
// weights that sum to one where windows overlap. Stateless.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IWindowsEngine.h"

template <typename T>
class IPPWindowsEngine : public IWindowsEngine<T> {
public:
    using typename IWindowsEngine<T>::Size;

    explicit IPPWindowsEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    ImageGrid<T> chopImage(const RawImage<T>& image, const Size& count, const Size& patchSize,
                           const Size& step) override;
    RawImage<T> stitchPatches(const ImageGrid<T>& grid, const Size& step) override;
    RawImage<T> windowFunction(const int& kind, const Size& size) override;
    // Weights of a 3 x 3 layout when both counts are at least 3 and the window
    // is at most twice the step (so only neighbours overlap); else of every window.
    ImageGrid<T> normalizedWindows(const int& kind, const Size& count, const Size& windowSize,
                                   const Size& step) override;
    ImageGrid<T> averagePatches(const ImageGrid<T>& grid) override;

private:
    ICalculationStepsDelegate<T>* delegate;
};

extern template class IPPWindowsEngine<float>;
extern template class IPPWindowsEngine<double>;
