#pragma once
// A grid of same-size images in row-major order: PSF kernels (one per
// window) and the patch grids the engines pass around. Copies share pixels.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
struct ImageGrid {
    GeneralSize<std::size_t> gridSize{};
    std::vector<RawImage<T>> kernels;
    std::int32_t index = -1;

    ImageGrid() = default;
    ImageGrid(const std::vector<RawImage<T>>& kernels, const GeneralSize<std::size_t>& gridSize)
        : gridSize(gridSize),
          kernels(kernels)
    {
    }
    // gridSize.area() images, all sharing kernel's buffer.
    ImageGrid(const RawImage<T>& kernel, const GeneralSize<std::size_t>& gridSize)
        : gridSize(gridSize),
          kernels(gridSize.area(), kernel)
    {
    }

    GeneralSize<std::size_t> size() const { return gridSize; }
    // Drops this grid's hold on its images (other copies keep theirs) and its
    // grid size; the index stays.
    void clear()
    {
        std::vector<RawImage<T>>().swap(kernels);
        gridSize = {};
    }
    RawImage<T>& kernelAt(std::size_t x, std::size_t y) { return kernels[x + y * gridSize.width]; }
    const RawImage<T>& kernelAt(std::size_t x, std::size_t y) const { return kernels[x + y * gridSize.width]; }
    RawImage<T>& kernelAt(const GeneralSize<std::size_t>& cell) { return kernelAt(cell.width, cell.height); }
    const RawImage<T>& kernelAt(const GeneralSize<std::size_t>& cell) const
    {
        return kernelAt(cell.width, cell.height);
    }
};

// The kernels of one image: one grid for all channels, or one per channel.
template <typename T>
using KernelList = std::deque<ImageGrid<T>>;
