#pragma once
// Block copies of interleaved three-sample pixels (rows of width x 3 samples).
// No bounds checks: the caller makes sure the block lies inside the picture.

#include <cstdint>

// Copies the blockWidth x blockHeight pixels whose top-left pixel is (x, y)
// of source into the compact block.
void cutRgbBlock(const std::uint8_t* source, std::uint8_t* block, std::uint64_t sourceWidth, int blockWidth,
                 int blockHeight, int x, int y);
void cutRgbBlock(const std::uint16_t* source, std::uint16_t* block, std::uint64_t sourceWidth, int blockWidth,
                 int blockHeight, int x, int y);
void cutRgbBlock(const std::uint32_t* source, std::uint32_t* block, std::uint64_t sourceWidth, int blockWidth,
                 int blockHeight, int x, int y);

// Writes the compact block into destination with its top-left pixel at (x, y).
void pasteRgbBlock(const std::uint8_t* block, std::uint8_t* destination, std::uint64_t destinationWidth, int blockWidth,
                   int blockHeight, int x, int y);
void pasteRgbBlock(const std::uint16_t* block, std::uint16_t* destination, std::uint64_t destinationWidth,
                   int blockWidth, int blockHeight, int x, int y);
void pasteRgbBlock(const std::uint32_t* block, std::uint32_t* destination, std::uint64_t destinationWidth,
                   int blockWidth, int blockHeight, int x, int y);
