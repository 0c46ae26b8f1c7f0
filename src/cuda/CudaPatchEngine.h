/*
 * Declares the device overrides of the patch engine and the two launchers they share. Single
 * images are changed or returned directly, while the batch overrides work on count positions and
 * take their patch size from the batch.
 */
#pragma once
// The GPU patch engine: the CPU engine with region copies, patch additions and
// the batch patch slots on the device; row and column selection and the
// checked copies are the CPU bodies.

#include "calculation/engines/IPPPatchEngine.h"
#include "cuda/KernelLaunchers.h"

template <typename T>
class CudaPatchEngine : public IPPPatchEngine<T> {
public:
    using typename IPPPatchEngine<T>::Size;

    CudaPatchEngine();
    ~CudaPatchEngine();
    CudaPatchEngine(const CudaPatchEngine&) = delete;
    CudaPatchEngine& operator=(const CudaPatchEngine&) = delete;

    // Copies size pixels starting at (x, y) of the source to the start of the destination, with no
    // bounds check.
    void copyRegionUnchecked(const RawImage<T>& source, const std::uint64_t& x, const std::uint64_t& y,
                             RawImage<T>& destination, const Size& size) override;
    RawImage<T> copyAllChannels(const RawImage<T>& image) override;
    RawImage<T> copy(const RawImage<T>& image) override;
    // The anchor is the patch pixel that lands on (x, y); whatever falls outside the image on any
    // side is clipped.
    void addPatchAnchored(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch,
                          const Size& anchor) override;
    // Puts the patch's first pixel on (x, y) and clips only at the right and bottom; a negative
    // position adds nothing.
    void addPatch(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch) override;
    void addPatchToImage(RawImage<T>& image, const BatchImage<std::uint64_t>& positions, const Size& offset,
                         const Size& step, const int& count, const BatchImage<T>& patches) override;
    // Each patch is as large as the output batch says, so patches must be allocated before the
    // call.
    void cutImagePatchesAndMultiply(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                                    const Size& grid, const Size& step, const int& count, const BatchImage<T>& factors,
                                    BatchImage<T>& patches) override;
    // Cuts windows of windowSize and writes each one padOffset into its larger patch.
    void cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                               const Size& windowSize, const Size& step, const int& count, const Size& padOffset,
                               BatchImage<T>& patches) override;
    void multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& factors,
                                   const BatchImage<std::uint64_t>& positions, const Size& grid, const Size& step,
                                   const int& count, RawImage<T>& image) override;

private:
    // Used by addPatch and addPatchAnchored only; the other overrides go through patchLauncher.
    MathEngineLauncher math;
    PatchEngineLauncher patchLauncher;
};

extern template class CudaPatchEngine<float>;
extern template class CudaPatchEngine<double>;
