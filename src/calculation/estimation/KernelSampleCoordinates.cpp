/*
 * Computes, for every window of an image, where each kernel element lies relative to the direction
 * from the image centre to the window. A table of plain x and y offsets is built once, then
 * rotated by each window's angle, and the radius and angle are repeated for every element so that
 * all four grids have the same shape. Windows are visited row by row, which gives the row-major
 * cell order of the result.
 */
#include "calculation/estimation/KernelSampleCoordinates.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "interface/Status.h"

template <typename T>
KernelSampleGrids<T> kernelSampleCoordinates(const GeneralSize<std::uint64_t>& kernelSize, const IWindows<T>& windows)
{
    using Size = GeneralSize<std::size_t>;
    const Size grid = windows.gridSize();
    const Size step = windows.step();
    const Size window = windows.windowSize();
    const Size image = windows.imageSize();

    // Half sizes are rounded down: width 5 gives 2, and so does width 4.
    const std::size_t rx = std::size_t(std::floor(double(kernelSize.width) / 2));
    const std::size_t ry = std::size_t(std::floor(double(kernelSize.height) / 2));
    const std::size_t hx = std::size_t(std::floor(double(window.width) / 2));
    const std::size_t hy = std::size_t(std::floor(double(window.height) / 2));
    const T cx = T(double(image.width) / 2);
    const T cy = T(double(image.height) / 2);
    // The offsets turn X and Y together, so both must cover the same samples.
    if (rx != ry) throw Status("Size mismatch", "subtract: size of values must be the same");

    // The sampled side is odd, with offset 0 in the middle: rx = 2 gives 5 samples from -2 to 2.
    const std::size_t side = 2 * rx + 1;
    const Size sampleSize{side, side};
    std::vector<T> offsetX(side * side), offsetY(side * side);
    for (std::size_t r = 0; r < side; ++r)
        for (std::size_t c = 0; c < side; ++c) {
            offsetX[r * side + c] = T(double(c) - double(rx));
            offsetY[r * side + c] = T(double(ry) - double(r));  // counts upwards
        }

    const std::size_t count = grid.area();
    std::vector<RawImage<T>> angles, radii, radial, tangential;
    angles.reserve(count);
    radii.reserve(count);
    radial.reserve(count);
    tangential.reserve(count);
    for (std::size_t j = 0; j < grid.height; ++j)
        for (std::size_t i = 0; i < grid.width; ++i) {
            // 1-based centre pixel; its centre lies half a pixel before the index.
            const T px = T(double(1 + i * step.width + hx));
            const T py = T(double(1 + j * step.height + hy));
            // For image width 100 and window width 20, the first window has px = 11 and dx = 11 -
            // 50 - 0.5 = -39.5.
            const T dx = px - cx - T(0.5);
            const T dy = py - cy - T(0.5);  // grows downwards
            const T rho = std::sqrt(dx * dx + dy * dy);
            // A window exactly at the centre gives angle 0, so its offsets stay unrotated.
            const T theta = std::atan2(dy, dx);
            const T c = std::cos(theta);
            const T s = std::sin(theta);

            RawImage<T> u(sampleSize), v(sampleSize);
            T* pu = u.data();
            T* pv = v.data();
            for (std::size_t e = 0; e < side * side; ++e) {
                // The minus sign joins upward offsets to an angle measured downwards. For a window
                // straight below the centre, c = 0 and s = 1, so the element one row down, offsetY
                // = -1, gets radial offset +1, pointing outwards.
                pu[e] = offsetX[e] * c - offsetY[e] * s;
                // The absolute value gives elements mirrored across the radial line the same
                // coordinate, so both sides count as one.
                pv[e] = std::abs(offsetX[e] * s + offsetY[e] * c);
            }
            radial.push_back(u);
            tangential.push_back(v);
            radii.emplace_back(sampleSize, rho);
            angles.emplace_back(sampleSize, theta);
        }

    KernelSampleGrids<T> result;
    result.angle = ImageGrid<T>(angles, grid);
    result.radius = ImageGrid<T>(radii, grid);
    result.radialOffset = ImageGrid<T>(radial, grid);
    result.tangentialOffset = ImageGrid<T>(tangential, grid);
    return result;
}

template KernelSampleGrids<float> kernelSampleCoordinates(const GeneralSize<std::uint64_t>&, const IWindows<float>&);
template KernelSampleGrids<double> kernelSampleCoordinates(const GeneralSize<std::uint64_t>&, const IWindows<double>&);
