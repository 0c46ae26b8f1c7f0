#pragma once
// A spatially varying lens blur for tests and benches: an anisotropic Gaussian whose sigma grows with
// the distance from the image centre and that is longer along the radius than across it. Each output
// pixel is blurred with its own kernel by a plain loop, so it is independent of the code under test.

#include <cstddef>

#include "support/Photos.h"

struct LensBlurField {
    std::size_t width = 0;  // the image the field is laid over
    std::size_t height = 0;
    double sigmaCentre = 0.6;       // isotropic sigma at the centre
    double radialGrowth = 2.2;      // added to the radial sigma at the farthest corner
    double tangentialShare = 0.35;  // share of that growth the tangential sigma gets

    // Sigmas along the radius and across it at a pixel.
    double radialSigmaAt(double x, double y) const;
    double tangentialSigmaAt(double x, double y) const;

    // The k x k (odd) unit-sum kernel that blurs the output pixel (x, y).
    Kernel kernelAt(double x, double y, std::size_t k) const;
};

// The kernel the field uses at (x, y); the same as field.kernelAt.
Kernel trueKernelAt(const LensBlurField& field, double x, double y, std::size_t k);

// Blurs every channel: out(x, y) = sum_{i,j} K_xy(i, j) * in(x - (i - k/2), y - (j - k/2)), where K_xy is
// the field's kernel at the output pixel, the border replicated. The field must match the photo's size.
// Rows run in parallel (OpenMP).
Photo lensBlur(const Photo& sharp, const LensBlurField& field, std::size_t k);

// The same on one float channel of width x height, row-major; out must not alias in.
void lensBlurChannel(const float* in, float* out, std::size_t width, std::size_t height, const LensBlurField& field,
                     std::size_t k);

// Zero-mean normalised cross-correlation of two kernels, the best over integer shifts of b by up to
// maxShift pixels in x and y (values shifted in from outside are zero). Kernels may differ in size:
// both are centred.
double kernelNcc(const Kernel& a, const Kernel& b, int maxShift = 2);
