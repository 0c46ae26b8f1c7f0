#include <stdexcept>

#include "PipelineEnvironment.h"
#include "core/UIStatus.h"

namespace pipelinetest {

ProcessingImage unit(int width, int height, int seed)
{
    IntImage<std::uint8_t> image(GeneralSize<std::size_t>(width, height), 3, 8, false);
    for (std::uint64_t i = 0; i < image.elementCount; ++i) image.data()[i] = static_cast<std::uint8_t>(seed + i);
    return ProcessingImage::fromImage8(image, MetaInformation());
}

void Recorder::add(const std::string& line)
{
    {
        std::lock_guard lock(mutex);
        all.push_back(line);
    }
    changed.notify_all();
}

std::vector<std::string> Recorder::lines() const
{
    std::lock_guard lock(mutex);
    return all;
}

std::size_t Recorder::count() const
{
    std::lock_guard lock(mutex);
    return all.size();
}

bool Recorder::waitForCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return all.size() >= count; });
}

void Gate::open()
{
    {
        std::lock_guard lock(mutex);
        isOpen = true;
    }
    changed.notify_all();
}

void Gate::wait()
{
    std::unique_lock lock(mutex);
    arrived = true;
    changed.notify_all();
    changed.wait(lock, [&] { return isOpen; });
}

void Gate::waitForArrival()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return arrived; });
}

ProcessingImage FakeLoader::load(const QString&)
{
    ++loads;
    if (loadGate) loadGate->wait();
    return image;
}

QImage FakeLoader::loadThumbnail(const QString& path, QSize* imageSize, QString* description)
{
    ++thumbnailLoads;
    const QImage picture = thumbnailsByPath.value(path, thumbnail);
    if (!picture.isNull()) {
        *imageSize = thumbnailImageSize;
        *description = thumbnailDescription;
    }
    return picture;
}

bool CountingSaver::save(const ProcessingImage&, const QString& path)
{
    ++saves;
    if (order) order->add(name + " " + path.toStdString());
    return fails;
}

ProcessingImage FakeBackend::process(const ProcessingImage& image, UIParameters parameters, const QString& imageHash,
                                     const QString&, bool)
{
    ++calls;
    lastPsfSize = parameters.psfSize;
    if (imageHash == "runtime") throw std::runtime_error("runtime text");
    if (imageHash == "status") throw UIStatus("Error", "status text");
    if (imageHash == "cstring") throw "c text";
    if (imageHash == "other") throw 42;
    if (imageHash == "block") gate.wait();
    if (imageHash == "cancel") {
        std::unique_lock lock(mutex);
        cancelled.wait(lock, [&] { return cancelFlag; });
        cancelFlag = false;
        throw Status(Status::Cancelled);
    }
    return image;
}

void FakeBackend::cancel()
{
    ++cancels;
    {
        std::lock_guard lock(mutex);
        cancelFlag = true;
    }
    cancelled.notify_all();
}

void FakeBackend::clearCancel()
{
    ++cancelClears;
    std::lock_guard lock(mutex);
    cancelFlag = false;
}

}  // namespace pipelinetest

#if defined(__SANITIZE_THREAD__)
// Qt 5 as Debian ships it is not built for ThreadSanitizer: its futex-based
// mutexes and semaphores (queued and blocking-queued deliveries) and the
// reference counts of its shared strings and images are outside the
// sanitizer's view. Frees made inside Qt, and slots that a queued connection
// runs, would otherwise show as races with the thread that handed the data
// over. The runtime finds this through the dynamic symbol table.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n"
           "race:QObject::event\n";
}
#endif
