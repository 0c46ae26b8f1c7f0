/*
 * Checks how IntImage computes its sizes and offsets, refuses sizes that overflow, and shares or
 * copies its pixels.
 */
#include <gtest/gtest.h>

#include "interface/IntImage.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

TEST(IntImage, GeometryAndPixelOffsets)
{
    IntImage<unsigned short> image(Size(100, 50), 3, 12, true);
    // 100 * 50 * 3 = 15000 samples of two bytes each, so 30000 bytes.
    EXPECT_EQ(image.elementCount, 15000u);
    EXPECT_EQ(image.byteSize, 30000u);
    EXPECT_EQ(image.bitsPerSample, 12u);
    // Channels are interleaved: (2 * 100 + 4) * 3 = 612.
    EXPECT_EQ(image.pixel(Size(4, 2)) - image.data(), 612);
    EXPECT_EQ(image.data()[14999], 0);
}

// 2^32 x 2^32 once wrapped to a count of 0 and a one-element block.
TEST(IntImage, SizeOverflowIsRefused)
{
    const std::size_t big = std::size_t(1) << 32;
    EXPECT_STATUS((IntImage<unsigned char>(Size(big, big), 1, 8, false)), "Size overflow", "Size is too large", 0);
    // The count 2^32 * 2^29 * 3 still fits in 64 bits; only the four bytes per sample push it
    // over.
    EXPECT_STATUS((IntImage<unsigned int>(Size(big, big / 8), 3, 32, false)), "Size overflow", "Size is too large", 0);
    EXPECT_STATUS((IntImage<unsigned short>(Size(big, 1), big, 16, true)), "Size overflow", "Size is too large", 0);
}

TEST(IntImage, AssignmentSharesCopyingConstructorDoesNot)
{
    unsigned char source[4] = {1, 2, 3, 4};
    IntImage<unsigned char> copied(source, Size(2, 2), 1, 8);
    source[0] = 99;
    EXPECT_EQ(copied.data()[0], 1);
    IntImage<unsigned char> shared;
    shared = copied;
    shared.data()[1] = 42;
    EXPECT_EQ(copied.data()[1], 42);
}

TEST(IntImage, EmptinessNeedsNoBlock)
{
    IntImage<unsigned int> image(Size(0, 5), 1, 32, false);
    // A zero width does not make an image empty; clearing it or default construction does.
    EXPECT_FALSE(image.isEmpty());
    image.clear();
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(image.data(), nullptr);
    EXPECT_TRUE(IntImage<unsigned int>().isEmpty());
}

}  // namespace
