#pragma once
// The tile cut shared by the CPU and GPU parallel engines: it copies through
// the engine set's current patch engine, so it serves host and device images.

#include <cstddef>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

// Copies the tile at index * step (at most tileSize, clipped at the image's
// right and bottom edges) into the top-left of tileBuffer and returns a view
// of the buffer. The buffer keeps its contents outside the copied region; an
// origin on or beyond the image's edge copies nothing.
template <typename T>
RawImage<T> extractTile(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image, RawImage<T>& tileBuffer,
                        const GeneralSize<std::size_t>& index, const GeneralSize<std::size_t>& tileSize,
                        const GeneralSize<std::size_t>& step);
