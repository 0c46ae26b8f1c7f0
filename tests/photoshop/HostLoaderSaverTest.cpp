// The host image loader and saver, and the plug-in's task naming.

#include <gtest/gtest.h>

#include <memory>

#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "core/SharedConstants.h"
#include "photoshop/HostIOLoader.h"
#include "photoshop/HostIOSaver.h"
#include "photoshop/HostSuites.h"
#include "photoshop/TaskProvider.h"
#include "photoshop/host/TestHost.h"

using namespace filterplugin;
using namespace testhost;

namespace {

ProcessingImage grayUnit(int width, int height, std::uint8_t value)
{
    // Three channels with the same value, so every plane written by the saver can be checked
    // against one number.
    IntImage<std::uint8_t> image(GeneralSize<std::size_t>(width, height), 3, 8, false);
    for (std::size_t k = 0; k < image.elementCount; ++k) image.data()[k] = value;
    return ProcessingImage::fromImage8(image, MetaInformation());
}

}  // namespace

TEST(HostLoaderSaver, ARecordGetsTheWholeImageAsInputWithPaddingAndRate)
{
    // 70000 does not fit in 16 bits, signed or unsigned, so the right edge can be checked only in
    // the 32-bit rectangle.
    TestHost host({8, ImageKind::Rgb, 70000, 1});
    FilterRecord& record = host.record();
    // Starts from a different rate to show that the constructor overwrites what the record held.
    record.inputRate = record.maskRate = 3;
    HostIOLoader loader(&record);
    EXPECT_EQ(record.inputPadding, 255);
    EXPECT_EQ(record.maskPadding, 255);
    EXPECT_EQ(record.inputRate, 0x10000);
    EXPECT_EQ(record.maskRate, 0x10000);
    const HostRect32 whole = record.bigDocumentData->inRect32;
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.bottom, 1);
    EXPECT_EQ(whole.right, 70000);
    // Constructing a loader only prepares the record; no pixels are requested until load().
    EXPECT_EQ(host.calls("advanceState"), 0);
}

TEST(HostLoaderSaver, TheSaverWritesOnlyUnderTheTagInAnyLetterCase)
{
    // The whole path has to equal the tag, ignoring case: a file of that name in a folder does not
    // count, nor does the shorter "PHOTOSHOP" that the task provider hands out.
    struct Case {
        const char* path;
        bool writes;
    } cases[] = {
        {"PHOTOSHOP_SAVE", true},       {"photoshop_save", true}, {"Photoshop_Save", true},
        {"PHOTOSHOP", false},           {"Photoshop", false},     {"", false},
        {"/tmp/PHOTOSHOP_SAVE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TestHost host({8, ImageKind::Rgb, 3, 2});
        // This host is built directly rather than by a helper, so the suite must be registered
        // here. No pattern is filled in either, which is why an unwritten output sample reads 0.
        rememberBasicSuite(host.record().sSPBasic);
        HostIOSaver saver(&host.record());
        EXPECT_FALSE(saver.save(grayUnit(3, 2, 77), QString::fromLatin1(c.path)));
        EXPECT_EQ(host.calls("advanceState"), c.writes ? 3 : 0);
        // Plane 2, row 1, column 2 is the last sample of a 3 x 2 image, so it is reached only if
        // the final plane is written to its end.
        EXPECT_EQ(host.outputSample(2, 1, 2), c.writes ? 77 : 0);
        if (c.writes) {
            // The output rectangle is the input's, the whole image.
            const BigDocumentData& block = *host.record().bigDocumentData;
            EXPECT_EQ(block.outRect32.bottom, 2);
            EXPECT_EQ(block.outRect32.right, 3);
        }
    }
}

TEST(HostLoaderSaver, WithoutARecordTheyNeitherReadNorWrite)
{
    TestHost host({});
    // Built without the host's record, so the path makes no difference: even the Photoshop tag
    // gives an empty image, not an error.
    HostIOLoader loader;
    for (const QString& path : {storageTypePhotoshop, QString("/tmp/a.png"), QString()}) {
        const ProcessingImage image = loader.load(path);
        EXPECT_EQ(image.width(), 0u);
        EXPECT_TRUE(image.image8().isEmpty());
        QSize size(-1, -1);
        QString description;
        EXPECT_TRUE(loader.loadThumbnail(path, &size, &description).isNull());
    }
    HostIOSaver saver;
    EXPECT_FALSE(saver.save(grayUnit(4, 3, 9), storageTagPhotoshopSave));
    // The host was never handed to either tool; a count above 0 would mean that they reached it
    // some other way.
    EXPECT_EQ(host.calls("advanceState"), 0);
}

TEST(HostLoaderSaver, EveryTaskPathIsTheTaskTag)
{
    auto storage = std::make_shared<ImageDataStorage>();
    TaskProvider provider(storage, std::make_shared<ProcessingSettings>(), std::make_shared<OutputSettings>());
    BaseTaskProvider& base = provider;
    // The source path has no influence: a real file and the storage tag give the same fixed name.
    EXPECT_EQ(base.resultFilePath("/photos/a.jpg"), QString("PHOTOSHOP"));
    EXPECT_EQ(base.temporaryFilePath(storageTypePhotoshop), QString("PHOTOSHOP"));
    EXPECT_EQ(base.currentResultFilePath(), QString("PHOTOSHOP"));
}
