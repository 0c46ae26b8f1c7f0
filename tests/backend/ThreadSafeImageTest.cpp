#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <thread>
#include <vector>

#include "backend/ThreadSafeImage.h"

namespace {

// w x h RGB pixels whose samples count up from seed.
ProcessingImage unit(int width, int height, int seed, const QString& path = QString())
{
    IntImage<std::uint8_t> image(GeneralSize<std::size_t>(width, height), 3, 8, false);
    for (std::uint64_t i = 0; i < image.elementCount; ++i) image.data()[i] = static_cast<std::uint8_t>(seed + i);
    MetaInformation meta;
    meta.filePath = path;
    return ProcessingImage::fromImage8(image, meta);
}

TEST(ThreadSafeImage, AnnouncesThePreviewAndTheMetadataInOrder)
{
    ThreadSafeImage shared;
    std::vector<QImage> pictures;
    std::vector<QString> order;
    QObject::connect(&shared, &ThreadSafeImage::imageSet, [&](const QImage& p) {
        pictures.push_back(p);
        order.push_back("image");
    });
    QObject::connect(&shared, &ThreadSafeImage::metaDataSet,
                     [&](const MetaInformation& m) { order.push_back("meta " + m.filePath); });
    shared.setImage(unit(5, 3, 7, "/a.jpg"));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(order, (std::vector<QString>{"image", "meta /a.jpg"}));
    const QImage& p = pictures[0];
    EXPECT_EQ(p.format(), QImage::Format_RGB888);
    EXPECT_EQ(p.size(), QSize(5, 3));
    // Pixel (1, 2): samples 3 * (2 * 5 + 1) + seed onwards.
    EXPECT_EQ(p.pixel(1, 2), qRgb(40, 41, 42));
}

TEST(ThreadSafeImage, AnnouncedPictureOutlivesTheUnit)
{
    ThreadSafeImage shared;
    QImage received;
    QObject::connect(&shared, &ThreadSafeImage::imageSet, [&](const QImage& p) { received = p; });
    shared.setImage(unit(6, 4, 1));
    const QImage before = received.copy();
    int emitted = 0;
    QObject::connect(&shared, &ThreadSafeImage::imageSet, [&] { ++emitted; });
    shared.clearImage();
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(shared.image().width(), 0u);
    // The unit's samples are gone; the picture still reads its own copy (ASan
    // would catch a read of the freed block).
    EXPECT_EQ(received, before);
}

TEST(ThreadSafeImage, CopiesInAndOutAcrossThreads)
{
    ThreadSafeImage shared;
    EXPECT_EQ(shared.image().width(), 0u);
    std::atomic<bool> firstStored{false};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            shared.setImage(unit(4 + i % 3, 4, i));
            firstStored = true;
        }
    });
    // The reader starts once there is something to read, so every copy below is checked.
    while (!firstStored) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        const ProcessingImage copy = shared.image();
        ASSERT_NE(copy.width(), 0u) << i;
        // Width and samples of one copy come from the same store.
        const int seed = copy.data8()[0];
        EXPECT_EQ(copy.width(), 4u + seed % 3);
    }
    writer.join();
}

}  // namespace
