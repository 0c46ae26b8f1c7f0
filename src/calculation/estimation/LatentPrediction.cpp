#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>

#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/estimation/CPUPredictionWorkflow.h"
#include "calculation/estimation/NeighbourhoodSum.h"
#include "calculation/olamat/TileGeometry.h"

using Size = GeneralSize<std::size_t>;

PredictionTiling fixedPredictionTiling(const Size& imageSize, const Size& psfSize)
{
    // A PSF side above 1025 always leaves a single tile.
    const bool narrow = psfSize.width > 1025 || imageSize.width < 1025 - psfSize.width;
    const bool low = psfSize.height > 1025 || imageSize.height < 1025 - psfSize.height;
    if (narrow || low) return {Size{1, 1}, imageSize, imageSize};
    const Size tile = maxTileSize(psfSize) - psfSize + 1;
    const Size grid{static_cast<std::size_t>(std::ceil(double(imageSize.width) / double(tile.width))),
                    static_cast<std::size_t>(std::ceil(double(imageSize.height) / double(tile.height)))};
    return {grid, tile, tile};
}

// Everything the tile bodies of one call share. Inputs are read-only; the
// outputs and lists are written as the locks below say.
template <typename T>
struct CPUPredictionWorkflow<T>::Call {
    // Pads the blurred image and a mask smaller than the latent image by `padding`,
    // so that both line up with the latent image.
    Call(const RawImage<T>& latent, const RawImage<T>& blurred, const SmartImage<T>& maskImage, const Size& psfSize,
         const Size& padding, const PredictionTiling& tiling)
        : latent(latent),
          blurred(blurred),
          psfSize(psfSize),
          pad(padding / 2),
          blurredSize(blurred.size()),
          tiling(tiling)
    {
        if (padding.width || padding.height) this->blurred = SmartImage<T>(blurred).padReplicate(padding, 0).image();
        // The flag of a SmartImage marks a transposed operand, so presence is the image.
        if (!maskImage.imageRef().isEmpty()) {
            mask = maskImage.image();
            if (!(mask.size() >= latent.size())) mask = SmartImage<T>(mask).padReplicate(padding, 0).image();
        }
    }

    const RawImage<T>& latent;
    RawImage<T> blurred;  // aligned with the latent image
    RawImage<T> mask;     // aligned; empty when no mask is present
    Size psfSize;
    Size pad;
    Size blurredSize;
    PredictionTiling tiling;
    bool usefulnessMode = false;
    bool storedUsefulness = false;
    bool storedGradients = false;
    TileThresholds<T> stored;
    const IOverlapAddMatrix<T>* F = nullptr;
    const IWindows<T>* windows = nullptr;  // lens windows: weighted, overlapping tiles

    std::array<RawImage<T>, 4> outputs;  // latent x, latent y, blurred x, blurred y
    std::vector<T> usefulness;
    std::vector<T> gradient;
    // Guards `usefulness` and `gradient`; each tile writes only its own entry.
    std::mutex listLock;
    // One per output, held around a single addition when tiles overlap.
    std::array<std::mutex, 4> outputLocks;
};

namespace {
Size alignmentPadding(const Size& latent, const Size& blurred)
{
    // Throws "Size overflow" when the latent image is larger on one axis only.
    if (blurred.width < latent.width || blurred.height < latent.height) return latent - blurred;
    return Size{0, 0};
}
}  // namespace

template <typename T>
GradientPrediction<T> CPUPredictionWorkflow<T>::predict(const RawImage<T>& latent, const RawImage<T>& blurred,
                                                        const Size& psfSize, TileThresholds<T> thresholds,
                                                        SmartImage<T> mask) const
{
    const Size padding = alignmentPadding(latent.size(), blurred.size());
    // Tiles cover the latent image, from which every tile is cut; the blurred
    // image is at most that large once aligned.
    const Size covered{std::max(latent.width(), blurred.width()), std::max(latent.height(), blurred.height())};
    const PredictionTiling tiling = fixedPredictionTiling(covered, psfSize);
    Call call(latent, blurred, mask, psfSize, padding, tiling);
    call.stored = std::move(thresholds);
    call.usefulnessMode = call.stored.enabled;
    // Only the usefulness map sums neighbourhoods.
    std::optional<OverlapAddConst<T>> F;
    if (call.usefulnessMode) call.F = &F.emplace(neighbourhoodSum(engineSet, tiling.tileSize, psfSize, transmitter));
    const std::size_t tiles = tiling.grid.area();
    call.gradient.assign(tiles, T(0));
    if (call.usefulnessMode) call.usefulness.assign(tiles, T(0));
    return run(call);
}

template <typename T>
GradientPrediction<T> CPUPredictionWorkflow<T>::predictChannel(const RawImage<T>& latent, const RawImage<T>& blurred,
                                                               const Size& psfSize, const IWindows<T>& windows,
                                                               TileThresholds<T> thresholds, SmartImage<T> mask,
                                                               const CalculationParameters<T>& parameters) const
{
    const Size padding = alignmentPadding(latent.size(), blurred.size());
    PredictionTiling tiling{windows.gridSize(), windows.windowSize(), windows.step()};
    if (parameters.tiledPrediction) {
        const Size covered{std::max(latent.width(), blurred.width()), std::max(latent.height(), blurred.height())};
        tiling = fixedPredictionTiling(covered, psfSize);
    }
    Call call(latent, blurred, mask, psfSize, padding, tiling);
    call.windows = &windows;
    call.stored = std::move(thresholds);
    call.usefulnessMode = call.stored.enabled;
    std::optional<OverlapAddConst<T>> F;
    if (call.usefulnessMode) call.F = &F.emplace(neighbourhoodSum(engineSet, tiling.tileSize, psfSize, transmitter));
    const std::size_t tiles = tiling.grid.area();
    call.gradient.assign(tiles, T(0));
    call.usefulness.assign(tiles, T(0));
    return run(call);
}

template <typename T>
GradientPrediction<T> CPUPredictionWorkflow<T>::run(Call& call) const
{
    const std::size_t tiles = call.tiling.grid.area();
    // A list of another length belongs to another grid: computed afresh.
    call.storedGradients = call.stored.second.size() == tiles;
    call.storedUsefulness = call.stored.first.size() == tiles;

    call.outputs[0] = RawImage<T>(call.latent.size(), T(0));
    call.outputs[1] = RawImage<T>(call.latent.size(), T(0));
    call.outputs[2] = RawImage<T>(call.blurredSize, T(0));
    call.outputs[3] = RawImage<T>(call.blurredSize, T(0));

    engineSet->parallelEngine()->runTilesParallel(
        [this, &call](const Size& index, typename IParallelEngine<T>::TileCutter cutTile) {
            predictTile(call, index, cutTile);
            return RawImage<T>();
        },
        [](const RawImage<T>&, const Size&) {}, call.tiling.grid, call.tiling.tileSize, call.tiling.step);

    GradientPrediction<T> result;
    result.latentGradientX = call.outputs[0];
    result.latentGradientY = call.outputs[1];
    result.blurredGradientX = call.outputs[2];
    result.blurredGradientY = call.outputs[3];
    result.usefulnessThresholds = call.usefulness;
    result.gradientThresholds = call.gradient;
    return result;
}

template <typename T>
void CPUPredictionWorkflow<T>::predictTile(Call& call, const Size& index,
                                           const std::function<RawImage<T>(const RawImage<T>&)>& cutTile) const
{
    IMathEngine<T>* math = engineSet->mathEngine();
    IMaskEngine<T>* masks = engineSet->maskEngine();
    const std::size_t i = call.tiling.grid.linearIndex(index);

    RawImage<T> tileL = cutTile(call.latent);
    RawImage<T> tileB = cutTile(call.blurred);
    if (call.windows) {
        const RawImage<T> weight = call.windows->windowForTile(index);
        // Under the fixed tiling the window images need not match the tiles;
        // such tiles stay unweighted.
        if (weight.size() == tileL.size()) {
            math->multiplyInplace(tileL, weight);
            math->multiplyInplace(tileB, weight);
        }
    }
    RawImage<T> lx = derivatives.directionalDerivative(tileL, 0);
    RawImage<T> ly = derivatives.directionalDerivative(tileL, 1);
    const RawImage<T> bx = derivatives.directionalDerivative(tileB, 0);
    const RawImage<T> by = derivatives.directionalDerivative(tileB, 1);

    T usefulnessThreshold = T(0);
    T gradientThreshold = T(0);
    RawImage<T> keep;
    if (!call.usefulnessMode) {
        const RawImage<T> strength = math->magnitude2(lx, ly);
        gradientThreshold =
            call.storedGradients ? call.stored.second[i] : orientationBinThreshold(lx, ly, strength, call.psfSize);
        keep = masks->compare(strength, gradientThreshold, IMaskEngine<T>::greater);
    } else {
        const RawImage<T> magnitude = math->magnitude(lx, ly);
        RawImage<T> R = edgeUsefulnessMap(bx, by, *call.F);
        if (!call.mask.isEmpty()) math->multiplyInplace(R, cutTile(call.mask));
        if (call.storedUsefulness && call.storedGradients) {
            usefulnessThreshold = call.stored.first[i];
            gradientThreshold = call.stored.second[i];
            masks->compareInplace(R, usefulnessThreshold, IMaskEngine<T>::greater);
            math->multiplyInplace(R, magnitude);
        } else {
            std::tie(usefulnessThreshold, gradientThreshold) = predictionThresholds(lx, ly, magnitude, R, call.psfSize);
        }
        keep = masks->compare(R, gradientThreshold, IMaskEngine<T>::greater);
    }
    math->multiplyInplace(lx, keep);
    math->multiplyInplace(ly, keep);
    {
        std::lock_guard lock(call.listLock);
        call.gradient[i] = gradientThreshold;
        if (!call.usefulness.empty()) call.usefulness[i] = usefulnessThreshold;
    }

    IPatchEngine<T>* patches = engineSet->patchEngine();
    const Size origin = index.elementwiseProduct(call.tiling.step);
    const int x = static_cast<int>(origin.width);
    const int y = static_cast<int>(origin.height);
    // Border tiles are full tiles; what lies past an output is dropped here.
    auto put = [&](std::size_t output, const RawImage<T>& tile, bool anchored) {
        std::unique_lock<std::mutex> lock(call.outputLocks[output], std::defer_lock);
        if (call.windows) lock.lock();  // estimation windows overlap
        if (anchored)
            patches->addPatchAnchored(call.outputs[output], x, y, tile, call.pad);
        else
            patches->addPatch(call.outputs[output], x, y, tile);
    };
    put(0, lx, false);
    put(1, ly, false);
    put(2, bx, true);
    put(3, by, true);
}

template class CPUPredictionWorkflow<float>;
template class CPUPredictionWorkflow<double>;
