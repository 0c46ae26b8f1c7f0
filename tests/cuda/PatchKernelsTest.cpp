// The patch and copy kernels on the emulated device, through the
// PatchEngine launcher, against windows cut and added by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cuda/KernelLaunchers.h"
#include "cuda/KernelTestSupport.h"
#include "support/FakeCudaRuntime.h"

namespace {

template <typename T>
class PatchKernels : public ::testing::Test {
protected:
    FakeCudaRuntime runtime;
    PatchEngineLauncher patch;

    // The (col, row) table of a cols x rows window grid, as the device fills it.
    static std::vector<std::uint64_t> windows(std::uint64_t cols, std::uint64_t rows)
    {
        Guarded<std::uint64_t> table(2 * cols * rows, 0);
        launchInitializeIndexesKernel(table.data(), cols, rows);
        return table.values();
    }
    // Image element (x, y) holds 100 y + x + 1: never 0, so zeros show clipping.
    static std::vector<T> ramp(std::size_t w, std::size_t h)
    {
        std::vector<T> img(w * h);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) img[y * w + x] = T(100 * y + x + 1);
        return img;
    }
};
TYPED_TEST_SUITE(PatchKernels, KernelTypes);

// Each weight image w is filled with w + 1, so a cut of an image of ones
// shows which weight image each window took; adding patches of ones back
// shows the same in the image.
TYPED_TEST(PatchKernels, EachWindowUsesItsWeightImage)
{
    using T = TypeParam;
    struct Grid {
        std::uint64_t cols, rows;
        std::vector<int> weightOfWindow;  // in window order row * cols + col
    };
    const std::vector<Grid> grids = {
        {2, 2, {0, 1, 2, 3}},
        {4, 4, {0, 1, 1, 2, 3, 4, 4, 5, 3, 4, 4, 5, 6, 7, 7, 8}},
    };
    const std::uint64_t win = 3;
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.cols) + " x " + std::to_string(g.rows));
        const std::uint64_t count = g.cols * g.rows, imgW = g.cols * win, imgH = g.rows * win;
        const std::vector<std::uint64_t> table = this->windows(g.cols, g.rows);
        std::vector<T> weights(9 * win * win);
        for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = T(i / (win * win) + 1);
        Guarded<T> ones(imgW * imgH, T(1)), out(count * win * win, T(-1));
        this->patch.launchCutImagePatchesAndMultiplyKernel(ones.data(), imgW, imgH, win, win, table.data(), g.cols,
                                                           g.rows, win, win, static_cast<std::uint32_t>(count),
                                                           weights.data(), out.data());
        for (std::uint64_t z = 0; z < count; ++z)
            for (std::uint64_t i = 0; i < win * win; ++i)
                ASSERT_EQ(out[z * win * win + i], T(g.weightOfWindow[z] + 1)) << "window " << z;
        EXPECT_TRUE(out.guardsIntact());

        Guarded<T> patches(count * win * win, T(1)), img(imgW * imgH, T(0));
        this->patch.launchMultiplyAddPatchesToImageKernel(patches.data(), win, win, weights.data(), win, win,
                                                          table.data(), g.cols, g.rows, win, win,
                                                          static_cast<std::uint32_t>(count), imgW, imgH, img.data());
        for (std::uint64_t y = 0; y < imgH; ++y)
            for (std::uint64_t x = 0; x < imgW; ++x)
                ASSERT_EQ(img[y * imgW + x], T(g.weightOfWindow[(y / win) * g.cols + x / win] + 1)) << x << "," << y;
        EXPECT_TRUE(img.guardsIntact());
    }
}

// A 5 x 4 image in 3 x 3 windows at step 3: the right windows hold two image
// columns and a zero column, the bottom ones one image row and zeros; both
// cut kernels agree, and adding back writes only the part inside the image.
TYPED_TEST(PatchKernels, WindowsPastTheEdgeAreClipped)
{
    using T = TypeParam;
    const std::uint64_t imgW = 5, imgH = 4, win = 3, cols = 2, rows = 2, count = 4;
    const std::vector<T> img = this->ramp(imgW, imgH);
    const std::vector<std::uint64_t> table = this->windows(cols, rows);
    std::vector<T> want(count * win * win, T(0));
    for (std::uint64_t z = 0; z < count; ++z)
        for (std::uint64_t y = 0; y < win; ++y)
            for (std::uint64_t x = 0; x < win; ++x) {
                const std::uint64_t X = table[2 * z] * win + x, Y = table[2 * z + 1] * win + y;
                if (X < imgW && Y < imgH) want[(z * win + y) * win + x] = img[Y * imgW + X];
            }
    const std::vector<T> unit(4 * win * win, T(1));
    Guarded<T> multiplied(count * win * win, T(-1)), padded(count * win * win, T(-1));
    this->patch.launchCutImagePatchesAndMultiplyKernel(img.data(), imgW, imgH, win, win, table.data(), cols, rows, win,
                                                       win, count, unit.data(), multiplied.data());
    this->patch.launchCutImagePatchesAndPadKernel(img.data(), imgW, imgH, table.data(), win, win, count, win, win, win,
                                                  win, padded.data());
    EXPECT_EQ(multiplied.values(), want);
    EXPECT_EQ(padded.values(), want);
    EXPECT_TRUE(multiplied.guardsIntact() && padded.guardsIntact());

    // Adding the cut patches back rebuilds the image: nothing lands outside.
    Guarded<T> rebuilt(imgW * imgH, T(0)), weighted(imgW * imgH, T(0));
    this->patch.launchAddPatchesToImageKernel(padded.data(), win, win, 0, 0, table.data(), win, win, count, imgW, imgH,
                                              rebuilt.data());
    this->patch.launchMultiplyAddPatchesToImageKernel(multiplied.data(), win, win, unit.data(), win, win, table.data(),
                                                      cols, rows, win, win, count, imgW, imgH, weighted.data());
    EXPECT_EQ(rebuilt.values(), img);
    EXPECT_EQ(weighted.values(), img);
    EXPECT_TRUE(rebuilt.guardsIntact() && weighted.guardsIntact());
}

TYPED_TEST(PatchKernels, AddedPatchesAreShiftedClippedAndAccumulated)
{
    using T = TypeParam;
    const std::vector<T> patch = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
    struct Row {
        std::string name;
        std::vector<std::uint64_t> table;
        std::uint64_t step, offX, offY, imgW;
        std::vector<T> want;  // 3 rows of imgW
    };
    const std::vector<Row> rows = {
        // offX 1 above col * step 0: the patch's first column is dropped.
        {"offset left of the image", {0, 0}, 2, 1, 0, 4, {2, 3, 0, 0, 5, 6, 0, 0, 8, 9, 0, 0}},
        // Window (1, 0) at column 2 of a 4-wide image: its last column is outside.
        {"past the right edge", {1, 0}, 2, 0, 0, 4, {0, 0, 1, 2, 0, 0, 4, 5, 0, 0, 7, 8}},
        // Windows (0, 0) and (1, 0) at step 2 share column 2.
        {"overlapping", {0, 0, 1, 0}, 2, 0, 0, 5, {1, 2, 3 + 1, 2, 3, 4, 5, 6 + 4, 5, 6, 7, 8, 9 + 7, 8, 9}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint32_t count = static_cast<std::uint32_t>(row.table.size() / 2);
        std::vector<T> patches;
        for (std::uint32_t z = 0; z < count; ++z) patches.insert(patches.end(), patch.begin(), patch.end());
        Guarded<T> img(row.imgW * 3, T(0));
        this->patch.launchAddPatchesToImageKernel(patches.data(), 3, 3, row.offX, row.offY, row.table.data(), row.step,
                                                  row.step, count, row.imgW, 3, img.data());
        EXPECT_EQ(img.values(), row.want);
        EXPECT_TRUE(img.guardsIntact());
    }
}

// The cut into larger patches writes the window at the padding offset and
// leaves the rest of each patch as the caller's buffer had it. 20 x 20
// windows at (3, 3) of 32 x 32 patches, the batch exactly four patches long:
// zeros bounded by the patch size instead of the window ran past the last
// patch and the buffer's end.
TYPED_TEST(PatchKernels, PadCutStaysInsideTheWindowOfEachPatch)
{
    using T = TypeParam;
    const std::uint64_t imgW = 50, imgH = 45, win = 20, step = 20, side = 32, offset = 3, count = 4;
    const std::vector<T> img = this->ramp(imgW, imgH);
    // The bottom-right window (2, 2) leaves the image: 10 x 5 of it inside.
    const std::vector<std::uint64_t> table = {0, 0, 1, 0, 0, 1, 2, 2};
    const T padding = T(-5);
    const std::size_t elements = count * side * side;
    std::unique_ptr<T[]> batch(new T[elements]);  // no slack: a write past it is a heap overflow
    for (std::size_t i = 0; i < elements; ++i) batch[i] = padding;
    this->patch.launchCutImagePatchesAndPadKernel(img.data(), imgW, imgH, table.data(), step, step, count, win, win,
                                                  side, side, batch.get() + offset * side + offset);
    for (std::uint64_t z = 0; z < count; ++z)
        for (std::uint64_t y = 0; y < side; ++y)
            for (std::uint64_t x = 0; x < side; ++x) {
                T want = padding;
                if (x >= offset && x < offset + win && y >= offset && y < offset + win) {
                    const std::uint64_t X = table[2 * z] * step + x - offset, Y = table[2 * z + 1] * step + y - offset;
                    want = X < imgW && Y < imgH ? img[Y * imgW + X] : T(0);
                }
                ASSERT_EQ(batch[(z * side + y) * side + x], want) << "patch " << z << " at " << x << "," << y;
            }
}

TYPED_TEST(PatchKernels, BatchCopyPadsEachImageWithZeros)
{
    using T = TypeParam;
    const std::vector<T> src = {1, 2, 3, 4, 5, 6, 7, 8};  // two 2 x 2 images
    Guarded<T> same(8, T(-1)), larger(18, T(-1));
    this->patch.launchCopyKernel(src.data(), 2, 2, 2, 2, 2, same.data());
    EXPECT_EQ(same.values(), src);
    this->patch.launchCopyKernel(src.data(), 2, 2, 2, 3, 3, larger.data());
    EXPECT_EQ(larger.values(), (std::vector<T>{1, 2, 0, 3, 4, 0, 0, 0, 0, 5, 6, 0, 7, 8, 0, 0, 0, 0}));
    EXPECT_TRUE(same.guardsIntact() && larger.guardsIntact());
}

}  // namespace
