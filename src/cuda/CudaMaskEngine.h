#pragma once
// The GPU mask engine: the CPU engine with the comparison mask, the two
// thresholds and the in-place patch thresholds on the device. Every other slot
// is the CPU body on host data. The CPU patch bodies call this->thresholdToValue,
// so the patch operations threshold on the device through them.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPMaskEngine.h"

template <typename T>
class CudaMaskEngine : public IPPMaskEngine<T> {
public:
    explicit CudaMaskEngine(ICalculationStepsDelegate<T>* delegate);
    CudaMaskEngine(const CudaMaskEngine&) = delete;
    CudaMaskEngine& operator=(const CudaMaskEngine&) = delete;

    // A kind outside 0..5 is refused before anything is made.
    RawImage<T> compare(const RawImage<T>& a, T threshold, int kind) override;
    ImageGrid<T> thresholdToValuePatches(const ImageGrid<T>& grid, T level, int side, T value) override;
    void thresholdToValuePatchesInplace(ImageGrid<T>& grid, T level, int side, T value) override;
    void thresholdToValue(const RawImage<T>& source, RawImage<T>& destination, T level, int side, T value) override;
    void threshold(const RawImage<T>& source, RawImage<T>& destination, T level, int side) override;

private:
    // Makes the grid's own patches device-current, so that the copies the
    // CPU bodies threshold share their device blocks.
    static void patchesToDevice(const ImageGrid<T>& grid);

    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
};

extern template class CudaMaskEngine<float>;
extern template class CudaMaskEngine<double>;
