/*
 * Checks picture turning, tag summaries, the version text, the Control key test and the memory
 * query against literal expected values. The pixels of a small picture carry running labels, so a
 * turn is judged by where each label ends up, and tag records are built from short name-value
 * lists. The memory test swaps in its own source through a process-wide setter and must hand back
 * null at the end.
 */
#include <gtest/gtest.h>

#include <QVariant>
#include <vector>

#include "core/MetaInformation.h"
#include "core/SystemUtilities.h"
#include "platform/MemoryStatus.h"

namespace {

// A 4 x 3 picture whose pixel (x, y) carries the label y * 4 + x + 1.
QImage labelled()
{
    // A new QImage has uninitialised pixels, so the loops write all twelve. The label sits in the
    // red channel: (2, 1) gets 1 * 4 + 2 + 1 = 7.
    QImage image(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) image.setPixel(x, y, qRgb(y * 4 + x + 1, 0, 0));
    return image;
}

std::vector<std::vector<int>> labels(const QImage& image)
{
    // Rows come first, as in the grids of the test, and both sizes are read from the image, so a
    // picture turned to 3 x 4 gives four rows of three labels.
    std::vector<std::vector<int>> rows(image.height(), std::vector<int>(image.width()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) rows[y][x] = qRed(image.pixel(x, y));
    return rows;
}

TEST(ExifOrientation, TurnsTheLabelledPictureUpright)
{
    using Grid = std::vector<std::vector<int>>;
    const Grid original{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    // 0, 1 and 9 must leave the picture alone. 5 to 8 swap its sides: 6 is a quarter turn
    // clockwise, so the left column 1, 5, 9, read from the bottom, becomes the top row 9, 5, 1.
    const std::pair<int, Grid> cases[] = {
        {0, original},
        {1, original},
        {9, original},
        {2, {{4, 3, 2, 1}, {8, 7, 6, 5}, {12, 11, 10, 9}}},
        {3, {{12, 11, 10, 9}, {8, 7, 6, 5}, {4, 3, 2, 1}}},
        {4, {{9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}}},
        {5, {{1, 5, 9}, {2, 6, 10}, {3, 7, 11}, {4, 8, 12}}},
        {6, {{9, 5, 1}, {10, 6, 2}, {11, 7, 3}, {12, 8, 4}}},
        {7, {{12, 8, 4}, {11, 7, 3}, {10, 6, 2}, {9, 5, 1}}},
        {8, {{4, 8, 12}, {3, 7, 11}, {2, 6, 10}, {1, 5, 9}}},
    };
    for (const auto& [orientation, expected] : cases) {
        // Picture and size are both changed in place, so each case starts with new ones.
        QImage image = labelled();
        QSize size(4, 3);
        applyExifOrientation(image, size, orientation);
        EXPECT_EQ(labels(image), expected) << "orientation " << orientation;
        EXPECT_EQ(size, orientation >= 5 && orientation <= 8 ? QSize(3, 4) : QSize(4, 3))
            << "orientation " << orientation;
    }
}

MetaInformation withTags(std::initializer_list<std::pair<const char*, const char*>> tags)
{
    MetaInformation meta;
    for (const auto& [name, value] : tags) meta.tags.insert(name, value);
    return meta;
}

TEST(ExifSummary, Items)
{
    struct Case {
        MetaInformation meta;
        const char* expected;
    };
    // An exposure below one second is shown as a rounded fraction: 1 / 0.3 = 3.33 gives 1/3.
    // Unusable values drop out together with their separator, and an empty aperture tag falls
    // through to the next aperture tag.
    const Case cases[] = {
        {withTags({{"Exposure Time", "0.004"}, {"Aperture", "5.6"}, {"ISO", "100"}}), "1/250  |  f5.6  |  ISO 100"},
        {withTags({{"ISO", "0 200"}}), "ISO 200"},
        {withTags({{"Exposure Time", "2"}}), "2.0"},
        {withTags({{"Exposure Time", "1"}}), "1.0"},
        {withTags({{"Exposure Time", "0.3"}}), "1/3"},
        {withTags({}), ""},
        {withTags({{"Exposure Time", "0"}, {"Aperture", "n/a"}, {"ISO", "0"}}), ""},
        {withTags({{"Aperture Value", "2.8"}}), "f2.8"},
        {withTags({{"Aperture", ""}, {"Aperture Value", ""}, {"Max Aperture Value", "4"}}), "f4.0"},
        {withTags({{"Aperture", "8"}, {"Max Aperture Value", "4"}}), "f8.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(metaDataDescription(c.meta), c.expected) << c.expected;
}

TEST(ExifSummary, FileNameNeedsAnExtension)
{
    MetaInformation meta = withTags({{"ISO", "400"}});
    QString fileName, summary;
    meta.filePath = "/photos/trip/IMG_1.CR2";
    metaDataSummary(meta, fileName, summary);
    EXPECT_EQ(fileName, "IMG_1.CR2");
    EXPECT_EQ(summary, "ISO 400");
    // The dot in the folder name must not count as an extension, and the name left from the first
    // call has to be cleared.
    meta.filePath = "/photos/trip.d/README";
    metaDataSummary(meta, fileName, summary);
    EXPECT_EQ(fileName, "");
}

TEST(SystemUtilities, BuildVersionAndControlModifier)
{
    EXPECT_EQ(buildVersion(), "31005445");
    EXPECT_TRUE(hasControlModifier(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(hasControlModifier(Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Writes 20 GiB whatever it answers; the low 32 bits of that number are zero, so a cut to 32 bits
// would show.
class FixedMemory : public IMemoryStatus {
public:
    bool known = true;
    bool availablePhysicalMemory(std::uint64_t* bytes) override
    {
        *bytes = 5ull << 32;
        return known;
    }
};

TEST(SystemUtilities, AvailablePhysicalMemoryComesFromTheMemoryStatus)
{
    FixedMemory memory;
    // The pointer stays in use after this call, so it must be replaced before the local object
    // ends.
    setMemoryStatus(&memory);
    EXPECT_EQ(availablePhysicalMemory(), 5ull << 32);
    // The number is still written, so a result of 0 shows that the false answer overrules it.
    memory.known = false;
    EXPECT_EQ(availablePhysicalMemory(), 0u);
    setMemoryStatus(nullptr);
    EXPECT_GT(availablePhysicalMemory(), 0u);
}

TEST(MetaInformation, DefaultRecordAndCopiesAreIndependent)
{
    MetaInformation meta;
    EXPECT_FALSE(meta.profiles.contains("ICC"));
    EXPECT_EQ(meta.iccVersion, 0);
    EXPECT_TRUE(meta.fileDigest.isEmpty());
    EXPECT_EQ(meta.orientation, 0);

    meta.tags.insert("ISO", "100");
    meta.fileDigest = QByteArray(16, '\x7f');
    ASSERT_GT(qRegisterMetaType<MetaInformation>("MetaInformation"), 0);
    // The trip through QVariant yields a second record; changing its tag must not reach the first.
    MetaInformation copy = QVariant::fromValue(meta).value<MetaInformation>();
    copy.tags.insert("ISO", "200");
    EXPECT_EQ(meta.tags.value("ISO"), "100");
    EXPECT_EQ(copy.fileDigest, meta.fileDigest);
}

}  // namespace
