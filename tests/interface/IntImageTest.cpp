#include <gtest/gtest.h>

#include "interface/IntImage.h"

namespace {

using Size = GeneralSize<std::size_t>;

TEST(IntImage, GeometryAndPixelOffsets)
{
    IntImage<unsigned short> image(Size(100, 50), 3, 12, true);
    EXPECT_EQ(image.elementCount, 15000u);
    EXPECT_EQ(image.byteSize, 30000u);
    EXPECT_EQ(image.bitsPerSample, 12u);
    EXPECT_EQ(image.pixel(Size(4, 2)) - image.data(), 612);
    EXPECT_EQ(image.data()[14999], 0);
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
    EXPECT_FALSE(image.isEmpty());
    image.clear();
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(image.data(), nullptr);
    EXPECT_TRUE(IntImage<unsigned int>().isEmpty());
}

}  // namespace
