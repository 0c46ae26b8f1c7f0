#pragma once
// The numeric configuration of one workflow call. The program fills it from
// the user's settings and the image size; the plug-in reads it and may write
// back the window selection, the window grid and the PSF size. The field
// order is shared by both sides.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
struct EstimationSettings {
    GeneralSize<std::size_t> initialKernelSize{};
    std::int32_t iterationsPerScale = 0;
    T scaleFactor = 0;
    T weightDecay = 0;
    ImageGrid<T> initialKernels;
    RawImage<T> initialImage;
};

template <typename T>
struct PredictionSettings {
    std::int32_t denoiseKind = 0;  // 1 bilateral, 2 Gaussian
    std::int64_t gaussianSize = 0;
    T gaussianSigma = 0;
    std::uint64_t bilateralSize = 0;
    T bilateralSigma1 = 0;
    T bilateralSigma2 = 0;
    std::int32_t shockIterations = 0;
    T shockStep = 0;
    GeneralSize<std::size_t> shockTile{};
    std::int32_t spareValue4 = 0;
};

template <typename T>
struct WeightSchedule {
    std::vector<T> first;
    std::vector<T> second;
    bool enabled = false;
};

template <typename T>
struct CalculationParameters {
    bool logEnabled = false;
    bool reportProgress = false;
    bool doublePrecision = false;
    std::uint64_t spareCount1 = 0;
    std::uint64_t spareCount2 = 0;
    std::uint32_t bitsPerSample = 0;
    bool spareFlag = false;
    bool linearizeInput = false;
    bool blendSaturated = false;
    std::int32_t regionMode = 0;  // 0 whole image, 1 automatic, 2 rectangle, 3 centred window
    GeneralSize<std::size_t> regionPosition{};
    GeneralSize<std::size_t> regionSize{};
    GeneralSize<std::size_t> regionCenter{};
    double saturationLevel = 0;
    bool useEdgeSelection = false;
    GeneralSize<std::int64_t> correctionPosition{};
    GeneralSize<std::int64_t> correctionSize{};
    bool denoise = false;
    T denoiseStrength = 0;
    GeneralSize<std::size_t> psfSize{};
    GeneralSize<std::size_t> windowGrid{};
    bool spatiallyVarying = false;
    std::int32_t windowFunction = 0;
    double windowOverlap = 0;
    std::int32_t convolutionShape = 0;  // 0 full, 1 same
    bool tiledPrediction = false;
    EstimationSettings<T> estimation;
    EstimationSettings<T> secondaryEstimation;
    PredictionSettings<T> prediction;
    std::int32_t estimationChannels = 0;  // 0..2 one channel, 3 each channel, 4 grayscale
    T kernelRegularization = 0;
    T kernelDamping = 0;
    bool spareFlag3 = false;
    bool centerKernels = false;
    std::int32_t spareValue1 = 0;
    bool taperEdges = false;
    std::int32_t spareValue2 = 0;
    T fastDeconvolutionLimit = 0;
    T latentWeight1 = 0;
    T latentWeight2 = 0;
    T sharpness = 0;
    T regularizedWeight2 = 0;
    T spareValue3 = 0;
    T spareValue5 = 0;
    std::uint64_t iterations = 0;
    bool weightFromSharpness = false;
    bool spareFlag2 = false;
    bool latentFlag = false;
    std::int32_t deconvolutionMethod = 0;  // 0 regularised, 1 fast, 2 Lucy-Richardson
    WeightSchedule<T> weightSchedule;
    RawImage<T> windowSelection;
    bool gpuAllowed = false;

    void lensDefaults();
    void motionDefaults();

private:
    void commonDefaults();
};
