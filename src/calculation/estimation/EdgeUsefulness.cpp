/*
 * Measures how well gradients agree around each pixel by comparing two orders of the same
 * operations: filtering the components before taking the magnitude, and taking the magnitude
 * before filtering.
 */
#include "calculation/engines/IMathEngine.h"
#include "calculation/estimation/CPUPredictionWorkflow.h"

template <typename T>
RawImage<T> CPUPredictionWorkflow<T>::edgeUsefulnessMap(const RawImage<T>& gx, const RawImage<T>& gy,
                                                        const IOverlapAddMatrix<T>& F) const
{
    IMathEngine<T>* math = engineSet->mathEngine();
    // Opposite gradients cancel only here. If F added two pixels with weight 1, gradients 1 and -1
    // would give 0 / 2.5 = 0, while 1 and 1 give 2 / 2.5 = 0.8.
    const RawImage<T> coherent = math->magnitude(F.mtimes(gx), F.mtimes(gy));
    RawImage<T> total = F.mtimes(math->magnitude(gx, gy));
    // Keeps flat neighbourhoods finite (and at 0) instead of 0 / 0.
    math->addConstInplace(total, T(0.5));
    return math->divide(coherent, total);
}

template RawImage<float> CPUPredictionWorkflow<float>::edgeUsefulnessMap(const RawImage<float>&, const RawImage<float>&,
                                                                         const IOverlapAddMatrix<float>&) const;
template RawImage<double> CPUPredictionWorkflow<double>::edgeUsefulnessMap(const RawImage<double>&,
                                                                           const RawImage<double>&,
                                                                           const IOverlapAddMatrix<double>&) const;
