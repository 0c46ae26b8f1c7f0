#pragma once
// Latent-image prediction and gradient selection of the PSF estimation.
// Holds the engine set and the host's transmitter; owns neither.
//
// Threads: every operation is const and keeps no state, so tile bodies may
// call edgeUsefulnessMap and the threshold operations concurrently.
// predict and predictChannel run their tiles on the engine set's parallel
// engine and must be called from outside a tile body.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "calculation/estimation/DerivativeOperator.h"
#include "calculation/olamat/IOverlapAddMatrix.h"
#include "calculation/olamat/SmartImage.h"
#include "calculation/olamat/Windows.h"
#include "interface/CalculationParameters.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

class ITransmitter;

// Per-tile thresholds of the prediction, row-major by tile: first the
// usefulness thresholds, second the gradient thresholds; enabled selects the
// usefulness mode. A list whose length is not the call's tile count is
// computed afresh.
template <typename T>
using TileThresholds = WeightSchedule<T>;

template <typename T>
struct GradientPrediction {
    RawImage<T> latentGradientX;  // latent size: the selected latent gradients
    RawImage<T> latentGradientY;
    RawImage<T> blurredGradientX;  // blurred size: the blurred image's gradients
    RawImage<T> blurredGradientY;
    std::vector<T> usefulnessThresholds;  // one per tile (empty: magnitude mode of predict)
    std::vector<T> gradientThresholds;    // one per tile
};

// The tile grid of one prediction: tile (x, y) covers tileSize pixels at
// (x * step.width, y * step.height), zero past the image's edges.
struct PredictionTiling {
    GeneralSize<std::size_t> grid;
    GeneralSize<std::size_t> tileSize;
    GeneralSize<std::size_t> step;
};

// One tile for an image narrower or lower than 1025 - PSF side, else tiles
// that fit maxTileSize with the PSF support. Shared with the region score map.
PredictionTiling fixedPredictionTiling(const GeneralSize<std::size_t>& imageSize,
                                       const GeneralSize<std::size_t>& psfSize);

template <typename T>
class CPUPredictionWorkflow {
public:
    using Size = GeneralSize<std::size_t>;

    CPUPredictionWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter)
        : engineSet(engineSet),
          derivatives(engineSet),
          transmitter(transmitter)
    {
    }

    // Gradient coherence per pixel: |F gx, F gy| / (F |gx, gy| + 0.5), near 1
    // where the neighbourhood's gradients agree, near 0 where they cancel.
    RawImage<T> edgeUsefulnessMap(const RawImage<T>& gx, const RawImage<T>& gy, const IOverlapAddMatrix<T>& F) const;

    // The selected latent gradients and the blurred gradients of the motion
    // path. The mask (1 = usable) counts as present when its image is not
    // empty and is read only in the usefulness mode.
    GradientPrediction<T> predict(const RawImage<T>& latent, const RawImage<T>& blurred, const Size& psfSize,
                                  TileThresholds<T> thresholds, SmartImage<T> mask) const;
    // One colour channel of the lens path, one tile per estimation window
    // (or the fixed tiling when parameters.tiledPrediction is set).
    GradientPrediction<T> predictChannel(const RawImage<T>& latent, const RawImage<T>& blurred, const Size& psfSize,
                                         const IWindows<T>& windows, TileThresholds<T> thresholds, SmartImage<T> mask,
                                         const CalculationParameters<T>& parameters) const;

    // Magnitude-mode threshold of one tile: the smallest over the four
    // orientation bins of the k-th largest strength, k = ceil(2 sqrt(area(P))).
    T orientationBinThreshold(const RawImage<T>& dx, const RawImage<T>& dy, const RawImage<T>& strength,
                              const Size& psfSize) const;
    // Usefulness-mode thresholds (usefulness, gradient) of one tile. Leaves R
    // holding the magnitude where the usefulness exceeds its threshold.
    std::pair<T, T> predictionThresholds(const RawImage<T>& dx, const RawImage<T>& dy, const RawImage<T>& magnitude,
                                         RawImage<T>& R, const Size& psfSize) const;

    // Each gradient's orientation bin, 0..3 in 45-degree steps (opposite
    // directions together), NaN where the gradient is NaN.
    RawImage<T> orientationBins(const RawImage<T>& dx, const RawImage<T>& dy) const;

    // The two pixel counts of the bin statistics (k, then kR).
    static std::size_t gradientCount(const Size& psfSize);
    static std::size_t usefulnessCount(const Size& psfSize, const Size& tileSize);

protected:
    ICalculationStepsDelegate<T>* engineSet;
    DerivativeOperator<T> derivatives;
    ITransmitter* transmitter;

private:
    struct Call;
    GradientPrediction<T> run(Call& call) const;
    void predictTile(Call& call, const Size& index,
                     const std::function<RawImage<T>(const RawImage<T>&)>& cutTile) const;
    T binStatistic(const RawImage<T>& values, const RawImage<T>& bins, std::size_t k) const;
};

extern template class CPUPredictionWorkflow<float>;
extern template class CPUPredictionWorkflow<double>;
