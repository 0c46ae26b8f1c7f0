#pragma once
// Sample photographs and the blur/noise/quality helpers the deblurring tests share.
// Values are in [0, 1]; channels are interleaved, row-major.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Photo {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t channels = 0;
    std::vector<double> values;

    double& at(std::size_t x, std::size_t y, std::size_t c = 0) { return values[(y * width + x) * channels + c]; }
    double at(std::size_t x, std::size_t y, std::size_t c = 0) const { return values[(y * width + x) * channels + c]; }
};

// The folder of the sample photographs (beside the checkout, in shared/data/photos).
std::string photosFolder();

// Reads an 8-bit gray or RGB PNG from the photos folder; throws std::runtime_error when it cannot.
Photo loadPhoto(const std::string& fileName);

// One channel of a photo (gray photos have only channel 0).
Photo channelOf(const Photo& photo, std::size_t channel);

// A kernel stored row-major, kw x kh, both odd; the centre is at (kw / 2, kh / 2).
struct Kernel {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<double> values;
};

// Naive "same" convolution of every channel with the kernel, the border replicated.
// out(x, y) = sum_{i,j} k(i, j) * in(x - (i - kw/2), y - (j - kh/2)).
Photo blurNaive(const Photo& sharp, const Kernel& kernel);

// A unit-sum camera-shake kernel: a curved, hooked stroke of the given odd size.
Kernel shakeKernel(std::size_t size);

// The same stroke, a little smaller, with its centre of mass on the middle pixel.
Kernel centredShakeKernel(std::size_t size);

// A unit-sum isotropic Gaussian of the given odd size.
Kernel gaussianKernel(std::size_t size, double sigma);

// Adds Gaussian noise of the given standard deviation (deterministic for a seed) and clips to [0, 1].
void addNoise(Photo& photo, double sigma, std::uint32_t seed = 1);

// PSNR in dB over the interior (a border of `margin` pixels left out), peak 1.
double psnr(const Photo& a, const Photo& b, std::size_t margin = 0);

// Every channel moved by (dx, dy) pixels, out(x, y) = in(x - dx, y - dy),
// through a separable 4-lobe Lanczos filter with the border replicated.
Photo movedBy(const Photo& in, double dx, double dy);

// PSNR against the sharp original after moving the image by the shift, at
// most 1 px per axis, that fits the original best (Gauss-Newton on the
// squared error of the channel means over the interior).
//
// A blur and a shifted image blurred by the opposite shift are the same
// input, so a blind estimate fixes the image's place only through its
// kernel's centring, which moves by whole pixels: the result may sit a
// fraction of a pixel off the original, and on strong edges that alone
// costs dB that say nothing about the deblurring. Every image compared is
// moved this way; the bound keeps a misplaced or wrong kernel visible.
double registeredPsnr(const Photo& image, const Photo& sharp, std::size_t margin, double* shiftX = nullptr,
                      double* shiftY = nullptr);

// The sRGB curve a workflow undoes when it linearises its input: a scene is
// blurred in linear light, as a lens or a shake blurs it.
double srgbDecode(double v);
double srgbEncode(double v);

// A gray photo as RGB, each channel scaled by its tint.
Photo tintedRgb(const Photo& gray, const double (&tint)[3]);

// The photo shaken in linear light by a centred shake kernel of the given
// size, back in sRGB with Gaussian noise added.
Photo shakenInLinearLight(const Photo& sharp, std::size_t kernelSize, double noiseSigma, std::uint32_t seed);

// Quantises [0, 1] values to integer samples of the given bit depth (8, 16 or 32), interleaved.
std::vector<std::uint8_t> toSamples8(const Photo& photo);
std::vector<std::uint16_t> toSamples16(const Photo& photo);
std::vector<std::uint32_t> toSamples32(const Photo& photo);
