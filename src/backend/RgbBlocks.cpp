/*
 * Copies rectangular pixel blocks between a wide picture and a compact buffer, one memcpy per row.
 * The overloads for 8, 16 and 32-bit samples only pick the sample type; two templates do the work,
 * and paste uses the same offsets as cut with the two sides exchanged. Widths and positions count
 * pixels, and picture rows must follow each other without padding.
 */
#include "backend/RgbBlocks.h"

#include <cstring>

namespace {

// Source and block must not overlap, since memcpy does not allow it. Block sizes must not be
// negative: the casts to unsigned would turn them into huge counts.
template <typename T>
void cut(const T* source, T* block, std::uint64_t sourceWidth, int blockWidth, int blockHeight, int x, int y)
{
    // Samples in one block row, and also the step between block rows; only the memcpy length is in
    // bytes.
    const std::uint64_t row = static_cast<std::uint64_t>(blockWidth) * 3;
    // For a picture 10 pixels wide and a 4 x 2 block at (2, 1), a row is 12 samples: row 0 comes
    // from sample (1 * 10 + 2) * 3 = 36, row 1 from 66 and lands at block + 12. The 64-bit r makes
    // the whole offset 64-bit, so large pictures do not overflow int.
    for (std::uint64_t r = 0; r < static_cast<std::uint64_t>(blockHeight); ++r)
        std::memcpy(block + r * row, source + ((y + r) * sourceWidth + static_cast<std::uint64_t>(x)) * 3,
                    row * sizeof(T));
}

template <typename T>
void paste(const T* block, T* destination, std::uint64_t destinationWidth, int blockWidth, int blockHeight, int x,
           int y)
{
    const std::uint64_t row = static_cast<std::uint64_t>(blockWidth) * 3;
    // Only the block's columns are written; destination samples left and right of it keep their
    // values.
    for (std::uint64_t r = 0; r < static_cast<std::uint64_t>(blockHeight); ++r)
        std::memcpy(destination + ((y + r) * destinationWidth + static_cast<std::uint64_t>(x)) * 3, block + r * row,
                    row * sizeof(T));
}

}  // namespace

void cutRgbBlock(const std::uint8_t* source, std::uint8_t* block, std::uint64_t sourceWidth, int blockWidth,
                 int blockHeight, int x, int y)
{
    cut(source, block, sourceWidth, blockWidth, blockHeight, x, y);
}
void cutRgbBlock(const std::uint16_t* source, std::uint16_t* block, std::uint64_t sourceWidth, int blockWidth,
                 int blockHeight, int x, int y)
{
    cut(source, block, sourceWidth, blockWidth, blockHeight, x, y);
}
void cutRgbBlock(const std::uint32_t* source, std::uint32_t* block, std::uint64_t sourceWidth, int blockWidth,
                 int blockHeight, int x, int y)
{
    cut(source, block, sourceWidth, blockWidth, blockHeight, x, y);
}

void pasteRgbBlock(const std::uint8_t* block, std::uint8_t* destination, std::uint64_t destinationWidth, int blockWidth,
                   int blockHeight, int x, int y)
{
    paste(block, destination, destinationWidth, blockWidth, blockHeight, x, y);
}
void pasteRgbBlock(const std::uint16_t* block, std::uint16_t* destination, std::uint64_t destinationWidth,
                   int blockWidth, int blockHeight, int x, int y)
{
    paste(block, destination, destinationWidth, blockWidth, blockHeight, x, y);
}
void pasteRgbBlock(const std::uint32_t* block, std::uint32_t* destination, std::uint64_t destinationWidth,
                   int blockWidth, int blockHeight, int x, int y)
{
    paste(block, destination, destinationWidth, blockWidth, blockHeight, x, y);
}
