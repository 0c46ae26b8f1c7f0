/*
 * Checks that clearing an ImageGrid releases its cells and size but leaves its index and an
 * earlier copy intact.
 */
#include <gtest/gtest.h>

#include "interface/ImageGrid.h"

namespace {

using Size = GeneralSize<std::size_t>;

TEST(ImageGrid, ClearDropsImagesAndSizeButKeepsIndex)
{
    const RawImage<float> kernel(Size{3, 3}, 1.0f);
    ImageGrid<float> grid(kernel, Size{4, 2});
    grid.index = 5;
    ImageGrid<float> copy = grid;
    grid.clear();
    EXPECT_TRUE(grid.kernels.empty());
    // Zero capacity means the storage itself was released, which a plain vector clear does not
    // promise.
    EXPECT_EQ(grid.kernels.capacity(), 0u);
    EXPECT_EQ(grid.size(), (Size{0, 0}));
    EXPECT_EQ(grid.index, 5);
    // A copy keeps its own hold on the shared pixels.
    ASSERT_EQ(copy.kernels.size(), 8u);
    EXPECT_EQ(copy.kernels[7].data()[8], 1.0f);
    EXPECT_EQ(copy.size(), (Size{4, 2}));
}

}  // namespace
