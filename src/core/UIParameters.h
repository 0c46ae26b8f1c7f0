#pragma once
// How one image is to be corrected, as the settings panel sets it and the
// back-end adapter reads it. A plain value: each thread works on its own copy.

#include <QPoint>
#include <QRect>

// Correction mode.
enum ProcessingMode : int { LensCorrection = 0, MotionCorrection = 1 };

namespace DeconvolutionMethod {
// Position of the speed/quality slider: the workflow's deconvolution method.
enum DeconvolutionMethod : int { Regularized = 0, Fast = 1, LucyRichardson = 2 };
}  // namespace DeconvolutionMethod

struct UIParameters {
    // Blur-size level 0 to 4; part of the kernel key.
    int psfSize = 2;
    bool chromaticAberrations = false;
    ProcessingMode algorithm = LensCorrection;
    DeconvolutionMethod::DeconvolutionMethod deconvolutionType = DeconvolutionMethod::Regularized;
    int iterationsNumber = 15;
    // False fails the task instead of deconvolving.
    bool doCorrect = true;
    bool fullImage = true;
    // From -3.5 (slider 100) to -0.5 (slider 0).
    double sharpness = -0.95;
    // (0, 0) means no smart spot.
    QPoint smartSpot{0, 0};
    // Null means the whole image.
    QRect selectionRectangle;
    // The workflow decodes the input with the inverse sRGB curve; always true.
    bool linearizeInput = true;
    bool denoising = false;
    int denoisingIntensity = 25;

    bool hasSmartSpot() const { return smartSpot.x() != 0 || smartSpot.y() != 0; }
    // Lens correction at level 4 without aberration correction: the "A"
    // variant of kernel files and level 5 of project files.
    bool isLensSize4WithoutAberrations() const
    {
        return algorithm == LensCorrection && psfSize == 4 && !chromaticAberrations;
    }
};

// Process-wide settings. The default parameters of newly added images belong
// to the GUI thread; the two switches are written on the GUI thread and read
// on the processing thread, so they are atomic.
void setDefaultParameters(const UIParameters& parameters);
UIParameters defaultParameters();
void setGpuEnabled(bool enabled);
bool isGpuEnabled();
// Whether the tools menu offers the GPU switch: set once at start from
// whether the NVIDIA driver can be loaded.
void setGpuAvailable(bool available);
bool gpuAvailable();
void setPsfSharingEnabled(bool enabled);
bool isPsfSharingEnabled();
