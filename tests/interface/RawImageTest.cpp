/*
 * Checks the image class against an emulated device: geometry, refusal of oversized images,
 * sharing of pixels between copies, and the moments when pixels move between host and device. GPU
 * mode is a static switch per element type, so a test turns it on for itself and the fixture turns
 * it off afterwards. The usual sequence is to build an image, call data() or deviceData(), and
 * compare the fake runtime's counters and the image's device-current flag with the transfers
 * expected. Failures are injected through the fake's fail fields, set before the call that should
 * report them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "interface/RawImage.h"
#include "support/FakeCudaRuntime.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Runs each test on the emulated device, with the GPU mode flags restored.
class RawImageTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this member is constructed anew each time
    // and destroyed only after TearDown has run.
    FakeCudaRuntime device;

    void TearDown() override
    {
        // The switches are static: left on, they would put later tests in the same process into
        // GPU mode. A test that switches another element type needs a line here too.
        RawImage<float>::setUseGpu(0);
        RawImage<double>::setUseGpu(0);
        RawImage<Complex<float>>::setUseGpu(0);
        MemoryPool<float>::purge();
    }
};

TEST_F(RawImageTest, DefaultImageIsEmptyWithNoAddress)
{
    RawImage<float> image;
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(image.width(), 0u);
    EXPECT_EQ(image.byteSize(), 0u);
    EXPECT_EQ(image.data(), nullptr);
}

TEST_F(RawImageTest, GeometryFollowsElementTypeAndChannels)
{
    RawImage<double> rgb(Size(5, 4), std::uint64_t(3), true);
    EXPECT_EQ(rgb.elementsPerPixel(), 3u);
    // 5 * 4 pixels * 3 channels = 60 elements, and at 8 bytes per double 480 bytes.
    EXPECT_EQ(rgb.elementCount(), 60u);
    EXPECT_EQ(rgb.byteSize(), 480u);
    // pixel() takes column, then row. The offset counts elements, not pixels: (1 * 5 + 2) * 3 =
    // 21.
    EXPECT_EQ(rgb.pixel(Size(2, 1)) - rgb.data(), (1 * 5 + 2) * 3);
    RawImage<Complex<float>> spectrum(Size(3, 2));
    EXPECT_EQ(spectrum.byteSize(), 48u);
}

// 2^32 x 2^32 once wrapped to a count of 0 and a one-element block.
TEST_F(RawImageTest, SizeOverflowIsRefusedBeforeAnyBlockIsTaken)
{
    // The element count can pass while the bytes do not: 2^32 * 2^30 = 2^62 floats fit in 64 bits,
    // but at 4 bytes each they need 2^64.
    const std::size_t big = std::size_t(1) << 32;
    EXPECT_STATUS(RawImage<float>(Size(big, big)), "Size overflow", "Size is too large", 0);
    EXPECT_STATUS(RawImage<double>(Size(big, big), 1.0), "Size overflow", "Size is too large", 0);
    // The count fits; the byte size does not.
    EXPECT_STATUS(RawImage<float>(Size(big, big / 4), std::uint64_t(1), false), "Size overflow", "Size is too large",
                  0);
    // Here the pixel count of 2^33 fits and the channels push it over: 2^33 * 2^32 = 2^65.
    EXPECT_STATUS(RawImage<double>(Size(big, 2), std::uint64_t(big), false), "Size overflow", "Size is too large", 0);
    EXPECT_EQ(MemoryPool<float>::usedCount(), 0u);
}

TEST_F(RawImageTest, ZeroWidthImageHoldsABlockAndIsNotEmpty)
{
    RawImage<float> image(Size(0, 4));
    // isEmpty() asks whether a block is held, not whether there are pixels, so 0 x 4 is not empty
    // until clear().
    EXPECT_FALSE(image.isEmpty());
    image.clear();
    EXPECT_TRUE(image.isEmpty());
}

TEST_F(RawImageTest, FillConstructorZeroNegativeZeroAndNaN)
{
    RawImage<float> zero(Size(3, 3), -0.0f);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(zero.data()[i], 0.0f);
        // -0.0f == 0.0f holds, so the comparison above accepts either sign; only signbit shows
        // that positive zeros were stored.
        EXPECT_FALSE(std::signbit(zero.data()[i]));
    }
    RawImage<double> nan(Size(2, 2), std::nan(""));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isnan(nan.data()[i]));
    RawImage<double> seven(Size(2, 3), 7.0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seven.data()[i], 7.0);
}

TEST_F(RawImageTest, ReshapeKeepsPixelsWhenCountsAgree)
{
    RawImage<float> image(Size(4, 6), 1.0f);
    RawImage<float> wide(image, Size(8, 3));
    EXPECT_EQ(wide.size(), Size(8, 3));
    EXPECT_EQ(wide.data(), image.data());
    // 5 * 5 = 25 does not match the 24 pixels held, so the new image keeps the source's 4 x 6
    // shape and no error is raised.
    RawImage<float> refused(image, Size(5, 5));
    EXPECT_EQ(refused.size(), Size(4, 6));
}

TEST_F(RawImageTest, CopiesShareThePixels)
{
    RawImage<float> a(Size(2, 2), 1.0f);
    RawImage<float> b = a;
    b.data()[3] = 5.0f;
    EXPECT_EQ(a.data()[3], 5.0f);
    RawImage<float> c;
    c = a;
    EXPECT_EQ(c.data(), a.data());
}

TEST_F(RawImageTest, GpuModeImageCopiesDownOnceOnFirstHostAccess)
{
    RawImage<float>::setUseGpu(1);
    RawImage<float> image(Size(4, 4), 2.0f);
    EXPECT_TRUE(image.isDeviceCurrent());
    // The fill ran on the device, so neither a host block nor a copy exists until data() asks for
    // one.
    EXPECT_FALSE(image.hasHostBlock());
    EXPECT_EQ(device.copies(), 0);
    EXPECT_EQ(image.data()[5], 2.0f);
    EXPECT_EQ(device.deviceToHost, 1);
    EXPECT_FALSE(image.isDeviceCurrent());
    image.data();
    EXPECT_EQ(device.copies(), 1);
}

TEST_F(RawImageTest, DeviceOnlyImageOutsideGpuMode)
{
    const int mallocs = device.mallocs;
    RawImage<float> image = RawImage<float>::onDevice(Size(3, 2));
    EXPECT_EQ(device.mallocs, mallocs + 1);
    EXPECT_TRUE(image.isDeviceCurrent());
    EXPECT_TRUE(image.hasDeviceBlock());
    EXPECT_FALSE(image.hasHostBlock());
    EXPECT_EQ(image.elementsPerPixel(), 1u);
    EXPECT_EQ(image.byteSize(), 6 * sizeof(float));
    // Nothing goes up before device work; the first host read comes down.
    image.deviceData();
    EXPECT_EQ(device.copies(), 0);
    image.data();
    EXPECT_EQ(device.deviceToHost, 1);
}

TEST_F(RawImageTest, FlagBelongsToTheImageValueNotTheBlocks)
{
    RawImage<float> a(Size(3, 3), 1.0f);
    a.deviceData();
    EXPECT_EQ(device.hostToDevice, 1);
    // The copy takes over the flag's value along with the shared blocks. From then on each image
    // tracks its own side, which is why a.data() copies down again after b.data() already did.
    RawImage<float> b = a;
    EXPECT_TRUE(b.isDeviceCurrent());
    b.data();
    EXPECT_EQ(device.deviceToHost, 1);
    EXPECT_FALSE(b.isDeviceCurrent());
    EXPECT_TRUE(a.isDeviceCurrent());
    a.data();
    EXPECT_EQ(device.deviceToHost, 2);
    // Same side again: nothing moves.
    a.data();
    b.pixel(Size(1, 1));
    EXPECT_EQ(device.copies(), 3);
}

TEST_F(RawImageTest, DataConstructorIsHostCurrentEvenInGpuMode)
{
    RawImage<double>::setUseGpu(1);
    const double values[] = {1, 2, 3, 4};
    RawImage<double> image(values, Size(2, 2));
    EXPECT_FALSE(image.isDeviceCurrent());
    EXPECT_FALSE(image.hasDeviceBlock());
    double* onDevice = image.deviceData();
    EXPECT_EQ(device.mallocs, 1);
    EXPECT_EQ(device.hostToDevice, 1);
    EXPECT_EQ(onDevice[3], 4.0);
}

TEST_F(RawImageTest, GpuZeroFillAndChannelsConstructor)
{
    RawImage<float>::setUseGpu(1);
    RawImage<float> zeroed(Size(2, 2), std::uint64_t(2), true);
    EXPECT_TRUE(zeroed.isDeviceCurrent());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(zeroed.data()[i], 0.0f);
    // The std::uint64_t type selects the channel count; a float in this place would be a fill
    // value.
    RawImage<float> plain(Size(2, 2), std::uint64_t(3));
    EXPECT_TRUE(plain.isDeviceCurrent());
    EXPECT_EQ(plain.elementCount(), 12u);
}

TEST_F(RawImageTest, FailedDeviceCopyLeavesFlagAndBlockForARetry)
{
    RawImage<float> image(Size(2, 2), 1.0f);
    device.failCopy = 700;
    EXPECT_STATUS(image.deviceData(), "CUDA error", "fake CUDA status 700", 700);
    EXPECT_TRUE(image.hasDeviceBlock());
    EXPECT_FALSE(image.isDeviceCurrent());
    // The injected failure hits one copy only, so the retry succeeds without a reset. It reuses
    // the block from the first attempt, hence a single malloc.
    image.deviceData();
    EXPECT_EQ(device.hostToDevice, 1);
    EXPECT_EQ(device.mallocs, 1);
}

TEST_F(RawImageTest, FailedFillReleasesTheDeviceBlock)
{
    RawImage<float>::setUseGpu(1);
    device.failFill = 9;
    EXPECT_STATUS((RawImage<float>(Size(4, 4), 3.0f)), "CUDA error", "fake CUDA status 9", 9);
    EXPECT_EQ(device.liveBlocks(), 0u);
    // A zero fill goes through memset and any other value here through the fill call, so each path
    // needs its own injected failure.
    device.failMemset = 4;
    EXPECT_STATUS((RawImage<float>(Size(4, 4), 0.0f)), "CUDA error", "fake CUDA status 4", 4);
    EXPECT_EQ(device.liveBlocks(), 0u);
}

TEST_F(RawImageTest, DeviceBlocksAreFreedWithTheirLastImage)
{
    RawImage<float>::setUseGpu(1);
    {
        RawImage<float> a(Size(8, 8));
        RawImage<float> b = a;
        EXPECT_EQ(device.liveBlocks(), 1u);
    }
    EXPECT_EQ(device.liveBlocks(), 0u);
    EXPECT_EQ(device.frees, 1);
}

TEST_F(RawImageTest, ByteMaskFromCallerData)
{
    const unsigned char mask[] = {1, 0, 1, 0, 1, 0};
    RawImage<unsigned char> image(mask, Size(3, 1), 2);
    EXPECT_EQ(image.elementsPerPixel(), 2u);
    EXPECT_EQ(std::memcmp(image.pixel(Size(0, 0)), mask, 6), 0);
}

}  // namespace
