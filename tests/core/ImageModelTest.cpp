/*
 * Exercises the model behind the image view: its scale, selection, original and processed
 * pictures, preview and progress. The model shares one ImageDataStorage with the fixture, so a
 * state set in the storage decides what the model returns, and a picture set in the model shows up
 * as a thumbnail in the storage. The storage is in single-image mode, so the one image added is
 * the current one that the model works on.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "core/ImageModel.h"

namespace {

// A new QImage has undefined pixels, so it is filled. The colour lets two pictures of equal size
// still compare as different.
QImage picture(int width, int height, QRgb colour = qRgb(10, 200, 30))
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// One current image in single-image mode.
class ViewModel : public ::testing::Test {
protected:
    ViewModel() : storage(std::make_shared<ImageDataStorage>()), model(storage)
    {
        hash = storage->addImage("/p/one.jpg");
    }
    // The storage has to stay declared before the model: members are built in declaration order,
    // and the model is constructed from it.
    std::shared_ptr<ImageDataStorage> storage;
    ImageModel model;
    QString hash;
};

TEST_F(ViewModel, ScaleByArea)
{
    // The area decides, not a single side. 1728 x 1152 is 1990656 pixels and keeps scale 1.0, in
    // either orientation. One pixel more, 1990657 x 1, already gives 0.5, and so does 1729 x 1152
    // with 1991808.
    const struct {
        int width, height;
        double scale;
    } cases[] = {{1728, 1152, 1.0}, {1729, 1152, 0.5}, {1152, 1728, 1.0}, {1, 1, 1.0}, {1990657, 1, 0.5}};
    for (const auto& c : cases) {
        // The signal has an overload without arguments too, so the one carrying the scale is
        // picked explicitly. A new spy in each round keeps the count at one per picture.
        QSignalSpy info(&model, qOverload<double>(&ImageModel::imageInfoChanged));
        // A 1-pixel-high strip keeps the big area cheap.
        model.setOriginalImage(QImage(c.width, c.height, QImage::Format_Mono));
        EXPECT_DOUBLE_EQ(model.scale(), c.scale) << c.width << "x" << c.height;
        ASSERT_EQ(info.count(), 1);
        EXPECT_DOUBLE_EQ(info.at(0).at(0).toDouble(), c.scale);
    }
}

TEST_F(ViewModel, SelectionIsClampedIntoThePicture)
{
    model.setOriginalImage(picture(1000, 800));
    // Both corners are inclusive, so the picture spans 0 to 999 and 0 to 799. A rectangle that
    // fits is moved and keeps its size: a right edge of 1049 is 50 too far, so 950 becomes 900.
    // One larger than the picture, such as -5 to 1999, is cut down to the whole picture.
    const struct {
        QRect given, expected;
    } cases[] = {
        {QRect(QPoint(-10, 5), QPoint(89, 54)), QRect(QPoint(0, 5), QPoint(99, 54))},
        {QRect(QPoint(950, 0), QPoint(1049, 99)), QRect(QPoint(900, 0), QPoint(999, 99))},
        {QRect(QPoint(-5, -5), QPoint(1999, 1999)), QRect(QPoint(0, 0), QPoint(999, 799))},
        {QRect(QPoint(0, 790), QPoint(9, 809)), QRect(QPoint(0, 780), QPoint(9, 799))},
        {QRect(QPoint(10, 10), QPoint(19, 19)), QRect(QPoint(10, 10), QPoint(19, 19))},
    };
    for (const auto& c : cases) {
        QSignalSpy changed(&model, &ImageModel::selectionRectangleChanged);
        model.setSelectionRectangle(c.given);
        EXPECT_EQ(model.selectionRectangle(), c.expected) << c.given.left() << "," << c.given.top();
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(ViewModel, OriginalStandsInOnlyWhileUnprocessed)
{
    const QImage original = picture(40, 30);
    model.setOriginalImage(original);
    // In these three states an image without a stored result gives a null picture, so an
    // unprocessed original is never shown as a result.
    for (ImageState state : {Processed, LoadingFailed, ProcessingFailed}) {
        storage->setState(hash, state);
        EXPECT_TRUE(model.processedImage().isNull()) << state;
    }
    for (ImageState state : {NotSelected, ToBeProcessed}) {
        model.clearProcessedImage();
        storage->setState(hash, state);
        QSignalSpy result(&model, &ImageModel::resultImageSet);
        EXPECT_EQ(model.processedImage(), original) << state;
        EXPECT_EQ(result.count(), 1);
    }
    // Once stored, a later state change keeps the result.
    storage->setState(hash, Processed);
    EXPECT_EQ(model.processedImage(), original);

    const QImage result = picture(40, 30, qRgb(1, 2, 3));
    model.setProcessedImage(result);
    EXPECT_EQ(model.processedImage(), result);
}

TEST_F(ViewModel, NoOriginalMeansNoStandIn)
{
    // With no original set, the null picture must not be announced as a result.
    QSignalSpy result(&model, &ImageModel::resultImageSet);
    EXPECT_TRUE(model.processedImage().isNull());
    EXPECT_EQ(result.count(), 0);
}

TEST_F(ViewModel, HighQualityThumbnailIsMadeOnce)
{
    model.setOriginalImage(picture(800, 400));
    EXPECT_TRUE(storage->isHighQualityImage(hash));
    EXPECT_EQ(storage->thumbnail(hash).size(), QSize(200, 100));
    // A square picture would give a square thumbnail, so the unchanged 200x100 shows that the
    // first one was kept. The selection does follow the new picture.
    model.setOriginalImage(picture(300, 300, qRgb(0, 0, 255)));
    EXPECT_EQ(storage->thumbnail(hash).size(), QSize(200, 100));
    EXPECT_EQ(model.selectionRectangle(), QRect(0, 0, 300, 300));
}

TEST_F(ViewModel, ScaleChangesEndWithoutPreview)
{
    model.setOriginalImage(picture(50, 40));
    // All three slots append to one list. They run directly within the emitting call, so the list
    // holds the signals in the order in which they were sent.
    std::vector<std::string> order;
    QObject::connect(&model, qOverload<>(&ImageModel::imageInfoChanged), [&] { order.push_back("reset"); });
    QObject::connect(&model, qOverload<double>(&ImageModel::imageInfoChanged),
                     [&](double s) { order.push_back("scale " + std::to_string(s)); });
    QObject::connect(&model, &ImageModel::previewChanged,
                     [&](bool p) { order.push_back(p ? "preview" : "no preview"); });
    // setScale sends the scale and then "no preview", clearScale sends the reset and then "no
    // preview", and setPreview adds the last entry. A view that listens therefore gets the new
    // scale before it leaves the preview.
    model.setScale(2.0);
    model.clearScale();
    model.setPreview(true);
    EXPECT_EQ(order, (std::vector<std::string>{"scale 2.000000", "no preview", "reset", "no preview", "preview"}));
    EXPECT_EQ(model.scale(), 0);

    QSignalSpy cleared(&model, &ImageModel::imageCleared);
    // A scale other than 0 is set first, so the 0 below can only come from clearing the original.
    model.setScale(1.0);
    model.clearOriginalImage();
    EXPECT_TRUE(model.originalImage().isNull());
    EXPECT_EQ(model.scale(), 0);
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(ViewModel, Progress)
{
    // The value -1 means that nothing is running; the active flag follows it, and a reset returns
    // to it.
    EXPECT_EQ(model.progressValue(), -1);
    EXPECT_FALSE(model.isProgressActive());
    model.setProgressValue(5);
    EXPECT_EQ(model.progressValue(), 5);
    EXPECT_TRUE(model.isProgressActive());
    model.resetProgress();
    EXPECT_EQ(model.progressValue(), -1);
    EXPECT_FALSE(model.isProgressActive());
}

}  // namespace
