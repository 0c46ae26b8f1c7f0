#pragma once
// Structure selection that picks the estimation region. Holds the engine set
// and the host's transmitter; owns neither.
//
// Threads: the operations run on the caller's thread (outside any tile body);
// estimationScoreMap runs its tiles on the engine set's parallel engine, and
// the structure-selection step bodies only read what they share.

#include <cstddef>
#include <functional>

#include "calculation/estimation/CPUPredictionWorkflow.h"

template <typename T>
class CPUSelectionWorkflow {
public:
    using Size = GeneralSize<std::size_t>;
    using TileCutter = std::function<RawImage<T>(const RawImage<T>&)>;

    CPUSelectionWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter)
        : engineSet(engineSet),
          derivatives(engineSet),
          prediction(engineSet, transmitter),
          transmitter(transmitter)
    {
    }

    // Side of the estimation window: 1024 when a PSF side exceeds 61, 768
    // when one exceeds 31, else 512; the extent is side - PSF + 1 per axis.
    static std::size_t estimationWindowSide(const Size& psfSize);
    static Size estimationExtent(const Size& psfSize);

    // The estimation window of region modes 3 (around a point), 2 (a given
    // rectangle, end one past the last column and row) and 1 (where the score
    // map's window sum is largest). An image below the extent on both axes is
    // returned itself. The mask (1 = usable) counts as present when its image
    // is not empty.
    RawImage<T> pointEstimationWindow(const RawImage<T>& image, const Size& psfSize, const Size& centre) const;
    RawImage<T> rectangleEstimationWindow(const RawImage<T>& image, const Size& psfSize, const Size& start,
                                          const Size& end) const;
    RawImage<T> selectEstimationWindow(const RawImage<T>& image, const Size& psfSize, SmartImage<T> mask) const;
    // Squared gradient magnitude where the gradients agree with their
    // PSF-sized neighbourhood (usefulness above 0.5) and the mask allows, 0
    // elsewhere; borders tapered.
    RawImage<T> estimationScoreMap(const RawImage<T>& image, const Size& psfSize, const SmartImage<T>& mask) const;

    // The shared inputs and the accumulator of one structure-selection run;
    // held by reference by the step bodies for the run's duration.
    struct EdgeEnergyRun {
        const RawImage<T>& image;
        const RawImage<T>& mask;  // empty: no mask
        const IOverlapAddMatrix<T>& F;
        Size step;
        RawImage<T>& accumulator;
    };
    // Producer: the useful edge energy of one tile (read-only on the run).
    RawImage<T> usefulEdgeEnergyTile(const EdgeEnergyRun& run, const Size& index, const TileCutter& cutTile) const;
    // Consumer: adds a tile at index * step, clipped to the accumulator.
    void addEdgeEnergyTile(EdgeEnergyRun& run, const RawImage<T>& tile, const Size& index) const;

protected:
    ICalculationStepsDelegate<T>* engineSet;
    DerivativeOperator<T> derivatives;
    CPUPredictionWorkflow<T> prediction;
    ITransmitter* transmitter;
};

extern template class CPUSelectionWorkflow<float>;
extern template class CPUSelectionWorkflow<double>;
