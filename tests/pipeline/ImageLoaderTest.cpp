/*
 * Runs ImageLoader's queue loop on a worker thread against a fake source and checks what comes
 * out. A test queues tasks, and the loop's signals are written down on the worker itself through
 * direct connections: thumbnails in one list, reports in a recorder as "hash status message". Full
 * images end in two counting sinks. Status 0 stands for a finished load, 1 for a failed one and 2
 * for the stop. Tests stop the loop only once it waits for work and read the results after the
 * join.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <memory>
#include <thread>

#include "PipelineEnvironment.h"
#include "core/Paths.h"
#include "core/SharedConstants.h"
#include "pipeline/ImageLoader.h"

namespace {

using namespace pipelinetest;

// The hash doubles as the file name, so "h" gives /photos/h.nef. The project name stays unset;
// tests of the cached thumbnail set it themselves.
LoadingTask loading(const QString& hash, bool thumbnailOnly, bool isOriginal = true)
{
    LoadingTask t;
    t.hash = hash;
    t.filePath = "/photos/" + hash + ".nef";
    t.isStopMarker = false;
    t.thumbnailOnly = thumbnailOnly;
    t.isOriginal = isOriginal;
    return t;
}

// One imageLoaded emission. The members follow the signal's argument order, because the fixture
// fills them by position.
struct Thumbnail {
    QString hash;
    QImage picture;
    QSize size;
    QString description;
    bool highQuality;
};

// A loader over a fake source; full images go to counting sinks, thumbnails
// and reports to recorders.
class Loader : public ::testing::Test {
protected:
    Loader()
    {
        input->addLoader(storageTypeFilesystem, source);
        input->setStorageType(storageTypeFilesystem);
        output->addSaver(storageTypeMemorySource, sourceSink);
        output->addSaver(storageTypeMemoryResult, resultSink);
        // A direct connection runs the lambda in the emitting thread, so no event loop is needed,
        // but the list is then written by the worker and needs the mutex.
        QObject::connect(
            output.get(), &LoadingOutputProxy::imageLoaded, output.get(),
            [this](const QString& h, const QImage& p, const QSize& s, const QString& d, bool hq) {
                std::lock_guard lock(mutex);
                thumbnails.push_back({h, p, s, d, hq});
            },
            Qt::DirectConnection);
        QObject::connect(
            &loader, &ImageLoader::loadingFinished, &loader,
            [this](LoadingStatus::LoadingStatus status, const QString& h, const QString& message) {
                // With an empty message the line still ends in a space, hence expectations such as
                // "h 0 ".
                reports.add(h.toStdString() + " " + std::to_string(status) + " " + message.toStdString());
            },
            Qt::DirectConnection);
    }
    ~Loader() override
    {
        // Reached with a live thread when an ASSERT left the test early; destroying a joinable
        // std::thread would end the whole test program.
        if (worker.joinable()) {
            loader.stop();
            worker.join();
        }
    }

    // Runs the loop until the given number of reports, then stops it.
    std::vector<std::string> run(const QList<LoadingTask>& tasks)
    {
        queue->push(tasks);
        worker = std::thread([this] { loader.loadQueue(); });
        // An EXPECT rather than an ASSERT: after a timeout the loop must still be stopped and
        // joined below.
        EXPECT_TRUE(reports.waitForCount(tasks.size()));
        // Once it waits for work, so the stop is reported.
        while (!queue->hasWaiter()) std::this_thread::yield();
        loader.stop();
        worker.join();
        std::vector<std::string> all = reports.lines();
        // One report per task plus that of the stop, so a lost or doubled report shows up here for
        // every test that uses run().
        EXPECT_EQ(all.size(), static_cast<std::size_t>(tasks.size() + 1));
        all.pop_back();  // the stop report
        return all;
    }

    std::shared_ptr<ThreadSafeQueue<LoadingTask>> queue = std::make_shared<ThreadSafeQueue<LoadingTask>>();
    std::shared_ptr<FakeLoader> source = std::make_shared<FakeLoader>();
    std::shared_ptr<LoadingInputProxy> input = std::make_shared<LoadingInputProxy>();
    std::shared_ptr<LoadingOutputProxy> output = std::make_shared<LoadingOutputProxy>();
    std::shared_ptr<CountingSaver> sourceSink = std::make_shared<CountingSaver>();
    std::shared_ptr<CountingSaver> resultSink = std::make_shared<CountingSaver>();
    // Built from the queue and the proxies, so it has to be declared after them.
    ImageLoader loader{queue, input, output};
    Recorder reports;
    // Guards thumbnails while the worker runs; tests read the list without it after the join.
    std::mutex mutex;
    std::vector<Thumbnail> thumbnails;
    std::thread worker;
};

TEST_F(Loader, CachedThumbnailNeverCallsTheLoader)
{
    // QImage::save does not create missing folders.
    QDir().mkpath(projectFolder("trip"));
    QImage cached(30, 20, QImage::Format_RGB888);
    cached.fill(Qt::green);
    ASSERT_TRUE(cached.save(projectFolder("trip") + "/beach.jpg"));
    LoadingTask task = loading("h", true);
    // The cached file is found by the base name of this path, beach, and not by the hash.
    task.filePath = "/photos/beach.nef";
    task.projectName = "trip";
    // Size, description and quality are expected back from the task, since the 30 x 20 picture in
    // the cache cannot supply them.
    task.imageSize = QSize(6000, 4000);
    task.description = "f5.6";
    task.highQuality = true;
    EXPECT_EQ(run({task}), (std::vector<std::string>{"h 0 "}));
    EXPECT_EQ(source->thumbnailLoads + source->loads, 0);
    ASSERT_EQ(thumbnails.size(), 1u);
    EXPECT_EQ(thumbnails[0].picture.size(), QSize(30, 20));
    EXPECT_EQ(thumbnails[0].size, QSize(6000, 4000));
    EXPECT_EQ(thumbnails[0].description, "f5.6");
    EXPECT_TRUE(thumbnails[0].highQuality);
}

TEST_F(Loader, UnreadableCachedThumbnailFallsBackToTheSource)
{
    QDir().mkpath(projectFolder("broken"));
    QFile cache(projectFolder("broken") + "/lake.jpg");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("not a picture");
    cache.close();
    source->thumbnail = QImage(300, 200, QImage::Format_RGB888);
    source->thumbnail.fill(Qt::gray);
    LoadingTask task = loading("h", true);
    task.filePath = "/photos/lake.nef";
    task.projectName = "broken";
    EXPECT_EQ(run({task}), (std::vector<std::string>{"h 0 "}));
    EXPECT_EQ(source->thumbnailLoads, 1);
    ASSERT_EQ(thumbnails.size(), 1u);
    // 300 x 200 fitted into 200 x 200 gives a height of 200 * 200 / 300 = 133.3, cut to 133.
    EXPECT_EQ(thumbnails[0].picture.size(), QSize(200, 133));
}

TEST_F(Loader, ThumbnailQualityFromItsSize)
{
    // High quality needs both sides to be at least 200, so 200 x 199 and 199 x 400 miss it by one
    // pixel. Pictures are fitted into 200 x 200 with their proportions kept: 400 x 300 is halved,
    // 199 x 400 becomes 99.5 cut to 99 wide, and 1 x 1 is enlarged.
    const struct {
        int width, height;
        bool highQuality;
        QSize delivered;
    } cases[] = {{200, 199, false, {200, 199}},
                 {200, 200, true, {200, 200}},
                 {400, 300, true, {200, 150}},
                 {199, 400, false, {99, 200}},
                 {1, 1, false, {200, 200}}};
    QList<LoadingTask> tasks;
    for (const auto& c : cases) {
        QImage picture(c.width, c.height, QImage::Format_RGB888);
        picture.fill(Qt::white);
        LoadingTask task = loading(QString("%1x%2").arg(c.width).arg(c.height), true);
        // Keyed by path, so that one run can give each task a picture of its own.
        source->thumbnailsByPath.insert(task.filePath, picture);
        tasks << task;
    }
    source->thumbnailImageSize = QSize(4000, 3000);
    source->thumbnailDescription = "ISO 100";
    run(tasks);
    // An ASSERT, as the loop below indexes the list; one worker takes the tasks in order, so entry
    // i belongs to case i.
    ASSERT_EQ(thumbnails.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(thumbnails[i].highQuality, c.highQuality) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnails[i].picture.size(), c.delivered) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnails[i].size, QSize(4000, 3000));
        EXPECT_EQ(thumbnails[i].description, "ISO 100");
    }
    EXPECT_EQ(source->loads, 0);
}

TEST_F(Loader, NullThumbnailLeadsToAFullLoad)
{
    // The fake's thumbnail stays null, which sends the loader on to load(). The thumbnail is then
    // made from the full image, 400 x 100 reduced to 200 x 50, and the reported size is that of
    // the full image.
    source->image = unit(400, 100);
    EXPECT_EQ(run({loading("h", true)}), (std::vector<std::string>{"h 0 "}));
    EXPECT_EQ(source->thumbnailLoads, 1);
    EXPECT_EQ(source->loads, 1);
    ASSERT_EQ(thumbnails.size(), 1u);
    EXPECT_EQ(thumbnails[0].picture.size(), QSize(200, 50));
    EXPECT_EQ(thumbnails[0].size, QSize(400, 100));
    EXPECT_TRUE(thumbnails[0].highQuality);
    // A thumbnail load never delivers the full image.
    EXPECT_EQ(sourceSink->saves + resultSink->saves, 0);
}

TEST_F(Loader, EmptyImageFailsWithoutMessage)
{
    // The fake holds neither a thumbnail nor an image, so both kinds of task end in status 1 with
    // nothing after it.
    EXPECT_EQ(run({loading("thumb", true), loading("full", false)}), (std::vector<std::string>{"thumb 1 ", "full 1 "}));
    EXPECT_TRUE(thumbnails.empty());
    EXPECT_EQ(sourceSink->saves + resultSink->saves, 0);
}

TEST_F(Loader, FullLoadsGoWhereTheTaskSays)
{
    source->image = unit(4, 4);
    const std::vector<std::string> expected = {"original 0 ", "result 0 ", "quiet 0 "};
    // The last argument picks the sink: originals go to the source sink, the others to the result
    // sink.
    EXPECT_EQ(run({loading("original", false), loading("result", false, false), loading("quiet", true, false)}),
              expected);
    EXPECT_EQ(sourceSink->saves, 1);
    // The result load with thumbnailOnly set is loaded and delivered nowhere.
    EXPECT_EQ(resultSink->saves, 1);
    EXPECT_EQ(source->loads, 3);
    EXPECT_TRUE(thumbnails.empty());
}

TEST_F(Loader, CancelDuringAFullLoadKeepsTheImageHome)
{
    source->image = unit(4, 4);
    Gate gate;
    source->loadGate = &gate;
    // Two full loads wait behind the one in hand, followed by a thumbnail task that the cancel
    // must leave alone.
    queue->push({loading("open", false), loading("result", false, false), loading("next", false), loading("t", true)});
    worker = std::thread([this] { loader.loadQueue(); });
    gate.waitForArrival();
    // "open" is in hand; "result" and "next" lead the queue.
    loader.cancelFullImageLoading();
    // The gate stays open from here on, so "t", whose null thumbnail also leads to load(), passes
    // it without blocking.
    gate.open();
    // Two reports and not four: the cancelled "result" and "next" are dropped without one.
    ASSERT_TRUE(reports.waitForCount(2));
    while (!queue->hasWaiter()) std::this_thread::yield();
    loader.stop();
    worker.join();
    // "open" still reports 0 although its image reached no sink, and the stop report carries the
    // hash of the last task, "t".
    EXPECT_EQ(reports.lines(), (std::vector<std::string>{"open 0 ", "t 0 ", "t 2 "}));
    EXPECT_EQ(sourceSink->saves + resultSink->saves, 0);
}

TEST_F(Loader, FailuresOfTheSource)
{
    LoadingInputProxy unselected;
    // Its input proxy has no loader and no storage type. It shares the fixture's queue, which is
    // free because the fixture's own loop is not started here.
    ImageLoader unwired(queue, std::make_shared<LoadingInputProxy>(), output);
    QObject::connect(
        &unwired, &ImageLoader::loadingFinished, &unwired,
        [this](LoadingStatus::LoadingStatus s, const QString& h, const QString& m) {
            reports.add(h.toStdString() + " " + std::to_string(s) + " " + m.toStdString());
        },
        Qt::DirectConnection);
    QSignalSpy errors(&unwired, &ImageLoader::errorOccurred);
    queue->push({loading("a", false)});
    std::thread run([&] { unwired.loadQueue(); });
    ASSERT_TRUE(reports.waitForCount(1));
    while (!queue->hasWaiter()) std::this_thread::yield();
    unwired.stop();
    run.join();
    // The proxy's failure text travels in the report; errorOccurred stays silent.
    EXPECT_EQ(reports.lines(), (std::vector<std::string>{"a 1 No active image loader is set", "a 2 "}));
    EXPECT_EQ(errors.count(), 0);
}

TEST_F(Loader, ClearLoadingQueue)
{
    // No worker runs, so only the clearing can empty the queue.
    queue->push({loading("a", true), loading("b", true)});
    loader.clearLoadingQueue();
    EXPECT_EQ(queue->size(), 0);
}

}  // namespace
