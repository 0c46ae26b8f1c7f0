/*
 * Drives the image list through its public calls and compares both the stored entries and the
 * signals that come out. The fixture supplies three unchecked images in batch mode, and the hashes
 * returned on adding them serve as keys for the later lookups. Signal tests attach spies after the
 * setup, act once, then read the counts, clearing the spies between steps so that each count
 * belongs to one action. The other tests cover hash creation, lookups that find nothing, the
 * current image of single-image mode and copying of the whole list.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QVariant>

#include "core/ImageDataStorage.h"

namespace {

// Spies on every signal of one list.
struct Signals {
    // Counting starts here, so anything the list emitted before the spies were built is not seen.
    explicit Signals(ImageDataStorage& list)
        : updated(&list, &ImageDataStorage::imageUpdated),
          none(&list, &ImageDataStorage::noImagesChecked),
          checked(&list, &ImageDataStorage::imagesChecked),
          project(&list, &ImageDataStorage::needToUpdateProject)
    {
    }
    // A spy keeps adding up over its lifetime. Every spy of the struct has to be emptied here, or
    // a later step would also count the signals of an earlier one.
    void clear()
    {
        updated.clear();
        none.clear();
        checked.clear();
        project.clear();
    }
    QSignalSpy updated, none, checked, project;
};

class ImageList : public ::testing::Test {
protected:
    // Three images in batch mode, all unchecked.
    void SetUp() override
    {
        // Batch mode comes before the adding, because a list starts in single-image mode, where an
        // added image becomes the current one.
        list.setSingleMode(false);
        for (const char* path : {"/a/one.jpg", "/b/two.png", "/c/three.tif"}) hashes << list.addImage(path);
        // Setting the state explicitly gives a checked count of zero, which is where the signal
        // tests start counting.
        for (int i = 0; i < 3; ++i) list.setState(i, NotSelected);
    }
    ImageDataStorage list;
    QStringList hashes;
};

TEST_F(ImageList, StateOutsideTheListUpdatesAndCountsButLeavesTheProject)
{
    Signals spy(list);
    // Index -1 names no entry, yet imageUpdated is still sent and carries the -1. The checked
    // images are counted again as well, and with none checked the outcome is noImagesChecked.
    list.setState(-1, ToBeProcessed);
    ASSERT_EQ(spy.updated.count(), 1);
    EXPECT_EQ(spy.updated.at(0).at(0).toInt(), -1);
    // Nothing is checked in batch mode.
    EXPECT_EQ(spy.none.count(), 1);
    EXPECT_EQ(spy.checked.count(), 0);
    EXPECT_EQ(spy.project.count(), 0);

    // With one image checked, the same call outside the list now reports imagesChecked instead.
    // The spies are cleared in between because this valid call sends signals of its own.
    list.setState(0, ToBeProcessed);
    spy.clear();
    list.setState(-1, ToBeProcessed);
    EXPECT_EQ(spy.checked.count(), 1);
    EXPECT_EQ(spy.none.count(), 0);
    EXPECT_EQ(spy.project.count(), 0);
}

TEST_F(ImageList, CheckedCountSignals)
{
    Signals spy(list);
    // The checked count goes from 0 to 1, which is announced. The step from 1 to 2 below is
    // silent, since images were already checked.
    list.setState(0, ToBeProcessed);
    EXPECT_EQ(spy.checked.count(), 1);
    EXPECT_EQ(spy.project.count(), 1);

    spy.clear();
    list.setState(1, ToBeProcessed);
    EXPECT_EQ(spy.checked.count(), 0);
    EXPECT_EQ(spy.none.count(), 0);

    // This brings the count back from 2 to 1. Its signals are cleared, so that only the step from
    // 1 to 0 is measured, and that step must send noImagesChecked.
    list.setState(1, NotSelected);
    spy.clear();
    list.setState(0, NotSelected);
    EXPECT_EQ(spy.none.count(), 1);

    list.setState(0, ToBeProcessed);
    // In single-image mode, unchecking the last checked image sends neither of the two count
    // signals, although the same step in batch mode sends one.
    list.setSingleMode(true);
    spy.clear();
    list.setState(0, NotSelected);
    EXPECT_EQ(spy.none.count(), 0);
    EXPECT_EQ(spy.checked.count(), 0);
}

TEST_F(ImageList, StateByHashNeverTouchesTheProject)
{
    Signals spy(list);
    // The overload taking a hash finds index 2 and reports it, and the count from 0 to 1 is
    // announced. Unlike the overload taking an index, it does not ask for a project update.
    list.setState(hashes[2], ToBeProcessed);
    ASSERT_EQ(spy.updated.count(), 1);
    EXPECT_EQ(spy.updated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(spy.checked.count(), 1);
    EXPECT_EQ(spy.project.count(), 0);

    spy.clear();
    // An unknown hash sends no imageUpdated, whereas index -1 does. The count is still announced,
    // and it finds the one image checked above.
    list.setState(QString("unknown"), ToBeProcessed);
    EXPECT_EQ(spy.updated.count(), 0);
    EXPECT_EQ(spy.checked.count(), 1);
}

// The key cannot be derived from the path alone: adding one path twice gives two entries with
// different keys of 32 lower-case hex digits. Code that looks images up must therefore keep the
// returned hash and not compute it from the path.
TEST(ImageListHashes, SamePathTwiceGivesTwoKeys)
{
    ImageDataStorage list;
    const QString first = list.addImage("/photos/beach.jpg");
    const QString second = list.addImage("/photos/beach.jpg");
    const QRegularExpression md5("^[0-9a-f]{32}$");
    EXPECT_TRUE(md5.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(md5.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(list.count(), 2);
    // A given hash is taken as it is; single-image mode makes it current.
    EXPECT_EQ(list.addImage("/photos/x.jpg", "given"), "given");
    EXPECT_EQ(list.currentHash(), "given");
}

TEST(ImageListHashes, AddAnnouncesTheAppend)
{
    ImageDataStorage list;
    QSignalSpy before(&list, &ImageDataStorage::itemAboutToBeAdded);
    QSignalSpy after(&list, &ImageDataStorage::itemAdded);
    // The start value -1 tells a slot that never ran from one that saw an empty list.
    int countWhenAnnounced = -1;
    // The spies only show that both signals were sent. Reading the count inside the slot shows the
    // order: it is still 0, so the announcement precedes the append.
    QObject::connect(&list, &ImageDataStorage::itemAboutToBeAdded, [&] { countWhenAnnounced = list.count(); });
    list.addImage("/p.jpg");
    EXPECT_EQ(before.count(), 1);
    EXPECT_EQ(after.count(), 1);
    EXPECT_EQ(countWhenAnnounced, 0);
}

TEST_F(ImageList, FileNamesCompareWithoutCase)
{
    EXPECT_TRUE(list.containsFileName("ONE.JPG"));
    EXPECT_TRUE(list.containsFileName("Two.Png"));
    EXPECT_FALSE(list.containsFileName("one.jpeg"));
    // The folder plays no part.
    EXPECT_FALSE(list.containsFileName("/a/one.jpg"));
}

TEST_F(ImageList, LookupsOfUnknownEntries)
{
    // The index equal to the count, here 3, is the first one past the end. It yields a default
    // entry with an empty hash, the invalid size -1 x -1 and the state ToBeProcessed.
    const ImageData outside = list.item(list.count());
    EXPECT_TRUE(outside.hash.isEmpty());
    EXPECT_EQ(outside.size, QSize(-1, -1));
    EXPECT_EQ(outside.state, ToBeProcessed);
    EXPECT_TRUE(list.item(-1).hash.isEmpty());

    EXPECT_EQ(list.indexOf("missing"), -1);
    // A lookup by unknown hash answers NotSelected, unlike the default entry above, so the two
    // ways of missing an image give different states.
    EXPECT_EQ(list.state("missing"), NotSelected);
    EXPECT_EQ(list.imageSize("missing"), QSize(-1, -1));
    EXPECT_TRUE(list.thumbnail("missing").isNull());
    EXPECT_FALSE(list.isHighQualityImage("missing"));
    EXPECT_EQ(list.indexOf(hashes[1]), 1);
    EXPECT_EQ(list.inputPath(hashes[1]), "/b/two.png");
    EXPECT_EQ(list.hashes(), hashes);
}

TEST_F(ImageList, SetImageOfAnUnknownHashDoesNothing)
{
    Signals spy(list);
    // The pixels are left unset because their content plays no part; it only matters that the
    // picture is not null.
    QImage picture(4, 4, QImage::Format_RGB888);
    list.setImage("missing", picture, QSize(10, 10), "text", true);
    EXPECT_EQ(spy.updated.count(), 0);
    for (int i = 0; i < list.count(); ++i) EXPECT_TRUE(list.item(i).thumbnail.isNull());

    // The stored size is the one passed in, 10x20, and not the 4x4 of the picture, so a small
    // picture can stand for a larger image.
    list.setImage(hashes[1], picture, QSize(10, 20), "text", true);
    ASSERT_EQ(spy.updated.count(), 1);
    EXPECT_EQ(spy.updated.at(0).at(0).toInt(), 1);
    const ImageData entry = list.item(1);
    EXPECT_TRUE(entry.loaded);
    EXPECT_TRUE(entry.highQualityImage);
    EXPECT_EQ(entry.size, QSize(10, 20));
    EXPECT_EQ(entry.description, "text");
}

TEST_F(ImageList, CheckAllProcessedTurnsOnlyProcessedIntoChecked)
{
    const ImageState before[] = {NotSelected, Processed, LoadingFailed};
    for (int i = 0; i < 3; ++i) list.setState(i, before[i]);
    list.addImage("/d/four.jpg");
    list.addImage("/d/five.jpg");
    list.setState(3, ProcessingFailed);
    list.setState(4, Processed);
    // The spies are attached after the states are prepared, so the two updates counted below come
    // from checkAllProcessed alone.
    Signals spy(list);
    list.checkAllProcessed();
    const ImageState after[] = {NotSelected, ToBeProcessed, LoadingFailed, ProcessingFailed, ToBeProcessed};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.item(i).state, after[i]) << i;
    // Only entries 1 and 4 were Processed, so just those two are reported, in ascending order. The
    // failed states and the unselected entry stay as they are.
    ASSERT_EQ(spy.updated.count(), 2);
    EXPECT_EQ(spy.updated.at(0).at(0).toInt(), 1);
    EXPECT_EQ(spy.updated.at(1).at(0).toInt(), 4);
    // Counts cannot be negative, so a sum of zero means that none of the three signals was sent.
    EXPECT_EQ(spy.checked.count() + spy.none.count() + spy.project.count(), 0);
}

TEST_F(ImageList, LeavingSingleModeForgetsTheCurrentImage)
{
    list.setSingleMode(true);
    list.setSingleImage(2);
    EXPECT_EQ(list.currentHash(), hashes[2]);
    list.setSingleMode(false);
    EXPECT_TRUE(list.currentHash().isEmpty());
    // Returning to single-image mode does not bring back image 2; a new current image has to be
    // chosen.
    list.setSingleMode(true);
    EXPECT_TRUE(list.currentHash().isEmpty());
    // An index outside the list is ignored.
    list.setSingleImage(7);
    EXPECT_TRUE(list.currentHash().isEmpty());
}

TEST_F(ImageList, CopyTakesEveryMemberAndNoParent)
{
    QObject parent;
    ImageDataStorage original(&parent);
    // The list is new and so in single-image mode, which makes the given hash the current one
    // without another call.
    original.addImage("/x/y.jpg", "h1");
    original.setCurrentImageSaved(false);
    original.setSingleIsLoaded();
    const ImageDataStorage copy(original);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.hashes(), QStringList{"h1"});
    EXPECT_EQ(copy.currentHash(), "h1");
    EXPECT_FALSE(copy.isCurrentImageSaved());
    EXPECT_TRUE(copy.isSingleLoaded());
    EXPECT_TRUE(copy.isSingleMode());
    // Through the meta-type system, as the project saver gets it.
    const QVariant value = QVariant::fromValue(original);
    // The value is copied into the variant and out again, so the list needs a copy constructor of
    // its own; QObject has none.
    EXPECT_EQ(value.value<ImageDataStorage>().hashes(), QStringList{"h1"});
}

}  // namespace
