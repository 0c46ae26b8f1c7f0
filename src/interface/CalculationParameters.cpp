/*
 * Fills a parameter set with the starting values for lens or motion correction. Both public
 * methods first call commonDefaults() and then set the fields in which the two kinds differ.
 * Neither touches the weight schedule, the window selection, the denoise strength or the initial
 * kernels and images, so those keep what they held.
 */
#include "interface/CalculationParameters.h"

#include <type_traits>

template <typename T>
void CalculationParameters<T>::commonDefaults()
{
    logEnabled = true;
    reportProgress = false;
    // Follows the element type: true for double, false for float.
    doublePrecision = std::is_same_v<T, double>;
    bitsPerSample = 8;
    spareFlag = true;
    linearizeInput = false;
    blendSaturated = true;
    regionMode = 1;
    regionPosition = {0, 0};
    regionSize = {0, 0};
    regionCenter = {0, 0};
    saturationLevel = 0.999;
    correctionPosition = {0, 0};
    correctionSize = {0, 0};
    denoise = false;
    windowFunction = 1;
    convolutionShape = 1;
    estimation.scaleFactor = T(1.4142135);
    prediction.gaussianSize = 7;
    prediction.gaussianSigma = T(0.7);
    prediction.bilateralSize = 2;
    prediction.bilateralSigma1 = T(2.0);
    prediction.bilateralSigma2 = T(0.5);
    prediction.shockIterations = 1;
    prediction.shockStep = T(1.0);
    prediction.shockTile = {100, 100};
    prediction.spareValue4 = 0;
    estimationChannels = 3;
    kernelRegularization = 0;
    kernelDamping = T(5.0);
    spareFlag3 = false;
    spareValue1 = 0;
    taperEdges = true;
    spareValue2 = 1;
    fastDeconvolutionLimit = T(0.65);
    spareValue5 = T(1e-10);
    weightFromSharpness = true;
    spareFlag2 = true;
    latentFlag = true;
    gpuAllowed = false;
}

template <typename T>
void CalculationParameters<T>::lensDefaults()
{
    commonDefaults();
    useEdgeSelection = true;
    psfSize = {15, 15};
    windowGrid = {12, 8};
    spatiallyVarying = true;
    windowOverlap = 0.5;
    tiledPrediction = false;
    estimation.initialKernelSize = {11, 11};
    estimation.iterationsPerScale = 2;
    estimation.weightDecay = T(0.8);
    // Selects the Gaussian, so gaussianSize 7 and gaussianSigma 0.7 from commonDefaults() go with
    // it.
    prediction.denoiseKind = 2;
    centerKernels = false;
    latentWeight1 = T(0.02);
    latentWeight2 = T(0.01);
    sharpness = T(0.02);
    regularizedWeight2 = 0;
    spareValue3 = T(2000.0);
    iterations = 8;
    deconvolutionMethod = 0;
}

// Leaves spareValue3 alone: 0 on a fresh object, still 2000 after an earlier lensDefaults().
template <typename T>
void CalculationParameters<T>::motionDefaults()
{
    commonDefaults();
    useEdgeSelection = false;
    psfSize = {31, 31};
    // One window over the image, matching spatiallyVarying = false; the lens set has 12 x 8 = 96.
    windowGrid = {1, 1};
    spatiallyVarying = false;
    windowOverlap = 0.25;
    tiledPrediction = true;
    estimation.initialKernelSize = {5, 5};
    estimation.iterationsPerScale = 5;
    estimation.weightDecay = T(0.9);
    prediction.denoiseKind = 1;
    centerKernels = true;
    latentWeight1 = T(0.002);
    latentWeight2 = 0;
    sharpness = T(-2.0);
    regularizedWeight2 = T(0.01);
    iterations = 15;
    deconvolutionMethod = 1;
}

// The bodies are visible only here, so another element type needs its own line or it will not
// link.
template struct CalculationParameters<float>;
template struct CalculationParameters<double>;
