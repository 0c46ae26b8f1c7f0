#pragma once
// Runs one producer/consumer pair over every cell of a tile grid, either on
// worker threads or in order on the calling thread. Tile indices are
// GeneralSize points: width = column, height = row.

#include <cstddef>
#include <functional>

#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
class IParallelEngine {
public:
    using Size = GeneralSize<std::size_t>;
    using TileProducer = std::function<RawImage<T>(const Size& index)>;
    // Cuts the current tile (zero where it reaches past the image) out of an image.
    using TileCutter = std::function<RawImage<T>(const RawImage<T>& image)>;
    using CuttingTileProducer = std::function<RawImage<T>(const Size& index, TileCutter cutter)>;
    using TileConsumer = std::function<void(const RawImage<T>& tile, const Size& index)>;

    // Producers run concurrently and unlocked; consumers one at a time.
    virtual void runTilesParallel(CuttingTileProducer producer, TileConsumer consumer, const Size& grid,
                                  const Size& tileSize, const Size& step) = 0;
    virtual void runTiles(TileProducer producer, TileConsumer consumer, const Size& grid) = 0;
    virtual void runTilesExtracting(CuttingTileProducer producer, TileConsumer consumer, const Size& grid,
                                    const Size& tileSize, const Size& step) = 0;
    // Copies the tile region into the top-left of tileBuffer and returns a view of it.
    virtual RawImage<T> extractTile(const RawImage<T>& image, RawImage<T>& tileBuffer, const Size& index,
                                    const Size& tileSize, const Size& step) = 0;
    // Threads the calling thread may use for its own work (transforms and
    // element passes of work with fewer windows than workers): all workers
    // on the caller's thread, a tile worker its share of them. At least 1.
    virtual unsigned freeWorkers() const { return 1; }
};
