/*
 * Exercises the saver and loader proxies and the in-memory storage with fakes from the test
 * environment. Fakes are registered under storage type names, a selection is made, and a save,
 * load or delivery then has to reach the selected ones in order. Savers and deliveries are
 * observed through call counters, a shared Recorder, ThreadSafeImage contents and Qt signals. The
 * boolean returned by save means failure, so a successful save is checked with EXPECT_FALSE.
 * Registration has to come before selection, because selecting an unregistered name throws.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <vector>

#include "PipelineEnvironment.h"
#include "core/ProcessingTask.h"
#include "core/SharedConstants.h"
#include "core/UIStatus.h"
#include "pipeline/LoadingInputProxy.h"
#include "pipeline/LoadingOutputProxy.h"
#include "pipeline/MemoryLoader.h"
#include "pipeline/MemorySaver.h"
#include "pipeline/ProcessingInputProxy.h"
#include "pipeline/ProcessingOutputProxy.h"

namespace {

using namespace pipelinetest;

// Runs work and returns the message of the UIStatus it throws.
template <typename Work>
std::string thrownMessage(Work work)
{
    try {
        // When work returns normally, control falls through to the fixed text at the end, so a
        // missing exception shows up as a message mismatch in the caller. Exceptions of other
        // types are not caught here.
        work();
    } catch (const UIStatus& status) {
        EXPECT_EQ(status.title, "Critical error");
        return status.message;
    }
    return "nothing thrown";
}

bool samePixels(const ProcessingImage& a, const ProcessingImage& b)
{
    // Size and type have to be compared before the bytes, since the length below is taken from a
    // alone and would overrun a smaller b.
    if (a.width() != b.width() || a.height() != b.height() || a.pixelType() != b.pixelType()) return false;
    // Three bytes are compared per pixel: a 7 x 5 image gives 7 * 5 * 3 = 105.
    const std::uint64_t n = a.width() * a.height() * 3;
    return std::equal(a.data8(), a.data8() + n, b.data8());
}

TEST(OutputProxy, SelectionOfSavers)
{
    ProcessingOutputProxy proxy;
    Recorder order;
    auto file = std::make_shared<CountingSaver>();
    auto memory = std::make_shared<CountingSaver>();
    // Both savers write to one recorder, so the lines show the order between them and not just
    // that each was called.
    file->order = memory->order = &order;
    file->name = "file";
    memory->name = "memory";
    proxy.addSaver(storageTypeFilesystem, file);
    proxy.addSaver(storageTypeMemoryResult, memory);

    // Registering savers does not select them: a save before the first setStorageTypes throws.
    EXPECT_EQ(thrownMessage([&] { proxy.save(unit(2, 2), "/out.jpg"); }), "No active image saver is set");
    proxy.setStorageTypes({storageTypeFilesystem, storageTypeMemoryResult});
    EXPECT_FALSE(proxy.save(unit(2, 2), "/out.jpg"));
    // The savers run in the order of the selected names, and each gets the same path.
    EXPECT_EQ(order.lines(), (std::vector<std::string>{"file /out.jpg", "memory /out.jpg"}));

    // An empty selection is accepted here; the error comes only with the next save.
    proxy.setStorageTypes({});
    EXPECT_EQ(thrownMessage([&] { proxy.save(unit(2, 2), "/out.jpg"); }), "No active image saver is set");

    // The known name comes before the unknown one on purpose. The call throws at "Unknown", but
    // the memory saver listed before it is already selected, as the next save shows.
    EXPECT_EQ(thrownMessage([&] {
                  proxy.setStorageTypes({storageTypeMemoryResult, "Unknown"});
              }),
              "Requested image saver is not initialized");
    EXPECT_FALSE(proxy.save(unit(2, 2), "/x"));
    // The memory saver ran in the first save and in the one after the failed selection, the file
    // saver only in the first.
    EXPECT_EQ(memory->saves, 2);
    EXPECT_EQ(file->saves, 1);
}

TEST(OutputProxy, FirstFailingSaverEndsTheWalk)
{
    ProcessingOutputProxy proxy;
    // This saver reports failure from save, which the proxy passes on as true without asking B.
    auto failing = std::make_shared<CountingSaver>(true);
    auto next = std::make_shared<CountingSaver>();
    proxy.addSaver("A", failing);
    proxy.addSaver("B", next);
    proxy.setStorageTypes({"A", "B"});
    EXPECT_TRUE(proxy.save(unit(1, 1), "p"));
    EXPECT_EQ(next->saves, 0);
    // A later entry under a name replaces the earlier one.
    proxy.addSaver("A", std::make_shared<CountingSaver>());
    // With a succeeding saver under A the walk reaches B, whose count goes from 0 to 1.
    proxy.setStorageTypes({"A", "B"});
    EXPECT_FALSE(proxy.save(unit(1, 1), "p"));
    EXPECT_EQ(next->saves, 1);
}

TEST(InputProxies, SelectionOfLoaders)
{
    // One loader serves both proxies, so the two are held to the same selection rules and
    // messages.
    auto loader = std::make_shared<FakeLoader>();
    loader->image = unit(3, 2, 9);
    ProcessingInputProxy processing;
    LoadingInputProxy loading;
    ProcessingTask task;
    task.inputPath = "/in.jpg";
    QSize size;
    QString description;
    // Each of the three ways to load checks for a selection first and throws without one.
    EXPECT_EQ(thrownMessage([&] { processing.load(task); }), "No active image loader is set");
    EXPECT_EQ(thrownMessage([&] { loading.load("/in.jpg"); }), "No active image loader is set");
    EXPECT_EQ(thrownMessage([&] { loading.loadThumbnail("/in.jpg", &size, &description); }),
              "No active image loader is set");

    processing.addLoader(storageTypeFilesystem, loader);
    loading.addLoader(storageTypeFilesystem, loader);
    processing.setStorageType(storageTypeFilesystem);
    loading.setStorageType(storageTypeFilesystem);
    // Unlike the saver selection above, a failed loader selection changes nothing: the filesystem
    // loader still answers below with its image of width 3.
    EXPECT_EQ(thrownMessage([&] { processing.setStorageType(storageTypeMemorySource); }),
              "Requested image loader is not initialized");
    EXPECT_EQ(thrownMessage([&] { loading.setStorageType(storageTypeMemorySource); }),
              "Requested image loader is not initialized");
    // The selection stays as it was.
    EXPECT_EQ(processing.load(task).width(), 3u);
    EXPECT_EQ(loading.load("/in.jpg").width(), 3u);
}

TEST(LoadingOutput, FullImagesGoToTheirSharedPicture)
{
    // Every delivery uses a different width, so the width found in a picture tells which delivery
    // reached it last.
    auto source = std::make_shared<ThreadSafeImage>();
    auto result = std::make_shared<ThreadSafeImage>();
    LoadingOutputProxy proxy;
    proxy.addSaver(storageTypeMemorySource, std::make_shared<MemorySaver>(source));
    proxy.addSaver(storageTypeMemoryResult, std::make_shared<MemorySaver>(result));
    proxy.addSaver(storageTypeNull, nullptr);
    QSignalSpy thumbnails(&proxy, &LoadingOutputProxy::imageLoaded);

    // The last argument picks the picture: false stores into the result, true into the source.
    proxy.deliverImage(unit(4, 4), "", false, false);
    EXPECT_EQ(result->image().width(), 4u);
    EXPECT_EQ(source->image().width(), 0u);
    proxy.deliverImage(unit(5, 4), "", false, true);
    EXPECT_EQ(source->image().width(), 5u);
    // With the third argument true neither picture is written, whatever the last one says: the
    // widths stay 5 and 4.
    proxy.deliverImage(unit(6, 4), "", true, true);
    proxy.deliverImage(unit(6, 4), "", true, false);
    EXPECT_EQ(source->image().width(), 5u);
    EXPECT_EQ(result->image().width(), 4u);
    // Full images are not announced through imageLoaded, which the next test sees for thumbnails.
    EXPECT_EQ(thumbnails.count(), 0);

    // Without a result picture a result goes to the source one.
    LoadingOutputProxy sourceOnly;
    sourceOnly.addSaver(storageTypeMemorySource, std::make_shared<MemorySaver>(source));
    sourceOnly.deliverImage(unit(7, 4), "", false, false);
    EXPECT_EQ(source->image().width(), 7u);
    // Nothing registered: delivered nowhere, no failure.
    LoadingOutputProxy empty;
    empty.deliverImage(unit(7, 4), "", false, true);
}

TEST(LoadingOutput, ThumbnailIsACopy)
{
    LoadingOutputProxy proxy;
    QSignalSpy thumbnails(&proxy, &LoadingOutputProxy::imageLoaded);
    // A picture over the loader's own buffer, which the loader reuses next.
    std::vector<uchar> buffer(8 * 8 * 3);
    // In RGB888 the first byte of each pixel is red, so setting every third byte from 0 paints the
    // picture pure red.
    for (std::size_t i = 0; i < buffer.size(); i += 3) buffer[i] = 255;
    // This constructor wraps the buffer without copying it, and copying such a QImage by value
    // still shares those bytes. The row length of 24 is given because QImage otherwise expects
    // rows aligned to 4 bytes.
    const QImage picture(buffer.data(), 8, 8, 8 * 3, QImage::Format_RGB888);
    proxy.deliverThumbnail(picture, "h", QSize(80, 80), "desc", true);
    // Clearing the buffer turns picture black. The delivered image stays red only if its pixels
    // were copied deeply before the signal.
    std::fill(buffer.begin(), buffer.end(), 0);
    ASSERT_EQ(thumbnails.count(), 1);
    const QList<QVariant> args = thumbnails.at(0);
    EXPECT_EQ(args.at(0).toString(), "h");
    EXPECT_EQ(args.at(1).value<QImage>().pixel(3, 3), QColor(Qt::red).rgb());
    EXPECT_EQ(args.at(2).toSize(), QSize(80, 80));
    EXPECT_EQ(args.at(3).toString(), "desc");
    EXPECT_TRUE(args.at(4).toBool());
}

TEST(MemoryStorage, NeverSetGivesAnEmptyUnit)
{
    // The shared image exists but setImage was never called on it; load answers with a 0 x 0 image
    // and does not throw.
    MemoryLoader loader(std::make_shared<ThreadSafeImage>());
    const ProcessingImage image = loader.load("ignored");
    EXPECT_EQ(image.width(), 0u);
    EXPECT_EQ(image.height(), 0u);
}

TEST(MemoryStorage, ThumbnailIsNullAndLeavesTheOutputs)
{
    auto shared = std::make_shared<ThreadSafeImage>();
    shared->setImage(unit(4, 4));
    MemoryLoader loader(shared);
    // The outputs start with recognisable values, so a write of any other value by loadThumbnail
    // would be noticed.
    QSize size(12, 34);
    QString description = "kept";
    EXPECT_TRUE(loader.loadThumbnail("x", &size, &description).isNull());
    EXPECT_EQ(size, QSize(12, 34));
    EXPECT_EQ(description, "kept");
}

TEST(MemoryStorage, SaveThenLoadGivesTheSamePixels)
{
    auto shared = std::make_shared<ThreadSafeImage>();
    MemorySaver saver(shared);
    MemoryLoader loader(shared);
    // The spy has to be connected before the save, or the single imageSet signal would be missed.
    QSignalSpy announced(shared.get(), &ThreadSafeImage::imageSet);
    const ProcessingImage saved = unit(7, 5, 3);
    EXPECT_FALSE(saver.save(saved, "ignored"));
    // Saver and loader meet only in the shared image. The paths differ on purpose, as neither
    // plays a part in finding the picture.
    EXPECT_TRUE(samePixels(loader.load("other"), saved));
    EXPECT_EQ(announced.count(), 1);
}

TEST(MemoryStorage, FileThenMemoryResult)
{
    auto result = std::make_shared<ThreadSafeImage>();
    Recorder order;
    auto file = std::make_shared<CountingSaver>();
    file->order = &order;
    file->name = "file";
    // A connection to a plain functor without a context object runs directly inside the emitting
    // call, so "memory" is recorded at the moment the picture is set and can be compared with the
    // file entry.
    QObject::connect(result.get(), &ThreadSafeImage::imageSet, [&] { order.add("memory"); });
    ProcessingOutputProxy proxy;
    proxy.addSaver(storageTypeFilesystem, file);
    proxy.addSaver(storageTypeMemoryResult, std::make_shared<MemorySaver>(result));
    proxy.setStorageTypes({storageTypeFilesystem, storageTypeMemoryResult});
    EXPECT_FALSE(proxy.save(unit(3, 3), "/tmp/a_tmp.jpg"));
    EXPECT_EQ(order.lines(), (std::vector<std::string>{"file /tmp/a_tmp.jpg", "memory"}));
}

}  // namespace
