#pragma once
// Block and grid of a kernel launch, worked out once for the nvcc-built
// launchers and the tests' emulated device. Extents stay 64-bit here so that
// nothing wraps before the limits are checked.

#include <cstdint>

struct LaunchGeometry {
    std::uint64_t grid[3] = {0, 0, 0};
    unsigned block[3] = {1, 1, 1};

    // A zero extent launches nothing and is no error.
    bool empty() const { return grid[0] == 0 || grid[1] == 0 || grid[2] == 0; }
    // The runtime's limits: 1024 threads a block, grid x below 2^31, y and z
    // at most 65535. A launch outside them gets the invalid-configuration status.
    bool fits() const
    {
        return std::uint64_t{block[0]} * block[1] * block[2] <= 1024 && grid[0] <= 0x7fffffffu && grid[1] <= 65535 &&
               grid[2] <= 65535;
    }
};

constexpr unsigned linearBlock = 256;
constexpr unsigned planeBlock = 16;

inline std::uint64_t blocksFor(std::uint64_t extent, unsigned block)
{
    return extent == 0 ? 0 : (extent - 1) / block + 1;
}

// Element-wise work: one thread per element, 256 a block.
inline LaunchGeometry linearLaunch(std::uint64_t n)
{
    LaunchGeometry g;
    g.grid[0] = blocksFor(n, linearBlock);
    g.grid[1] = g.grid[2] = 1;
    g.block[0] = linearBlock;
    return g;
}

// A w x h area in 16 x 16 tiles; x runs along the width.
inline LaunchGeometry planeLaunch(std::uint64_t w, std::uint64_t h)
{
    LaunchGeometry g;
    g.grid[0] = blocksFor(w, planeBlock);
    g.grid[1] = blocksFor(h, planeBlock);
    g.grid[2] = 1;
    g.block[0] = g.block[1] = planeBlock;
    return g;
}

// count images of w x h, the image number in the grid's depth.
inline LaunchGeometry batchLaunch(std::uint64_t w, std::uint64_t h, std::uint64_t count)
{
    LaunchGeometry g = planeLaunch(w, h);
    g.grid[2] = count;
    return g;
}
