/*
 * Measures the gradient energy of an image at its useful edges only, tile by tile. One method
 * turns a cut tile into an energy tile, reading the image, mask and summing operator of the shared
 * run; the other adds such a tile into the run's accumulator at the place its index gives.
 */
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/estimation/CPUSelectionWorkflow.h"

template <typename T>
RawImage<T> CPUSelectionWorkflow<T>::usefulEdgeEnergyTile(const EdgeEnergyRun& run, const Size&,
                                                          const TileCutter& cutTile) const
{
    IMathEngine<T>* math = engineSet->mathEngine();
    const RawImage<T> tile = cutTile(run.image);
    RawImage<T> gx = derivatives.directionalDerivative(tile, 0);
    RawImage<T> gy = derivatives.directionalDerivative(tile, 1);
    RawImage<T> usefulness = prediction.edgeUsefulnessMap(gx, gy, run.F);
    if (!run.mask.isEmpty()) math->multiplyInplace(usefulness, cutTile(run.mask));
    // The mask went in first, so an excluded pixel has usefulness 0 and fails here. The test is
    // strict: exactly 0.5 is dropped too.
    const RawImage<T> keep = engineSet->maskEngine()->compare(usefulness, T(0.5), IMaskEngine<T>::greater);
    math->multiplyInplace(gx, keep);
    math->multiplyInplace(gy, keep);
    // Both components were zeroed where the test failed, so those pixels add no energy.
    return math->magnitude2(gx, gy);
}

template <typename T>
void CPUSelectionWorkflow<T>::addEdgeEnergyTile(EdgeEnergyRun& run, const RawImage<T>& tile, const Size& index) const
{
    // Border tiles are full tiles; their part past the image is dropped here.
    const Size origin = index.elementwiseProduct(run.step);
    // Index (2, 1) with a step of 100 x 80 lands at column 200, row 80. No lock is taken here.
    engineSet->patchEngine()->addPatch(run.accumulator, static_cast<int>(origin.width), static_cast<int>(origin.height),
                                       tile);
}

#define VELK_INSTANTIATE_STRUCTURE(T)                                                                     \
    template RawImage<T> CPUSelectionWorkflow<T>::usefulEdgeEnergyTile(const EdgeEnergyRun&, const Size&, \
                                                                       const TileCutter&) const;          \
    template void CPUSelectionWorkflow<T>::addEdgeEnergyTile(EdgeEnergyRun&, const RawImage<T>&, const Size&) const;

VELK_INSTANTIATE_STRUCTURE(float)
VELK_INSTANTIATE_STRUCTURE(double)
